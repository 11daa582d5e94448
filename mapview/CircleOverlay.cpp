/*
 * Projects the centre onto the scaled Mercator pixel plane at the drawing zoom, shifts it by the
 * view origin, and turns the radius in metres into pixels using the ground resolution at the
 * centre's latitude. draw stores the resulting square box in left, top, right and bottom, which
 * isUnderPixelPosition later tests. draw leaves the rasteriser alone when the circle misses the
 * target or is too large.
 */
#include "mapview/CircleOverlay.h"

#include "canvas/AGGPaint.h"
#include "core/CoreMutexLocker.h"
#include "core/MercatorProjection.h"
#include "mapview/WorldPixels.h"

#include <cmath>
#include <utility>

namespace MapGenerator {

CircleOverlay::CircleOverlay(const MapCore::GeoPoint& center_, float radius_, std::shared_ptr<AGGPaint> firstPaint_,
                             std::shared_ptr<AGGPaint> secondPaint_)
    : center(center_)
    , firstPaint(std::move(firstPaint_))
    , secondPaint(std::move(secondPaint_))
    , radius(radius_)
{
}

double CircleOverlay::metersToPixels(double latitude, double meters, uint8_t zoomLevel)
{
    // Ground resolution is metres per pixel, so dividing gives pixels: for example, 100 m at 0.5 m
    // per pixel gives 200 px.
    return meters / MapCore::MercatorProjection::calculateGroundResolution(latitude, zoomLevel, scaledTileSizeInt());
}

bool CircleOverlay::draw(const MapCore::BoundingBox& /*boundingBox*/, uint8_t zoomLevel,
                         const std::shared_ptr<MapRenderTheme::Bitmap>& target, const MapCore::Point& origin,
                         float /*minimumStepKm*/)
{
    if (!firstPaint && !secondPaint) {
        return false;
    }
    MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
    const int32_t tileSize = scaledTileSizeInt();
    const double cx = MapCore::MercatorProjection::longitudeToPixelX(center.longitude, zoomLevel, tileSize) - origin.x;
    const double cy = MapCore::MercatorProjection::latitudeToPixelY(center.latitude, zoomLevel, tileSize) - origin.y;
    const double r = static_cast<float>(metersToPixels(center.latitude, radius, zoomLevel));
    // The box is stored before the visibility checks, so even a circle that is not drawn updates
    // what hit tests see.
    left = cx - r;
    top = cy - r;
    right = cx + r;
    bottom = cy + r;
    // A circle wider than the whole world plane means nothing on the map, and its outline
    // would take the rasteriser minutes.
    const double worldSize = static_cast<double>(MapCore::MercatorProjection::getMapSize(zoomLevel, tileSize));
    // Any overlap with the target is enough to draw: for example, cx = -10 with r = 20 gives right
    // = 10, which is not below 0.
    if (!target || !std::isfinite(r) || r > worldSize || right < 0.0 || left > target->getWidth() || bottom < 0.0 || top > target->getHeight()) {
        return true;
    }
    AGGPaint* const paints[2] = {secondPaint.get(), firstPaint.get()};
    for (AGGPaint* paint : paints) {
        if (paint == nullptr) {
            continue;
        }
        // Each paint is bound to the target before its ellipse, so a paint last used on another
        // bitmap draws here.
        paint->setCanvasShader(target);
        paint->m_agg2d.ellipse(cx, cy, r, r);
    }
    return true;
}

bool CircleOverlay::isUnderPixelPosition(float x, float y)
{
    if (!firstPaint && !secondPaint) {
        return false;
    }
    return left <= x && x <= right && top <= y && y <= bottom;
}

} // namespace MapGenerator
