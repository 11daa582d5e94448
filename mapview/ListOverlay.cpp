/*
 * Draws and hit-tests a list of overlay items while holding the list's mutex, skipping empty
 * pointers. draw turns the box into a world-pixel origin and hands over to drawAt, so both paths
 * place the items the same way.
 */
#include "mapview/ListOverlay.h"

#include "canvas/AGGPaint.h"
#include "core/CoreMutexLocker.h"
#include "core/Point.h"
#include "mapview/OverlayItem.h"
#include "mapview/WorldPixels.h"

#include <algorithm>

namespace MapGenerator {

ListOverlay::ListOverlay()
    : markerPaint(std::make_shared<AGGPaint>())
{
}

void ListOverlay::draw(const MapCore::BoundingBox& boundingBox, uint8_t zoomLevel,
                       const std::shared_ptr<MapRenderTheme::Bitmap>& target, float minimumStepKm)
{
    drawAt(boundingBox, zoomLevel, target, boxOriginWorldPixel(boundingBox, zoomLevel), minimumStepKm);
}

void ListOverlay::drawAt(const MapCore::BoundingBox& boundingBox, uint8_t zoomLevel,
                         const std::shared_ptr<MapRenderTheme::Bitmap>& target, const MapCore::Point& origin,
                         float minimumStepKm)
{
    MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
    for (const std::shared_ptr<OverlayItem>& item : items) {
        if (item) {
            // Every item gets the same origin, so all items share one pixel frame on the target.
            item->draw(boundingBox, zoomLevel, target, origin, minimumStepKm);
        }
    }
}

bool ListOverlay::isEmpty()
{
    MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
    // Empty pointers do not count, so a list that holds only empty entries reports itself as
    // empty.
    return std::none_of(items.begin(), items.end(), [](const std::shared_ptr<OverlayItem>& item) { return item; });
}

std::shared_ptr<OverlayItem> ListOverlay::isUnderPixelPosition(float x, float y)
{
    MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
    for (const std::shared_ptr<OverlayItem>& item : items) {
        if (item && item->isUnderPixelPosition(x, y)) {
            return item;
        }
    }
    return {};
}

} // namespace MapGenerator
