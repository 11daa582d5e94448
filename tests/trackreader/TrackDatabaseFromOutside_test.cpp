// A track database comes from outside: other tools' spellings, later versions and added
// columns, indexes and tables open and read as the program's own; what would run as part
// of the program's statements is refused with its name; its triggers change nothing the
// program does; and what one reading takes from it is bounded as a track file is.
#include "trackreader/TrackDatabaseSchema.h"
#include "trackreader/TrackFileSupport.h"
#include "trackreader/TrackManager.h"
#include "trackreader/support/FormattedTrackDb.h"
#include "trackreader/support/ReadOnlySqliteFile.h"
#include "trackreader/support/TempDirectory.h"

#include "core/support/PeakMemory.h"
#include "core/support/RepeatingTreeDatabase.h"

#include "core/CNumbers.h"
#include "core/DownloadMapSource.h"
#include "core/SqliteDatabase.h"
#include "core/GpsTrack.h"
#include "core/TrackPoint.h"
#include "core/TrackSegment.h"
#include "core/TrackWayPoint.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

using MapCore::CNumbers;
using MapGenerator::DownloadMapSource;
using MapTrack::GpsTrack;
using MapTrack::TrackDatabaseSchema;
using MapTrack::TrackFileSupport;
using MapTrack::TrackManager;
using MapTrack::TrackPoint;
using MapTrack::TrackSegment;
using MapTrack::TrackWayPoint;
using TestSupport::FormattedTrackDb;
using TestSupport::ReadOnlySqliteFile;
using TestSupport::TempDirectory;

namespace {

// A segment of points northwards from the latitude, a thousandth of a degree apart.
std::shared_ptr<TrackSegment> segmentFrom(double latitude, int points)
{
    auto segment = std::make_shared<TrackSegment>();
    for (int i = 0; i < points; ++i) {
        segment->points.push_back(std::make_shared<TrackPoint>(latitude + 0.001 * i, 7.5, 1000.0f + i, 100 + i, -1.0f,
                                                               int16_t(-1), 0.0f, -1));
    }
    return segment;
}

// The schema and default rows of a new database, one bookmark, and track 1 with one
// segment of two points.
bool writeProgramDatabase(const std::string& path, const std::string& change)
{
    FormattedTrackDb db(path);
    db.createSchema(true);
    db.addWaypoint(TrackWayPoint(46.5, 7.5, 0.0f, 0, "Hut", "", -1, true), -1);
    GpsTrack track;
    track.name = "Ridge";
    track.segments.push_back(segmentFrom(46.5, 2));
    db.addTrack(track);
    return change.empty() || db.run(change);
}

// What leaves a program database without the indexes its readers go by.
const std::string kWithoutReaderIndexes =
    " DROP INDEX index_poi_trackid; DROP INDEX index_seg_trackid; DROP INDEX index_tp_segid;";

// Keeps the file read-only, when asked to, for as long as the holder lives.
void holdReadOnly(const std::string& path, bool readOnly, std::unique_ptr<ReadOnlySqliteFile>& holder)
{
    if (readOnly) {
        holder = std::make_unique<ReadOnlySqliteFile>(path);
        ASSERT_TRUE(holder->isReadOnly());
    }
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
    track->segments.push_back(segmentFrom(47.0, 1));
    track->waypoints.push_back(std::make_shared<TrackWayPoint>(47.0, 8.0, 0.0f, 0, "Spring", "", -1, true));
    return track;
}

using Spelling = std::function<std::string(const std::string&)>;

// Rewrites a statement by regular expressions, in order.
Spelling rewritten(std::initializer_list<std::pair<const char*, const char*>> replacements)
{
    std::vector<std::pair<std::regex, std::string>> rules;
    for (const auto& replacement : replacements) {
        rules.emplace_back(std::regex(replacement.first), replacement.second);
    }
    return [rules](const std::string& statement) {
        std::string sql = statement;
        for (const auto& rule : rules) {
            sql = std::regex_replace(sql, rule.first, rule.second);
        }
        return sql;
    };
}

std::vector<double> latitudes(const TrackSegment& segment)
{
    std::vector<double> read;
    for (const auto& point : segment.points) {
        read.push_back(point->latitude);
    }
    return read;
}

} // namespace

