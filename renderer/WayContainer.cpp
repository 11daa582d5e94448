/*
 * Keeps its own copy of a way's polylines as a drawable shape.
 */
#include "renderer/WayContainer.h"

namespace MapGenerator {

WayContainer::WayContainer(const std::vector<std::vector<MapCore::Point>>& coords)
    : coordinates(coords)
{
}

} // namespace MapGenerator
