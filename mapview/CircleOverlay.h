#pragma once

#include "canvas/AGGMutex.h"
#include "core/GeoPoint.h"
#include "mapview/OverlayItem.h"

#include <memory>

namespace MapGenerator {

class AGGPaint;

// A circle with a radius in metres around a geographic point, such as the accuracy of a
// position. Hit tests use the square box of the last drawing, edges included.
class CircleOverlay : public OverlayItem {
public:
    CircleOverlay(const MapCore::GeoPoint& center, float radius, std::shared_ptr<AGGPaint> firstPaint,
                  std::shared_ptr<AGGPaint> secondPaint);

    // Draws with secondPaint first and firstPaint over it, each in its own style. True
    // whenever the circle has a paint.
    bool draw(const MapCore::BoundingBox& boundingBox, uint8_t zoomLevel,
              const std::shared_ptr<MapRenderTheme::Bitmap>& target, const MapCore::Point& origin,
              float minimumStepKm) override;
    bool isUnderPixelPosition(float x, float y) override;

    // Metres as pixels at that latitude and zoom on the scaled world plane.
    static double metersToPixels(double latitude, double meters, uint8_t zoomLevel);

    // Guards center and radius.
    AGGMutex mutex;
    MapCore::GeoPoint center;
    std::shared_ptr<AGGPaint> firstPaint;
    std::shared_ptr<AGGPaint> secondPaint;
    float radius; // metres
    double left = -1.0;
    double top = -1.0;
    double right = -1.0;
    double bottom = 1.0;
};

} // namespace MapGenerator