// The schemas that other tools and later versions write: each opens, lists, reads and
// stores as the program's own, and opening and reading it writes nothing. A file that
// cannot be written to is read without the indexes it lacks; only writing to it fails.
TEST(TrackDatabaseFromOutside, OtherSpellingsAndLaterVersionsOpenAndRead)
{
    const Spelling asWritten = [](const std::string& sql) { return sql; };
    const char* const tables = R"(\b(APP_SETTINGS|POI|TRACKS|TRACK_POINT|TRACK_SEGMENT|ONLINE_MAPS)\b)";
    const std::string version2 = "UPDATE APP_SETTINGS SET app_value='2' WHERE app_key='db_version'; ";
    const struct {
        const char* name;
        Spelling spell;
        std::string change; // after the tables, before the rows
        bool readOnly;
    } variants[] = {
        {"no space after commas", rewritten({{", ", ","}}), "", false},
        {"line breaks", rewritten({{R"( \()", " (\n    "}, {", ", ",\n    "}, {R"(\);)", "\n);"}}), "", false},
        {"lower-case types",
         rewritten({{"PRIMARY KEY", "primary key"}, {"AUTOINCREMENT", "autoincrement"}, {"INTEGER", "integer"},
                    {"TEXT", "text"}, {"NUMERIC", "numeric"}}),
         "", false},
        {"quoted names", rewritten({{R"(\b([a-z][a-z_0-9]*)\b)", "\"$1\""}, {tables, "\"$1\""}}), "", false},
        {"lower-case table names",
         rewritten({{R"(\bAPP_SETTINGS\b)", "app_settings"}, {R"(\bPOI\b)", "poi"}, {R"(\bTRACKS\b)", "tracks"},
                    {R"(\bTRACK_POINT\b)", "track_point"}, {R"(\bTRACK_SEGMENT\b)", "track_segment"},
                    {R"(\bONLINE_MAPS\b)", "online_maps"}}),
         "", false},
        {"indexes without ASC", rewritten({{" ASC", ""}}), "", false},
        {"index made again by a GUI editor", asWritten,
         R"(DROP INDEX index_tp_segid; CREATE INDEX "index_tp_segid" ON "TRACK_POINT" ("segment_id" ASC);)", false},
        {"column added to POI", asWritten, "ALTER TABLE POI ADD COLUMN poi_icon TEXT;", false},
        {"column with a default added to TRACKS", asWritten,
         "ALTER TABLE TRACKS ADD COLUMN track_color INTEGER DEFAULT 0;", false},
        {"version 2 with columns added to two tables", asWritten,
         version2 + "ALTER TABLE TRACK_SEGMENT ADD COLUMN seg_color INTEGER DEFAULT -1; "
                    "ALTER TABLE ONLINE_MAPS ADD COLUMN om_api_key TEXT DEFAULT 'none'; "
                    "ALTER TABLE ONLINE_MAPS ADD COLUMN om_added TEXT DEFAULT CURRENT_TIMESTAMP;",
         false},
        {"plain extra index", asWritten, "CREATE INDEX idx_tp_time ON TRACK_POINT(tp_time);", false},
        {"tables of another tool", asWritten,
         "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT CHECK (body <> ''), "
         "size INTEGER GENERATED ALWAYS AS (length(body)) VIRTUAL); "
         "CREATE INDEX notes_lower ON notes(lower(body)) WHERE body IS NOT NULL; "
         "CREATE VIEW long_notes AS SELECT * FROM notes WHERE size > 100;",
         false},
        {"read-only, lacking index_tp_segid", asWritten, "DROP INDEX index_tp_segid;", true},
        {"read-only version 2, lacking every index the readers use", asWritten,
         version2 + kWithoutReaderIndexes, true},
    };
    TempDirectory tmp;
    for (const auto& v : variants) {
        SCOPED_TRACE(v.name);
        const std::string path = tmp.file(std::string(v.name) + ".sqlite");
        int64_t ridge = -1;
        {
            FormattedTrackDb db(path);
            db.createSchema(false, v.spell);
            ASSERT_TRUE(db.run(v.spell(FormattedTrackDb::schemaStatements().back())));
            ASSERT_TRUE(v.change.empty() || db.run(v.change)) << db.lastError();
            GpsTrack track;
            track.name = "Ridge";
            track.segments = {segmentFrom(46.0, 3), segmentFrom(46.5, 2)};
            track.waypoints.push_back(std::make_shared<TrackWayPoint>(46.0, 7.5, 0.0f, 0, "Summit", "", -1, true));
            ridge = db.addTrack(track);
            track.name = "Lake";
            track.segments = {segmentFrom(47.0, 2)};
            track.waypoints.clear();
            db.addTrack(track);
            for (const char* name : {"Hut", "Bridge", "Spring"}) {
                db.addWaypoint(TrackWayPoint(46.5, 7.5, 0.0f, 0, name, "", -1, true), -1);
            }
            db.addOnlineMap(DownloadMapSource("Topo", "https://topo.example/%z/%x/%y.png", 0, 17, "", "png", "",
                                              false, -1));
            db.addOnlineMap(DownloadMapSource("Aerial", "https://aerial.example/%z/%x/%y.jpg", 0, 19, "", "jpg", "",
                                              true, -1));
            ASSERT_EQ(db.lastError(), "");
        }
        std::unique_ptr<ReadOnlySqliteFile> readOnly;
        ASSERT_NO_FATAL_FAILURE(holdReadOnly(path, v.readOnly, readOnly));
        const std::string before = TestSupport::readWholeFile(path);

        TrackManager manager;
        ASSERT_TRUE(manager.initializeDatabase(path)) << manager.lastDatabaseError;
        std::vector<std::shared_ptr<GpsTrack>> tracks;
        ASSERT_TRUE(manager.getListOfTracksFromDB(tracks)) << manager.lastDatabaseError;
        ASSERT_EQ(tracks.size(), 2u);
        EXPECT_EQ(tracks[0]->name, "Lake");
        EXPECT_EQ(tracks[0]->segments.size(), 1u);
        EXPECT_EQ(tracks[1]->segments.size(), 2u);
        const auto track = manager.getFullTrackFromDB(ridge);
        ASSERT_TRUE(track) << manager.lastDatabaseError;
        ASSERT_EQ(track->segments.size(), 2u);
        EXPECT_EQ(latitudes(*track->segments[0]), (std::vector<double>{46.0, 46.001, 46.002}));
        EXPECT_EQ(latitudes(*track->segments[1]), (std::vector<double>{46.5, 46.501}));
        ASSERT_EQ(track->waypoints.size(), 1u);
        EXPECT_EQ(track->waypoints[0]->name, "Summit");
        std::vector<std::shared_ptr<TrackWayPoint>> bookmarks;
        ASSERT_TRUE(manager.getWaypointsFromDB(bookmarks, false, -1)) << manager.lastDatabaseError;
        EXPECT_EQ(bookmarks.size(), 3u);
        std::vector<std::shared_ptr<DownloadMapSource>> maps;
        ASSERT_TRUE(manager.getOnlineMapsFromDB(maps)) << manager.lastDatabaseError;
        ASSERT_EQ(maps.size(), 2u);
        EXPECT_EQ(maps[0]->name, "Aerial");
        EXPECT_EQ(TestSupport::readWholeFile(path), before) << "opening and reading wrote to the file";

        auto bookmark = std::make_shared<TrackWayPoint>(46.6, 7.6, 0.0f, 0, "Pass", "", -1, true);
        if (v.readOnly) {
            EXPECT_EQ(manager.addWaypointToDB(bookmark, -1), -1);
            EXPECT_EQ(bookmark->dbRowId, -1);
            EXPECT_EQ(manager.lastDatabaseError, "Cannot store the waypoint \"Pass\": attempt to write a readonly "
                                                 "database");
            EXPECT_EQ(TestSupport::readWholeFile(path), before);
            continue;
        }
        EXPECT_GT(manager.addWaypointToDB(bookmark, -1), 0) << manager.lastDatabaseError;
        EXPECT_GT(manager.addTrackToDB(importedTrack(), false, false), 0) << manager.lastDatabaseError;
        bookmarks.clear();
        ASSERT_TRUE(manager.getWaypointsFromDB(bookmarks, false, -1));
        EXPECT_EQ(bookmarks.size(), 4u);
    }
}

