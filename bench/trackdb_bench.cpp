/*
 * Measures the track database: storing and reading back a 100,000-point track, reading a track of
 * 1,000 segments, listing 20,000 tracks, and reading tracks from a large file that lacks the point
 * index. Each benchmark builds its file in a TempDirectory, either through a TrackManager or by
 * raw SQL via runSql on tables made by newDatabase. The read benchmarks then wrap the finished
 * file in a ReadOnlySqliteFile and open it with a fresh manager through opened, so a failed open
 * skips the benchmark. The objects written earlier are not reused for reading, and resetRowIds
 * must run before the same track objects are stored again.
 */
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
#include <string>
#include <vector>

namespace {

// Serves both as the size of the track built and as the multiplier of the items-processed count.
const int POINTS = 100000;

// One segment of 100,000 points, one second apart from 1700000000. Latitude climbs steadily with a
// small sine wobble, and altitude swings between 1200 and 1800. Its metrics are computed once
// here, outside any timing.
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

// Sets dbRowId to -1 on the track, on each segment and on every point, so every store in the loops
// below begins from the same ids.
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

// Each iteration gets a new manager and a new file (store0.db, store1.db, and so on). Setup and
// removal are paused, so only addTrackToDB is timed. A negative return counts as failure and skips
// with the manager's error.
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
    // The track is stored once outside the loop, and its row id is what every iteration reads
    // back.
    const int64_t rowId = manager.addTrackToDB(longTrack(), false, false);
    for (auto _ : state) {
        const std::shared_ptr<MapTrack::GpsTrack> track = manager.getFullTrackFromDB(rowId);
        // Checking the point count makes a partial read fail the benchmark instead of looking
        // fast.
        if (!track || track->segments.empty() || track->segments[0]->points.size() != POINTS) {
            state.SkipWithError("track not read back whole");
            break;
        }
        benchmark::DoNotOptimize(track->segments[0]->points.back()->latitude);
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(BM_ReadTrackOf100000Points)->Unit(benchmark::kMillisecond);

// Runs the statements on the file; false when any fails.
bool runSql(const std::string& path, const std::string& sql)
{
    // sqlite3_close runs even when opening failed, because sqlite3_open can still return a handle,
    // and closing a null handle is harmless. sqlite3_exec runs every semicolon-separated statement
    // in turn and stops at the first error. The error text is not kept.
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK
        && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Opens the file for the manager; a failure skips the benchmark with its reason.
bool opened(benchmark::State& state, MapTrack::TrackManager& manager, const std::string& path)
{
    if (!manager.initializeDatabase(path)) {
        state.SkipWithError(manager.lastDatabaseError.c_str());
        return false;
    }
    return true;
}

// A track of 1,000 segments of 100 points, beside 9 other such tracks, read back whole
// from a file that has the index of points by segment (index:1), and from one that lacks
// it and may not be written to (index:0), whose points are then found by one reading of
// the table of all 1,000,000 points.
void BM_ReadTrackOf1000Segments(benchmark::State& state)
{
    // Each track holds 1,000 x 100 = 100,000 points, so the ten copies put 1,000,000 rows in the
    // point table.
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
                // Segment s lies at longitude 8.0 + 0.001*s, and times step by one per point
                // through the whole track.
                segment->points.push_back(std::make_shared<MapTrack::TrackPoint>(
                    46.5 + 0.0001 * i, 8.0 + 0.001 * s, 500.0f, 1700000000 + s * SEGMENT_POINTS + i, -1.0f,
                    int16_t(-1), 0.0f, -1));
            }
            segment->calculateTrackMetrics(true, true);
            track->segments.push_back(segment);
        }
        // The same objects are stored ten times, with ids reset before each store. rowId keeps the
        // last store's id, so the read targets the tenth copy.
        for (int t = 0; t < TRACKS; ++t) {
            resetRowIds(*track);
            rowId = manager.addTrackToDB(track, false, false);
        }
    }
    // The index is dropped only for index:0, and by raw SQL rather than through the manager.
    if (!withIndex && !runSql(path, "DROP INDEX index_tp_segid")) {
        state.SkipWithError("the index was not dropped");
        return;
    }
    // Declared before the manager, so it is destroyed after it, which keeps the guard in place for
    // the manager's whole life.
    TestSupport::ReadOnlySqliteFile readOnly(path);
    MapTrack::TrackManager manager;
    if (!opened(state, manager, path)) {
        return;
    }
    for (auto _ : state) {
        const std::shared_ptr<MapTrack::GpsTrack> track = manager.getFullTrackFromDB(rowId);
        // Checks the segment count and the size of the last segment, so a read that stops early is
        // caught.
        if (!track || track->segments.size() != SEGMENTS || track->segments.back()->points.size() != SEGMENT_POINTS) {
            state.SkipWithError(("track not read back whole: " + manager.lastDatabaseError).c_str());
            break;
        }
        benchmark::DoNotOptimize(track->segments.back()->points.back()->latitude);
    }
    state.SetItemsProcessed(state.iterations() * SEGMENTS * SEGMENT_POINTS);
}
BENCHMARK(BM_ReadTrackOf1000Segments)->ArgName("index")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The tables of a new database as the program makes them, without rows.
std::string newDatabase(TestSupport::TempDirectory& dir, const std::string& name)
{
    // The manager lives only for this call, so it has released the file before callers write rows
    // into it by raw SQL.
    const std::string path = dir.file(name);
    MapTrack::TrackManager manager;
    manager.initializeDatabase(path);
    return path;
}

