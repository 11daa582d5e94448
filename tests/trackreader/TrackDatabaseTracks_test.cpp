/*
 * Exercises how TrackManager stores whole GPS tracks in its SQLite file and reads them back.
 * Storing gives segments, points and waypoints row ids. An update rewrites the track and its
 * segments but adds rows only for new points. A failure part way leaves both the file and the
 * in-memory objects as they were. Helpers build synthetic tracks, dump every table for
 * before/after comparisons, and compare a read-back track with its original at the precision the
 * file keeps; the fixture gives each test a fresh database in a temporary directory, and one test
 * requires row-for-row equality with a file written by FormattedTrackDb.
 */
#include "trackreader/TrackManager.h"
#include "trackreader/support/FormattedTrackDb.h"
#include "trackreader/support/TempDirectory.h"

#include "core/CNumbers.h"
#include "core/GpsTrack.h"
#include "core/TrackPoint.h"
#include "core/TrackSegment.h"
#include "core/TrackWayPoint.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

using MapTrack::GpsTrack;
using MapTrack::TrackManager;
using MapTrack::TrackPoint;
using MapTrack::TrackSegment;
using MapTrack::TrackWayPoint;
using TestSupport::dumpTable;
using TestSupport::FormattedTrackDb;
using TestSupport::TempDirectory;

