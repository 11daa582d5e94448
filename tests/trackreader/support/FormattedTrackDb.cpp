/*
 * Builds SQLite track databases from formatted SQL text. Each add or update method formats one
 * statement with CNumbers::format, passes every text value through quoted() and places it between
 * double quotes, then sends the statement through run(), which keeps the last error message.
 * createSchema issues schemaStatements in a fixed order and inserts the version row right after
 * APP_SETTINGS. addTrack writes the track row first, so its row id can serve as the track_id of
 * the waypoints and segments that follow. dumpTable and schemaText each open a file read-only on
 * their own connection and turn its contents into plain text that tests can compare.
 */
#include "trackreader/support/FormattedTrackDb.h"

#include "core/CNumbers.h"

#include <sqlite3.h>

#include <algorithm>

using MapCore::CNumbers;

namespace TestSupport {

FormattedTrackDb::FormattedTrackDb(const std::string& path)
{
    // sqlite3_open can hand back a handle even when it fails, so the handle is closed here and
    // m_db is reset to null, which makes isOpen() report false.
    if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK) {
        sqlite3_close(m_db);
        m_db = nullptr;
        return;
    }
    // The mobile editions rely on double-quoted texts being read as texts.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
    // Both settings are needed: DML covers the INSERT and UPDATE texts built below, and DDL covers
    // CREATE statements that a spell function may rewrite with double quotes.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, 1, nullptr);
}

FormattedTrackDb::~FormattedTrackDb()
{
    // sqlite3_close is a harmless no-op on a null handle, so a failed open needs no special case
    // here.
    sqlite3_close(m_db);
}

bool FormattedTrackDb::run(const std::string& sql)
{
    char* error = nullptr;
    // No callback is passed, because these statements return no rows that are needed.
    const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error);
    // SQLite sets error only on failure and owns its buffer, so the text is copied before
    // sqlite3_free. A successful statement resets m_lastError to "".
    m_lastError = error ? error : "";
    sqlite3_free(error);
    return rc == SQLITE_OK;
}

int64_t FormattedTrackDb::lastRowId() const
{
    // This is the row id of the latest successful INSERT on this connection. If the INSERT just
    // before it failed, the id of an earlier row comes back.
    return sqlite3_last_insert_rowid(m_db);
}

std::string FormattedTrackDb::quoted(const std::string& text)
{
    // Copying through c_str() cuts the text at its first NUL. For example, "ab\0cd" becomes "ab",
    // which is what printf would have written.
    std::string value(text.c_str()); // "%s" stops at a NUL
    // A double quote would end the literal early, so each one becomes an apostrophe: say "hi" is
    // stored as say 'hi'.
    std::replace(value.begin(), value.end(), '"', '\'');
    return value;
}

std::vector<std::string> FormattedTrackDb::schemaStatements()
{
    // createSchema relies on this order: the first entry is APP_SETTINGS, the last is ONLINE_MAPS,
    // and everything between is run as is. A new statement must therefore go between them, never
    // last.
    return {
        "CREATE TABLE APP_SETTINGS (id INTEGER PRIMARY KEY, app_key TEXT, app_value TEXT); ",
        "CREATE TABLE POI (poi_id INTEGER PRIMARY KEY AUTOINCREMENT, track_id INTEGER, poi_name TEXT, "
        "poi_desc TEXT, poi_lat NUMERIC, poi_lon NUMERIC, poi_alt NUMERIC, poi_time INTEGER, poi_type INTEGER, "
        "poi_url TEXT, poi_visible INTEGER);",
        "CREATE TABLE TRACKS (track_id INTEGER PRIMARY KEY AUTOINCREMENT, track_name TEXT, track_description TEXT, "
        "track_time INTEGER);",
        "CREATE TABLE TRACK_POINT (tp_id INTEGER PRIMARY KEY AUTOINCREMENT, segment_id INTEGER, tp_lat NUMERIC, "
        "tp_lon NUMERIC, tp_alt NUMERIC, tp_time INTEGER, tp_speed NUMERIC, tp_course NUMERIC, tp_distance NUMERIC);",
        "CREATE TABLE TRACK_SEGMENT (segment_id INTEGER PRIMARY KEY AUTOINCREMENT, seg_distance NUMERIC, "
        "seg_time INTEGER, track_id INTEGER, seg_duration INTEGER, seg_name TEXT, seg_description TEXT, "
        "seg_avgspeed NUMERIC, seg_ascent NUMERIC, seg_descent NUMERIC);",
        "CREATE UNIQUE INDEX index_app_key ON APP_SETTINGS(app_key ASC);",
        "CREATE INDEX index_poi_trackid ON POI(track_id ASC);",
        "CREATE INDEX index_seg_trackid ON TRACK_SEGMENT(track_id ASC);",
        "CREATE INDEX index_tp_segid ON TRACK_POINT(segment_id ASC);",
        "CREATE TABLE ONLINE_MAPS (map_id INTEGER PRIMARY KEY AUTOINCREMENT, om_name TEXT, om_url TEXT, "
        "om_min_zoom INTEGER, om_max_zoom INTEGER, om_useragent TEXT, om_imgformat TEXT, om_download INTEGER, "
        "om_copyright TEXT, om_field1 TEXT, om_field2 TEXT, om_field3 TEXT);",
    };
}

