#pragma once

#include "mapreader/PoiWayBundle.h"
#include "mapreader/PointOfInterest.h"
#include "mapreader/Way.h"

#include <memory>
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
    // Set by a query that shares decoded blocks: then `sharedPois` and `sharedWays` list
    // every point of interest and way of the result in reading order, some in
    // `pointOfInterests` and `ways`, the others in the blocks that `sharedBlocks` keeps
    // for as long as the result lives.
    bool shared = false;
    std::vector<const PointOfInterest*> sharedPois;
    std::vector<const Way*> sharedWays;
    std::vector<std::shared_ptr<const PoiWayBundle>> sharedBlocks;
};

} // namespace MapReader