namespace {

// Dumps each table, each introduced by a "== NAME" marker so a row cannot move from one table to
// another unnoticed; sqlite_sequence is in the list, so an AUTOINCREMENT counter advanced by a
// rolled-back insert would also show as a difference.
std::vector<std::string> allRows(const std::string& path)
{
    std::vector<std::string> rows;
    for (const char* table : {"APP_SETTINGS", "POI", "TRACKS", "TRACK_SEGMENT", "TRACK_POINT", "ONLINE_MAPS",
                              "sqlite_sequence"}) {
        rows.push_back(std::string("== ") + table);
        for (const std::string& row : dumpTable(path, table)) {
            rows.push_back(row);
        }
    }
    return rows;
}

// Row count of one table, taken from the same dump that content comparisons use.
int64_t countRows(const std::string& path, const std::string& table)
{
    return static_cast<int64_t>(dumpTable(path, table).size());
}

// Runs raw SQL on its own connection, past TrackManager, so a test can plant rows the manager
// would not write; false if opening or executing fails, and the handle is closed in both cases.
bool runSql(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// A track of the given shape; points 100 m and 20 s apart, climbing and falling.
std::shared_ptr<GpsTrack> makeTrack(const std::string& name, int segments, int pointsPerSegment, int waypoints)
{
    auto track = std::make_shared<GpsTrack>();
    track->name = name;
    track->description = "Description of \"" + name + "\"";
    // A fixed timestamp keeps the written rows the same from run to run.
    track->time = 1700000000;
    // n counts points across all segments, so coordinates, altitude and time keep advancing into
    // the next segment instead of restarting.
    int n = 0;
    for (int s = 0; s < segments; ++s) {
        auto segment = std::make_shared<TrackSegment>();
        segment->name = name + " part " + std::to_string(s + 1);
        // Percent sign, backslash and single quotes in the segment description catch text that is
        // run through printf-style formatting or mangled by quoting.
        segment->description = "seg 100% \\ 'x'";
        for (int p = 0; p < pointsPerSegment; ++p, ++n) {
            // Point n: latitude steps 0.0009 degrees (about 100 m), longitude cycles over seven
            // values, altitude 1000 + (37n mod 91) + 0.25 rises and drops (n=2 gives 1074.25, n=3
            // gives 1020.25), time steps 20 s, and course is -1 on every third point and n mod 360
            // otherwise.
            segment->addTrackPoint(std::make_shared<TrackPoint>(
                46.123456789 + 0.0009 * n, 7.987654321 + 0.0001 * (n % 7), float(1000 + (n * 37) % 91) + 0.25f,
                1700000000 + 20 * n, -1.0f, int16_t(n % 3 == 0 ? -1 : n % 360), 0.0f, -1));
        }
        track->segments.push_back(segment);
    }
    for (int w = 0; w < waypoints; ++w) {
        // Waypoints alternate visible and hidden, starting with w=0 visible, one degree of
        // latitude apart.
        track->waypoints.push_back(std::make_shared<TrackWayPoint>(46.5 + w, 7.5, 1500.0f, 1700000000 + w,
                                                                   "wp " + std::to_string(w), "", -1, w % 2 == 0));
    }
    return track;
}

// A coordinate as the file keeps it: eight decimals, rounded as printf rounds.
double round8(double v)
{
    // Formats with %0.8f and parses the text back, so 46.123456789 becomes 46.12345679.
    return MapCore::CNumbers::strtod(MapCore::CNumbers::format("%0.8f", v).c_str());
}

// The stored copy equals the original to the precision the file keeps.
void expectSameTrack(const GpsTrack& original, const GpsTrack& read, const std::string& label)
{
    SCOPED_TRACE(label);
    // What the file holds for a text: everything from the first NUL on is dropped and each double
    // quote becomes a single quote, so Tour "Alps" reads back as Tour 'Alps'.
    auto storedText = [](std::string text) {
        text = text.substr(0, text.find('\0'));
        for (char& c : text) {
            if (c == '"') {
                c = '\'';
            }
        }
        return text;
    };
    EXPECT_EQ(read.name, storedText(original.name));
    EXPECT_EQ(read.description, storedText(original.description));
    EXPECT_EQ(read.time, original.time);
    // Row ids must match as well: storing sets them on the original, reading sets them on the
    // copy.
    EXPECT_EQ(read.dbRowId, original.dbRowId);
    ASSERT_EQ(read.waypoints.size(), original.waypoints.size());
    for (size_t i = 0; i < read.waypoints.size(); ++i) {
        const TrackWayPoint& a = *original.waypoints[i];
        const TrackWayPoint& b = *read.waypoints[i];
        EXPECT_EQ(b.name, storedText(a.name)) << i;
        EXPECT_EQ(b.description, storedText(a.description)) << i;
        EXPECT_DOUBLE_EQ(b.latitude, round8(a.latitude)) << i;
        EXPECT_DOUBLE_EQ(b.longitude, round8(a.longitude)) << i;
        // A non-finite waypoint altitude is expected back as 0; the tolerance grows with the
        // magnitude to allow for float round-off.
        EXPECT_NEAR(b.altitude, std::isfinite(a.altitude) ? a.altitude : 0.0f, 1e-6 * (1 + std::fabs(a.altitude)));
        EXPECT_EQ(b.time, a.time) << i;
        EXPECT_EQ(b.visible, a.visible) << i;
        EXPECT_EQ(b.dbRowId, a.dbRowId) << i;
    }
    ASSERT_EQ(read.segments.size(), original.segments.size());
    for (size_t s = 0; s < read.segments.size(); ++s) {
        const TrackSegment& a = *original.segments[s];
        const TrackSegment& b = *read.segments[s];
        EXPECT_EQ(b.name, storedText(a.name));
        EXPECT_EQ(b.dbRowId, a.dbRowId);
        EXPECT_EQ(b.startTime, a.startTime);
        EXPECT_EQ(b.duration, a.duration);
        // Segment statistics get an absolute plus relative tolerance, enough for round-off but not
        // for figures computed another way.
        EXPECT_NEAR(b.distance, a.distance, 1e-6 + 1e-6 * a.distance);
        EXPECT_NEAR(b.avgSpeed, a.avgSpeed, 1e-6 + 1e-6 * a.avgSpeed);
        EXPECT_NEAR(b.ascent, a.ascent, 1e-6 + 1e-6 * a.ascent);
        EXPECT_NEAR(b.descent, a.descent, 1e-6 + 1e-6 * a.descent);
        ASSERT_EQ(b.points.size(), a.points.size()) << s;
        for (size_t i = 0; i < b.points.size(); ++i) {
            const TrackPoint& p = *a.points[i];
            const TrackPoint& q = *b.points[i];
            // ASSERT inside the point loop stops at the first bad point instead of reporting one
            // failure per point of a long track.
            ASSERT_DOUBLE_EQ(q.latitude, round8(p.latitude)) << s << "/" << i;
            ASSERT_DOUBLE_EQ(q.longitude, round8(p.longitude)) << s << "/" << i;
            ASSERT_NEAR(q.altitude, p.altitude, 1e-6 * (1 + std::fabs(p.altitude))) << s << "/" << i;
            ASSERT_EQ(q.time, p.time) << s << "/" << i;
            ASSERT_EQ(q.course, p.course) << s << "/" << i;
            ASSERT_NEAR(q.speed, p.speed, 1e-6 * (1 + std::fabs(p.speed))) << s << "/" << i;
            ASSERT_NEAR(q.distance, p.distance, 1e-6 * (1 + p.distance)) << s << "/" << i;
            ASSERT_EQ(q.dbRowId, p.dbRowId) << s << "/" << i;
        }
    }
}

// Each test works on a fresh tracks.db in its own temporary directory; SetUp stops the test and
// prints the manager's error if the schema cannot be created.
class TrackDatabaseTracks : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(manager.initializeDatabase(path())) << manager.lastDatabaseError; }
    std::string path() const { return dir.file("tracks.db"); }

