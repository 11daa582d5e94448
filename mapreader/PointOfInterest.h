#pragma once

#include "core/GeoPoint.h"
#include "core/Tag.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace MapReader {

// One point of interest of a map file.
class PointOfInterest {
public:
    PointOfInterest() = default;
    PointOfInterest(uint8_t poiLayer, const MapCore::GeoPoint& poiPosition, std::vector<MapCore::Tag> poiTags)
        : layer(poiLayer), position(poiPosition), tags(std::move(poiTags))
    {
    }

    // 0..15 as stored.
    uint8_t layer = 0;
    MapCore::GeoPoint position;
    std::vector<MapCore::Tag> tags;
};

} // namespace MapReader