// What would run as part of the program's statements is refused, naming it; the rest of
// what a file may hold is harmless under the connection's switches and limits.
TEST(TrackDatabaseFromOutside, WhatWouldRunInTheProgramsStatementsIsRefused)
{
    const std::string longName(100, 'n');
    const struct {
        const char* name;
        std::string change;
        std::string refusal; // empty when the file opens
        std::string notListed; // what the listing says it left out
    } cases[] = {
        {"view for TRACKS",
         "DROP TABLE TRACKS; CREATE VIEW TRACKS AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
         "SELECT x AS track_id, printf('%.*c', 10000, 'x') AS track_name, '' AS track_description, 0 AS track_time "
         "FROM c",
         "TRACKS is a view, not a table", ""},
        {"virtual table for POI",
         "DROP TABLE POI; CREATE VIRTUAL TABLE POI USING fts5(track_id, poi_name, poi_desc, poi_lat, poi_lon, "
         "poi_alt, poi_time, poi_type, poi_url, poi_visible);",
         "POI is a virtual table, not an ordinary one", ""},
        {"view under an index's name",
         "DROP INDEX index_poi_trackid; CREATE VIEW index_poi_trackid AS SELECT 1;",
         "index_poi_trackid is a view, not an index", ""},
        {"generated name",
         "DROP TABLE TRACKS; CREATE TABLE TRACKS (track_id INTEGER PRIMARY KEY AUTOINCREMENT, track_name TEXT "
         "GENERATED ALWAYS AS (printf('%.*c', 10000, 'x')) VIRTUAL, track_description TEXT, track_time INTEGER);",
         "the column TRACKS.\"track_name\" is generated", ""},
        {"generated column added",
         "ALTER TABLE POI ADD COLUMN poi_big TEXT GENERATED ALWAYS AS (printf('%.*c', 3000000, 'x')) VIRTUAL;",
         "the column POI.\"poi_big\" is generated", ""},
        {"check",
         "DROP TABLE POI; CREATE TABLE POI (poi_id INTEGER PRIMARY KEY AUTOINCREMENT, track_id INTEGER, "
         "poi_name TEXT, poi_desc TEXT, poi_lat NUMERIC, poi_lon NUMERIC, poi_alt NUMERIC, poi_time INTEGER, "
         "poi_type INTEGER, poi_url TEXT, poi_visible INTEGER, "
         "CHECK (length(printf('%.*c', 1000000, poi_name)) > 0));",
         "the table POI has a CHECK constraint", ""},
        {"default of a function",
         "DROP TABLE POI; CREATE TABLE POI (poi_id INTEGER PRIMARY KEY AUTOINCREMENT, track_id INTEGER, "
         "poi_name TEXT, poi_desc TEXT, poi_lat NUMERIC, poi_lon NUMERIC, poi_alt NUMERIC, poi_time INTEGER, "
         "poi_type INTEGER, poi_url TEXT DEFAULT (printf('%.*c', 1000000, 'x')), poi_visible INTEGER);",
         "the column POI.\"poi_url\" has a DEFAULT that is not a plain value", ""},
        {"index of the program's name on another column",
         "DROP INDEX index_tp_segid; CREATE INDEX index_tp_segid ON TRACK_POINT(tp_lat);",
         "the index index_tp_segid is not on TRACK_POINT(segment_id)", ""},
        {"index of an expression, with a long name",
         "CREATE INDEX " + longName + " ON TRACK_POINT(printf('%.*c', 100000, 'x'));",
         "the index \"" + longName.substr(0, 64) + "...\" on TRACK_POINT indexes an expression", ""},
        {"index with a condition",
         "CREATE INDEX recent ON TRACK_POINT(tp_time) WHERE printf('%.*c', 100000, 'x') <> '';",
         "the index \"recent\" on TRACK_POINT has a WHERE clause", ""},
        {"column missing",
         "DROP TABLE POI; CREATE TABLE POI (poi_id INTEGER PRIMARY KEY AUTOINCREMENT, track_id INTEGER, "
         "poi_name TEXT, poi_desc TEXT, poi_lat NUMERIC, poi_lon NUMERIC, poi_alt NUMERIC, poi_time INTEGER, "
         "poi_type INTEGER, poi_visible INTEGER);",
         "the table POI lacks the column poi_url", ""},
        {"trigger that deletes the waypoints", "CREATE TRIGGER wipe AFTER INSERT ON TRACKS BEGIN DELETE FROM POI; END;",
         "", ""},
        {"missing indexes",
         "DROP INDEX index_poi_trackid; DROP INDEX index_seg_trackid; DROP INDEX index_tp_segid;", "", ""},
        // The name is not read; the track is left out of the list.
        {"over-long name",
         CNumbers::format("UPDATE TRACKS SET track_name = printf('%%.*c', %d, 'x');", TrackManager::kMaxValueBytes + 1),
         "", "Not listed: the track of row id 1, which holds a value longer than 4 MiB, the most this program reads."},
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
            EXPECT_TRUE(manager.databasePath.empty());
            continue;
        }
        ASSERT_TRUE(opened) << manager.lastDatabaseError;
        EXPECT_EQ(count(path, "SELECT count(*) FROM sqlite_master WHERE type='index' AND name LIKE 'index_%'"), 4);

        std::vector<std::shared_ptr<GpsTrack>> tracks;
        ASSERT_TRUE(manager.getListOfTracksFromDB(tracks)) << manager.lastDatabaseError.substr(0, 200);
        EXPECT_EQ(tracks.size(), c.notListed.empty() ? 1u : 0u);
        EXPECT_EQ(manager.lastDatabaseError, c.notListed);
        EXPECT_GT(manager.addTrackToDB(importedTrack(), false, false), 0) << manager.lastDatabaseError;
        std::vector<std::shared_ptr<TrackWayPoint>> bookmarks;
        ASSERT_TRUE(manager.getWaypointsFromDB(bookmarks, false, -1));
        EXPECT_EQ(bookmarks.size(), 1u);
        EXPECT_EQ(count(path, "SELECT count(*) FROM POI"), 2);
    }
}

