/*
 * Holds the map view's picture in two bitmaps of the view size. Tiles are blended into the front
 * one, which is what compress saves. Pans and zooms are gathered as a pending matrix through
 * matrixPostTranslate and matrixPostScale. The next drawBitmap applies them by drawing the front
 * picture, moved, into the back bitmap and swapping the two, so new tiles land on the moved
 * picture. The blank flag records that the front holds only background; a blank picture is never
 * moved and never cleared twice. All state is changed under the one mutex.
 */
#include "mapview/FrameBuffer.h"

#include "canvas/AGGBitmap.h"
#include "canvas/AGGMatrix.h"
#include "canvas/Agg2D.h"
#include "core/CoreMutexLocker.h"
#include "core/MapSettings.h"
#include "core/MercatorProjection.h"
#include "core/Tile.h"
#include "mapview/MapView.h"
#include "mapview/MapViewPosition.h"
#include "mapview/OverlayController.h"
#include "mapview/WorldPixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace MapGenerator {

// eraseColor writes the bytes from low to high. 0xEEEEEEFF is stored as FF, EE, EE, EE in memory
// order.
const int FrameBuffer::MAP_VIEW_BACKGROUND = static_cast<int>(0xEEEEEEFFu);

namespace {

// An image view of a bitmap's pixels for blending; rows are exactly width x 4 bytes.
Agg2D::Image imageOf(MapRenderTheme::Bitmap& bitmap)
{
    // The row stride is exactly width × 4 bytes, the same layout eraseColor and the canvas attach
    // assume.
    return Agg2D::Image(bitmap.getPixels(), static_cast<unsigned>(bitmap.getWidth()),
                        static_cast<unsigned>(bitmap.getHeight()), bitmap.getWidth() * 4);
}

} // namespace

FrameBuffer::FrameBuffer(MapView* view)
    : mapView(view)
    , matrix(std::make_shared<AGGMatrix>())
    , canvas(std::make_unique<Agg2D>())
{
}

FrameBuffer::~FrameBuffer()
{
    MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
    // mapView is cleared under the lock so the rest of the destruction no longer uses the view.
    mapView = nullptr;
    destroyUnlocked();
}

void FrameBuffer::onSizeChanged()
{
    MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
    destroyUnlocked();
    canvas->resetTransformations();
    // The sizes are clamped at 0; a view of width or height below 1 keeps no bitmaps, so
    // drawBitmap and compress refuse.
    width = std::max(0, mapView->getViewWidth());
    height = std::max(0, mapView->getViewHeight());
    if (width < 1 || height < 1) {
        frontBitmap.reset();
        backBitmap.reset();
        return;
    }
    frontBitmap = std::make_shared<AGGBitmap>(width, height, 4);
    backBitmap = std::make_shared<AGGBitmap>(width, height, 4);
    if (frontBitmap->getWidth() != width || backBitmap->getWidth() != width) {
        // Beyond the image limits: better no picture than one of the wrong size.
        frontBitmap.reset();
        backBitmap.reset();
        return;
    }
    canvas->attach(frontBitmap->getPixels(), static_cast<unsigned>(width), static_cast<unsigned>(height), width * 4);
    // The context keeps the clip box of the buffer it was first attached to.
    canvas->clipBox(0, 0, width, height);
    // blank is set to false first, because clearUnlocked returns at once when blank is already
    // set, and the new bitmap would stay unfilled.
    blank = false;
    clearUnlocked();
}

void FrameBuffer::clear(bool takeLock)
{
    // The flag lets a caller that already holds the mutex clear without locking it again.
    if (takeLock) {
        MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
        clearUnlocked();
    } else {
        clearUnlocked();
    }
}

void FrameBuffer::clearUnlocked()
{
    if (blank)
        return;
    blank = true;
    // Only the front bitmap is shown. The back one is cleared by the move that next
    // draws into it, and a blank picture is never moved.
    if (frontBitmap)
        eraseColor(frontBitmap.get(), MAP_VIEW_BACKGROUND);
}

void FrameBuffer::destroy(bool takeLock)
{
    if (takeLock) {
        MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
        destroyUnlocked();
    } else {
        destroyUnlocked();
    }
}

void FrameBuffer::destroyUnlocked()
{
    Agg2D::Image empty;
    // Attaching an empty image makes the canvas drop its pointer to pixels that may be freed next.
    canvas->attach(empty);
}

