#pragma once

#include "canvas/AGGMutex.h"
#include "mapview/OverlayItem.h"

#include <memory>
#include <vector>

namespace MapGenerator {

class AGGBitmap;
class AGGPaint;
class PolygonalChain;

// A stroked line, such as one track segment. Lines are never hit.
class Polyline : public OverlayItem {
public:
    Polyline(std::shared_ptr<PolygonalChain> chain, std::shared_ptr<AGGPaint> paint);

    // Strokes the chain with the paint, leaving out segments wholly outside the target.
    // True when the chain yielded at least 2 points.
    bool draw(const MapCore::BoundingBox& boundingBox, uint8_t zoomLevel,
              const std::shared_ptr<MapRenderTheme::Bitmap>& target, const MapCore::Point& origin,
              float minimumStepKm) override;
    bool isUnderPixelPosition(float x, float y) override;

    // Whether the segment from (x0, y0) to (x1, y1) meets the closed rectangle
    // [0, width] x [0, height].
    static bool segmentVisible(double x0, double y0, double x1, double y1, double width, double height);

    AGGMutex mutex;
    std::shared_ptr<PolygonalChain> chain;
    std::shared_ptr<AGGPaint> paint;
    // An image repeated along the line under the stroke; set by the owner under mutex.
    std::shared_ptr<AGGBitmap> pattern;

private:
    // The projected pairs, kept between drawings so that redraws do not allocate.
    std::vector<double> m_points;
};

} // namespace MapGenerator
