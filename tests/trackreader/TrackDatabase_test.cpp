/*
 * Tests TrackManager's handling of the database file and of its waypoint and online-map tables. It
 * covers creating or completing a schema to match FormattedTrackDb's reference and refusing files
 * that are not databases. It checks that text and numbers are stored as the reference statements
 * store them, also under a locale with decimal commas. It also covers round trips of bookmarks,
 * track waypoints and map sources, URL checks on map sources, behaviour while another connection
 * holds a lock, and backups. Each test makes its own temporary directory, comparisons go through
 * dumpTable and schemaText, and list readers are expected to append to the vector they are given.
 */
#include "trackreader/TrackManager.h"
#include "trackreader/support/FormattedTrackDb.h"
#include "trackreader/support/TempDirectory.h"

#include "core/DownloadMapSource.h"
#include "core/TrackWayPoint.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using MapGenerator::DownloadMapSource;
using MapTrack::TrackManager;
using MapTrack::TrackWayPoint;
using TestSupport::dumpTable;
using TestSupport::FormattedTrackDb;
using TestSupport::schemaText;
using TestSupport::TempDirectory;

namespace {

// Output of the sqlite3 shell's .schema, or "" when the shell is not installed.
std::string shellSchema(const std::string& path)
{
    std::string text;
    // The path is wrapped in single quotes for the shell, and stderr is discarded, so a missing
    // sqlite3 shell only yields empty output.
    FILE* pipe = ::popen(("sqlite3 '" + path + "' .schema 2>/dev/null").c_str(), "r");
    if (!pipe) {
        return text;
    }
    char buffer[4096];
    size_t n;
    // Reads in chunks of up to 4096 bytes until the pipe reports end of file.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, n);
    }
    ::pclose(pipe);
    return text;
}

// Dumps each table after a "== NAME" marker; sqlite_sequence is not in this list, so AUTOINCREMENT
// counters are not compared.
std::vector<std::string> allDatabaseRows(const std::string& path)
{
    std::vector<std::string> rows;
    for (const char* table : {"APP_SETTINGS", "POI", "TRACKS", "TRACK_SEGMENT", "TRACK_POINT", "ONLINE_MAPS"}) {
        rows.push_back(std::string("== ") + table);
        for (const std::string& row : dumpTable(path, table)) {
            rows.push_back(row);
        }
    }
    return rows;
}

std::shared_ptr<TrackWayPoint> waypoint(const std::string& name, double lat, double lon, float alt, int64_t time,
                                        bool visible = true)
{
    // Row id -1 and a description derived from the name; visible unless the caller says otherwise.
    return std::make_shared<TrackWayPoint>(lat, lon, alt, time, name, "desc of " + name, -1, visible);
}

// Switches the process to a locale that writes decimal commas, where one is installed.
class CommaLocale {
public:
    CommaLocale()
    {
        // The string setlocale returns may be overwritten by the next setlocale call, so it is
        // copied into m_old before switching.
        const char* old = std::setlocale(LC_ALL, nullptr);
        m_old = old ? old : "C";
        // Keeps the first of these locales that exists; if none does, the locale stays as it was
        // and the test runs with decimal points.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
            if (std::setlocale(LC_ALL, name)) {
                break;
            }
        }
    }
    ~CommaLocale() { std::setlocale(LC_ALL, m_old.c_str()); }

private:
    std::string m_old;
};

