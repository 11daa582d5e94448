#pragma once

#include "core/Point.h"

#include <memory>
#include <vector>

namespace MapGenerator {

class GeometryUtils {
public:
    GeometryUtils() = default;

    // Centre of the axis-parallel bounding box of the points; an empty pointer for an
    // empty polyline.
    static std::shared_ptr<MapCore::Point> calculateCenterOfBoundingBox(
        const std::vector<MapCore::Point>& coordinates);
};

} // namespace MapGenerator
