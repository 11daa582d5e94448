#pragma once

#include "mapreader/PointOfInterest.h"
#include "mapreader/Way.h"

#include <utility>
#include <vector>

namespace MapReader {

// The decoded contents of one block.
class PoiWayBundle {
public:
    PoiWayBundle() = default;
    PoiWayBundle(std::vector<PointOfInterest> pois, std::vector<Way> ways)
        : pois(std::move(pois)), ways(std::move(ways))
    {
    }

    std::vector<PointOfInterest> pois;
    std::vector<Way> ways;
};

} // namespace MapReader