TEST(TrackDatabase, NewFileGetsTheSchemaAndDefaultRowsOfTheMobileEditions)
{
    TempDirectory dir;
    FormattedTrackDb reference(dir.file("reference.db"));
    reference.createSchema(true);

    TrackManager manager;
    ASSERT_TRUE(manager.initializeDatabase(dir.file("new.db"))) << manager.lastDatabaseError;
    EXPECT_EQ(manager.databasePath, dir.file("new.db"));
    // The schema text must equal the reference, and the POI statement is also checked word for
    // word.
    EXPECT_EQ(schemaText(dir.file("new.db")), schemaText(dir.file("reference.db")));
    EXPECT_NE(schemaText(dir.file("new.db"))
                  .find("CREATE TABLE POI (poi_id INTEGER PRIMARY KEY AUTOINCREMENT, track_id INTEGER, poi_name TEXT, "
                        "poi_desc TEXT, poi_lat NUMERIC, poi_lon NUMERIC, poi_alt NUMERIC, poi_time INTEGER, "
                        "poi_type INTEGER, poi_url TEXT, poi_visible INTEGER);\n"),
              std::string::npos);
    // The shell's .schema output is compared as well, but only where the sqlite3 shell is
    // installed.
    const std::string shell = shellSchema(dir.file("new.db"));
    if (!shell.empty()) {
        EXPECT_EQ(shell, shellSchema(dir.file("reference.db")));
    }
    EXPECT_EQ(allDatabaseRows(dir.file("new.db")), allDatabaseRows(dir.file("reference.db")));

    std::vector<std::shared_ptr<DownloadMapSource>> sources;
    // Four default map sources, listed by name in alphabetical order.
    ASSERT_TRUE(manager.getOnlineMapsFromDB(sources));
    ASSERT_EQ(sources.size(), 4u);
    const char* names[] = {"MapQuest Open Aerial", "MapQuest-OSM", "OpenCycleMap", "OpenStreetMap"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sources[i]->name, names[i]);
        EXPECT_GT(sources[i]->id, 0);
        EXPECT_EQ(sources[i]->userAgent, "Mozilla Firefox");
    }
    EXPECT_EQ(sources[3]->url, "https://tile.openstreetmap.org/%z/%x/%y.png");
    EXPECT_EQ(sources[3]->maxZoom, 22);
    EXPECT_EQ(sources[0]->maxZoom, 18);
    EXPECT_TRUE(sources[0]->download);
    EXPECT_FALSE(sources[3]->download);
    EXPECT_EQ(sources[0]->copyright, "Tiles Courtesy of MapQuest");
}

TEST(TrackDatabase, ExistingFilesGetOnlyWhatIsMissing)
{
    TempDirectory dir;
    FormattedTrackDb full(dir.file("full-reference.db"));
    full.createSchema(true);

    struct Case {
        std::string name;
        bool withTracks;
        bool withOnlineMaps;
        bool emptyFile;
    };
    // A complete file, one without ONLINE_MAPS, and a zero-length file, which SQLite opens as an
    // empty database.
    const Case cases[] = {
        {"complete file of a mobile edition", true, true, false},
        {"track tables without online maps", true, false, false},
        {"empty file", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name + ".db");
        if (c.emptyFile) {
            ASSERT_TRUE(TestSupport::writeWholeFile(path, ""));
        } else {
            // Non-empty cases get the reference schema, with or without ONLINE_MAPS, plus one
            // bookmark.
            FormattedTrackDb existing(path);
            existing.createSchema(c.withOnlineMaps);
            existing.addWaypoint(*waypoint("kept", 47, 8, 500, 1000), -1);
        }
        const std::vector<std::string> before = allDatabaseRows(path);

        TrackManager manager;
        ASSERT_TRUE(manager.initializeDatabase(path)) << manager.lastDatabaseError;
        EXPECT_EQ(schemaText(path), schemaText(dir.file("full-reference.db")));
        // Only the complete file must keep every row unchanged; the others gain the default rows.
        if (c.withTracks && c.withOnlineMaps) {
            EXPECT_EQ(allDatabaseRows(path), before);
        }
        EXPECT_EQ(dumpTable(path, "ONLINE_MAPS"), dumpTable(dir.file("full-reference.db"), "ONLINE_MAPS"));
        EXPECT_EQ(dumpTable(path, "APP_SETTINGS"), dumpTable(dir.file("full-reference.db"), "APP_SETTINGS"));
        // The existing bookmark survives; the empty file never had one.
        EXPECT_EQ(dumpTable(path, "POI").size(), c.emptyFile ? 0u : 1u);
        // A second binding changes nothing more.
        const std::vector<std::string> once = allDatabaseRows(path);
        ASSERT_TRUE(manager.initializeDatabase(path));
        EXPECT_EQ(allDatabaseRows(path), once);
    }
}

