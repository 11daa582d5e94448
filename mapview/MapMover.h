#pragma once

#include "mapview/PausableThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace MapGenerator {

class MapView;

// Pans the view continuously while an arrow key is held: every step moves the content
// by the elapsed time times the speed, then sleeps about 15 ms.
class MapMover : public PausableThread {
    Q_OBJECT

public:
    static const std::string THREAD_NAME;
    // View pixels per millisecond before the speed factor.
    static constexpr float MOVE_SPEED = 0.2f;
    static constexpr unsigned long FRAME_TIME_MS = 15;

    using Clock = std::function<int64_t()>;

    // Without a clock the mover uses TimeUtilities::getTimeInMS.
    explicit MapMover(MapView* mapView, QObject* parent = nullptr, Clock clock = nullptr);
    ~MapMover() override;

    // Each starts a movement in its direction, or stops one in the opposite direction
    // (it does not reverse it); a movement already under way goes on. GUI thread.
    void moveLeft();
    void moveRight();
    void moveUp();
    void moveDown();
    // Sets both speeds to 0.
    void stopMove();

    const float speedFactor = 8.0f;
    // View pixels per millisecond; positive moves the content right, respectively down.
    // Setting both to 0 stops the movement.
    std::atomic<float> moveSpeedX{0.0f};
    std::atomic<float> moveSpeedY{0.0f};
    std::atomic<unsigned long> frameTimeMs{FRAME_TIME_MS};

protected:
    void doWork() override;
    bool hasWork() override { return moveSpeedX.load() != 0.0f || moveSpeedY.load() != 0.0f; }
    void afterPause() override;
    std::string getThreadName() override { return THREAD_NAME; }
    QThread::Priority getThreadPriority() override { return QThread::NormalPriority; }

private:
    // Starts or stops a movement along one axis with the given direction (+1 or -1).
    void startOrStop(std::atomic<float>& speed, float direction);

    MapView* const mapView;
    std::atomic<int64_t> timePrevious{0};
    const Clock clock;
};

} // namespace MapGenerator
