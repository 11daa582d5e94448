#pragma once

#include "core/Point.h"
#include "renderer/ShapeContainer.h"

#include <vector>

namespace MapGenerator {

// The polylines of one way in tile pixels; the first is the outer ring of an area.
class WayContainer : public ShapeContainer {
public:
    explicit WayContainer(const std::vector<std::vector<MapCore::Point>>& coordinates);

    int getShapeType() const override { return WAY; }

    std::vector<std::vector<MapCore::Point>> coordinates;
};

} // namespace MapGenerator
