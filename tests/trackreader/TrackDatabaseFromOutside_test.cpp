// A track database comes from outside: what it stores under the program's names must be
// the program's tables and indexes, its triggers change nothing the program does, and
// what one reading takes from it is bounded as a track file is.
#include "trackreader/TrackFileSupport.h"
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

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using MapCore::CNumbers;
using MapTrack::GpsTrack;
using MapTrack::TrackFileSupport;
using MapTrack::TrackManager;
using MapTrack::TrackPoint;
using MapTrack::TrackSegment;
using MapTrack::TrackWayPoint;
using TestSupport::FormattedTrackDb;
using TestSupport::TempDirectory;

namespace {

// The schema and default rows of a new database, one bookmark, and track 1 with one
// segment of two points.
bool writeProgramDatabase(const std::string& path, const std::string& change)
{
    FormattedTrackDb db(path);
    db.createSchema(true);
    db.addWaypoint(TrackWayPoint(46.5, 7.5, 0.0f, 0, "Hut", "", -1, true), -1);
    auto track = std::make_shared<GpsTrack>();
    track->name = "Ridge";
    auto segment = std::make_shared<TrackSegment>();
    segment->points.push_back(std::make_shared<TrackPoint>(46.5, 7.5, 1000.0f, 1, -1.0f, int16_t(-1), 0.0f, -1));
    segment->points.push_back(std::make_shared<TrackPoint>(46.6, 7.6, 1100.0f, 2, -1.0f, int16_t(-1), 0.0f, -1));
    track->segments.push_back(segment);
    db.addTrack(*track);
    return change.empty() || db.run(change);
}

int64_t count(const std::string& path, const std::string& query)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    int64_t value = -1;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK
        && sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW) {
        value = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

// Inserts `rows` rows, x from 1 to rows, with one statement.
std::string rowsOf(size_t rows, const std::string& insert)
{
    return CNumbers::format("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %zu) ", rows)
        + insert + " FROM c";
}

std::shared_ptr<GpsTrack> importedTrack()
{
    auto track = std::make_shared<GpsTrack>();
    track->name = "Imported";
    auto segment = std::make_shared<TrackSegment>();
    segment->points.push_back(std::make_shared<TrackPoint>(47.0, 8.0, 500.0f, 10, -1.0f, int16_t(-1), 0.0f, -1));
    track->segments.push_back(segment);
    track->waypoints.push_back(std::make_shared<TrackWayPoint>(47.0, 8.0, 0.0f, 0, "Spring", "", -1, true));
    return track;
}

} // namespace

