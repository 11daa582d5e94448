#pragma once

#include "core/GeoPoint.h"
#include "core/Tag.h"

#include <cstdint>
#include <vector>

namespace MapReader {

// One way of a map file: its coordinate blocks (the first one is the outline, further
// ones are inner rings), tags and where to put its name.
class Way {
public:
    std::vector<std::vector<MapCore::GeoPoint>> geoPoints;
    // (0, 0) when the file gives none.
    MapCore::GeoPoint labelPosition;
    // 0..15 as stored.
    uint8_t layer = 0;
    std::vector<MapCore::Tag> tags;
};

} // namespace MapReader
