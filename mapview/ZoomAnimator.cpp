/*
 * Runs a zoom animation on a pausable worker thread. startAnimation, called on the GUI thread,
 * stores the start scale, pivot and start time under the thread mutex and then wakes the thread.
 * Each doWork frame works out the scale that the elapsed time calls for and post-scales the frame
 * buffer by its ratio to the scale already applied. The last frame clears running and redraws the
 * view.
 */
#include "mapview/ZoomAnimator.h"

#include "core/TimeUtilities.h"
#include "mapview/FrameBuffer.h"
#include "mapview/MapView.h"

#include <algorithm>
#include <mutex>

namespace MapGenerator {

const std::string ZoomAnimator::THREAD_NAME = "ZoomAnimator";

ZoomAnimator::ZoomAnimator(MapView* view, QObject* parent, Clock clockFunction)
    : PausableThread(parent), mapView(view),
      clock(clockFunction ? std::move(clockFunction) : Clock(&TimeUtilities::getTimeInMS))
{
}

ZoomAnimator::~ZoomAnimator()
{
    stopThread();
}

void ZoomAnimator::startAnimation(float start, float end, float pivotXValue, float pivotYValue)
{
    {
        const std::lock_guard<ThreadLock> locker(mutex);
        scaleStart = start;
        pivotX = pivotXValue;
        pivotY = pivotYValue;
        scaleApplied = start;
        scaleDifference = end - start;
        timeStart = clock();
        // The thread works while running is true, because hasWork returns it.
        running = true;
    }
    wakeUp();
}

void ZoomAnimator::doWork()
{
    float step = 1.0f;
    float stepPivotX = 0.0f;
    float stepPivotY = 0.0f;
    bool finished = false;
    {
        const std::lock_guard<ThreadLock> locker(mutex);
        const int64_t elapsed = clock() - timeStart;
        // Clamped to 1, so a late frame lands exactly on the end scale.
        const float fraction =
            std::min(1.0f, static_cast<float>(elapsed) / static_cast<float>(ANIMATION_DURATION_MS));
        const float target = fraction * scaleDifference + scaleStart;
        // A picture scaled to nothing cannot be scaled back; leave it as it is.
        step = scaleApplied > 0.0f ? target / scaleApplied : 1.0f;
        // Example: start 1, end 2, at 125 ms the target is 1.5; with 1.2 already applied, step is
        // 1.25.
        scaleApplied *= step;
        stepPivotX = pivotX;
        stepPivotY = pivotY;
        finished = elapsed >= ANIMATION_DURATION_MS;
        if (finished)
            running = false;
    }
    // The local shared_ptr keeps the buffer alive while it is scaled.
    if (const std::shared_ptr<FrameBuffer> frameBuffer = mapView->frameBuffer)
        frameBuffer->matrixPostScale(step, step, stepPivotX, stepPivotY);
    if (finished) {
        // The redraw asks for the repaint.
        mapView->redraw();
    } else {
        mapView->postInvalidate();
        // Loaded on every frame, so a change takes effect on the next pause.
        if (const unsigned long pause = frameTimeMs.load(); pause > 0)
            QThread::msleep(pause);
    }
}

} // namespace MapGenerator
