#pragma once

#include "mapview/PausableThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace MapGenerator {

class MapView;

// Animates one zoom step: for 250 ms scales the frame buffer's picture along a straight
// line from the start scale to the end scale, about a fixed pivot, in frames about
// 15 ms apart; then lets the view redraw with tiles of the new level.
class ZoomAnimator : public PausableThread {
    Q_OBJECT

public:
    static const std::string THREAD_NAME;
    static constexpr int64_t ANIMATION_DURATION_MS = 250;
    static constexpr unsigned long FRAME_TIME_MS = 15;

    // Milliseconds of a monotonic clock; only differences count.
    using Clock = std::function<int64_t()>;

    // Without a clock the animator uses TimeUtilities::getTimeInMS.
    explicit ZoomAnimator(MapView* mapView, QObject* parent = nullptr, Clock clock = nullptr);
    ~ZoomAnimator() override;

    // Starts (or restarts) an animation and wakes the thread. GUI thread.
    void startAnimation(float scaleStart, float scaleEnd, float pivotX, float pivotY);
    bool isRunning() const { return running.load(); }

    // The pause between two frames; tests with an injected clock shorten it.
    std::atomic<unsigned long> frameTimeMs{FRAME_TIME_MS};

protected:
    void doWork() override;
    bool hasWork() override { return running.load(); }
    std::string getThreadName() override { return THREAD_NAME; }
    QThread::Priority getThreadPriority() override { return QThread::HighPriority; }

private:
    MapView* const mapView;
    std::atomic<bool> running{false};
    // Written by startAnimation and read by the frames, both under the thread mutex.
    float pivotX = 0.0f;
    float pivotY = 0.0f;
    float scaleApplied = 0.0f;
    int64_t timeStart = 0;
    float scaleDifference = 0.0f;
    float scaleStart = 0.0f;
    const Clock clock;
};

} // namespace MapGenerator