// The two judgements made from a table's stored text: whether a DEFAULT is a plain value,
// and whether the table has a CHECK constraint.
TEST(TrackDatabaseFromOutside, PlainDefaultsAndCheckConstraintsAreToldFromTheirText)
{
    const struct {
        const char* text;
        bool plain;
    } defaults[] = {
        {"0", true}, {"-5", true}, {"- 1.5e3", true}, {"+.5", true}, {"0x1F", true}, {"'x''y'", true},
        {"X'ab01'", true}, {"NULL", true}, {"true", true}, {"current_timestamp", true}, {"\"dq\"", true},
        {"abc", true}, {"(('p'))", true}, {"''", true},
        {"upper('x')", false}, {"1+2", false}, {"'a''", false}, {"X'abc'", false}, {"-'x'", false},
        {"(1)+(2)", false}, {"random()", false}, {"1e", false}, {"", false}, {"0x", false},
    };
    for (const auto& d : defaults) {
        EXPECT_EQ(TrackDatabaseSchema::isPlainDefault(d.text), d.plain) << d.text;
    }
    const struct {
        const char* text;
        bool check;
    } tables[] = {
        {"CREATE TABLE t (a INTEGER, CHECK (a > 0))", true},
        {"CREATE TABLE t (a INTEGER check(a>0))", true},
        {"CREATE TABLE t (a INTEGER CONSTRAINT positive CHECK(a > 0))", true},
        {"CREATE TABLE t (\"check\" INTEGER, [CHECK] TEXT, `Check` TEXT)", false},
        {"CREATE TABLE t (a TEXT DEFAULT 'CHECK', b TEXT DEFAULT 'it''s CHECK') -- CHECK\n", false},
        {"CREATE TABLE t (a /* CHECK */ INTEGER, checked INTEGER, rechecks TEXT)", false},
        {"CREATE TABLE t (a TEXT DEFAULT 'x' /* unclosed", false},
    };
    for (const auto& t : tables) {
        EXPECT_EQ(TrackDatabaseSchema::hasCheckConstraint(t.text), t.check) << t.text;
    }
}