TEST(TrackDatabase, FilesThatCannotBeUsedAreRefused)
{
    TempDirectory dir;
    const std::string text = "Just some notes, no database.\n";
    ASSERT_TRUE(TestSupport::writeWholeFile(dir.file("notes.db"), text));

    TrackManager manager;
    ASSERT_TRUE(manager.initializeDatabase(dir.file("good.db")));
    // A text file, a directory, and a file inside a directory that does not exist.
    for (const std::string& path : {dir.file("notes.db"), dir.path(), dir.file("missing/dir/x.db")}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(manager.initializeDatabase(path));
        EXPECT_FALSE(manager.lastDatabaseError.empty());
        // A refused path leaves the earlier binding in place.
        EXPECT_EQ(manager.databasePath, dir.file("good.db"));
    }
    EXPECT_NE(manager.lastDatabaseError.find("missing/dir/x.db"), std::string::npos) << manager.lastDatabaseError;
    // The text file is left byte for byte as written.
    EXPECT_EQ(TestSupport::readWholeFile(dir.file("notes.db")), text);

    // A manager that points at such a file reports every operation as failed.
    TrackManager bound;
    // databasePath is set directly, without initializeDatabase; calls then fail with SQLite's
    // error and write nothing.
    bound.databasePath = dir.file("notes.db");
    std::vector<std::shared_ptr<TrackWayPoint>> waypoints;
    EXPECT_FALSE(bound.getWaypointsFromDB(waypoints, false, -1));
    EXPECT_NE(bound.lastDatabaseError.find("not a database"), std::string::npos) << bound.lastDatabaseError;
    auto w = waypoint("w", 47, 8, 0, 0);
    EXPECT_EQ(bound.addWaypointToDB(w, -1), -1);
    EXPECT_EQ(w->dbRowId, -1);
    EXPECT_EQ(TestSupport::readWholeFile(dir.file("notes.db")), text);
}

