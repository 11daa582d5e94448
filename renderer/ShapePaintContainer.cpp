/*
 * Builds the pairing by keeping the theme's paint pointer and taking a shared reference to the
 * shape.
 */
#include "renderer/ShapePaintContainer.h"

namespace MapGenerator {

ShapePaintContainer::ShapePaintContainer(const std::shared_ptr<ShapeContainer>& shape,
                                         MapRenderTheme::Paint* p)
    : paint(p), shapeContainer(shape)
{
}

} // namespace MapGenerator
