/*
 * Strokes a chain's projected points onto the target bitmap, leaving out stretches whose segments
 * miss it. An outcode test in segmentVisible clips each segment against the bitmap's rectangle,
 * and draw builds a single path out of separate runs of visible segments.
 */
#include "mapview/Polyline.h"

#include "canvas/AGGBitmap.h"
#include "canvas/AGGPaint.h"
#include "core/CoreMutexLocker.h"
#include "mapview/PolygonalChain.h"

#include <utility>

namespace MapGenerator {

namespace {

constexpr int OUT_LEFT = 1;
constexpr int OUT_RIGHT = 2;
constexpr int OUT_TOP = 4;
constexpr int OUT_BOTTOM = 8;

// A point on an edge counts as inside; left and right (top and bottom) exclude each other, so at
// most two bits are set.
int outcode(double x, double y, double width, double height)
{
    int code = 0;
    if (x < 0.0) {
        code |= OUT_LEFT;
    } else if (x > width) {
        code |= OUT_RIGHT;
    }
    if (y < 0.0) {
        code |= OUT_TOP;
    } else if (y > height) {
        code |= OUT_BOTTOM;
    }
    return code;
}

} // namespace

Polyline::Polyline(std::shared_ptr<PolygonalChain> chain_, std::shared_ptr<AGGPaint> paint_)
    : chain(std::move(chain_))
    , paint(std::move(paint_))
{
}

bool Polyline::segmentVisible(double x0, double y0, double x1, double y1, double width, double height)
{
    int code0 = outcode(x0, y0, width, height);
    const int code1 = outcode(x1, y1, width, height);
    // Each pass moves the first end onto an edge it lies beyond, which clears that bit for
    // good; four passes settle every case.
    for (int pass = 0; pass < 5; ++pass) {
        if (code0 == 0 || code1 == 0) {
            return true;
        }
        // Both ends lie beyond the same edge, so no part of the segment can reach the rectangle.
        if ((code0 & code1) != 0) {
            return false;
        }
        const double dx = x1 - x0;
        const double dy = y1 - y0;
        if ((code0 & OUT_TOP) != 0) {
            // code1 lacks this bit, or the test above would have returned, so y1 >= 0 > y0 and dy
            // is not zero; e.g. (-10, -10) to (10, 10) moves the first end to (0, 0).
            x0 += dx * (0.0 - y0) / dy;
            y0 = 0.0;
        } else if ((code0 & OUT_BOTTOM) != 0) {
            x0 += dx * (height - y0) / dy;
            y0 = height;
        } else if ((code0 & OUT_RIGHT) != 0) {
            y0 += dy * (width - x0) / dx;
            x0 = width;
        } else {
            y0 += dy * (0.0 - x0) / dx;
            x0 = 0.0;
        }
        code0 = outcode(x0, y0, width, height);
    }
    return code0 == 0 || code1 == 0;
}

bool Polyline::draw(const MapCore::BoundingBox& /*boundingBox*/, uint8_t zoomLevel,
                    const std::shared_ptr<MapRenderTheme::Bitmap>& target, const MapCore::Point& origin,
                    float minimumStepKm)
{
    MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
    if (!chain || !paint || !target) {
        return false;
    }
    m_points.clear();
    // Close is false since a line stays open; fewer than 4 values is fewer than two points.
    if (!chain->draw(zoomLevel, origin, false, m_points, minimumStepKm) || m_points.size() < 4) {
        return false;
    }
    paint->setCanvasShader(target);
    const double width = target->getWidth();
    const double height = target->getHeight();
    Agg2D& g = paint->m_agg2d;
    g.resetPath();

    const std::size_t count = m_points.size() / 2;
    const double* p = m_points.data();
    bool runOpen = false;
    // A visible segment adds its start point, opening a run with moveTo. With A-B visible, B-C
    // hidden and C-D visible: moveTo A, lineTo B ends the run, moveTo C, and the final lineTo D,
    // so no line crosses the gap.
    for (std::size_t k = 0; k + 1 < count; ++k) {
        const double x0 = p[2 * k];
        const double y0 = p[2 * k + 1];
        const bool visible = segmentVisible(x0, y0, p[2 * k + 2], p[2 * k + 3], width, height);
        if (visible) {
            if (runOpen) {
                g.lineTo(x0, y0);
            } else {
                g.moveTo(x0, y0);
                runOpen = true;
            }
        } else if (runOpen) {
            g.lineTo(x0, y0);
            runOpen = false;
        }
    }
    if (runOpen) {
        g.lineTo(p[2 * count - 2], p[2 * count - 1]);
    }

    // The pattern is used only when it has pixels and a positive size; its row stride is width
    // times getBpp().
    if (pattern && pattern->getPixels() != nullptr && pattern->getWidth() > 0 && pattern->getHeight() > 0) {
        Agg2D::Image image(pattern->getPixels(), static_cast<unsigned>(pattern->getWidth()),
                           static_cast<unsigned>(pattern->getHeight()), pattern->getWidth() * pattern->getBpp());
        g.patternStrokePow2(image);
    }
    g.drawPath(paint->m_drawMode);
    return true;
}

bool Polyline::isUnderPixelPosition(float /*x*/, float /*y*/)
{
    return false;
}

} // namespace MapGenerator