TEST(TrackDatabase, StoresTheSameValuesAsTheMobileEditionsStatements)
{
    // Under a comma locale, a number formatted with locale rules would come out as 47,12..., so
    // equal dumps show numbers are written the same way whatever the locale.
    const CommaLocale locale;
    TempDirectory dir;
    FormattedTrackDb reference(dir.file("reference.db"));
    reference.createSchema(true);
    TrackManager manager;
    ASSERT_TRUE(manager.initializeDatabase(dir.file("ours.db")));

    // The explicit length of 12 keeps the bytes after the NUL, which construction from a C string
    // would cut off.
    const std::string withNul("before\0after", 12);
    // Double and single quotes, printf directives, backslash escapes, non-ASCII text, an embedded
    // NUL, a column name and an empty name; coordinates at poles and date line, values below 1e-8,
    // and an altitude near the float maximum.
    std::vector<std::shared_ptr<TrackWayPoint>> waypoints = {
        waypoint("Plain", 47.123456789, 8.987654321, 512.25f, 1700000000),
        waypoint("Say \"hello\" to O'Brien", -33.8688, 151.2093, -12.5f, 0),
        waypoint("100% sure, 50%s %d %n", 0.0, -0.000000004, 0.0f, -5, false),
        waypoint("back\\slash \\n \\\"", 90.0, 180.0, 8848.86f, 1),
        waypoint("Zürich – Αθήνα – 東京 – Москва", -90.0, -180.0, 3.4e38f, 4102444800LL),
        waypoint(withNul, 1e-9, 45.000000005, 1e-7f, 2),
        waypoint("poi_desc", 12.0, 13.0, 100.0f, 3),   // names a column of the table
        waypoint("", 47.5, 8.25, 500.0f, 4),
    };
    waypoints[1]->url = "http://example.org/?q=\"x\"&y='z'";
    waypoints[2]->type = 7;
    waypoints[3]->description = "";
    // One track id per waypoint: -1 for bookmarks, repeated ids, and 2^40, which needs 64 bits.
    std::vector<int64_t> trackIds = {-1, 5, -1, 12, 5, -1, 5, 1LL << 40};

    for (size_t i = 0; i < waypoints.size(); ++i) {
        const int64_t expected = reference.addWaypoint(*waypoints[i], trackIds[i]);
        ASSERT_EQ(manager.addWaypointToDB(waypoints[i], trackIds[i]), expected) << manager.lastDatabaseError;
        EXPECT_EQ(waypoints[i]->dbRowId, expected);
    }
    const std::vector<std::string> refPoi = dumpTable(dir.file("reference.db"), "POI");
    ASSERT_EQ(refPoi.size(), waypoints.size());
    EXPECT_EQ(dumpTable(dir.file("ours.db"), "POI"), refPoi);
    // The dump shows 47.123456789 at full double precision, so the value is not cut to eight
    // decimals when written.
    EXPECT_NE(refPoi[0].find("real:47.123456789999999"), std::string::npos) << refPoi[0];
    EXPECT_NE(refPoi[7].find("int:500"), std::string::npos) << refPoi[7]; // integral reals are stored as integers

    // The second source is named om_url, which sets up the difference checked after the rewrites.
    std::vector<DownloadMapSource> sources = {
        {"Topo \"Swiss\"", "https://tiles.example.org/%z/%x/%y.png?key=a\"b", 3, 17, "Agent/1.0 (\"x\")", "auto",
         "© swisstopo, 100%", true, -1},
        {"om_url", "http://example.org/%z/%x/%y.jpg", 0, 22, "", "jpg", "", false, -1},
    };
    for (DownloadMapSource& source : sources) {
        const int64_t expected = reference.addOnlineMap(source);
        EXPECT_EQ(manager.addOnlineMap(&source), expected) << manager.lastDatabaseError;
        // addOnlineMap leaves the struct's id at -1; the test sets it so the updates below address
        // the right rows.
        EXPECT_EQ(source.id, -1);
        source.id = expected;
    }
    EXPECT_EQ(dumpTable(dir.file("ours.db"), "ONLINE_MAPS"), dumpTable(dir.file("reference.db"), "ONLINE_MAPS"));

    // Rewrites: every value changes.
    for (size_t i = 0; i < waypoints.size(); ++i) {
        TrackWayPoint& w = *waypoints[i];
        w.name = w.name + " \"2\"";
        // Waypoint 6 gets the description poi_lat, another column name, checked after the loop.
        w.description = (i == 6) ? "poi_lat" : "new " + w.description;
        w.latitude = -w.latitude / 2.0;
        w.longitude = w.longitude / 3.0;
        w.altitude = w.altitude * 0.5f;
        w.time += 60;
        w.type = static_cast<int32_t>(i);
        w.url = "u" + std::to_string(i);
        w.visible = !w.visible;
        ASSERT_TRUE(reference.updateWaypoint(w)) << reference.lastError();
        ASSERT_TRUE(manager.updateWaypointInDB(waypoints[i])) << manager.lastDatabaseError;
    }
    for (DownloadMapSource& source : sources) {
        source.copyright += " 'new'";
        source.maxZoom -= 1;
        source.download = !source.download;
        ASSERT_TRUE(reference.updateOnlineMap(source));
        ASSERT_TRUE(manager.updateOnlineMap(&source)) << manager.lastDatabaseError;
    }
    std::vector<std::string> ourMaps = dumpTable(dir.file("ours.db"), "ONLINE_MAPS");
    std::vector<std::string> theirMaps = dumpTable(dir.file("reference.db"), "ONLINE_MAPS");
    // Four default sources plus the two added.
    ASSERT_EQ(ourMaps.size(), 6u);
    ASSERT_EQ(theirMaps.size(), 6u);
    // The source named "om_url": the formatted rewrite stores the URL as its name.
    EXPECT_NE(ourMaps[5].find("text:om_url |"), std::string::npos) << ourMaps[5];
    EXPECT_NE(theirMaps[5].find("text:http://example.org/%z/%x/%y.jpg | text:http"), std::string::npos);
    // The last row is where the two files differ, so it is dropped before the rest must match.
    ourMaps.pop_back();
    theirMaps.pop_back();
    EXPECT_EQ(ourMaps, theirMaps);

    const std::vector<std::string> ours = dumpTable(dir.file("ours.db"), "POI");
    const std::vector<std::string> theirs = dumpTable(dir.file("reference.db"), "POI");
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        if (i == 6) {
            // The double-quoted "poi_lat" of the rewrite names a column: the formatted
            // statement stores the latitude there, ours the text.
            EXPECT_NE(ours[i], theirs[i]);
            EXPECT_NE(ours[i].find("text:poi_lat |"), std::string::npos) << ours[i];
            EXPECT_EQ(theirs[i].find("text:poi_lat |"), std::string::npos) << theirs[i];
        } else {
            EXPECT_EQ(ours[i], theirs[i]) << i;
        }
    }
}

