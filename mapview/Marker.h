#pragma once

#include "canvas/AGGMutex.h"
#include "canvas/AGGPaint.h"
#include "core/GeoPoint.h"
#include "mapview/OverlayItem.h"

#include <atomic>
#include <memory>

namespace MapGenerator {

class AGGBitmap;

// A bitmap pinned to a geographic point: a waypoint, a bookmark or the current position.
// Hit tests use the pixel box of the last drawing, edges included.
class Marker : public OverlayItem {
public:
    // With a paint of its own: for a marker drawn by itself (the current position).
    Marker(const MapCore::GeoPoint& position, std::shared_ptr<AGGBitmap> bitmap);
    // Blending through a paint it shares with the other markers of one overlay, which
    // draws them one after another under its lock (ListOverlay::markerPaint). A paint is
    // a whole drawing surface of some 12 KB, so thousands of pins cannot have one each.
    Marker(const MapCore::GeoPoint& position, std::shared_ptr<AGGBitmap> bitmap, std::shared_ptr<AGGPaint> paint);

    // Blends the bitmap at its point (turned about its centre by `rotation` degrees when
    // that exceeds 0.1); true when its box meets the target. The box is stored either way.
    bool draw(const MapCore::BoundingBox& boundingBox, uint8_t zoomLevel,
              const std::shared_ptr<MapRenderTheme::Bitmap>& target, const MapCore::Point& origin,
              float minimumStepKm) override;
    bool isUnderPixelPosition(float x, float y) override;
    float getHeight() override;
    float getWidth() override;

    static bool intersect(const std::shared_ptr<MapRenderTheme::Bitmap>& target, float left, float top,
                          float right, float bottom);

    std::atomic<bool> visible{true};
    // The pixel box of the last drawing, in target pixels.
    double left = -1.0;
    double top = -1.0;
    double right = -1.0;
    double bottom = 1.0;
    // Blends the bitmap; drawn only under the lock of whoever shares it.
    const std::shared_ptr<AGGPaint> paint;
    // Guards position, rotation and drawing.
    AGGMutex mutex;
    bool centered = true;
    // The middle of the bottom edge stands on the point (a pin); wins over centered.
    bool anchorBottom = false;
    float rotation = 0.0f;
    std::shared_ptr<AGGBitmap> bitmap;
    MapCore::GeoPoint position;
};

} // namespace MapGenerator
