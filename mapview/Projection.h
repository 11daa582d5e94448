#pragma once

#include "core/GeoPoint.h"
#include "core/Point.h"

#include <memory>

namespace MapGenerator {

// Conversion between view pixels and geographic points.
class Projection {
public:
    virtual ~Projection() = default;

    // The point under view pixel (x, y); (0, 0) on a view without size.
    virtual MapCore::GeoPoint fromPixels(int x, int y) const = 0;
    // The latitude (longitude) range the view shows, in whole degrees.
    virtual double getLatitudeSpan() const = 0;
    virtual double getLongitudeSpan() const = 0;
    virtual float metersToPixels(float meters, unsigned char zoomLevel) const = 0;
    // The view pixel of the point, in `reuse` when given; empty on a view without size.
    virtual std::shared_ptr<MapCore::Point> toPixels(const MapCore::GeoPoint& point,
                                                     std::shared_ptr<MapCore::Point> reuse) const = 0;
    // The absolute map pixel of the point at the zoom level, in `reuse` when given.
    virtual std::shared_ptr<MapCore::Point> toPoint(const MapCore::GeoPoint& point,
                                                    std::shared_ptr<MapCore::Point> reuse,
                                                    unsigned char zoomLevel) const = 0;
};

} // namespace MapGenerator