// Only the indexes that the readers need are added: the settings' index is not, as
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

// A file locked by another program while its missing indexes would be added is not
// waited for: it opens and is read without them, and a later opening adds them.
TEST(TrackDatabaseFromOutside, ALockedFileIsReadWithoutTheIndexesItLacks)
{
    TempDirectory tmp;
    const std::string path = tmp.file("locked.sqlite");
    ASSERT_TRUE(writeProgramDatabase(path, "DROP INDEX index_seg_trackid; DROP INDEX index_tp_segid;"));
    const std::string indexes = "SELECT count(*) FROM sqlite_master WHERE type='index' AND name LIKE 'index_%'";
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    TrackManager manager;
    ASSERT_TRUE(manager.initializeDatabase(path)) << manager.lastDatabaseError;
    EXPECT_EQ(count(path, indexes), 2);
    std::vector<std::shared_ptr<GpsTrack>> tracks;
    ASSERT_TRUE(manager.getListOfTracksFromDB(tracks)) << manager.lastDatabaseError;
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0]->segments.size(), 1u);
    const auto track = manager.getFullTrackFromDB(1);
    ASSERT_TRUE(track) << manager.lastDatabaseError;
    EXPECT_EQ(track->segments.at(0)->points.size(), 2u);
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);

    ASSERT_TRUE(manager.initializeDatabase(path)) << manager.lastDatabaseError;
    EXPECT_EQ(count(path, indexes), 4);
}

// One past a limit fails the reading with a message that names the limit; the limit itself
// is read whole.
TEST(TrackDatabaseFromOutside, WhatOneReadingTakesIsBoundedAsATrackFileIs)
{
    constexpr size_t kPointLimit = 1000;
    constexpr size_t kListedSegments = 2000;
    constexpr size_t kMiB = 1024 * 1024;
    using Read = std::function<bool(TrackManager&, size_t&)>;
    const Read listing = [](TrackManager& manager, size_t& tracks) {
        std::vector<std::shared_ptr<GpsTrack>> read;
        const bool ok = manager.getListOfTracksFromDB(read);
        tracks = read.size();
        return ok;
    };
    const Read listedSegments = [](TrackManager& manager, size_t& segments) {
        manager.databaseListedSegmentLimit = kListedSegments;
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
        // Whether the readers find the rows through an index; such a reading is also made
        // of a file that lacks the indexes and cannot be given them.
        bool throughIndex;
    } cases[] = {
        {"tracks listed", TrackManager::kMaxListedTracks,
         [](size_t n) { return "DELETE FROM TRACKS; " + rowsOf(n, "INSERT INTO TRACKS (track_name) SELECT 't'"); },
         listing, "Cannot read the list of tracks: more than 100,000 tracks", false},
        // The listing's own bound, lowered here (it is kMaxListedSegments).
        {"segments listed", kListedSegments,
         [](size_t n) {
             return "DELETE FROM TRACK_SEGMENT; " + rowsOf(n, "INSERT INTO TRACK_SEGMENT (track_id) SELECT 1");
         },
         listedSegments, "Cannot read the list of tracks: more than 2,000 track segments", true},
        {"segments of a track", TrackFileSupport::kMaxSegments,
         [](size_t n) {
             return "DELETE FROM TRACK_SEGMENT; DELETE FROM TRACK_POINT; "
                 + rowsOf(n, "INSERT INTO TRACK_SEGMENT (track_id) SELECT 1");
         },
         fullTrack, "Cannot read the track \"Ridge\": more than 100,000 track segments", true},
        // Over both segments of the track together.
        {"points of a track", kPointLimit,
         [](size_t n) {
             return "DELETE FROM TRACK_POINT; INSERT INTO TRACK_SEGMENT (track_id) VALUES (1); "
                 + rowsOf(n, "INSERT INTO TRACK_POINT (segment_id, tp_lat, tp_lon) SELECT 1 + x % 2, 1, 2");
         },
         fullTrack, "Cannot read the track \"Ridge\": more than 1,000 points", true},
        {"bookmarks", TrackFileSupport::kMaxWaypoints,
         [](size_t n) {
             return "DELETE FROM POI; " + rowsOf(n, "INSERT INTO POI (track_id, poi_visible) SELECT -1, 1");
         },
         bookmarks, "Cannot read the waypoints: more than 100,000 waypoints", true},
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
         bookmarks, "Cannot read the waypoints: more than 64 MiB of names and descriptions", false},
        {"online maps", TrackManager::kMaxOnlineMaps,
         [](size_t n) {
             return "DELETE FROM ONLINE_MAPS; "
                 + rowsOf(n, "INSERT INTO ONLINE_MAPS (om_name, om_url) SELECT 'm', 'https://tile.example/'");
         },
         onlineMaps, "Cannot read the online maps: more than 10,000 online maps", false},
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
         onlineMapTexts, "Cannot read the online maps: more than 64 MiB of names and descriptions", false},
    };
    TrackFileSupport::setPointLimitForTests(kPointLimit);
    TempDirectory tmp;
    for (const auto& c : cases) {
        for (const bool withoutIndexes : {false, true}) {
            if (withoutIndexes && !c.throughIndex) {
                continue;
            }
            SCOPED_TRACE(std::string(c.name) + (withoutIndexes ? ", read-only without indexes" : ""));
            for (const size_t held : {c.limit + 1, c.limit}) {
                const std::string path = tmp.file(std::string(c.name) + std::to_string(held) + ".sqlite");
                std::string fill = c.fill(held);
                if (withoutIndexes) {
                    fill += ";" + kWithoutReaderIndexes;
                }
                ASSERT_TRUE(writeProgramDatabase(path, fill));
                std::unique_ptr<ReadOnlySqliteFile> readOnly;
                ASSERT_NO_FATAL_FAILURE(holdReadOnly(path, withoutIndexes, readOnly));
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
                readOnly.reset();
                std::remove(path.c_str());
            }
        }
    }
    TrackFileSupport::setPointLimitForTests(TrackFileSupport::kMaxPoints);
}

