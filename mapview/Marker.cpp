/*
 * Places the marker's bitmap on the world pixel plane at the zoom level it is drawn at, anchored
 * at its centre, at the middle of its bottom edge or at its top-left corner. It then blends the
 * bitmap into the target through its paint. It stores the whole-pixel box it covers, and hit
 * tests, width and height answer from that box.
 */
#include "mapview/Marker.h"

#include "canvas/AGGBitmap.h"
#include "canvas/AGGMatrix.h"
#include "core/CoreMutexLocker.h"
#include "core/MercatorProjection.h"
#include "mapview/WorldPixels.h"

#include <cmath>
#include <utility>

namespace MapGenerator {

Marker::Marker(const MapCore::GeoPoint& position_, std::shared_ptr<AGGBitmap> bitmap_)
    : Marker(position_, std::move(bitmap_), std::make_shared<AGGPaint>())
{
}

// A null paint is replaced by a fresh one, so draw can always use paint.
Marker::Marker(const MapCore::GeoPoint& position_, std::shared_ptr<AGGBitmap> bitmap_,
               std::shared_ptr<AGGPaint> paint_)
    : paint(paint_ ? std::move(paint_) : std::make_shared<AGGPaint>())
    , bitmap(std::move(bitmap_))
    , position(position_)
{
}

bool Marker::intersect(const std::shared_ptr<MapRenderTheme::Bitmap>& target, float left_, float top_,
                       float right_, float bottom_)
{
    if (!target) {
        return false;
    }
    // Touching counts as meeting: with a 256-pixel-wide target, a box whose left is 256 or whose
    // right is 0 still passes.
    return right_ >= 0.0f && left_ <= static_cast<float>(target->getWidth()) && bottom_ >= 0.0f
        && top_ <= static_cast<float>(target->getHeight());
}

bool Marker::draw(const MapCore::BoundingBox& /*boundingBox*/, uint8_t zoomLevel,
                  const std::shared_ptr<MapRenderTheme::Bitmap>& target, const MapCore::Point& origin,
                  float /*minimumStepKm*/)
{
    if (!visible) {
        return false;
    }
    // The visible check comes first, since it is atomic and needs no lock.
    MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
    // The bitmap pointer is copied under the lock, so a bitmap swapped in by another thread cannot
    // change what this drawing uses.
    const std::shared_ptr<AGGBitmap> image = bitmap;
    if (!image || !target) {
        return false;
    }
    const int32_t tileSize = scaledTileSizeInt();
    // Whole world pixels in 64 bits: the plane is 2^31 pixels wide at zoom 22 with scale 2.
    const int64_t worldX = static_cast<int64_t>(
        MapCore::MercatorProjection::longitudeToPixelX(position.longitude, zoomLevel, tileSize));
    const int64_t worldY = static_cast<int64_t>(
        MapCore::MercatorProjection::latitudeToPixelY(position.latitude, zoomLevel, tileSize));
    const int w = image->getWidth();
    const int h = image->getHeight();
    double boxLeft = static_cast<double>(worldX) - origin.x;
    double boxTop = static_cast<double>(worldY) - origin.y;
    // A 20 by 30 bitmap moves left 10 and up 30 as a pin, or left 10 and up 15 when centred.
    // Integer halves round down, so a width of 21 also moves it 10.
    if (anchorBottom) {
        boxLeft -= w / 2;
        boxTop -= h;
    } else if (centered) {
        boxLeft -= w / 2;
        boxTop -= h / 2;
    }
    // The bitmap lands on whole pixels, its corner rounded down; the box is those pixels,
    // so that a press on an edge pixel hits what is drawn there.
    left = std::floor(boxLeft);
    top = std::floor(boxTop);
    right = left + w;
    bottom = top + h;
    // The box is already stored here, so a hit test uses it even when this drawing blends nothing.
    if (!intersect(target, static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                   static_cast<float>(bottom))
        || image->getPixels() == nullptr || w <= 0 || h <= 0) {
        return false;
    }
    paint->setCanvasShader(target);
    Agg2D::Image view(image->getPixels(), static_cast<unsigned>(w), static_cast<unsigned>(h),
                      w * image->getBpp());
    if (static_cast<double>(rotation) > 0.1) {
        AGGMatrix matrix;
        // The matrix turns the bitmap about its own centre, then moves it to the rounded corner.
        matrix.rotate(static_cast<float>(static_cast<double>(rotation) * M_PI / 180.0),
                      static_cast<float>(w / 2), static_cast<float>(h / 2));
        matrix.translate(static_cast<float>(left), static_cast<float>(top));
        paint->m_agg2d.blendImage(view, matrix.m_affine);
    } else {
        paint->m_agg2d.blendImage(view, left, top, 255);
    }
    return true;
}

bool Marker::isUnderPixelPosition(float x, float y)
{
    if (!bitmap || !visible) {
        return false;
    }
    // Edges are inclusive, matching the whole-pixel box set by draw.
    return left <= x && x <= right && top <= y && y <= bottom;
}

float Marker::getHeight()
{
    // Taken from the box of the last drawing, which is the bitmap's height at that time.
    return static_cast<float>(bottom - top);
}

float Marker::getWidth()
{
    return static_cast<float>(right - left);
}

} // namespace MapGenerator
