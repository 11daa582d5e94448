#include "trackreader/TrackManager.h"
#include "trackreader/support/ReadOnlySqliteFile.h"
#include "trackreader/support/TempDirectory.h"

#include "core/GpsTrack.h"
#include "core/TrackPoint.h"
#include "core/TrackSegment.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

const int POINTS = 100000;

std::shared_ptr<MapTrack::GpsTrack> longTrack()
{
    auto track = std::make_shared<MapTrack::GpsTrack>();
    track->name = "A long day out";
    track->time = 1700000000;
    auto segment = std::make_shared<MapTrack::TrackSegment>();
    segment->points.reserve(POINTS);
    for (int i = 0; i < POINTS; ++i) {
        segment->points.push_back(std::make_shared<MapTrack::TrackPoint>(
            46.5 + 0.00001 * i + 0.001 * std::sin(i * 0.001), 8.0 + 0.00001 * i,
            1500.0f + 300.0f * static_cast<float>(std::sin(i * 0.0001)), 1700000000 + i, -1.0f, int16_t(-1), 0.0f,
            -1));
    }
    segment->calculateTrackMetrics(true, true);
    track->segments.push_back(segment);
    return track;
}

void resetRowIds(MapTrack::GpsTrack& track)
{
    track.dbRowId = -1;
    for (auto& segment : track.segments) {
        segment->dbRowId = -1;
        for (auto& point : segment->points) {
            point->dbRowId = -1;
        }
    }
}

void BM_StoreTrackOf100000Points(benchmark::State& state)
{
    TestSupport::TempDirectory dir;
    const std::shared_ptr<MapTrack::GpsTrack> track = longTrack();
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MapTrack::TrackManager manager;
        const std::string path = dir.file("store" + std::to_string(run++) + ".db");
        manager.initializeDatabase(path);
        resetRowIds(*track);
        state.ResumeTiming();
        if (manager.addTrackToDB(track, false, false) < 0) {
            state.SkipWithError(manager.lastDatabaseError.c_str());
            break;
        }
        state.PauseTiming();
        std::remove(path.c_str());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(BM_StoreTrackOf100000Points)->Unit(benchmark::kMillisecond);

void BM_ReadTrackOf100000Points(benchmark::State& state)
{
    TestSupport::TempDirectory dir;
    MapTrack::TrackManager manager;
    manager.initializeDatabase(dir.file("read.db"));
    const int64_t rowId = manager.addTrackToDB(longTrack(), false, false);
    for (auto _ : state) {
        const std::shared_ptr<MapTrack::GpsTrack> track = manager.getFullTrackFromDB(rowId);
        if (!track || track->segments.empty() || track->segments[0]->points.size() != POINTS) {
            state.SkipWithError("track not read back whole");
            break;
        }
        benchmark::DoNotOptimize(track->segments[0]->points.back()->latitude);
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(BM_ReadTrackOf100000Points)->Unit(benchmark::kMillisecond);

// A track of 1,000 segments of 100 points, beside 9 other such tracks, read back whole
// from a file that has the index of points by segment (index:1), and from one that lacks
// it and may not be written to (index:0), whose points are then found by one reading of
// the table of all 1,000,000 points.
void BM_ReadTrackOf1000Segments(benchmark::State& state)
{
    constexpr int SEGMENTS = 1000;
    constexpr int SEGMENT_POINTS = 100;
    constexpr int TRACKS = 10;
    const bool withIndex = state.range(0) != 0;
    TestSupport::TempDirectory dir;
    const std::string path = dir.file("segments.db");
    int64_t rowId = -1;
    {
        MapTrack::TrackManager manager;
        manager.initializeDatabase(path);
        auto track = std::make_shared<MapTrack::GpsTrack>();
        track->name = "Intervals";
        for (int s = 0; s < SEGMENTS; ++s) {
            auto segment = std::make_shared<MapTrack::TrackSegment>();
            for (int i = 0; i < SEGMENT_POINTS; ++i) {
                segment->points.push_back(std::make_shared<MapTrack::TrackPoint>(
                    46.5 + 0.0001 * i, 8.0 + 0.001 * s, 500.0f, 1700000000 + s * SEGMENT_POINTS + i, -1.0f,
                    int16_t(-1), 0.0f, -1));
            }
            segment->calculateTrackMetrics(true, true);
            track->segments.push_back(segment);
        }
        for (int t = 0; t < TRACKS; ++t) {
            resetRowIds(*track);
            rowId = manager.addTrackToDB(track, false, false);
        }
    }
    if (!withIndex) {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "DROP INDEX index_tp_segid", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    TestSupport::ReadOnlySqliteFile readOnly(path);
    MapTrack::TrackManager manager;
    if (!manager.initializeDatabase(path)) {
        state.SkipWithError(manager.lastDatabaseError.c_str());
        return;
    }
    for (auto _ : state) {
        const std::shared_ptr<MapTrack::GpsTrack> track = manager.getFullTrackFromDB(rowId);
        if (!track || track->segments.size() != SEGMENTS || track->segments.back()->points.size() != SEGMENT_POINTS) {
            state.SkipWithError(("track not read back whole: " + manager.lastDatabaseError).c_str());
            break;
        }
        benchmark::DoNotOptimize(track->segments.back()->points.back()->latitude);
    }
    state.SetItemsProcessed(state.iterations() * SEGMENTS * SEGMENT_POINTS);
}
BENCHMARK(BM_ReadTrackOf1000Segments)->ArgName("index")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