void FormattedTrackDb::createSchema(bool withOnlineMaps)
{
    // The identity function keeps every statement exactly as schemaStatements() spells it.
    createSchema(withOnlineMaps, [](const std::string& statement) { return statement; });
}

void FormattedTrackDb::createSchema(bool withOnlineMaps, const std::function<std::string(const std::string&)>& spell)
{
    const std::vector<std::string> statements = schemaStatements();
    // APP_SETTINGS must exist before the version row goes in, and the INSERT sits before the other
    // tables.
    run(spell(statements.front()));
    // The INSERT is not a CREATE statement, so it never goes through spell. db_version is stored
    // as the text "1".
    run(CNumbers::format("INSERT INTO APP_SETTINGS (app_key,app_value) VALUES(\"db_version\",\"%d\")", 1));
    // The loop skips the first and the last entry. With the ten statements above, i runs from 1 to
    // 8.
    for (size_t i = 1; i + 1 < statements.size(); ++i) {
        run(spell(statements[i]));
    }
    if (withOnlineMaps) {
        // The table is only created when asked for, and the built-in sources are then added one
        // row each, with map_id given by AUTOINCREMENT.
        run(spell(statements.back()));
        for (const auto& source : MapGenerator::DownloadMapSource::createBuiltInSources()) {
            addOnlineMap(*source);
        }
    }
}

int64_t FormattedTrackDb::addWaypoint(const MapTrack::TrackWayPoint& w, int64_t trackRowId)
{
    // Latitude and longitude get eight decimals and altitude gets six. visible becomes 0 or 1.
    // w.dbRowId is not written; the new poi_id comes from AUTOINCREMENT.
    run(CNumbers::format("INSERT INTO POI (track_id, poi_name, poi_desc, poi_lat, poi_lon, poi_alt, poi_time, "
                         "poi_type, poi_url, poi_visible) VALUES(%lld,\"%s\",\"%s\",%0.8f,%0.8f,%f,%lld,%d,\"%s\",%d)",
                         static_cast<long long>(trackRowId), quoted(w.name).c_str(), quoted(w.description).c_str(),
                         w.latitude, w.longitude, w.altitude, static_cast<long long>(w.time), w.type,
                         quoted(w.url).c_str(), w.visible ? 1 : 0));
    return lastRowId();
}

bool FormattedTrackDb::updateWaypoint(const MapTrack::TrackWayPoint& w)
{
    // The row is chosen by w.dbRowId. An UPDATE that matches no row still returns SQLITE_OK, so
    // true does not prove that a row changed.
    return run(CNumbers::format(
        "UPDATE POI SET poi_name=\"%s\", poi_desc=\"%s\", poi_lat=%0.8f, poi_lon=%0.8f, poi_alt=%f, "
        "poi_time=%lld, poi_type=%d, poi_url=\"%s\", poi_visible=%d WHERE poi_id=%lld",
        quoted(w.name).c_str(), quoted(w.description).c_str(), w.latitude, w.longitude, w.altitude,
        static_cast<long long>(w.time), w.type, quoted(w.url).c_str(), w.visible ? 1 : 0,
        static_cast<long long>(w.dbRowId)));
}

int64_t FormattedTrackDb::addOnlineMap(const MapGenerator::DownloadMapSource& s)
{
    // om_field1 to om_field3 are not named here, so they stay NULL. The column order differs from
    // the table's, with om_download last.
    run(CNumbers::format("INSERT INTO ONLINE_MAPS (om_name,om_url,om_min_zoom,om_max_zoom,om_useragent,om_imgformat,"
                         "om_copyright,om_download) VALUES(\"%s\",\"%s\",%d,%d,\"%s\",\"%s\",\"%s\",%d)",
                         quoted(s.name).c_str(), quoted(s.url).c_str(), s.minZoom, s.maxZoom,
                         quoted(s.userAgent).c_str(), quoted(s.imageFormat).c_str(), quoted(s.copyright).c_str(),
                         s.download ? 1 : 0));
    return lastRowId();
}

