#pragma once

#include "canvas/AGGMutex.h"
#include "mapview/Overlay.h"

#include <memory>
#include <vector>

namespace MapGenerator {

class AGGPaint;
class OverlayItem;

// An overlay of items drawn in list order. Owners change `items` directly while holding
// `mutex`.
class ListOverlay : public Overlay {
public:
    ListOverlay();

    // Draws every item onto the target, whose top-left pixel is the box's north-west corner.
    void draw(const MapCore::BoundingBox& boundingBox, uint8_t zoomLevel,
              const std::shared_ptr<MapRenderTheme::Bitmap>& target, float minimumStepKm) override;
    // Draws every item onto the target, whose top-left pixel is the world pixel `origin`.
    void drawAt(const MapCore::BoundingBox& boundingBox, uint8_t zoomLevel,
                const std::shared_ptr<MapRenderTheme::Bitmap>& target, const MapCore::Point& origin,
                float minimumStepKm) override;
    bool isEmpty() override;
    // The first item in list order that is hit.
    std::shared_ptr<OverlayItem> isUnderPixelPosition(float x, float y) override;

    AGGMutex mutex;
    std::vector<std::shared_ptr<OverlayItem>> items;
    // The paint the overlay's markers share: they are drawn one after another under
    // `mutex`, so one drawing surface serves them all.
    const std::shared_ptr<AGGPaint> markerPaint;
};

} // namespace MapGenerator
