#pragma once

#include "canvas/AGGMutex.h"
#include "renderer/MapGeneratorJob.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace MapGenerator {

class MapView;

// The tile jobs waiting for a worker, most urgent (smallest priority) first. After a
// redraw the view marks the queue, and the next poll recomputes every priority for the
// position of that moment. Every operation holds the queue's lock throughout.
class JobQueue {
public:
    explicit JobQueue(MapView* mapView);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Queues the job unless this very object is queued already. An empty pointer is
    // ignored.
    void addJob(const std::shared_ptr<MapGeneratorJob>& job);
    // The most urgent job, or an empty pointer.
    std::shared_ptr<MapGeneratorJob> poll();
    // Keeps the `count` most urgent jobs by their priorities as they stand.
    void removeLeastPriorityJobs(int count);
    void clear();
    // Makes the next poll recompute the priorities for the view's current position.
    void setScheduleNeeded();

    std::size_t size();
    bool isEmpty();

private:
    // Recomputes every priority; the lock is held.
    void schedule();

    AGGMutex mutex;
    bool scheduleNeeded = false;
    MapView* const mapView;
    std::vector<std::shared_ptr<MapGeneratorJob>> jobs;
};

} // namespace MapGenerator
