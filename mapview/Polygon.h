#pragma once

#include "canvas/AGGMutex.h"
#include "mapview/OverlayItem.h"

#include <memory>
#include <vector>

namespace MapGenerator {

class AGGPaint;
class PolygonalChain;

// A filled area of one or more closed rings (even-odd rule, so inner rings are holes).
// Areas are never hit.
class Polygon : public OverlayItem {
public:
    Polygon(std::vector<std::shared_ptr<PolygonalChain>> chains, std::shared_ptr<AGGPaint> firstPaint,
            std::shared_ptr<AGGPaint> secondPaint);

    // Each ring is drawn with secondPaint first and firstPaint over it. True when the
    // polygon has rings and a paint.
    bool draw(const MapCore::BoundingBox& boundingBox, uint8_t zoomLevel,
              const std::shared_ptr<MapRenderTheme::Bitmap>& target, const MapCore::Point& origin,
              float minimumStepKm) override;
    bool isUnderPixelPosition(float x, float y) override;

    AGGMutex mutex;
    std::shared_ptr<AGGPaint> firstPaint;
    std::shared_ptr<AGGPaint> secondPaint;
    std::vector<std::shared_ptr<PolygonalChain>> chains;
};

} // namespace MapGenerator
