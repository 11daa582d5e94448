#pragma once

#include "core/BoundingBox.h"
#include "mapreader/PointOfInterest.h"
#include "mapreader/Way.h"

#include <utility>
#include <vector>

namespace MapReader {

// The decoded contents of one block.
class PoiWayBundle {
public:
    PoiWayBundle() = default;
    PoiWayBundle(std::vector<PointOfInterest> bundlePois, std::vector<Way> bundleWays)
        : pois(std::move(bundlePois)), ways(std::move(bundleWays))
    {
    }

    std::vector<PointOfInterest> pois;
    std::vector<Way> ways;
    // Where each way lies, in degrees, when known (empty otherwise): lets a query for a
    // part of the block pass over the ways far from it without looking at their nodes.
    std::vector<MapCore::BoundingBox> wayExtents;
};

} // namespace MapReader
