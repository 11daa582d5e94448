/*
 * Tests the job queue that hands tile jobs to workers and the priority rule it orders them by.
 * Jobs are served smallest stored priority first. The queue recomputes every job's priority from
 * the view's current position only at the first poll after setScheduleNeeded, so jobs added in
 * between keep the priority they were made with. The tests cover the comparator's handling of
 * empty jobs, TileScheduler's distance and zoom formula, the order of service after a redraw, that
 * one job object is queued only once, trimming to the most urgent jobs, and concurrent redraws,
 * polls and clears.
 */
#include "core/MapSettings.h"
#include "core/MercatorProjection.h"
#include "mapview/JobQueue.h"
#include "mapview/MapViewPosition.h"
#include "mapview/TileScheduler.h"
#include "mapview/support/TestMapView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using namespace MapGenerator;
using MapCore::GeoPoint;
using MapCore::MapPosition;
using MapCore::MapSettings;
using MapCore::Tile;
using MapGeneratorTest::TestMapView;

namespace {

// Builds a job for a new tile at the given coordinates with the fixed map name "test.map"; its
// priority defaults to 0, the most urgent value.
std::shared_ptr<MapGeneratorJob> jobFor(int64_t x, int64_t y, uint8_t zoom, double priority = 0.0)
{
    auto job = std::make_shared<MapGeneratorJob>(std::make_shared<Tile>(x, y, zoom), "test.map", nullptr, nullptr);
    job->priority = priority;
    return job;
}

// Polls until poll returns an empty pointer, so the vector lists the jobs in the order they were
// served.
std::vector<std::shared_ptr<MapGeneratorJob>> drain(JobQueue& queue)
{
    std::vector<std::shared_ptr<MapGeneratorJob>> jobs;
    while (auto job = queue.poll())
        jobs.push_back(job);
    return jobs;
}

class JobQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Dropping the settings instance starts each test fresh, with no scale factor left over
        // from another test.
        MapSettings::destroyInstance();
        view.createViewParts();
    }
    void TearDown() override { MapSettings::destroyInstance(); }

    // Moving the view this way does not reorder the queue; the next test shows the order stays
    // until setScheduleNeeded.
    void placeView(const GeoPoint& centre, int zoom)
    {
        view.mapViewPosition->setCenterInternal(centre);
        view.mapViewPosition->setZoomLevelInternal(static_cast<unsigned char>(zoom));
    }

    TestMapView view;
    JobQueue queue{&view};
};

TEST(JobComparatorContract, EmptyJobsCountAsLeastUrgent)
{
    const auto urgent = jobFor(0, 0, 1, 1.0);
    const auto later = jobFor(0, 0, 1, 2.0);
    const std::shared_ptr<MapGeneratorJob> none;
    const auto& less = MapGeneratorJob::s_MapGeneratorJobPriorityComparator;
    // less(a, b) is true when a is less urgent than b: a larger priority value, or an empty job.
    // Two empty jobs are equal, so neither is less.
    EXPECT_TRUE(less(later, urgent));
    EXPECT_FALSE(less(urgent, later));
    EXPECT_TRUE(less(none, urgent));
    EXPECT_FALSE(less(urgent, none));
    EXPECT_FALSE(less(none, none));
}

TEST(TileScheduler, PriorityIsTheDistanceWeightedByTheZoomDifference)
{
    MapSettings::destroyInstance();
    // Tile (0, 0) of zoom 1 has its centre at longitude -90 and the latitude of pixel 128.
    const double latitude = MapCore::MercatorProjection::pixelYToLatitude(128, 1, 256);
    // At equal zooms the priority is the plain distance in degrees between the tile centre (-90,
    // latitude) and the view centre (0, 0).
    const double plain = std::hypot(90.0, latitude);
    EXPECT_NEAR(TileScheduler::getPriority(Tile(0, 0, 1), MapPosition(GeoPoint(0.0, 0.0), 1)), plain, 1e-9);

    struct Case {
        int viewZoomMinusTileZoom;
        double factor;
    };
    // Finer tiles count 5k * 2^k, coarser 5k / 2^k times the distance.
    const Case cases[] = {{0, 1.0}, {-1, 10.0}, {1, 2.5}, {-2, 40.0}, {2, 2.5}, {-3, 120.0}, {3, 15.0 / 8.0}};
    const Tile tile(5, 9, 4);
    const GeoPoint centre(20.0, -30.0);
    const double distance = TileScheduler::getPriority(tile, MapPosition(centre, 4));
    ASSERT_GT(distance, 0.0);
    // A view one level coarser than the tile (-1) gives 5·1·2 = 10 times the distance, and one
    // level finer gives 5·1/2 = 2.5 times.
    for (const Case& c : cases) {
        const MapPosition position(centre, static_cast<uint8_t>(4 + c.viewZoomMinusTileZoom));
        EXPECT_NEAR(TileScheduler::getPriority(tile, position), c.factor * distance, 1e-9 * distance)
            << c.viewZoomMinusTileZoom;
    }

    // A tile centred on the view centre comes first whatever the levels.
    const GeoPoint tileCentre(MapCore::MercatorProjection::pixelYToLatitude(9 * 256 + 128, 4, 256),
                              MapCore::MercatorProjection::pixelXToLongitude(5 * 256 + 128, 4, 256));
    // A distance of zero stays zero whatever the zoom factor.
    for (int zoom : {0, 4, 9, 22})
        EXPECT_EQ(TileScheduler::getPriority(tile, MapPosition(tileCentre, static_cast<uint8_t>(zoom))), 0.0);

    // With a display scale the tile centre is taken from the scaled tile size.
    MapSettings::setScaleFactor(2.0f);
    // With a scale factor of 2 the priority is still expected to match the unscaled value.
    EXPECT_NEAR(TileScheduler::getPriority(Tile(0, 0, 1), MapPosition(GeoPoint(0.0, 0.0), 1)), plain, 1e-9);
    // Reset so the scale factor does not carry into later tests.
    MapSettings::destroyInstance();
}

