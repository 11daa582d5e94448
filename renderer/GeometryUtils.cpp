/*
 * Finds the centre of a point list's axis-parallel bounding box in one pass over the points.
 */
#include "renderer/GeometryUtils.h"

#include <algorithm>

namespace MapGenerator {

std::shared_ptr<MapCore::Point> GeometryUtils::calculateCenterOfBoundingBox(
    const std::vector<MapCore::Point>& coordinates)
{
    if (coordinates.empty()) {
        return nullptr;
    }
    // Seeding min and max with the first point keeps a single point its own centre; for example
    // (0,0), (4,2), (2,6) give centre (2,3).
    double minX = coordinates.front().x;
    double maxX = minX;
    double minY = coordinates.front().y;
    double maxY = minY;
    for (const MapCore::Point& p : coordinates) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return std::make_shared<MapCore::Point>((minX + maxX) * 0.5, (minY + maxY) * 0.5);
}

} // namespace MapGenerator
