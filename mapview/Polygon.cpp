/*
 * Fills an area by having each PolygonalChain project itself as a closed ring into one reused
 * buffer, then tracing that ring as a path and drawing it once with each paint that is set. The
 * polygon's mutex is held for the whole drawing, and each chain takes its own lock inside its
 * draw.
 */
#include "mapview/Polygon.h"

#include "canvas/AGGPaint.h"
#include "core/CoreMutexLocker.h"
#include "mapview/PolygonalChain.h"

#include <utility>

namespace MapGenerator {

Polygon::Polygon(std::vector<std::shared_ptr<PolygonalChain>> chains_, std::shared_ptr<AGGPaint> firstPaint_,
                 std::shared_ptr<AGGPaint> secondPaint_)
    : firstPaint(std::move(firstPaint_))
    , secondPaint(std::move(secondPaint_))
    , chains(std::move(chains_))
{
}

bool Polygon::draw(const MapCore::BoundingBox& /*boundingBox*/, uint8_t zoomLevel,
                   const std::shared_ptr<MapRenderTheme::Bitmap>& target, const MapCore::Point& origin,
                   float minimumStepKm)
{
    MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
    if (chains.empty() || (!firstPaint && !secondPaint) || !target) {
        return false;
    }
    // secondPaint is listed first so that firstPaint is drawn over it; a null entry is skipped
    // here and below.
    AGGPaint* const paints[2] = {secondPaint.get(), firstPaint.get()};
    for (AGGPaint* paint : paints) {
        if (paint != nullptr) {
            paint->m_agg2d.fillEvenOdd(true);
            paint->setCanvasShader(target);
        }
    }
    std::vector<double> points;
    for (const std::shared_ptr<PolygonalChain>& chain : chains) {
        points.clear();
        // Passing true makes the chain repeat its first pair when it is not closed; a chain
        // yielding no whole x, y pair is skipped.
        if (!chain || !chain->draw(zoomLevel, origin, true, points, minimumStepKm) || points.size() < 2) {
            continue;
        }
        for (AGGPaint* paint : paints) {
            if (paint == nullptr) {
                continue;
            }
            Agg2D& g = paint->m_agg2d;
            g.resetPath();
            g.moveTo(points[0], points[1]);
            // The bound i + 1 < size drops an odd trailing value instead of reading past the end.
            for (std::size_t i = 2; i + 1 < points.size(); i += 2) {
                g.lineTo(points[i], points[i + 1]);
            }
            g.drawPath(paint->m_drawMode);
        }
    }
    return true;
}

bool Polygon::isUnderPixelPosition(float /*x*/, float /*y*/)
{
    return false;
}

} // namespace MapGenerator
