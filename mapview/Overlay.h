#pragma once

#include "core/BoundingBox.h"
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

    virtual void draw(const MapCore::BoundingBox& boundingBox, uint8_t zoomLevel,
                      const std::shared_ptr<MapRenderTheme::Bitmap>& target, float minimumStepKm) = 0;
    // The item under the pixel of the overlay bitmap (the view's pixels), answered from
    // where the items were last drawn; empty when none is.
    virtual std::shared_ptr<OverlayItem> isUnderPixelPosition(float x, float y) = 0;
};

} // namespace MapGenerator
