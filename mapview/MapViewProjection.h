#pragma once

#include "mapview/Projection.h"

namespace MapGenerator {

class MapView;

// The projection of the view's current position and size. Safe on any thread: it
// reads the position without its lock and the size from the view's atomics.
class MapViewProjection : public Projection {
public:
    explicit MapViewProjection(MapView* mapView);

    MapCore::GeoPoint fromPixels(int x, int y) const override;
    double getLatitudeSpan() const override;
    double getLongitudeSpan() const override;
    float metersToPixels(float meters, unsigned char zoomLevel) const override;
    std::shared_ptr<MapCore::Point> toPixels(const MapCore::GeoPoint& point,
                                             std::shared_ptr<MapCore::Point> reuse) const override;
    std::shared_ptr<MapCore::Point> toPoint(const MapCore::GeoPoint& point, std::shared_ptr<MapCore::Point> reuse,
                                            unsigned char zoomLevel) const override;

    MapView* const mapView;
};

} // namespace MapGenerator