bool FrameBuffer::drawBitmap(const MapCore::Tile& tile, const std::shared_ptr<MapRenderTheme::Bitmap>& bitmap)
{
    if (!bitmap || !mapView)
        return false;
    const std::shared_ptr<MapViewPosition> position = mapView->getMapViewPosition();
    if (!position)
        return false;
    const MapCore::MapPosition centre = position->getMapPosition();

    MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
    // A tile of another zoom level, or one arriving during a zoom animation, would be placed by
    // the wrong scale, so it is refused.
    if (!frontBitmap || tile.zoomLevel != centre.zoomLevel || mapView->isZoomAnimatorRunning())
        return false;

    // One whole-pixel tile size for tiles and view alike, multiplied in 64-bit: tiles
    // join without gaps or overlaps whatever the scale factor.
    const int32_t tileSize = scaledTileSizeInt();
    const MapCore::Point origin = viewOriginWorldPixel(centre, width, height);
    const double left = origin.x;
    const double top = origin.y;
    const int64_t tileLeft = tile.tileX * tileSize;
    const int64_t tileTop = tile.tileY * tileSize;
    // A tile entirely outside the view is refused. With tileSize 256, tile x 3 starts at 768. A
    // view whose left edge is at 1000 and is 800 wide overlaps it, since 1000 − 768 = 232 ≤ 256,
    // and the tile is drawn at x = −232.
    if (left - static_cast<double>(tileLeft) > tileSize || static_cast<double>(tileLeft) > left + width ||
        top - static_cast<double>(tileTop) > tileSize || static_cast<double>(tileTop) > top + height)
        return false;

    // The pending pan or zoom is applied before blending, otherwise a later move would shift the
    // new tile along with the old picture.
    if (!matrix->isIdentity())
        applyPendingMatrix();

    Agg2D::Image image = imageOf(*bitmap);
    canvas->blendImage(image, static_cast<float>(static_cast<double>(tileLeft) - left),
                       static_cast<float>(static_cast<double>(tileTop) - top), 255);
    // From here on the picture holds content, so the next matrix change moves it.
    blank = false;
    return true;
}

void FrameBuffer::applyPendingMatrix()
{
    // There is nothing to move on a blank picture; the matrix is simply dropped.
    if (blank) {
        matrix->resetMatrix();
        return;
    }
    // Parts of the view the moved picture does not cover show the background.
    eraseColor(backBitmap.get(), MAP_VIEW_BACKGROUND);
    canvas->attach(backBitmap->getPixels(), static_cast<unsigned>(width), static_cast<unsigned>(height), width * 4);
    Agg2D::Image front = imageOf(*frontBitmap);
    const agg::trans_affine& affine = matrix->m_affine;
    const double dx = std::round(affine.tx);
    const double dy = std::round(affine.ty);
    // A pan by whole pixels (the usual case) moves the picture as it is: a plain copy,
    // many times faster than resampling the whole view.
    if (affine.sx == 1.0 && affine.sy == 1.0 && affine.shx == 0.0 && affine.shy == 0.0 &&
        std::fabs(affine.tx - dx) < 1e-3 && std::fabs(affine.ty - dy) < 1e-3)
        canvas->copyImage(front, dx, dy);
    else
        canvas->blendImage(front, matrix->m_affine);
    matrix->resetMatrix();
    // After the swap, the canvas, which was attached to the back bitmap, draws into the new front
    // one.
    std::swap(frontBitmap, backBitmap);
}

void FrameBuffer::matrixPostScale(float scaleX, float scaleY, float pivotX, float pivotY)
{
    MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
    // This only records the change. The picture moves at the next drawBitmap, and the overlays
    // receive the same change.
    matrix->scale(scaleX, scaleY, pivotX, pivotY);
    if (mapView && mapView->overlayController)
        mapView->overlayController->postScale(scaleX, scaleY, pivotX, pivotY);
}

void FrameBuffer::matrixPostTranslate(float dx, float dy)
{
    MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
    matrix->translate(dx, dy);
    if (mapView && mapView->overlayController)
        mapView->overlayController->postTranslate(dx, dy);
}

void FrameBuffer::eraseColor(MapRenderTheme::Bitmap* bitmap, int color)
{
    if (bitmap == nullptr || bitmap->getPixels() == nullptr || bitmap->getWidth() < 1 || bitmap->getHeight() < 1)
        return;
    const auto packed = static_cast<uint32_t>(color);
    // Pixels are stored blue, green, red, alpha.
    const unsigned char pixel[4] = {static_cast<unsigned char>(packed & 0xFF),
                                    static_cast<unsigned char>((packed >> 8) & 0xFF),
                                    static_cast<unsigned char>((packed >> 16) & 0xFF),
                                    static_cast<unsigned char>((packed >> 24) & 0xFF)};
    const int bpp = bitmap->getBpp();
    // Only 4-byte pixels are handled, and any other bitmap is left as it was.
    if (bpp != 4)
        return;
    unsigned char* row = bitmap->getPixels();
    const std::size_t rowBytes = static_cast<std::size_t>(bitmap->getWidth()) * 4;
    for (int x = 0; x < bitmap->getWidth(); ++x)
        std::memcpy(row + static_cast<std::size_t>(x) * 4, pixel, 4);
    // The first row is filled pixel by pixel and then copied into every other row, one copy per
    // row.
    for (int y = 1; y < bitmap->getHeight(); ++y)
        std::memcpy(row + static_cast<std::size_t>(y) * rowBytes, row, rowBytes);
}

bool FrameBuffer::compress(const std::string& format, int quality, const std::string& path)
{
    MapCore::CoreMutexLocker locker(mutex, __FILE__, __LINE__);
    if (!frontBitmap)
        return false;
    // The front bitmap is saved under the lock, so a concurrent swap cannot exchange it during the
    // write.
    return AGGBitmap::saveBitmapToFile(path, frontBitmap.get(), format, quality);
}

} // namespace MapGenerator
