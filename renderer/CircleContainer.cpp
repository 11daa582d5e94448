/*
 * Constructs a circle shape from a shared centre point and a radius.
 */
#include "renderer/CircleContainer.h"

namespace MapGenerator {

// The radius is stored as given, with no check on its sign.
CircleContainer::CircleContainer(const std::shared_ptr<MapCore::Point>& centre, float r)
    : point(centre), radius(r)
{
}

} // namespace MapGenerator