// A listing is bounded by what a list costs, not by what one track file may hold: 20,000
// tracks of 6 segments, as some years of recording on a phone keep, list whole, with the
// index of segments by track and read-only without it. A crafted track of 150,000
// segments is listed at the cost of its segments, and not read whole.
TEST(TrackDatabaseFromOutside, AListingIsBoundedByWhatTheListCosts)
{
    TempDirectory tmp;
    for (const bool withoutIndexes : {false, true}) {
        SCOPED_TRACE(withoutIndexes ? "read-only without indexes" : "with indexes");
        const std::string path = tmp.file(withoutIndexes ? "years-read-only.sqlite" : "years.sqlite");
        std::string fill =
            "DELETE FROM TRACKS; DELETE FROM TRACK_SEGMENT; DELETE FROM TRACK_POINT; "
            + rowsOf(20000, "INSERT INTO TRACKS (track_id, track_name) SELECT x, 'Day ' || x") + "; "
            + rowsOf(120000, "INSERT INTO TRACK_SEGMENT (track_id, seg_name) SELECT (x + 5) / 6, 'part'")
            + "; INSERT INTO TRACKS (track_id, track_name) VALUES (20001, 'Crafted'); "
            + rowsOf(150000, "INSERT INTO TRACK_SEGMENT (track_id) SELECT 20001") + ";";
        if (withoutIndexes) {
            fill += kWithoutReaderIndexes;
        }
        ASSERT_TRUE(writeProgramDatabase(path, fill));
        std::unique_ptr<ReadOnlySqliteFile> readOnly;
        ASSERT_NO_FATAL_FAILURE(holdReadOnly(path, withoutIndexes, readOnly));
        TrackManager manager;
        ASSERT_TRUE(manager.initializeDatabase(path)) << manager.lastDatabaseError;
        std::vector<std::shared_ptr<GpsTrack>> tracks;
        ASSERT_TRUE(manager.getListOfTracksFromDB(tracks)) << manager.lastDatabaseError;
        EXPECT_EQ(manager.lastDatabaseError, "");
        ASSERT_EQ(tracks.size(), 20001u);
        EXPECT_EQ(tracks[0]->name, "Crafted");
        EXPECT_EQ(tracks[0]->segments.size(), 150000u);
        EXPECT_EQ(tracks[1]->name, "Day 20000");
        EXPECT_EQ(tracks.back()->name, "Day 1");
        size_t segments = 0;
        for (size_t i = 1; i < tracks.size(); ++i) {
            EXPECT_EQ(tracks[i]->segments.size(), 6u) << tracks[i]->name;
            segments += tracks[i]->segments.size();
        }
        EXPECT_EQ(segments, 120000u);

        const auto day = manager.getFullTrackFromDB(20000);
        ASSERT_TRUE(day) << manager.lastDatabaseError;
        EXPECT_EQ(day->segments.size(), 6u);
        EXPECT_FALSE(manager.getFullTrackFromDB(20001));
        EXPECT_EQ(manager.lastDatabaseError,
                  "Cannot read the track \"Crafted\": more than 100,000 track segments, the most this program reads at "
                  "once");
    }
}

