/*
 * Produces a MapReadResult from the gathered lists, copying them from a builder that stays in use
 * or moving them out of one that is about to go away.
 */
#include "mapreader/MapReadResultBuilder.h"

namespace MapReader {

std::shared_ptr<MapReadResult> MapReadResultBuilder::build() const&
{
    auto result = std::make_shared<MapReadResult>();
    result->isWater = isWater;
    result->pointOfInterests = pointOfInterests;
    result->ways = ways;
    return result;
}

std::shared_ptr<MapReadResult> MapReadResultBuilder::build() &&
{
    auto result = std::make_shared<MapReadResult>();
    result->isWater = isWater;
    result->pointOfInterests = std::move(pointOfInterests);
    result->ways = std::move(ways);
    return result;
}

} // namespace MapReader