TEST(TrackDatabase, WaypointsAndBookmarksRoundTrip)
{
    TempDirectory dir;
    TrackManager manager;
    ASSERT_TRUE(manager.initializeDatabase(dir.file("w.db")));

    auto bookmark = waypoint("Home \"sweet\" home", 47.123456789, 8.5, 410.5f, 1700000000);
    bookmark->url = "http://example.org";
    bookmark->type = 3;
    auto shown = waypoint("Summit", 46.5, 7.9, 4158.0f, 1700000100, true);
    auto hidden = waypoint("Hut", 46.4, 7.8, 2800.0f, 0, false);
    auto noHeight = waypoint("Unknown height", 46.3, 7.7, std::nanf(""), 0);
    ASSERT_GT(manager.addWaypointToDB(bookmark, -1), 0);
    ASSERT_GT(manager.addWaypointToDB(shown, 5), 0);
    ASSERT_GT(manager.addWaypointToDB(hidden, 5), 0);
    ASSERT_GT(manager.addWaypointToDB(noHeight, 5), 0) << manager.lastDatabaseError;

    // read starts with one entry and the reader appends, so the bookmark lands at index 1.
    std::vector<std::shared_ptr<TrackWayPoint>> read{waypoint("already there", 0, 0, 0, 0)};
    ASSERT_TRUE(manager.getWaypointsFromDB(read, false, -1));
    ASSERT_EQ(read.size(), 2u);
    const TrackWayPoint& b = *read[1];
    EXPECT_EQ(b.kind, TrackWayPoint::KIND_BOOKMARK);
    EXPECT_EQ(b.dbRowId, bookmark->dbRowId);
    EXPECT_EQ(b.name, "Home 'sweet' home");
    EXPECT_EQ(b.description, "desc of Home 'sweet' home");
    // Read back at eight decimals: 47.123456789 becomes 47.12345679.
    EXPECT_DOUBLE_EQ(b.latitude, 47.12345679);
    EXPECT_DOUBLE_EQ(b.longitude, 8.5);
    EXPECT_EQ(b.altitude, 410.5f);
    EXPECT_EQ(b.time, 1700000000);
    EXPECT_EQ(b.url, "http://example.org");
    EXPECT_EQ(b.type, 3);
    EXPECT_TRUE(b.visible);
    // Reading creates a new object with its own uniqueId; only dbRowId ties it to the stored
    // bookmark.
    EXPECT_NE(b.uniqueId, bookmark->uniqueId);

    read.clear();
    // Track 5's three waypoints come back in the order they were added.
    ASSERT_TRUE(manager.getWaypointsFromDB(read, false, 5));
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0]->name, "Summit");
    EXPECT_EQ(read[0]->kind, TrackWayPoint::KIND_TRACK);
    EXPECT_FALSE(read[1]->visible);
    EXPECT_EQ(read[2]->altitude, 0.0f); // no height is stored as none, read as 0

    read.clear();
    // With the visible-only flag set, the hidden Hut is left out.
    ASSERT_TRUE(manager.getWaypointsFromDB(read, true, 5));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0]->name, "Summit");
    EXPECT_EQ(read[1]->name, "Unknown height");

    shown->name = "Summit cross";
    shown->visible = false;
    ASSERT_TRUE(manager.updateWaypointInDB(shown));
    ASSERT_TRUE(manager.deleteWaypointFromDB(hidden->dbRowId));
    read.clear();
    ASSERT_TRUE(manager.getWaypointsFromDB(read, false, 5));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0]->name, "Summit cross");
    EXPECT_FALSE(read[0]->visible);
    EXPECT_EQ(read[1]->name, "Unknown height");

    // Rows that do not exist change nothing.
    auto stranger = waypoint("stranger", 1, 2, 3, 4);
    stranger->dbRowId = 9999;
    // Updating or deleting an id without a row still succeeds, and the three rows stay.
    EXPECT_TRUE(manager.updateWaypointInDB(stranger));
    EXPECT_TRUE(manager.deleteWaypointFromDB(9999));
    EXPECT_EQ(dumpTable(dir.file("w.db"), "POI").size(), 3u);
}