    TempDirectory dir;
    TrackManager manager;
};

TEST_F(TrackDatabaseTracks, TrackFilesStoreAndReadBackEqual)
{
    // The folder comes from the build's TESSELIN_TESTDATA_DIR; when it is absent the test is
    // skipped rather than failed.
    const std::string folder = std::string(TESSELIN_TESTDATA_DIR) + "/tracks";
    DIR* listing = opendir(folder.c_str());
    if (!listing) {
        GTEST_SKIP() << "test data folder " << folder << " is absent";
    }
    std::vector<std::string> files;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        // Keeps .gpx, .kml and .kmz names; comparing the rfind position with size - 4 anchors the
        // match at the end, and size > 4 leaves out a name that is only an extension.
        if (name.size() > 4 && (name.rfind(".gpx") == name.size() - 4 || name.rfind(".kml") == name.size() - 4 ||
                                name.rfind(".kmz") == name.size() - 4)) {
            files.push_back(name);
        }
    }
    closedir(listing);
    // readdir order is unspecified, so sorting makes files, and with them row ids, come in the
    // same order on every run.
    std::sort(files.begin(), files.end());

    size_t stored = 0;
    size_t points = 0;
    for (const std::string& name : files) {
        const std::shared_ptr<GpsTrack> track = TrackManager::openFile(folder + "/" + name);
        if (!track) {
            continue; // unreadable files are the readers' business
        }
        // Plain insert: no update of an existing row and no forced recompute; the returned row id
        // must also be written into the track.
        const int64_t rowId = manager.addTrackToDB(track, false, false);
        ASSERT_GT(rowId, 0) << name << ": " << manager.lastDatabaseError;
        EXPECT_EQ(track->dbRowId, rowId);
        for (const auto& segment : track->segments) {
            // Statistics went in with the track, also where the reader left none.
            TrackSegment recomputed;
            // The points are copied into a fresh segment so the recomputation cannot touch the
            // stored one; exact equality then shows that storing filled in statistics by the same
            // calculation.
            for (const auto& point : segment->points) {
                recomputed.points.push_back(std::make_shared<TrackPoint>(*point));
            }
            recomputed.calculateTrackMetrics(true, true);
            EXPECT_EQ(segment->distance, recomputed.distance) << name;
            EXPECT_EQ(segment->duration, recomputed.duration) << name;
            points += segment->points.size();
        }
        const std::shared_ptr<GpsTrack> read = manager.getFullTrackFromDB(rowId);
        ASSERT_TRUE(read) << name << ": " << manager.lastDatabaseError;
        expectSameTrack(*track, *read, name);
        ++stored;
    }
    // Lower bounds catch a folder that holds few files or whose files mostly fail to open.
    EXPECT_GT(stored, 20u);
    EXPECT_GT(points, 1000u);
    // One TRACKS row per stored file: no file added extra track rows.
    EXPECT_EQ(countRows(path(), "TRACKS"), static_cast<int64_t>(stored));
}

