#include "mapview/ListOverlay.h"

#include "core/CoreMutexLocker.h"
#include "core/MercatorProjection.h"
#include "core/Point.h"
#include "mapview/OverlayItem.h"
#include "mapview/WorldPixels.h"

namespace MapGenerator {

void ListOverlay::draw(const MapCore::BoundingBox& boundingBox, uint8_t zoomLevel,
                       const std::shared_ptr<MapRenderTheme::Bitmap>& target, float minimumStepKm)
{
    const int32_t tileSize = scaledTileSizeInt();
    const MapCore::Point origin(
        MapCore::MercatorProjection::longitudeToPixelX(boundingBox.minLongitude, zoomLevel, tileSize),
        MapCore::MercatorProjection::latitudeToPixelY(boundingBox.maxLatitude, zoomLevel, tileSize));
    MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
    for (const std::shared_ptr<OverlayItem>& item : items) {
        if (item) {
            item->draw(boundingBox, zoomLevel, target, origin, minimumStepKm);
        }
    }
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