// The list of 20,000 tracks of 6 segments of 10 points (120,000 segments, 1,200,000
// points), as years of recording on a phone keep: from a file with the index of segments
// by track (index:1), and from one that lacks it and may not be written to (index:0), whose
// segments are then found by one reading of their table.
void BM_ListTracks(benchmark::State& state)
{
    const bool withIndex = state.range(0) != 0;
    TestSupport::TempDirectory dir;
    const std::string path = newDatabase(dir, "years.db");
    // All rows go in one transaction. Tracks get ids 1 to 20,000. Segment x (0 to 119,999) gets id
    // x+1 and track x/6+1, so x=0..5 go to track 1 and x=119,994..119,999 to track 20,000. Point x
    // goes to segment x/10+1, which gives ten points per segment. For index:0 the segment index is
    // dropped after the commit.
    const bool filled = runSql(
        path, "BEGIN; "
              "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20000) "
              "INSERT INTO TRACKS (track_id, track_name, track_description, track_time) "
              "SELECT x, 'Track ' || x, 'Recorded on the phone', 1600000000 + x * 86400 FROM c; "
              "WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x < 119999) "
              "INSERT INTO TRACK_SEGMENT (segment_id, seg_distance, seg_time, track_id, seg_duration, seg_name, "
              "seg_description, seg_avgspeed, seg_ascent, seg_descent) "
              "SELECT x + 1, 3.25, 1600000000 + x * 14400, x / 6 + 1, 3600, 'Segment ' || (x % 6 + 1), '', 4.5, "
              "120.0, 110.0 FROM c; "
              "WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x < 1199999) "
              "INSERT INTO TRACK_POINT (segment_id, tp_lat, tp_lon, tp_alt, tp_time, tp_speed, tp_course, "
              "tp_distance) SELECT x / 10 + 1, 46.12345678 + (x % 10) * 0.0001, 7.12345678 + (x / 10) * 0.00001, "
              "1000.5, 1600000000 + x, 4.5, -1, (x % 10) * 0.01 FROM c; "
              "COMMIT;"
              + std::string(withIndex ? "" : " DROP INDEX index_seg_trackid;"));
    if (!filled) {
        state.SkipWithError("the database was not made");
        return;
    }
    TestSupport::ReadOnlySqliteFile readOnly(path);
    MapTrack::TrackManager manager;
    if (!opened(state, manager, path)) {
        return;
    }
    for (auto _ : state) {
        std::vector<std::shared_ptr<MapTrack::GpsTrack>> tracks;
        // Checks the list length and the last track's segment count, so a truncated listing fails.
        if (!manager.getListOfTracksFromDB(tracks) || tracks.size() != 20000
            || tracks.back()->segments.size() != 6) {
            state.SkipWithError(("not listed whole: " + manager.lastDatabaseError).c_str());
            break;
        }
        benchmark::DoNotOptimize(tracks.front()->segments.front()->distance);
    }
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_ListTracks)->ArgName("index")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A file of 26,900,100 points (1.7 GB) that lacks the index of points and may not be
// written to, as a phone's database copied off it can be: the track of 100 points
// (points:100) and the one of 4,900,000 points in 49 segments (points:4900000) read whole,
// each by one reading of the table of points. A statement's step budget grows with the
// file: with a fixed budget neither could be read. The file is made once (some 20 s).
void BM_ReadTrackWithoutPointIndex(benchmark::State& state)
{
    // The static directory and path are built once per process, so both arguments and all their
    // iterations share one file. An empty path marks a failed build. Journal and synchronous are
    // off only to speed up this one-time build. Segment 1 belongs to track 1 and holds the 100
    // short points. Segments 2 to 50 belong to track 2. Segments 51 to 270 go ten to a track, to
    // tracks 3 to 24. Points go 100,000 to a segment by 2 + x/100000, which fills segments 2 to
    // 270. Track 2 therefore has 49 x 100,000 = 4,900,000 points.
    static TestSupport::TempDirectory dir;
    static const std::string path = [] {
        const std::string made = newDatabase(dir, "points.db");
        const bool filled = runSql(
            made,
            "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN; DROP INDEX index_tp_segid; "
            "INSERT INTO TRACKS (track_id, track_name, track_time) VALUES (1, 'Short walk', 1700000000), "
            "(2, 'Long tour', 1700000000); "
            "WITH RECURSIVE c(x) AS (SELECT 3 UNION ALL SELECT x + 1 FROM c WHERE x < 24) "
            "INSERT INTO TRACKS (track_id, track_name, track_time) SELECT x, 'Day ' || x, 1600000000 + x * 86400 "
            "FROM c; "
            "INSERT INTO TRACK_SEGMENT (segment_id, track_id, seg_name) VALUES (1, 1, 'walk'); "
            "WITH RECURSIVE c(x) AS (SELECT 2 UNION ALL SELECT x + 1 FROM c WHERE x < 270) "
            "INSERT INTO TRACK_SEGMENT (segment_id, track_id, seg_name, seg_distance, seg_duration) "
            "SELECT x, CASE WHEN x <= 50 THEN 2 ELSE 3 + (x - 51) / 10 END, 'part', 100.0, 100000 FROM c; "
            "WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x < 26899999) "
            "INSERT INTO TRACK_POINT (segment_id, tp_lat, tp_lon, tp_alt, tp_time, tp_speed, tp_course, "
            "tp_distance) SELECT 2 + x / 100000, 46.12345678 + (x % 100000) * 0.00001, "
            "7.12345678 + (x / 100000) * 0.001, 1000.5 + (x % 1000), 1600000000 + x, 4.5, -1, "
            "(x % 100000) * 0.01 FROM c; "
            "WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x < 99) "
            "INSERT INTO TRACK_POINT (segment_id, tp_lat, tp_lon, tp_alt, tp_time, tp_speed, tp_course, "
            "tp_distance) SELECT 1, 47.0 + x * 0.0001, 8.0, 500.0, 1700000000 + x, 3.6, -1, x * 0.01 FROM c; "
            "COMMIT;");
        return filled ? made : std::string();
    }();
    if (path.empty()) {
        state.SkipWithError("the database was not made");
        return;
    }
    const size_t points = static_cast<size_t>(state.range(0));
    // The argument picks the track: 100 means track 1, and any other value means track 2.
    const int64_t rowId = points == 100 ? 1 : 2;
    TestSupport::ReadOnlySqliteFile readOnly(path);
    MapTrack::TrackManager manager;
    if (!opened(state, manager, path)) {
        return;
    }
    for (auto _ : state) {
        const std::shared_ptr<MapTrack::GpsTrack> track = manager.getFullTrackFromDB(rowId);
        size_t read = 0;
        // When no track came back, an empty vector is iterated instead, so read stays 0 and the
        // check below skips. Because one branch is a temporary, the conditional yields a copy of
        // the segments vector, and the range-for keeps that copy alive.
        for (const auto& segment : track ? track->segments : std::vector<std::shared_ptr<MapTrack::TrackSegment>>()) {
            read += segment->points.size();
        }
        if (read != points) {
            state.SkipWithError(("track not read back whole: " + manager.lastDatabaseError).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points));
}
// Fixed at three iterations, since one read of the long track takes a long time.
BENCHMARK(BM_ReadTrackWithoutPointIndex)
    ->ArgName("points")
    ->Arg(100)
    ->Arg(4900000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