TEST_F(TrackDatabaseTracks, StoresTheSameRowsAsTheMobileEditionsStatements)
{
    // The reference file gets the schema from FormattedTrackDb; each track then goes into both
    // files, and row ids and table dumps must agree.
    FormattedTrackDb reference(dir.file("reference.db"));
    reference.createSchema(true);
    // Names with double quotes and a percent sign, with non-ASCII text, and a plain one.
    for (const std::string& name : {std::string("Tour \"Alps\" 100%"), std::string("Über den Paß – 東京"),
                                    std::string("track_name")}) {
        auto track = makeTrack(name, 2, 5, 2);
        // One fractional speed, so the comparison also covers a real value in that column beside
        // the -1 placeholders.
        track->segments[1]->points[2]->speed = 12.345678f;
        const int64_t expected = reference.addTrack(*track);
        EXPECT_EQ(manager.addTrackToDB(track, false, false), expected) << manager.lastDatabaseError;
    }
    for (const char* table : {"TRACKS", "TRACK_SEGMENT", "TRACK_POINT", "POI"}) {
        SCOPED_TRACE(table);
        const std::vector<std::string> theirs = dumpTable(dir.file("reference.db"), table);
        EXPECT_FALSE(theirs.empty());
        EXPECT_EQ(dumpTable(path(), table), theirs);
    }
    // Course and speed without a value are stored as -1 and read back so.
    const std::vector<std::string> points = dumpTable(path(), "TRACK_POINT");
    // Point 0 has n=0, so its course (n mod 3 == 0) and its speed are both -1, and the dump shows
    // them as integers.
    EXPECT_NE(points[0].find("| int:-1 | int:-1 |"), std::string::npos) << points[0];
}

TEST_F(TrackDatabaseTracks, StoringWritesEveryObjectAndHandsOutRowIds)
{
    // first has 1 segment of 2 points; second has 2 segments of 3 points and 2 waypoints; with the
    // bookmark that makes 2 tracks, 3 segments, 8 points and 3 POI rows.
    auto first = makeTrack("first", 1, 2, 0);
    ASSERT_GT(manager.addTrackToDB(first, false, false), 0);
    auto track = makeTrack("second", 2, 3, 2);
    auto bookmark = std::make_shared<TrackWayPoint>(1, 2, 3, 4, "bookmark", "", -1, true);
    // Track id -1 stores a bookmark, a POI row tied to no track.
    ASSERT_GT(manager.addWaypointToDB(bookmark, -1), 0);

    const int64_t rowId = manager.addTrackToDB(track, false, false);
    ASSERT_GT(rowId, first->dbRowId);
    EXPECT_EQ(countRows(path(), "TRACKS"), 2);
    EXPECT_EQ(countRows(path(), "TRACK_SEGMENT"), 3);
    EXPECT_EQ(countRows(path(), "TRACK_POINT"), 8);
    EXPECT_EQ(countRows(path(), "POI"), 3);
    for (const auto& segment : track->segments) {
        EXPECT_GT(segment->dbRowId, 0);
        for (const auto& point : segment->points) {
            EXPECT_GT(point->dbRowId, 0);
        }
    }
    for (const auto& waypoint : track->waypoints) {
        EXPECT_GT(waypoint->dbRowId, 0);
    }

    std::vector<std::shared_ptr<GpsTrack>> list;
    // The list holds headers only: segments come with their row ids but without points, and
    // waypoints are not loaded.
    ASSERT_TRUE(manager.getListOfTracksFromDB(list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->name, "second"); // newest first
    EXPECT_EQ(list[1]->name, "first");
    ASSERT_EQ(list[0]->segments.size(), 2u);
    EXPECT_TRUE(list[0]->segments[0]->points.empty());
    EXPECT_TRUE(list[0]->waypoints.empty());
    EXPECT_EQ(list[0]->segments[1]->dbRowId, track->segments[1]->dbRowId);

    // Update: one appended point is the only new point row; track and segments are rewritten.
    std::shared_ptr<GpsTrack> read = manager.getFullTrackFromDB(rowId);
    ASSERT_TRUE(read);
    expectSameTrack(*track, *read, "read back");
    read->name = "second, renamed";
    read->segments[0]->name = "renamed part";
    read->segments[0]->points.push_back(std::make_shared<TrackPoint>(47.5, 8.5, 500.0f, 1700009999, -1.0f,
                                                                     int16_t(-1), 0.0f, -1));
    read->waypoints.push_back(std::make_shared<TrackWayPoint>(47, 8, 0, 0, "new wp", "", -1, true));
    // The update returns the same row id; afterwards there are 9 points (one new) and 4 POI rows
    // (one new waypoint), while track and segment counts stay the same.
    ASSERT_EQ(manager.addTrackToDB(read, true, false), rowId);
    EXPECT_EQ(countRows(path(), "TRACKS"), 2);
    EXPECT_EQ(countRows(path(), "TRACK_SEGMENT"), 3);
    EXPECT_EQ(countRows(path(), "TRACK_POINT"), 9);
    EXPECT_EQ(countRows(path(), "POI"), 4);
    const std::shared_ptr<GpsTrack> again = manager.getFullTrackFromDB(rowId);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->name, "second, renamed");
    EXPECT_EQ(again->segments[0]->name, "renamed part");
    EXPECT_EQ(again->segments[0]->points.size(), 4u);
    // The appended point got its new row id written back into the in-memory object.
    EXPECT_GT(read->segments[0]->points.back()->dbRowId, 0);

    // Rename, then delete: other tracks and the bookmarks stay.
    ASSERT_TRUE(manager.updateTrackInDB(rowId, "third \"name\"", "d"));
    list.clear();
    ASSERT_TRUE(manager.getListOfTracksFromDB(list));
    EXPECT_EQ(list[0]->name, "third 'name'");
    EXPECT_EQ(list[0]->time, track->time);
    // Deleting takes the track's segments, points and waypoints with it; left are the first track
    // (1 segment, 2 points) and the bookmark.
    ASSERT_TRUE(manager.deleteTrackFromDB(rowId));
    EXPECT_FALSE(manager.getFullTrackFromDB(rowId));
    EXPECT_EQ(countRows(path(), "TRACKS"), 1);
    EXPECT_EQ(countRows(path(), "TRACK_SEGMENT"), 1);
    EXPECT_EQ(countRows(path(), "TRACK_POINT"), 2);
    EXPECT_EQ(countRows(path(), "POI"), 1);
    // The bookmarks' track id is no track to delete.
    EXPECT_FALSE(manager.deleteTrackFromDB(-1));
    std::vector<std::shared_ptr<TrackWayPoint>> bookmarks;
    ASSERT_TRUE(manager.getWaypointsFromDB(bookmarks, false, -1));
    EXPECT_EQ(bookmarks.size(), 1u);
}

