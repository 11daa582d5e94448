#pragma once

#include "core/Point.h"
#include "renderer/ShapeContainer.h"

#include <memory>

namespace MapGenerator {

// A circle around a point of interest. The centre is shared with the renderer's
// position of that point, not copied.
class CircleContainer : public ShapeContainer {
public:
    CircleContainer(const std::shared_ptr<MapCore::Point>& point, float radius);

    int getShapeType() const override { return CIRCLE; }

    std::shared_ptr<MapCore::Point> point;
    float radius;
};

} // namespace MapGenerator
