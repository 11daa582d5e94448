#pragma once

#include "core/BoundingBox.h"
#include "core/PayloadInterface.h"
#include "core/Point.h"
#include "rendertheme/Bitmap.h"

#include <cstdint>
#include <memory>

namespace MapGenerator {

// A shape drawn over the map: it projects its geographic data at the zoom level it is
// drawn at and draws into a target bitmap whose top-left pixel is `origin` on the world
// pixel plane. Hit tests answer from where the item was last drawn.
class OverlayItem {
public:
    OverlayItem() = default;
    virtual ~OverlayItem() = default;
    OverlayItem(const OverlayItem&) = delete;
    OverlayItem& operator=(const OverlayItem&) = delete;

    // Draws onto the target; true when something may have been drawn.
    virtual bool draw(const MapCore::BoundingBox& boundingBox, uint8_t zoomLevel,
                      const std::shared_ptr<MapRenderTheme::Bitmap>& target, const MapCore::Point& origin,
                      float minimumStepKm) = 0;
    // x, y are pixels of the target bitmap of the last drawing.
    virtual bool isUnderPixelPosition(float x, float y) = 0;
    virtual float getHeight();
    virtual float getWidth();

    // The model object this item shows (a waypoint for a waypoint marker); set by the
    // item's owner.
    std::shared_ptr<PayloadInterface> payload;
};

} // namespace MapGenerator