TEST_F(TrackDatabaseTracks, FailureHalfWayLeavesDatabaseAndTrackAsTheyWere)
{
    // kept becomes track 1 with points 1 to 3; its rows plus sqlite_sequence form the snapshot
    // every failure below must leave intact.
    ASSERT_GT(manager.addTrackToDB(makeTrack("kept", 1, 3, 1), false, false), 0);
    const std::vector<std::string> before = allRows(path());
    // A name longer than the file takes fails its segment's row, after the segments and
    // points before it are in.
    const std::string tooLong(TrackManager::kMaxValueBytes + 1, 'x');

    // doomed has 2 segments of 8 points; the second segment's name is over the limit.
    auto track = makeTrack("doomed", 2, 8, 2);
    track->segments[1]->name = tooLong;
    // The call returns -1, the error mentions the size, and every table, counters included, equals
    // the snapshot.
    EXPECT_EQ(manager.addTrackToDB(track, false, false), -1);
    EXPECT_NE(manager.lastDatabaseError.find("too big"), std::string::npos) << manager.lastDatabaseError.substr(0, 80);
    EXPECT_EQ(allRows(path()), before);
    // Every row id handed out during the failed attempt is back at -1, so the same object can be
    // stored later.
    EXPECT_EQ(track->dbRowId, -1);
    for (const auto& waypoint : track->waypoints) {
        EXPECT_EQ(waypoint->dbRowId, -1);
    }
    for (const auto& segment : track->segments) {
        EXPECT_EQ(segment->dbRowId, -1);
        for (const auto& point : segment->points) {
            EXPECT_EQ(point->dbRowId, -1);
        }
    }

    // Updating a stored track fails the same way and keeps its row ids.
    std::shared_ptr<GpsTrack> stored = manager.getFullTrackFromDB(1);
    ASSERT_TRUE(stored);
    stored->name = "changed";
    // Twelve new points plus a new segment whose name is too long.
    for (int i = 0; i < 12; ++i) {
        stored->segments[0]->points.push_back(std::make_shared<TrackPoint>(1, 2, 3, 4, -1.0f, int16_t(-1), 0.0f, -1));
    }
    stored->segments.push_back(std::make_shared<TrackSegment>());
    stored->segments.back()->name = tooLong;
    EXPECT_EQ(manager.addTrackToDB(stored, true, false), -1);
    EXPECT_EQ(allRows(path()), before);
    // Ids the object held before the attempt stay (point 3 of kept); ids given to new points are
    // reset.
    EXPECT_EQ(stored->segments[0]->points[2]->dbRowId, 3);
    EXPECT_EQ(stored->segments[0]->points.back()->dbRowId, -1);

    // With a valid name the same object now stores: 3 + 2 × 8 points in total.
    track->segments[1]->name = "doomed part 2";
    EXPECT_GT(manager.addTrackToDB(track, false, false), 0) << manager.lastDatabaseError;
    EXPECT_EQ(countRows(path(), "TRACK_POINT"), 3 + 16);
}