// A statement may take more steps the larger the file is, so that the whole of the user's
// own file can be read: here a file that lacks the index of points and holds more points
// than a fixed budget lets one statement read (the budget's fixed part lowered from
// kBaseStatementSteps to show with 60,000 points what holds for 27 million). Its tracks
// read whole, read-only or not, and one that may be written gets the index on its first
// opening. A broken tree of pages that yields rows without end stops at the bound, named.
TEST(TrackDatabaseFromOutside, AStatementsStepsGrowWithTheFile)
{
    constexpr uint64_t kBase = 200000;
    const std::string pointsOfTrackOne =
        "SELECT count(*) FROM TRACK_POINT WHERE segment_id IN (SELECT segment_id FROM TRACK_SEGMENT WHERE track_id=1)";
    const std::string pointIndex = "SELECT count(*) FROM sqlite_master WHERE name='index_tp_segid'";
    TempDirectory tmp;
    for (const bool readOnlyFile : {true, false}) {
        SCOPED_TRACE(readOnlyFile ? "read-only" : "writable");
        const std::string path = tmp.file(readOnlyFile ? "points-read-only.sqlite" : "points.sqlite");
        // Ridge's second segment comes after Long's six.
        ASSERT_TRUE(writeProgramDatabase(
            path, "INSERT INTO TRACKS (track_id, track_name) VALUES (2, 'Long'); "
                      + rowsOf(6, "INSERT INTO TRACK_SEGMENT (segment_id, track_id) SELECT x + 1, 2") + "; "
                      + rowsOf(60000, "INSERT INTO TRACK_POINT (segment_id, tp_lat, tp_lon, tp_time) SELECT "
                                      "2 + x % 6, 46 + x * 0.000001, 7.5, x")
                      + "; INSERT INTO TRACK_SEGMENT (segment_id, track_id) VALUES (8, 1); "
                      + rowsOf(3, "INSERT INTO TRACK_POINT (segment_id, tp_lat, tp_lon) SELECT 8, 47, 7.5")
                      + "; DROP INDEX index_tp_segid;"));
        {
            // A budget of the fixed part alone could not find the points of a track.
            MapCore::SqliteDatabase fixed;
            ASSERT_TRUE(fixed
                            .open(path, MapCore::SqliteDatabase::OpenMode::ReadOnly, 1000,
                                  {TrackManager::kMaxValueBytes, kBase, 0})
                            .ok());
            EXPECT_EQ(fixed.exec(pointsOfTrackOne).code(), SQLITE_INTERRUPT);
        }
        std::unique_ptr<ReadOnlySqliteFile> readOnly;
        ASSERT_NO_FATAL_FAILURE(holdReadOnly(path, readOnlyFile, readOnly));
        TrackManager manager;
        manager.databaseBaseStatementSteps = kBase;
        ASSERT_TRUE(manager.initializeDatabase(path)) << manager.lastDatabaseError;
        EXPECT_EQ(count(path, pointIndex), readOnlyFile ? 0 : 1);
        const auto ridge = manager.getFullTrackFromDB(1);
        ASSERT_TRUE(ridge) << manager.lastDatabaseError;
        ASSERT_EQ(ridge->segments.size(), 2u);
        EXPECT_EQ(ridge->segments[0]->points.size(), 2u);
        EXPECT_EQ(ridge->segments[1]->points.size(), 3u);
        const auto longTrack = manager.getFullTrackFromDB(2);
        ASSERT_TRUE(longTrack) << manager.lastDatabaseError;
        ASSERT_EQ(longTrack->segments.size(), 6u);
        for (const auto& segment : longTrack->segments) {
            EXPECT_EQ(segment->points.size(), 10000u);
        }
    }

    // The points of a segment of no track, in a tree whose pages above the rows each name
    // the same page below 160 times: a file of a few hundred KiB gives millions of rows.
    std::string schema;
    for (const std::string& statement : FormattedTrackDb::schemaStatements()) {
        if (statement.find("index_tp_segid") == std::string::npos) {
            schema += statement + (statement.back() == ' ' ? "" : " ");
        }
    }
    schema += "INSERT INTO APP_SETTINGS (app_key, app_value) VALUES ('db_version', '1'); "
              "INSERT INTO TRACKS (track_id, track_name) VALUES (1, 'Ridge'); "
              "INSERT INTO TRACK_SEGMENT (segment_id, track_id) VALUES (1, 1); "
        + rowsOf(10000, "INSERT INTO TRACK_POINT (segment_id, tp_lat, tp_lon) SELECT 2, 46, 7");
    for (const bool readOnlyFile : {true, false}) {
        SCOPED_TRACE(readOnlyFile ? "broken tree, read-only" : "broken tree, writable");
        const std::string path = tmp.file(readOnlyFile ? "tree-read-only.sqlite" : "tree.sqlite");
        ASSERT_TRUE(TestSupport::RepeatingTreeDatabase::write(path, "TRACK_POINT", schema, 1024, 160));
        std::unique_ptr<ReadOnlySqliteFile> readOnly;
        ASSERT_NO_FATAL_FAILURE(holdReadOnly(path, readOnlyFile, readOnly));
        TrackManager manager;
        manager.databaseBaseStatementSteps = kBase;
        ASSERT_TRUE(manager.initializeDatabase(path)) << manager.lastDatabaseError;
        EXPECT_FALSE(manager.getFullTrackFromDB(1));
        EXPECT_TRUE(std::regex_match(manager.lastDatabaseError,
                                     std::regex("Cannot read the track \"Ridge\": more than [0-9,]+ steps, the most one "
                                                "statement may take in a file of [0-9]+ KiB")))
            << manager.lastDatabaseError;
    }
}