TEST_F(JobQueueTest, ServesJobsByPriorityForTheViewPositionAfterARedraw)
{
    struct Case {
        double latitude;
        double longitude;
        int zoom;
    };
    const Case cases[] = {{0.0, 0.0, 3}, {52.5, 13.4, 8}, {-33.9, 151.2, 12}, {70.0, -179.0, 5}, {10.0, 10.0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.latitude << "," << c.longitude << " zoom " << c.zoom);
        placeView(GeoPoint(c.latitude, c.longitude), c.zoom);
        const MapPosition viewPosition = view.mapViewPosition->getMapPosition();

        // A block of tiles around the view centre at the view's level and up to two
        // levels finer and coarser, queued in a scrambled order.
        std::vector<std::shared_ptr<MapGeneratorJob>> jobs;
        for (int diff = -2; diff <= 2; ++diff) {
            const int zoom = c.zoom + diff;
            // Levels below 0 are skipped, and the loops keep x and y within 0 to 2^zoom - 1.
            if (zoom < 0)
                continue;
            const int64_t last = (int64_t{1} << zoom) - 1;
            const int64_t cx = MapCore::MercatorProjection::longitudeToTileX(c.longitude, static_cast<uint8_t>(zoom));
            const int64_t cy = MapCore::MercatorProjection::latitudeToTileY(c.latitude, static_cast<uint8_t>(zoom));
            for (int64_t y = std::max<int64_t>(0, cy - 2); y <= std::min(last, cy + 2); ++y)
                for (int64_t x = std::max<int64_t>(0, cx - 2); x <= std::min(last, cx + 2); ++x)
                    jobs.push_back(jobFor(x, y, static_cast<uint8_t>(zoom)));
        }
        // A fixed seed keeps the scrambled order the same on every run.
        std::shuffle(jobs.begin(), jobs.end(), std::mt19937(42));
        for (const auto& job : jobs)
            queue.addJob(job);
        // The first poll after this recomputes every priority from the current view position.
        queue.setScheduleNeeded();

        const auto served = drain(queue);
        ASSERT_EQ(served.size(), jobs.size());
        double previous = -1.0;
        for (const auto& job : served) {
            // Each served priority must equal getPriority for the view position exactly, and
            // priorities must not decrease.
            const double expected = TileScheduler::getPriority(*job->tile, viewPosition);
            EXPECT_EQ(job->priority, expected);
            EXPECT_GE(job->priority, previous);
            previous = job->priority;
        }
        // Nothing queued is more urgent than the first job served.
        double smallest = served.front()->priority;
        for (const auto& job : jobs)
            smallest = std::min(smallest, TileScheduler::getPriority(*job->tile, viewPosition));
        EXPECT_EQ(served.front()->priority, smallest);
    }
}