TEST(TrackDatabase, OnlineMapSourcesRoundTrip)
{
    TempDirectory dir;
    TrackManager manager;
    ASSERT_TRUE(manager.initializeDatabase(dir.file("m.db")));

    // The double quotes in the name come back as single quotes, as they do for waypoints.
    const int64_t id = manager.addOnlineMap("A \"quoted\" map", "https://a.example.org/%z/%x/%y.png", 2, 19,
                                            "Agent", "png", "(C) someone", true);
    ASSERT_GT(id, 0);
    std::vector<std::shared_ptr<DownloadMapSource>> sources;
    ASSERT_TRUE(manager.getOnlineMapsFromDB(sources));
    ASSERT_EQ(sources.size(), 5u);
    EXPECT_EQ(sources[0]->name, "A 'quoted' map"); // 'A' sorts before 'M' and 'O'
    EXPECT_EQ(sources[0]->id, id);
    EXPECT_EQ(sources[0]->minZoom, 2);
    EXPECT_EQ(sources[0]->maxZoom, 19);
    EXPECT_TRUE(sources[0]->download);

    DownloadMapSource changed = *sources[0];
    changed.copyright = "(C) someone else";
    ASSERT_TRUE(manager.updateOnlineMap(&changed));
    // again starts with one entry, so the five rows read go to indexes 1 to 5 and index 1 is the
    // changed map.
    std::vector<std::shared_ptr<DownloadMapSource>> again{sources[1]};
    ASSERT_TRUE(manager.getOnlineMapsFromDB(again));
    ASSERT_EQ(again.size(), 6u); // appended after what the vector held
    EXPECT_EQ(again[1]->copyright, "(C) someone else");
    EXPECT_EQ(again[1]->imageFormat, "png");

    ASSERT_TRUE(manager.removeOnlineMapFromDB(id));
    sources.clear();
    ASSERT_TRUE(manager.getOnlineMapsFromDB(sources));
    EXPECT_EQ(sources.size(), 4u);

    // Null inputs are rejected rather than dereferenced.
    EXPECT_EQ(manager.addOnlineMap(nullptr), -1);
    EXPECT_FALSE(manager.updateOnlineMap(nullptr));
    EXPECT_EQ(manager.addWaypointToDB(nullptr, -1), -1);
}

TEST(TrackDatabase, OnlineMapSourcesAreWebServersButOtherStoredRowsCanBeDeleted)
{
    TempDirectory dir;
    TrackManager manager;
    ASSERT_TRUE(manager.initializeDatabase(dir.file("m.db")));
    const std::vector<std::string> before = dumpTable(dir.file("m.db"), "ONLINE_MAPS");
    std::vector<std::shared_ptr<DownloadMapSource>> stored;
    ASSERT_TRUE(manager.getOnlineMapsFromDB(stored));
    ASSERT_FALSE(stored.empty());

    // Templates that would make the viewer fetch something other than a web page.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x.org/%z", "http:/missing-slash",
                            "", "tiles/%z/%x/%y.png"}) {
        // Cleared each round so the check sees this call's message, not one left from before.
        manager.lastDatabaseError.clear();
        EXPECT_EQ(manager.addOnlineMap(std::string("bad ") + url, url, 0, 22, "", "png", "", false), -1) << url;
        EXPECT_NE(manager.lastDatabaseError.find("http"), std::string::npos) << url;
        DownloadMapSource changed = *stored[0];
        changed.url = url;
        EXPECT_FALSE(manager.updateOnlineMap(&changed)) << url;
    }
    EXPECT_EQ(dumpTable(dir.file("m.db"), "ONLINE_MAPS"), before);

    // A row that another program stored with another scheme is listed, so that it can
    // be corrected or deleted.
    int64_t foreignId = -1;
    {
        // FormattedTrackDb writes straight into the same file, past the manager's URL check.
        FormattedTrackDb other(dir.file("m.db"));
        ASSERT_TRUE(other.isOpen());
        foreignId = other.addOnlineMap(
            DownloadMapSource("Local tiles", "file:///srv/tiles/%z/%x/%y.png", 0, 18, "", "png", "", false, -1));
        ASSERT_GT(foreignId, 0) << other.lastError();
    }
    std::vector<std::shared_ptr<DownloadMapSource>> listed;
    ASSERT_TRUE(manager.getOnlineMapsFromDB(listed));
    // Listing does not filter on the URL, so the foreign row shows up as one extra entry.
    ASSERT_EQ(listed.size(), stored.size() + 1);
    const auto foreign = std::find_if(listed.begin(), listed.end(), [&](const auto& s) { return s->id == foreignId; });
    ASSERT_NE(foreign, listed.end());
    EXPECT_EQ((*foreign)->url, "file:///srv/tiles/%z/%x/%y.png");
    EXPECT_FALSE(DownloadMapSource::isAcceptedUrl((*foreign)->url));

    DownloadMapSource corrected = **foreign;
    corrected.url = "https://tiles.example.org/%z/%x/%y.png";
    // The corrected URL passes; after deleting the row, the table equals its first state.
    ASSERT_TRUE(manager.updateOnlineMap(&corrected));
    ASSERT_TRUE(manager.removeOnlineMapFromDB(foreignId));
    EXPECT_EQ(dumpTable(dir.file("m.db"), "ONLINE_MAPS"), before);
}

