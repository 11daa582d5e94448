#pragma once

#include "core/DownloadMapSource.h"
#include "core/GpsTrack.h"
#include "core/TrackWayPoint.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;

namespace TestSupport {

// Writes a track database the way the mobile editions do: printf-formatted statements
// with texts in double quotes (double quotes in them turned into apostrophes). Tests
// compare what the program stores against what this stores.
class FormattedTrackDb {
public:
    explicit FormattedTrackDb(const std::string& path);
    ~FormattedTrackDb();
    FormattedTrackDb(const FormattedTrackDb&) = delete;
    FormattedTrackDb& operator=(const FormattedTrackDb&) = delete;

    bool isOpen() const { return m_db != nullptr; }
    // Runs the statement; false (and the message kept) when it fails.
    bool run(const std::string& sql);
    int64_t lastRowId() const;
    const std::string& lastError() const { return m_lastError; }

    // The tables, indexes and version row of a new database; the online map table and
    // its four default rows only when asked.
    void createSchema(bool withOnlineMaps);
    // The same with each CREATE statement spelled as another tool writes it.
    void createSchema(bool withOnlineMaps, const std::function<std::string(const std::string&)>& spell);
    // The CREATE statements of the mobile editions, in their order: APP_SETTINGS, the
    // four track tables, the four indexes, ONLINE_MAPS.
    static std::vector<std::string> schemaStatements();

    int64_t addWaypoint(const MapTrack::TrackWayPoint& waypoint, int64_t trackRowId);
    bool updateWaypoint(const MapTrack::TrackWayPoint& waypoint);
    int64_t addOnlineMap(const MapGenerator::DownloadMapSource& source);
    bool updateOnlineMap(const MapGenerator::DownloadMapSource& source);
    // Track row, waypoints, then segments and points inside one transaction.
    int64_t addTrack(const MapTrack::GpsTrack& track);

    // "%s" value as the mobile editions put it between double quotes.
    static std::string quoted(const std::string& text);

private:
    sqlite3* m_db = nullptr;
    std::string m_lastError;
};

// Every row of the table, ordered by its first column, one text per row that holds the
// storage class and the exact stored bytes of each column.
std::vector<std::string> dumpTable(const std::string& databasePath, const std::string& table);
// The CREATE statements of the file as the sqlite3 shell's .schema shows them.
std::string schemaText(const std::string& databasePath);

} // namespace TestSupport