bool FormattedTrackDb::updateOnlineMap(const MapGenerator::DownloadMapSource& s)
{
    // The row is chosen by s.id, and the result is run()'s, with the same meaning as in
    // updateWaypoint.
    return run(CNumbers::format(
        "UPDATE ONLINE_MAPS SET om_name=\"%s\", om_url=\"%s\", om_min_zoom=%d, om_max_zoom=%d,om_useragent=\"%s\","
        "om_imgformat=\"%s\",om_copyright=\"%s\",om_download=%d WHERE map_id=%lld",
        quoted(s.name).c_str(), quoted(s.url).c_str(), s.minZoom, s.maxZoom, quoted(s.userAgent).c_str(),
        quoted(s.imageFormat).c_str(), quoted(s.copyright).c_str(), s.download ? 1 : 0,
        static_cast<long long>(s.id)));
}

int64_t FormattedTrackDb::addTrack(const MapTrack::GpsTrack& track)
{
    run(CNumbers::format("INSERT INTO TRACKS (track_name,track_description,track_time) VALUES(\"%s\",\"%s\",%lld)",
                         quoted(track.name).c_str(), quoted(track.description).c_str(),
                         static_cast<long long>(track.time)));
    // The id is taken before any other INSERT, because each waypoint INSERT below replaces the
    // last row id.
    const int64_t trackId = lastRowId();
    // Waypoints are written before the transaction starts, so each one commits on its own.
    for (const auto& waypoint : track.waypoints) {
        addWaypoint(*waypoint, trackId);
    }
    // IMMEDIATE takes the write lock at once. All segments and points are committed together
    // instead of once per row.
    run("BEGIN IMMEDIATE TRANSACTION;");
    for (const auto& segment : track.segments) {
        const MapTrack::TrackSegment& s = *segment;
        run(CNumbers::format(
            "INSERT INTO TRACK_SEGMENT (seg_name, seg_description, seg_time, track_id, seg_distance, seg_duration, "
            "seg_avgspeed, seg_ascent, seg_descent) VALUES(\"%s\",\"%s\",%lld,%lld,%f,%lld,%f,%f,%f)",
            quoted(s.name).c_str(), quoted(s.description).c_str(), static_cast<long long>(s.startTime),
            static_cast<long long>(trackId), s.distance, static_cast<long long>(s.duration), s.avgSpeed, s.ascent,
            s.descent));
        // The segment's id is read right after its INSERT, because every point INSERT below
        // replaces the last row id.
        const int64_t segmentId = lastRowId();
        for (const auto& p : s.points) {
            // course is written with %d as an integer, while speed and distance use %f.
            run(CNumbers::format("INSERT INTO TRACK_POINT (segment_id, tp_lat, tp_lon, tp_alt, tp_time, tp_speed, "
                                 "tp_course, tp_distance) VALUES(%lld,%0.8f,%0.8f,%f,%lld,%f,%d,%f)",
                                 static_cast<long long>(segmentId), p->latitude, p->longitude, p->altitude,
                                 static_cast<long long>(p->time), p->speed, p->course, p->distance));
        }
    }
    run("COMMIT TRANSACTION;");
    return trackId;
}

// A file that cannot be opened gives an empty list. Each row becomes "class:value | " per column.
// For example, the row (1, 'a', 2.5, NULL) becomes "int:1 | text:a | real:2.5 | null | ".
std::vector<std::string> dumpTable(const std::string& databasePath, const std::string& table)
{
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    // ORDER BY 1 sorts by the first column, which for these tables is the integer key, so the
    // output does not depend on storage order.
    const std::string sql = "SELECT * FROM " + table + " ORDER BY 1";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER:
                    row += CNumbers::format("int:%lld", static_cast<long long>(sqlite3_column_int64(stmt, c)));
                    break;
                case SQLITE_FLOAT:
                    // %.17g prints enough digits to tell any two doubles apart, so a tiny change
                    // to a stored real shows in the text.
                    row += CNumbers::format("real:%.17g", sqlite3_column_double(stmt, c));
                    break;
                case SQLITE_TEXT: {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                    // The length comes from sqlite3_column_bytes, so a text that holds a NUL is
                    // kept whole.
                    row += "text:" + std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, c)));
                    break;
                }
                case SQLITE_BLOB:
                    // For a blob, only its size is recorded, not its bytes.
                    row += CNumbers::format("blob:%d", sqlite3_column_bytes(stmt, c));
                    break;
                default:
                    row += "null";
                }
                row += " | ";
            }
            rows.push_back(row);
        }
    }
    // sqlite3_finalize accepts a null statement, so a failed prepare needs no separate branch.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

std::string schemaText(const std::string& databasePath)
{
    std::string text;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return text;
    }
    sqlite3_stmt* stmt = nullptr;
    // Indexes that SQLite makes by itself have a NULL sql column and are left out. ORDER BY rowid
    // lists the statements in the order they were created.
    if (sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid", -1, &stmt,
                           nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            text += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            text += ";\n";
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return text;
}

} // namespace TestSupport
