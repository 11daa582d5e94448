/*
 * Keeps the waiting jobs in a binary heap in `jobs`, ordered by the job priority comparator, so
 * poll only has to take the heap's top. Every public method takes the mutex. schedule runs only
 * inside poll, which already holds it, and only after setScheduleNeeded has raised the flag.
 * Rescheduling and trimming both rebuild the heap by popping into a fresh vector and swapping it
 * in.
 */
#include "mapview/JobQueue.h"

#include "core/CoreMutexLocker.h"
#include "mapview/MapView.h"
#include "mapview/MapViewPosition.h"
#include "mapview/TileScheduler.h"

#include <algorithm>

namespace MapGenerator {

namespace {

// push_heap needs the heap property over all but the new last element. Every change to `jobs` goes
// through these helpers or swaps in a vector built by them, so the property always holds.
void pushJob(std::vector<std::shared_ptr<MapGeneratorJob>>& heap, std::shared_ptr<MapGeneratorJob> job)
{
    heap.push_back(std::move(job));
    std::push_heap(heap.begin(), heap.end(), MapGeneratorJob::s_MapGeneratorJobPriorityComparator);
}

// Precondition: the heap is not empty. pop_heap moves the top to the back, where it is taken out.
std::shared_ptr<MapGeneratorJob> popJob(std::vector<std::shared_ptr<MapGeneratorJob>>& heap)
{
    std::pop_heap(heap.begin(), heap.end(), MapGeneratorJob::s_MapGeneratorJobPriorityComparator);
    std::shared_ptr<MapGeneratorJob> job = std::move(heap.back());
    heap.pop_back();
    return job;
}

} // namespace

JobQueue::JobQueue(MapView* view) : mapView(view) {}

JobQueue::~JobQueue() = default;

void JobQueue::addJob(const std::shared_ptr<MapGeneratorJob>& job)
{
    if (!job)
        return;
    MapCore::CoreMutexLocker locker(mutex);
    // Compares pointers, in time linear in the queue's length, so a different job object for the
    // same tile is queued a second time.
    if (std::find(jobs.begin(), jobs.end(), job) != jobs.end())
        return;
    pushJob(jobs, job);
}

std::shared_ptr<MapGeneratorJob> JobQueue::poll()
{
    MapCore::CoreMutexLocker locker(mutex);
    // The flag is cleared first, so one request gives exactly one reschedule.
    if (scheduleNeeded) {
        scheduleNeeded = false;
        schedule();
    }
    if (jobs.empty())
        return {};
    return popJob(jobs);
}

void JobQueue::schedule()
{
    // Fetched once. Without a view or a position every tile is ranked against a default
    // MapPosition.
    std::shared_ptr<MapViewPosition> position = mapView ? mapView->getMapViewPosition() : nullptr;
    std::vector<std::shared_ptr<MapGeneratorJob>> heap;
    heap.reserve(jobs.size());
    while (!jobs.empty()) {
        std::shared_ptr<MapGeneratorJob> job = popJob(jobs);
        // A job without a tile keeps its old priority but still goes back into the heap.
        if (job->tile) {
            // Read for every job: the view may move while the queue is reordered.
            const MapCore::MapPosition current = position ? position->getMapPosition() : MapCore::MapPosition();
            job->priority = TileScheduler::getPriority(*job->tile, current);
        }
        pushJob(heap, std::move(job));
    }
    jobs.swap(heap);
}

void JobQueue::removeLeastPriorityJobs(int count)
{
    MapCore::CoreMutexLocker locker(mutex);
    // Example: count 3 with 10 queued pops the 3 most urgent into `kept` and drops the other 7 at
    // the swap. A count of 0 or less empties a non-empty queue.
    if (count < 0)
        count = 0;
    if (static_cast<std::size_t>(count) >= jobs.size())
        return;
    std::vector<std::shared_ptr<MapGeneratorJob>> kept;
    kept.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        pushJob(kept, popJob(jobs));
    jobs.swap(kept);
}

void JobQueue::clear()
{
    MapCore::CoreMutexLocker locker(mutex);
    // Swapping with a temporary also releases the vector's capacity, which clear() would keep.
    std::vector<std::shared_ptr<MapGeneratorJob>>().swap(jobs);
}

void JobQueue::setScheduleNeeded()
{
    MapCore::CoreMutexLocker locker(mutex);
    scheduleNeeded = true;
}

std::size_t JobQueue::size()
{
    MapCore::CoreMutexLocker locker(mutex);
    return jobs.size();
}

bool JobQueue::isEmpty()
{
    return size() == 0;
}

} // namespace MapGenerator
