#pragma once

#include "mapreader/PointOfInterest.h"
#include "mapreader/Way.h"

#include <vector>

namespace MapReader {

// What one tile query returns. A query that cannot be answered returns no result at
// all (a null pointer), never a partial one.
class MapReadResult {
public:
    // Every block of the tile lies entirely in water.
    bool isWater = false;
    std::vector<PointOfInterest> pointOfInterests;
    std::vector<Way> ways;
};

} // namespace MapReader