TEST_F(JobQueueTest, PrioritiesAreRecomputedOnlyAtTheFirstPollAfterARedraw)
{
    placeView(GeoPoint(0.0, 0.0), 2);
    queue.addJob(jobFor(0, 0, 2));
    queue.addJob(jobFor(3, 3, 2));
    queue.addJob(jobFor(1, 1, 2));
    queue.setScheduleNeeded();
    // Near the top-left corner: tile (0, 0) first.
    placeView(GeoPoint(80.0, -170.0), 2);
    EXPECT_EQ(queue.poll()->tile->tileX, 0);

    // The view moves to the other corner without a redraw: the order stays.
    placeView(GeoPoint(-80.0, 170.0), 2);
    // The priorities from the first poll are kept, so (1, 1) still comes before (3, 3) even though
    // the view is now at the opposite corner.
    EXPECT_EQ(queue.poll()->tile->tileX, 1);

    // A new job has priority 0 and comes first until the next reordering.
    queue.addJob(jobFor(0, 3, 2));
    queue.addJob(jobFor(2, 2, 2, 0.5));
    EXPECT_EQ(queue.poll()->tile->tileY, 3);
    // The new reordering uses the bottom-right view, so (3, 3) comes first, then (2, 2); (0, 3)
    // has already been served.
    queue.setScheduleNeeded();
    EXPECT_EQ(queue.poll()->tile->tileX, 3);
    EXPECT_EQ(queue.poll()->tile->tileX, 2);
    EXPECT_FALSE(queue.poll());
}

TEST_F(JobQueueTest, QueuesEachJobObjectOnce)
{
    const auto job = jobFor(1, 2, 3);
    queue.addJob(job);
    // Adding the same pointer again is ignored, a separate object for the same tile is queued, and
    // a null job is dropped, which leaves 2 jobs.
    queue.addJob(job);
    queue.addJob(jobFor(1, 2, 3));
    queue.addJob(nullptr);
    EXPECT_EQ(queue.size(), 2u);
    queue.clear();
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_FALSE(queue.poll());
}

TEST_F(JobQueueTest, TrimmingKeepsTheMostUrgentJobs)
{
    struct Case {
        int queued;
        int keep;
        int expectedSize;
    };
    // A keep count above the queue size leaves every job; a keep count of 0 or below empties the
    // queue.
    const Case cases[] = {{25, 20, 20}, {20, 20, 20}, {5, 20, 5}, {25, 0, 0}, {3, -1, 0}};
    for (const Case& c : cases) {
        queue.clear();
        std::vector<int> priorities(static_cast<size_t>(c.queued));
        for (int i = 0; i < c.queued; ++i)
            priorities[static_cast<size_t>(i)] = i;
        std::shuffle(priorities.begin(), priorities.end(), std::mt19937(7));
        for (int p : priorities)
            queue.addJob(jobFor(p, 0, 5, p));
        queue.removeLeastPriorityJobs(c.keep);
        // Trimmed by the stored priorities: no reordering happens.
        const auto served = drain(queue);
        ASSERT_EQ(static_cast<int>(served.size()), c.expectedSize) << c.queued << " " << c.keep;
        // The survivors must be exactly the keep smallest priorities, served in order 0, 1, 2 and
        // so on.
        for (int i = 0; i < c.expectedSize; ++i)
            EXPECT_EQ(served[static_cast<size_t>(i)]->priority, i);
    }
}

TEST_F(JobQueueTest, ConcurrentRedrawsPollsAndClearsStayConsistent)
{
    placeView(GeoPoint(0.0, 0.0), 6);
    std::atomic<bool> running{true};
    std::atomic<int> polled{0};
    // This thread polls without pause while the mover changes the view and the main thread trims,
    // adds, reschedules and clears.
    std::thread worker([&] {
        while (running.load()) {
            if (queue.poll())
                ++polled;
        }
    });
    std::thread mover([&] {
        for (int i = 0; i < 2000; ++i)
            placeView(GeoPoint((i % 100) - 50.0, (i % 300) - 150.0), 6);
    });
    // The redraws go on until the worker has taken jobs while they ran, however late the
    // scheduler lets it start; the deadline only bounds a failure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    size_t largest = 0;
    // The loop runs at least 2000 redraws and then keeps going until the worker has taken 100
    // jobs.
    for (int redraw = 0; redraw < 2000 || polled.load() < 100; ++redraw) {
        if (std::chrono::steady_clock::now() > deadline)
            break;
        // Trimming to 20 and then adding 6 caps the queue at 26, the bound checked after the
        // threads are joined.
        queue.removeLeastPriorityJobs(20);
        for (int x = 0; x < 6; ++x)
            queue.addJob(jobFor(x + redraw % 50, redraw % 40, 6));
        queue.setScheduleNeeded();
        // Clearing on every 100th redraw empties the queue while the worker is polling it.
        if (redraw % 100 == 0)
            queue.clear();
        largest = std::max(largest, queue.size());
    }
    mover.join();
    // The worker is stopped only after the mover has finished, so polls overlap every change of
    // the view.
    running = false;
    worker.join();
    EXPECT_LE(largest, 26u);
    EXPECT_GE(polled.load(), 100) << "the worker never polled while the view was redrawn";
}

} // namespace