TEST(TrackDatabaseFromOutside, ForeignSchemasAreRefusedAndTheRestIsMadeHarmless)
{
    const std::string notOurs = " that this program and the mobile editions make";
    const struct {
        const char* name;
        std::string change;
        std::string refusal; // the end of the message; empty when the file opens
        bool lists;
    } cases[] = {
        {"view for TRACKS",
         "DROP TABLE TRACKS; CREATE VIEW TRACKS AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
         "SELECT x AS track_id, printf('%.*c', 10000, 'x') AS track_name, '' AS track_description, 0 AS track_time "
         "FROM c",
         "TRACKS is a view, not the table" + notOurs, false},
        {"generated name",
         "DROP TABLE TRACKS; CREATE TABLE TRACKS (track_id INTEGER PRIMARY KEY AUTOINCREMENT, track_name TEXT "
         "GENERATED ALWAYS AS (printf('%.*c', 10000, 'x')) VIRTUAL, track_description TEXT, track_time INTEGER);",
         "the table TRACKS is not the one" + notOurs, false},
        {"index of the program's name on another column",
         "DROP INDEX index_tp_segid; CREATE INDEX index_tp_segid ON TRACK_POINT(tp_lat);",
         "the index index_tp_segid is not the one" + notOurs, false},
        {"index of another program",
         "CREATE INDEX costly ON TRACK_POINT(printf('%.*c', 100000, 'x'));",
         "the table TRACK_POINT has an index that this program and the mobile editions do not make", false},
        {"trigger that deletes the waypoints", "CREATE TRIGGER wipe AFTER INSERT ON TRACKS BEGIN DELETE FROM POI; END;",
         "", true},
        {"missing indexes",
         "DROP INDEX index_poi_trackid; DROP INDEX index_seg_trackid; DROP INDEX index_tp_segid;", "", true},
        {"over-long name",
         CNumbers::format("UPDATE TRACKS SET track_name = printf('%%.*c', %d, 'x');", TrackManager::kMaxValueBytes + 1),
         "", false},
    };
    TempDirectory tmp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.file(std::string(c.name) + ".sqlite");
        ASSERT_TRUE(writeProgramDatabase(path, c.change));
        TrackManager manager;
        const bool opened = manager.initializeDatabase(path);
        if (!c.refusal.empty()) {
            EXPECT_FALSE(opened);
            EXPECT_EQ(manager.lastDatabaseError, "Cannot use the track database \"" + path + "\": " + c.refusal);
            continue;
        }
        ASSERT_TRUE(opened) << manager.lastDatabaseError;
        EXPECT_EQ(count(path, "SELECT count(*) FROM sqlite_master WHERE type='index' AND name LIKE 'index_%'"), 4);

        std::vector<std::shared_ptr<GpsTrack>> tracks;
        EXPECT_EQ(manager.getListOfTracksFromDB(tracks), c.lists) << manager.lastDatabaseError.substr(0, 200);
        if (!c.lists) {
            EXPECT_EQ(manager.lastDatabaseError, "Cannot read the list of tracks: string or blob too big");
            continue;
        }
        EXPECT_GT(manager.addTrackToDB(importedTrack(), false, false), 0) << manager.lastDatabaseError;
        std::vector<std::shared_ptr<TrackWayPoint>> bookmarks;
        ASSERT_TRUE(manager.getWaypointsFromDB(bookmarks, false, -1));
        EXPECT_EQ(bookmarks.size(), 1u);
        EXPECT_EQ(count(path, "SELECT count(*) FROM POI"), 2);
    }
}

// Without write access the missing indexes cannot be added, and the statements that name
// them could not be prepared: the file is refused.
TEST(TrackDatabaseFromOutside, AFileLackingAnIndexThatCannotBeWrittenIsRefused)
{
    TempDirectory tmp;
    const std::string path = tmp.file("read-only.sqlite");
    ASSERT_TRUE(writeProgramDatabase(path, "DROP INDEX index_seg_trackid;"));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    if (::access(path.c_str(), W_OK) == 0) {
        GTEST_SKIP() << "this user may write to a read-only file";
    }
    TrackManager manager;
    EXPECT_FALSE(manager.initializeDatabase(path));
    EXPECT_EQ(manager.lastDatabaseError.rfind("The track database \"" + path
                                                  + "\" lacks the index index_seg_trackid and cannot be written to "
                                                    "add it: ",
                                              0),
              0u)
        << manager.lastDatabaseError;
    EXPECT_TRUE(manager.databasePath.empty());
}

// Only the indexes that the readers name are added: the settings' index is not, as
// building it (UNIQUE) would refuse a file whose settings repeat a key.
TEST(TrackDatabaseFromOutside, OnlyTheIndexesTheReadersNeedAreAdded)
{
    TempDirectory tmp;
    const std::string path = tmp.file("settings.sqlite");
    ASSERT_TRUE(writeProgramDatabase(path,
                                     "DROP INDEX index_app_key; DROP INDEX index_tp_segid; "
                                     "INSERT INTO APP_SETTINGS (app_key, app_value) VALUES ('db_version', '1');"));
    TrackManager manager;
    ASSERT_TRUE(manager.initializeDatabase(path)) << manager.lastDatabaseError;
    EXPECT_EQ(count(path, "SELECT count(*) FROM sqlite_master WHERE name='index_app_key'"), 0);
    EXPECT_EQ(count(path, "SELECT count(*) FROM sqlite_master WHERE name='index_tp_segid'"), 1);
    const auto track = manager.getFullTrackFromDB(1);
    ASSERT_TRUE(track) << manager.lastDatabaseError;
    EXPECT_EQ(track->segments.at(0)->points.size(), 2u);
}

