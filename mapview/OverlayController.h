#pragma once

#include "canvas/AGGMutex.h"
#include "canvas/Agg2D.h"
#include "core/MapPosition.h"
#include "mapview/PausableThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace MapGenerator {

class AGGBitmap;
class AGGMatrix;
class MapView;

// The overlay thread: redraws the view's whole overlay list into an off-screen bitmap
// whenever asked, then swaps it with the bitmap on show. Its matrix says how the shown
// picture must be moved and scaled to match the map, which may have moved while the
// overlays were drawn or since; the frame buffer appends every pan and zoom step to it.
//
// `mutex` guards the two bitmaps, the matrix and the view's overlay list. The thread
// holds it only to copy the overlay list and to swap the bitmaps, never while drawing,
// so painting and panning never wait for a whole overlay redraw.
class OverlayController : public PausableThread {
    Q_OBJECT

public:
    static const std::string THREAD_NAME;

    OverlayController(MapView* view, QObject* parent = nullptr);
    ~OverlayController() override;

    // Asks for a redraw of the whole overlay list; any thread.
    void requestRedraw();
    // Asks the thread to compare the view's size with its bitmaps; any thread.
    void requestSizeCheck();

    // Append a zoom step or a pan of the map picture to the matrix; any thread.
    void postScale(float scaleX, float scaleY, float pivotX, float pivotY);
    void postTranslate(float dx, float dy);

    // Both run on the overlay thread (public for tests that drive it step by step).
    bool checkSize();
    void checkRedraw();

    // False while the front bitmap shows nothing: before the first redraw at its size
    // (its pixels are then undefined) and while every overlay is empty. The caller holds
    // mutex.
    bool hasPicture() const;

    // The guard of frontBitmap, matrix and the view's overlay list.
    AGGMutex mutex;
    // The finished overlay picture; read under mutex.
    std::shared_ptr<AGGBitmap> frontBitmap;
    // Drawn into by the overlay thread alone.
    std::shared_ptr<AGGBitmap> backBitmap;
    std::atomic<bool> sizeChanged{true};
    int32_t width = 0;
    int32_t height = 0;
    MapView* const view;
    // Maps frontBitmap onto the map as it is now; read under mutex.
    std::shared_ptr<AGGMatrix> matrix;
    Agg2D canvas;
    std::atomic<bool> redrawNeeded{false};
    // How long the thread rests between looks at a view that has no size yet.
    int noSizePollMs = 20;

protected:
    bool hasWork() override;
    void doWork() override;
    std::string getThreadName() override;
    QThread::Priority getThreadPriority() override;
    void afterRun() override;

private:
    bool changeSize();
    void redraw();
    // Resets the matrix to move the picture drawn at `before` onto the map at `after`.
    // The caller holds mutex.
    void adjustMatrix(const MapCore::MapPosition& before, const MapCore::MapPosition& after);
    void recycleBitmaps();
    // True while frontBitmap shows nothing, as a new size or the last redraw of an
    // empty overlay list left it: another such redraw would change nothing shown.
    // Written by the overlay thread alone, under mutex.
    bool frontBlank = false;
    // The minimum step for the lines: the ground length of 10 pixels at the view centre.
    static float minimumStepAt(const MapCore::MapPosition& centre);
};

} // namespace MapGenerator