// A row holding one value past kMaxValueBytes costs that row, not its list: the list
// gives the rest and says what it left out, and the long value is not read. A track read
// whole fails on one.
TEST(TrackDatabaseFromOutside, OneValuePastItsBoundCostsItsRowNotItsList)
{
    const std::string longText = CNumbers::format("printf('%%.*c', %d, 'x')", TrackManager::kMaxValueBytes + 1);
    const std::string fill =
        "DELETE FROM POI; "
        "INSERT INTO POI (poi_id, track_id, poi_name, poi_visible) VALUES (1, -1, 'Hut', 1), (3, -1, 'Spring', 1), "
        "(7, 3, 'Pier', 1); "
        "INSERT INTO POI (poi_id, track_id, poi_name, poi_desc, poi_visible) VALUES (2, -1, 'Bridge', "
        + longText + ", 1); INSERT INTO POI (poi_id, track_id, poi_name, poi_url, poi_visible) VALUES (8, 3, 'Dock', "
        + longText + ", 1); "
        "INSERT INTO TRACKS (track_id, track_name) VALUES (2, " + longText + "), (3, 'Lake'); "
        "INSERT INTO TRACK_SEGMENT (segment_id, track_id, seg_name) VALUES (10, 3, 'Shore'), (11, 3, "
        + longText + "); "
        "INSERT INTO ONLINE_MAPS (om_name, om_url, om_copyright) VALUES ('Topo', 'https://topo.example/', "
        + longText + ");";
    TempDirectory tmp;
    for (const bool withoutIndexes : {false, true}) {
        SCOPED_TRACE(withoutIndexes ? "read-only without indexes" : "with indexes");
        const std::string path = tmp.file(withoutIndexes ? "long-read-only.sqlite" : "long.sqlite");
        ASSERT_TRUE(writeProgramDatabase(path, fill + (withoutIndexes ? kWithoutReaderIndexes : "")));
        std::unique_ptr<ReadOnlySqliteFile> readOnly;
        ASSERT_NO_FATAL_FAILURE(holdReadOnly(path, withoutIndexes, readOnly));
        TrackManager manager;
        ASSERT_TRUE(manager.initializeDatabase(path)) << manager.lastDatabaseError;
        const std::string bound = ", which holds a value longer than 4 MiB, the most this program reads.";

        std::vector<std::shared_ptr<TrackWayPoint>> bookmarks;
        ASSERT_TRUE(manager.getWaypointsFromDB(bookmarks, false, -1)) << manager.lastDatabaseError;
        ASSERT_EQ(bookmarks.size(), 2u);
        EXPECT_EQ(bookmarks[0]->name, "Hut");
        EXPECT_EQ(bookmarks[1]->name, "Spring");
        EXPECT_EQ(manager.lastDatabaseError, "Not listed: the bookmark of row id 2" + bound);
        std::vector<std::shared_ptr<TrackWayPoint>> waypoints;
        ASSERT_TRUE(manager.getWaypointsFromDB(waypoints, true, 3)) << manager.lastDatabaseError;
        ASSERT_EQ(waypoints.size(), 1u);
        EXPECT_EQ(waypoints[0]->name, "Pier");
        EXPECT_EQ(manager.lastDatabaseError, "Not listed: the waypoint of row id 8" + bound);

        std::vector<std::shared_ptr<GpsTrack>> tracks;
        ASSERT_TRUE(manager.getListOfTracksFromDB(tracks)) << manager.lastDatabaseError;
        ASSERT_EQ(tracks.size(), 2u);
        EXPECT_EQ(tracks[0]->name, "Lake");
        ASSERT_EQ(tracks[0]->segments.size(), 1u);
        EXPECT_EQ(tracks[0]->segments[0]->name, "Shore");
        EXPECT_EQ(tracks[1]->name, "Ridge");
        EXPECT_EQ(manager.lastDatabaseError, "Not listed: the track of row id 2 and the segment of row id 11, which "
                                             "hold values longer than 4 MiB, the most this program reads.");

        std::vector<std::shared_ptr<DownloadMapSource>> maps;
        ASSERT_TRUE(manager.getOnlineMapsFromDB(maps)) << manager.lastDatabaseError;
        EXPECT_EQ(maps.size(), 4u);
        EXPECT_EQ(manager.lastDatabaseError, "Not listed: the online map of row id 5" + bound);

        EXPECT_FALSE(manager.getFullTrackFromDB(3));
        EXPECT_EQ(manager.lastDatabaseError,
                  "Cannot read the track \"Lake\": a value longer than 4 MiB, the most this program reads");
        ASSERT_TRUE(manager.getFullTrackFromDB(1)) << manager.lastDatabaseError;
    }

    // A value of 64 MiB costs no more memory than one of 4 MiB: neither is read.
    const std::string path = tmp.file("huge.sqlite");
    ASSERT_TRUE(writeProgramDatabase(path, "UPDATE TRACKS SET track_name = printf('%.*c', 67108864, 'x');"));
    TrackManager manager;
    ASSERT_TRUE(manager.initializeDatabase(path)) << manager.lastDatabaseError;
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    TestSupport::PeakMemory peak;
    ASSERT_TRUE(peak.start()) << peak.error();
    std::vector<std::shared_ptr<GpsTrack>> tracks;
    EXPECT_TRUE(manager.getListOfTracksFromDB(tracks)) << manager.lastDatabaseError;
    EXPECT_LT(peak.growth(), 16LL << 20);
    EXPECT_TRUE(tracks.empty());
}
