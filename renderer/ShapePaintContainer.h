#pragma once

#include "renderer/ShapeContainer.h"
#include "rendertheme/Paint.h"

#include <memory>

namespace MapGenerator {

// One shape drawn with one paint. The paint belongs to the render theme, which
// outlives every tile job that draws with it.
class ShapePaintContainer {
public:
    ShapePaintContainer(const std::shared_ptr<ShapeContainer>& shape, MapRenderTheme::Paint* paint);

    MapRenderTheme::Paint* paint;
    std::shared_ptr<ShapeContainer> shapeContainer;
};

} // namespace MapGenerator
