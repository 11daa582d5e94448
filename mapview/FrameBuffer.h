#pragma once

#include "canvas/AGGMutex.h"

#include <cstdint>
#include <memory>
#include <string>

class Agg2D;

namespace MapCore {
class Tile;
} // namespace MapCore

namespace MapRenderTheme {
class Bitmap;
} // namespace MapRenderTheme

namespace MapGenerator {

class AGGBitmap;
class AGGMatrix;
class MapView;

// The picture of the map view: a view-sized bitmap into which finished tiles are
// blended at their place, plus the pending transform of every pan and zoom step since
// the picture was last brought up to date. Moving the map only changes the transform,
// so the widget can show the old picture moved at once; the next tile that arrives
// first redraws the picture through the transform, then lands on it.
//
// Used at once by the tile worker, the zoom animator, the mover and the GUI thread:
// every operation holds `mutex` throughout, and so must every reader of frontBitmap and
// matrix (the widget's paint, the map-to-image copy). Lock order: this lock before the
// overlay controller's.
class FrameBuffer {
public:
    // Map area without a tile, read as alpha, red, green, blue from the high byte down.
    static const int MAP_VIEW_BACKGROUND;

    explicit FrameBuffer(MapView* mapView);
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    // Makes both bitmaps the view's size (the size the view stored on resize) and fills
    // them with the background. The pending transform stays.
    void onSizeChanged();
    // Fills both bitmaps with the background.
    void clear(bool takeLock);
    // Lets the drawing context drop the bitmap it points into.
    void destroy(bool takeLock);

    // Blends a tile of the view's zoom level into the picture at its place; false (and
    // nothing drawn) for a tile of another level, during a zoom animation, for a tile
    // outside the view and before the view has a size.
    bool drawBitmap(const MapCore::Tile& tile, const std::shared_ptr<MapRenderTheme::Bitmap>& bitmap);

    // Append a zoom step or a pan to the pending transform; the overlays follow.
    void matrixPostScale(float scaleX, float scaleY, float pivotX, float pivotY);
    void matrixPostTranslate(float dx, float dy);

    // Fills the whole bitmap with the colour (alpha, red, green, blue from the high byte
    // down).
    static void eraseColor(MapRenderTheme::Bitmap* bitmap, int color);

    // Saves the picture as an image file; false without a picture or when writing fails.
    bool compress(const std::string& format, int quality, const std::string& path);

    MapView* mapView;
    AGGMutex mutex;
    // Identity while frontBitmap shows the view as it is.
    std::shared_ptr<AGGMatrix> matrix;
    int height = 0;
    // The picture the widget paints; empty until the first size change.
    std::shared_ptr<AGGBitmap> frontBitmap;
    std::shared_ptr<AGGBitmap> backBitmap;
    std::unique_ptr<Agg2D> canvas;
    int width = 0;

private:
    // True while the picture holds nothing but the background: moving it or erasing it
    // again changes no pixel, so both are skipped (a view opened on a new map otherwise
    // resamples a whole empty picture for the jump to its start position).
    bool blank = false;

    void clearUnlocked();
    void destroyUnlocked();
    // Redraws the picture through the pending transform once and resets it.
    void applyPendingMatrix();
};

} // namespace MapGenerator
