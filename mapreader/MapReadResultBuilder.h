#pragma once

#include "mapreader/MapReadResult.h"

#include <memory>
#include <vector>

namespace MapReader {

// Gathers the objects of a query block by block.
class MapReadResultBuilder {
public:
    // A result with copies of the collected lists.
    std::shared_ptr<MapReadResult> build() const&;
    // A result that takes the collected lists over.
    std::shared_ptr<MapReadResult> build() &&;

    bool isWater = false;
    std::vector<PointOfInterest> pointOfInterests;
    std::vector<Way> ways;
};

} // namespace MapReader
