/*
 * Pans the view from a pausable worker thread. The move methods set the speed of one axis and wake
 * the worker, which keeps calling doWork while either speed is non-zero. Each step moves the
 * view's centre by the time since the previous step times each speed, then sleeps for frameTimeMs.
 */
#include "mapview/MapMover.h"

#include "core/TimeUtilities.h"
#include "mapview/MapView.h"
#include "mapview/MapViewPosition.h"

namespace MapGenerator {

const std::string MapMover::THREAD_NAME = "MapMover";

MapMover::MapMover(MapView* view, QObject* parent, Clock clockFunction)
    : PausableThread(parent), mapView(view),
      clock(clockFunction ? std::move(clockFunction) : Clock(&TimeUtilities::getTimeInMS))
{
}

MapMover::~MapMover()
{
    stopThread();
}

void MapMover::startOrStop(std::atomic<float>& speed, float direction)
{
    const float current = speed.load();
    // Example: a right move stores -1.6 px/ms, and a later moveLeft sees -1.6 * 1 < 0 and stops
    // it. From rest, moveLeft stores 1 * 0.2 * 8 = 1.6 px/ms and resets the reference time so the
    // first step does not jump.
    if (current * direction < 0.0f) {
        speed = 0.0f;
    } else if (current == 0.0f) {
        timePrevious = clock();
        speed = direction * MOVE_SPEED * speedFactor;
        wakeUp();
    }
}

void MapMover::moveLeft()
{
    startOrStop(moveSpeedX, 1.0f);
}

void MapMover::moveRight()
{
    startOrStop(moveSpeedX, -1.0f);
}

void MapMover::moveUp()
{
    startOrStop(moveSpeedY, 1.0f);
}

void MapMover::moveDown()
{
    startOrStop(moveSpeedY, -1.0f);
}

void MapMover::stopMove()
{
    moveSpeedX = 0.0f;
    moveSpeedY = 0.0f;
}

void MapMover::afterPause()
{
    // The time spent paused is not travelled.
    timePrevious = clock();
}

void MapMover::doWork()
{
    const int64_t now = clock();
    // exchange reads the previous time and stores now in one step, so no interval is counted
    // twice.
    const float elapsed = static_cast<float>(now - timePrevious.exchange(now));
    if (const std::shared_ptr<MapViewPosition> position = mapView->getMapViewPosition())
        position->moveCenter(elapsed * moveSpeedX.load(), elapsed * moveSpeedY.load());
    // A frame time of 0 skips the sleep, so steps follow each other without a pause.
    if (const unsigned long pause = frameTimeMs.load(); pause > 0)
        QThread::msleep(pause);
}

} // namespace MapGenerator