// An index that cannot be built is named, with SQLite's reason.
TEST(TrackDatabaseFromOutside, AnIndexThatCannotBeAddedIsNamedWithTheReason)
{
    TempDirectory tmp;
    const std::string path = tmp.file("locked.sqlite");
    ASSERT_TRUE(writeProgramDatabase(path, "DROP INDEX index_seg_trackid;"));
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    TrackManager manager;
    manager.databaseBusyTimeoutMs = 50;
    EXPECT_FALSE(manager.initializeDatabase(path));
    EXPECT_EQ(manager.lastDatabaseError, "Cannot add the index index_seg_trackid to the track database \"" + path
                                             + "\": database is locked");
    EXPECT_TRUE(manager.databasePath.empty());
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
}

// One past a limit fails the reading with a message that names the limit; the limit itself
// is read whole.
TEST(TrackDatabaseFromOutside, WhatOneReadingTakesIsBoundedAsATrackFileIs)
{
    constexpr size_t kPointLimit = 1000;
    constexpr size_t kMiB = 1024 * 1024;
    using Read = std::function<bool(TrackManager&, size_t&)>;
    const Read listing = [](TrackManager& manager, size_t& tracks) {
        std::vector<std::shared_ptr<GpsTrack>> read;
        const bool ok = manager.getListOfTracksFromDB(read);
        tracks = read.size();
        return ok;
    };
    const Read listedSegments = [](TrackManager& manager, size_t& segments) {
        std::vector<std::shared_ptr<GpsTrack>> read;
        const bool ok = manager.getListOfTracksFromDB(read);
        segments = 0;
        for (const auto& track : read) {
            segments += track->segments.size();
        }
        return ok;
    };
    const Read fullTrack = [](TrackManager& manager, size_t& segmentsAndPoints) {
        const auto track = manager.getFullTrackFromDB(1);
        segmentsAndPoints = 0;
        for (const auto& segment : track ? track->segments : std::vector<std::shared_ptr<TrackSegment>>()) {
            segmentsAndPoints += segment->points.empty() ? 1 : segment->points.size();
        }
        return static_cast<bool>(track);
    };
    const Read bookmarks = [](TrackManager& manager, size_t& names) {
        std::vector<std::shared_ptr<TrackWayPoint>> read;
        const bool ok = manager.getWaypointsFromDB(read, false, -1);
        names = 0;
        for (const auto& waypoint : read) {
            names += waypoint->name.empty() ? 1 : waypoint->name.size();
        }
        return ok;
    };
    const Read onlineMaps = [](TrackManager& manager, size_t& maps) {
        std::vector<std::shared_ptr<MapGenerator::DownloadMapSource>> read;
        const bool ok = manager.getOnlineMapsFromDB(read);
        maps = read.size();
        return ok;
    };
    const Read onlineMapTexts = [](TrackManager& manager, size_t& bytes) {
        std::vector<std::shared_ptr<MapGenerator::DownloadMapSource>> read;
        const bool ok = manager.getOnlineMapsFromDB(read);
        bytes = 0;
        for (const auto& source : read) {
            bytes += source->name.size() + source->url.size() + source->userAgent.size()
                + source->imageFormat.size() + source->copyright.size();
        }
        return ok;
    };
    const struct {
        const char* name;
        size_t limit;
        // SQL that makes the database hold that many (the one track and bookmark there are
        // taken away first).
        std::function<std::string(size_t)> fill;
        Read read;
        std::string refusal;
    } cases[] = {
        {"tracks listed", TrackManager::kMaxListedTracks,
         [](size_t n) { return "DELETE FROM TRACKS; " + rowsOf(n, "INSERT INTO TRACKS (track_name) SELECT 't'"); },
         listing, "Cannot read the list of tracks: more than 100,000 tracks"},
        {"segments listed", TrackFileSupport::kMaxSegments,
         [](size_t n) {
             return "DELETE FROM TRACK_SEGMENT; " + rowsOf(n, "INSERT INTO TRACK_SEGMENT (track_id) SELECT 1");
         },
         listedSegments, "Cannot read the list of tracks: more than 100,000 track segments"},
        {"segments of a track", TrackFileSupport::kMaxSegments,
         [](size_t n) {
             return "DELETE FROM TRACK_SEGMENT; DELETE FROM TRACK_POINT; "
                 + rowsOf(n, "INSERT INTO TRACK_SEGMENT (track_id) SELECT 1");
         },
         fullTrack, "Cannot read the track \"Ridge\": more than 100,000 track segments"},
        // Over both segments of the track together.
        {"points of a track", kPointLimit,
         [](size_t n) {
             return "DELETE FROM TRACK_POINT; INSERT INTO TRACK_SEGMENT (track_id) VALUES (1); "
                 + rowsOf(n, "INSERT INTO TRACK_POINT (segment_id, tp_lat, tp_lon) SELECT 1 + x % 2, 1, 2");
         },
         fullTrack, "Cannot read the track \"Ridge\": more than 1,000 points"},
        {"bookmarks", TrackFileSupport::kMaxWaypoints,
         [](size_t n) {
             return "DELETE FROM POI; " + rowsOf(n, "INSERT INTO POI (track_id, poi_visible) SELECT -1, 1");
         },
         bookmarks, "Cannot read the waypoints: more than 100,000 waypoints"},
        {"bytes of names", TrackFileSupport::kMaxText,
         [](size_t n) {
             return "DELETE FROM POI; "
                 + rowsOf(n / kMiB, CNumbers::format("INSERT INTO POI (track_id, poi_name) SELECT -1, "
                                                     "printf('%%.*c', %zu, 'x')",
                                                     kMiB))
                 + CNumbers::format("; INSERT INTO POI (track_id, poi_name) SELECT -1, printf('%%.*c', %zu, 'x') "
                                    "WHERE %zu > 0",
                                    n % kMiB, n % kMiB);
         },
         bookmarks, "Cannot read the waypoints: more than 64 MiB of names and descriptions"},
        {"online maps", TrackManager::kMaxOnlineMaps,
         [](size_t n) {
             return "DELETE FROM ONLINE_MAPS; "
                 + rowsOf(n, "INSERT INTO ONLINE_MAPS (om_name, om_url) SELECT 'm', 'https://tile.example/'");
         },
         onlineMaps, "Cannot read the online maps: more than 10,000 online maps"},
        // Rows of 4 MiB of texts: each is read, none is held whole in one piece (as
        // sorting them in SQLite would, past the longest row it reads).
        {"bytes of online map texts", TrackFileSupport::kMaxText,
         [](size_t n) {
             return "DELETE FROM ONLINE_MAPS; "
                 + rowsOf(n / (4 * kMiB), CNumbers::format("INSERT INTO ONLINE_MAPS (om_url, om_copyright) SELECT "
                                                           "printf('%%.*c', %zu, 'x'), printf('%%.*c', %zu, 'x')",
                                                           2 * kMiB, 2 * kMiB))
                 + CNumbers::format("; INSERT INTO ONLINE_MAPS (om_name) SELECT printf('%%.*c', %zu, 'x') "
                                    "WHERE %zu > 0",
                                    n % (4 * kMiB), n % (4 * kMiB));
         },
         onlineMapTexts, "Cannot read the online maps: more than 64 MiB of names and descriptions"},
    };
    TrackFileSupport::setPointLimitForTests(kPointLimit);
    TempDirectory tmp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const size_t held : {c.limit + 1, c.limit}) {
            const std::string path = tmp.file(std::string(c.name) + std::to_string(held) + ".sqlite");
            ASSERT_TRUE(writeProgramDatabase(path, c.fill(held)));
            TrackManager manager;
            ASSERT_TRUE(manager.initializeDatabase(path)) << manager.lastDatabaseError;
            size_t read = 0;
            const bool ok = c.read(manager, read);
            if (held > c.limit) {
                EXPECT_FALSE(ok);
                EXPECT_EQ(manager.lastDatabaseError, c.refusal + ", the most this program reads at once");
            } else {
                EXPECT_TRUE(ok) << manager.lastDatabaseError;
                EXPECT_EQ(read, c.limit);
            }
            std::remove(path.c_str());
        }
    }
    TrackFileSupport::setPointLimitForTests(TrackFileSupport::kMaxPoints);
}