TEST_F(TrackDatabaseTracks, LockedDatabaseFailsWithoutWriting)
{
    // A short busy timeout makes the blocked calls fail quickly instead of waiting.
    manager.databaseBusyTimeoutMs = 50;
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &holder), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock on a second connection; writes by the manager must fail
    // while it is held.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto track = makeTrack("blocked", 1, 3, 1);
    EXPECT_EQ(manager.addTrackToDB(track, false, false), -1);
    EXPECT_EQ(track->dbRowId, -1);
    EXPECT_EQ(track->waypoints[0]->dbRowId, -1);
    // Deleting needs the write lock too, and the error text mentions locking.
    EXPECT_FALSE(manager.deleteTrackFromDB(1));
    EXPECT_NE(manager.lastDatabaseError.find("locked"), std::string::npos) << manager.lastDatabaseError;
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    // Nothing of the failed store reached the file, and the same track stores once the lock is
    // released.
    EXPECT_EQ(countRows(path(), "TRACKS"), 0);
    EXPECT_GT(manager.addTrackToDB(track, false, false), 0);
}

TEST_F(TrackDatabaseTracks, StatisticsAreComputedBeforeStoring)
{
    // As a KML reader leaves it: points appended without statistics.
    auto track = std::make_shared<GpsTrack>();
    auto segment = std::make_shared<TrackSegment>();
    for (int i = 0; i < 4; ++i) {
        segment->points.push_back(std::make_shared<TrackPoint>(47.0 + 0.01 * i, 8.0, float(100 + 10 * i),
                                                               1700000000 + 60 * i, -1.0f, int16_t(-1), 0.0f, -1));
    }
    track->segments.push_back(segment);
    const int64_t rowId = manager.addTrackToDB(track, false, false);
    ASSERT_GT(rowId, 0);
    const std::shared_ptr<GpsTrack> read = manager.getFullTrackFromDB(rowId);
    ASSERT_TRUE(read);
    const TrackSegment& s = *read->segments[0];
    // Three steps of 0.01 degrees latitude, about 1.111 km each, give 3.3337533; 180 s is 0.05 h,
    // and 3.3337533 / 0.05 ≈ 66.675 for the average speed; altitudes 100 to 130 give an ascent of
    // 30.
    EXPECT_NEAR(s.distance, 3.3337533, 1e-5);
    EXPECT_EQ(s.duration, 180);
    EXPECT_EQ(s.startTime, 1700000000);
    EXPECT_NEAR(s.avgSpeed, 66.67507, 1e-4);
    EXPECT_NEAR(s.ascent, 30.0, 1e-6);
    // The last point carries the cumulative distance of the segment.
    EXPECT_NEAR(s.points[3]->distance, 3.3337533, 1e-5);

    // An explicit recompute overrides stored figures.
    read->segments[0]->distance = 99.0f;
    // Update with recompute, so the planted 99 is replaced by the calculated distance.
    ASSERT_EQ(manager.addTrackToDB(read, true, true), rowId);
    EXPECT_NEAR(manager.getFullTrackFromDB(rowId)->segments[0]->distance, 3.3337533, 1e-5);
}

