/*
 * Pairs a GeoPoint with a zoom level. Equality requires exactly equal coordinates and zoom, with
 * no tolerance.
 */
#pragma once

#include "core/GeoPoint.h"

#include <cstdint>
#include <string>

namespace MapCore {

// A geographic point and a zoom level.
class MapPosition {
public:
    MapPosition() = default;
    MapPosition(const GeoPoint& point, uint8_t zoom) : geoPoint(point), zoomLevel(zoom) {}

    bool operator==(const MapPosition& other) const
    {
        return geoPoint == other.geoPoint && zoomLevel == other.zoomLevel;
    }
    std::string toString() const;

    GeoPoint geoPoint;
    uint8_t zoomLevel = 0;
};

} // namespace MapCore
