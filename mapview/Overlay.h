#pragma once

#include "core/BoundingBox.h"
#include "core/Point.h"
#include "rendertheme/Bitmap.h"

#include <cstdint>
#include <memory>

namespace MapGenerator {

class OverlayItem;

// A layer drawn over the map for the visible area.
class Overlay {
public:
    Overlay() = default;
    virtual ~Overlay() = default;
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    // Draws for the box; the target's top-left pixel is the box's north-west corner.
    virtual void draw(const MapCore::BoundingBox& boundingBox, uint8_t zoomLevel,
                      const std::shared_ptr<MapRenderTheme::Bitmap>& target, float minimumStepKm) = 0;
    // Draws with the target's top-left pixel at `origin` on the world pixel plane, the
    // view's own frame, which also reaches past the map's edge where no box can. The box
    // is the part of the map in view. An overlay that places nothing on world pixels need
    // not override it.
    virtual void drawAt(const MapCore::BoundingBox& boundingBox, uint8_t zoomLevel,
                        const std::shared_ptr<MapRenderTheme::Bitmap>& target, const MapCore::Point& /*origin*/,
                        float minimumStepKm)
    {
        draw(boundingBox, zoomLevel, target, minimumStepKm);
    }
    // True when a drawing now would put nothing on the target (nothing shown, no items),
    // so that a redraw of only such overlays can leave a transparent picture as it is.
    virtual bool isEmpty() { return false; }
    // The item under the pixel of the overlay bitmap (the view's pixels), answered from
    // where the items were last drawn; empty when none is.
    virtual std::shared_ptr<OverlayItem> isUnderPixelPosition(float x, float y) = 0;
};

} // namespace MapGenerator
