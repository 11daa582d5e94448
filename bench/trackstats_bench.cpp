/*
 * Times TrackSegment's statistics over one million synthetic points in two ways: recomputing every
 * metric of a full segment at once, and building a segment by appending points one at a time. The
 * points are created before any timing starts, so only calculateTrackMetrics or addTrackPoint is
 * measured.
 */
#include "core/TrackPoint.h"
#include "core/TrackSegment.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

const int POINTS = 1000000;

// A wandering mountain track, one point a second.
std::shared_ptr<MapTrack::TrackPoint> point(int i)
{
    // Latitude and longitude drift with sine and cosine wobble. Altitude swings 300 around 1500,
    // plus i%3 (0 to 2) of jitter. Times are one second apart.
    const double lat = 46.5 + 0.00001 * i + 0.001 * std::sin(i * 0.001);
    const double lon = 8.0 + 0.00001 * i + 0.001 * std::cos(i * 0.0007);
    const float alt = 1500.0f + 300.0f * static_cast<float>(std::sin(i * 0.0001)) + static_cast<float>(i % 3);
    return std::make_shared<MapTrack::TrackPoint>(lat, lon, alt, 1700000000 + i, -1.0f, int16_t(-1), 0.0f, -1);
}

void BM_FullStatisticsOfMillionPointTrack(benchmark::State& state)
{
    // The segment is built once, and every iteration recomputes its metrics over the same points.
    MapTrack::TrackSegment segment;
    segment.points.reserve(POINTS);
    for (int i = 0; i < POINTS; ++i) {
        segment.points.push_back(point(i));
    }
    for (auto _ : state) {
        segment.calculateTrackMetrics(true, true);
        // A copy: handed to DoNotOptimize as a writable float (GCC 12, Debian's benchmark
        // library), the distance itself came back as nonsense, and so did the counter.
        const float km = segment.distance;
        benchmark::DoNotOptimize(km);
    }
    // Reports the distance from the last computation as a counter.
    state.counters["km"] = segment.distance;
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(BM_FullStatisticsOfMillionPointTrack)->Unit(benchmark::kMillisecond);

void BM_AppendMillionPointsOneByOne(benchmark::State& state)
{
    std::vector<std::shared_ptr<MapTrack::TrackPoint>> points;
    points.reserve(POINTS);
    for (int i = 0; i < POINTS; ++i) {
        points.push_back(point(i));
    }
    for (auto _ : state) {
        // A new segment each iteration, so every pass starts empty. The reserve keeps reallocation
        // out of the addTrackPoint timing.
        MapTrack::TrackSegment segment;
        segment.points.reserve(POINTS);
        for (const auto& p : points) {
            segment.addTrackPoint(p);
        }
        const float km = segment.distance;
        benchmark::DoNotOptimize(km);
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(BM_AppendMillionPointsOneByOne)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