TEST(TrackDatabase, LockedDatabaseGivesErrorsAndChangesNothing)
{
    TempDirectory dir;
    TrackManager manager;
    ASSERT_TRUE(manager.initializeDatabase(dir.file("l.db")));
    auto existing = waypoint("existing", 1, 2, 3, 4);
    ASSERT_GT(manager.addWaypointToDB(existing, -1), 0);
    // A short busy timeout makes each blocked call fail quickly.
    manager.databaseBusyTimeoutMs = 50;

    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(dir.file("l.db").c_str(), &holder), SQLITE_OK);
    // BEGIN EXCLUSIVE on another connection; every call below, reads included, must fail.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    auto w = waypoint("blocked", 1, 2, 3, 4);
    EXPECT_EQ(manager.addWaypointToDB(w, -1), -1);
    EXPECT_EQ(w->dbRowId, -1);
    EXPECT_NE(manager.lastDatabaseError.find("locked"), std::string::npos) << manager.lastDatabaseError;

    std::vector<std::shared_ptr<TrackWayPoint>> read{w};
    // Failed reads leave the vectors as given: one entry in read, none in sources.
    EXPECT_FALSE(manager.getWaypointsFromDB(read, false, -1));
    EXPECT_EQ(read.size(), 1u);
    std::vector<std::shared_ptr<DownloadMapSource>> sources;
    EXPECT_FALSE(manager.getOnlineMapsFromDB(sources));
    EXPECT_TRUE(sources.empty());
    EXPECT_EQ(manager.addOnlineMap("x", "http://x", 0, 1, "", "", "", false), -1);
    EXPECT_FALSE(manager.updateWaypointInDB(existing));
    EXPECT_FALSE(manager.deleteWaypointFromDB(existing->dbRowId));
    // Rebinding and backup fail under the lock as well.
    EXPECT_FALSE(manager.initializeDatabase(dir.file("l.db")));
    EXPECT_FALSE(manager.backupDatabase(dir.file("copy.db")));

    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    read.clear();
    ASSERT_TRUE(manager.getWaypointsFromDB(read, false, -1));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->name, "existing");
    // Once the lock is released, a successful call clears the error the failed calls left.
    EXPECT_TRUE(manager.lastDatabaseError.empty());
}

TEST(TrackDatabase, BackupCopiesEverything)
{
    TempDirectory dir;
    TrackManager manager;
    ASSERT_TRUE(manager.initializeDatabase(dir.file("b.db")));
    ASSERT_GT(manager.addWaypointToDB(waypoint("w", 47, 8, 1, 2), 3), 0);
    // The copy must have the same rows and schema as the source file.
    ASSERT_TRUE(manager.backupDatabase(dir.file("copy.db"))) << manager.lastDatabaseError;
    EXPECT_EQ(allDatabaseRows(dir.file("copy.db")), allDatabaseRows(dir.file("b.db")));
    EXPECT_EQ(schemaText(dir.file("copy.db")), schemaText(dir.file("b.db")));
    // A target inside a missing directory fails and sets an error message.
    EXPECT_FALSE(manager.backupDatabase(dir.file("no/such/dir/copy.db")));
    EXPECT_FALSE(manager.lastDatabaseError.empty());
}

} // namespace