TEST_F(TrackDatabaseTracks, PointOperationsAndEmptyPath)
{
    auto track = makeTrack("points", 1, 4, 0);
    const int64_t rowId = manager.addTrackToDB(track, false, false);
    ASSERT_GT(rowId, 0);
    const int64_t segmentId = track->segments[0]->dbRowId;

    // A point outside the track object, stored directly under the segment's row id.
    auto extra = std::make_shared<TrackPoint>(1.5, 2.5, 3.5f, 4, 5.0f, int16_t(6), 7.0f, -1);
    const int64_t extraId = manager.addTrackpointToDB(extra, segmentId);
    ASSERT_GT(extraId, 0);
    EXPECT_EQ(extra->dbRowId, extraId);

    for (auto& point : track->segments[0]->points) {
        point->altitude = 4000.5f;
    }
    // The altitude update writes the points the track object holds, so the extra point keeps its
    // 3.5.
    ASSERT_TRUE(manager.updateTrackAltitudeInDB(track));
    auto read = manager.getFullTrackFromDB(rowId);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->segments[0]->points.size(), 5u);
    EXPECT_EQ(read->segments[0]->points[0]->altitude, 4000.5f);
    EXPECT_EQ(read->segments[0]->points[4]->altitude, 3.5f);
    EXPECT_EQ(read->segments[0]->points[4]->course, 6);

    // Deleting the extra point leaves 4 rows, clearing the segment leaves none.
    ASSERT_TRUE(manager.deleteTrackpointFromDB(extraId));
    EXPECT_EQ(countRows(path(), "TRACK_POINT"), 4);
    ASSERT_TRUE(manager.deleteAllTrackPointsFromSegment(segmentId));
    EXPECT_EQ(countRows(path(), "TRACK_POINT"), 0);
    EXPECT_EQ(manager.addTrackpointToDB(extra, segmentId, nullptr), -1);

    // A course that does not fit a whole number of degrees is read as none.
    ASSERT_TRUE(runSql(path(), "INSERT INTO TRACK_POINT (segment_id, tp_lat, tp_lon, tp_course) VALUES(" +
                                   std::to_string(segmentId) + ", 1, 2, 1e300)"));
    read = manager.getFullTrackFromDB(rowId);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->segments[0]->points.size(), 1u);
    EXPECT_EQ(read->segments[0]->points[0]->course, -1);

    // A manager never bound to a file fails and leaves the list empty.
    TrackManager unbound;
    std::vector<std::shared_ptr<GpsTrack>> list;
    EXPECT_FALSE(unbound.getListOfTracksFromDB(list));
    EXPECT_TRUE(list.empty());
}

TEST_F(TrackDatabaseTracks, ExportsAStoredTrackToAFile)
{
    auto track = makeTrack("export", 2, 4, 2);
    const int64_t rowId = manager.addTrackToDB(track, false, false);
    ASSERT_GT(rowId, 0);
    // The exported GPX opens again with its name, both segments and the two waypoints.
    ASSERT_TRUE(manager.exportTrackFromDatabaseToFile(dir.file("out.gpx"), rowId));
    const std::shared_ptr<GpsTrack> back = TrackManager::openFile(dir.file("out.gpx"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "export");
    ASSERT_EQ(back->segments.size(), 2u);
    EXPECT_EQ(back->segments[1]->points.size(), 4u);
    EXPECT_EQ(back->waypoints.size(), 2u);

    struct stat info;
    // An unknown row id and a name without .gpx both fail and leave no file behind, which stat
    // confirms.
    EXPECT_FALSE(manager.exportTrackFromDatabaseToFile(dir.file("none.gpx"), rowId + 100));
    EXPECT_NE(::stat(dir.file("none.gpx").c_str(), &info), 0);
    EXPECT_FALSE(manager.exportTrackFromDatabaseToFile(dir.file("out.txt"), rowId));
    EXPECT_NE(::stat(dir.file("out.txt").c_str(), &info), 0);
}

} // namespace
