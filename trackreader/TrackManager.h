#pragma once

#include "core/DownloadMapSource.h"
#include "core/GpsTrack.h"
#include "core/SqliteDatabase.h"
#include "core/SqliteStatus.h"
#include "core/TrackPoint.h"
#include "core/TrackWayPoint.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MapTrack {

// Tracks on the map, track files and the SQLite track database shared with the mobile
// editions.
class TrackManager {
public:
    // --- Track files, chosen by suffix (".gpx", ".kml", ".kmz" in any letter case) ---

    // The track of the file with its fileName set to the path, or an empty pointer when
    // the suffix is not one of these or the file cannot be read. The file system is not
    // touched for other suffixes.
    static std::shared_ptr<GpsTrack> openFile(const std::string& path);

    // Writes the track as GPX, KML or KMZ (a ZIP archive holding "doc.kml"), chosen by
    // the suffix of the path. False, and no file made, for any other suffix; false when
    // the file cannot be written. The track is not changed.
    static bool exportTrackToFile(const std::string& path, const GpsTrack* track);

    // --- Track database ---
    // Every database operation opens its own connection on databasePath and closes it
    // before returning, so nothing stays locked between calls. A failure is returned
    // (-1, false or an empty pointer) and described in lastDatabaseError.

    // Binds the manager to the database file, creating the file and the missing tables
    // (with the default online maps) as needed. False, with databasePath unchanged, when
    // the file cannot be opened, is no SQLite database, or the tables cannot be made.
    bool initializeDatabase(const std::string& path);
    // Copies the whole database to the target file with SQLite's online backup.
    bool backupDatabase(const std::string& targetPath);

    // Stores the waypoint under the track row id (-1: a bookmark); returns the new row
    // id, also put into the waypoint, or -1 on failure (the waypoint is then unchanged).
    int64_t addWaypointToDB(const std::shared_ptr<TrackWayPoint>& waypoint, int64_t trackRowId);
    // Rewrites the waypoint's row (found by its dbRowId); the owning track stays.
    bool updateWaypointInDB(const std::shared_ptr<TrackWayPoint>& waypoint);
    bool deleteWaypointFromDB(int64_t rowId);
    // Appends the waypoints of the track (-1: the bookmarks, which get the bookmark
    // kind); on failure the vector is left as it was.
    bool getWaypointsFromDB(std::vector<std::shared_ptr<TrackWayPoint>>& waypoints, bool visibleOnly,
                            int64_t trackRowId, int unused = 0);

    // Stores an online map source; returns its new row id, or -1 (also for a URL that
    // is not http or https).
    int64_t addOnlineMap(const std::string& name, const std::string& url, int minZoom, int maxZoom,
                         const std::string& userAgent, const std::string& imageFormat, const std::string& copyright,
                         bool download);
    // The same with the fields of the source; the source's id is not changed.
    int64_t addOnlineMap(const MapGenerator::DownloadMapSource* source);
    // Rewrites the row of the source's id; refuses a URL that is not http or https.
    bool updateOnlineMap(const MapGenerator::DownloadMapSource* source);
    // Appends the stored sources ordered by name, also rows stored elsewhere with a URL
    // that is not http or https (so that they can be deleted): check a URL with
    // DownloadMapSource::isAcceptedUrl before fetching from it.
    bool getOnlineMapsFromDB(std::vector<std::shared_ptr<MapGenerator::DownloadMapSource>>& sources);
    bool removeOnlineMapFromDB(int64_t id);

    // Appends every stored track, newest first, each with its segment rows but without
    // points and waypoints; on failure the vector is left as it was.
    bool getListOfTracksFromDB(std::vector<std::shared_ptr<GpsTrack>>& tracks, int unused = 0);
    // The stored track with its waypoints, segments and points in the order they were
    // stored; an empty pointer when there is no such track or it cannot be read.
    std::shared_ptr<GpsTrack> getFullTrackFromDB(int64_t rowId);
    // Stores the whole track in one transaction and returns its row id, or -1 when
    // anything fails (then nothing is stored and no row id changes). With update, rows
    // the objects already have are rewritten and only new objects are inserted; with
    // recompute every segment's statistics are recomputed first. Segments with points
    // whose statistics were never computed are computed either way.
    int64_t addTrackToDB(const std::shared_ptr<GpsTrack>& track, bool update, bool recompute);
    // Renames a stored track; its time, segments and points are untouched.
    bool updateTrackInDB(int64_t rowId, const std::string& name, const std::string& description);
    // Deletes the track with its waypoints, segments and points, all or nothing.
    bool deleteTrackFromDB(int64_t rowId);
    // Inserts the point into the segment's rows on an open connection; returns the new
    // row id, also put into the point, or -1.
    int64_t addTrackpointToDB(const std::shared_ptr<TrackPoint>& point, int64_t segmentRowId,
                              MapCore::SqliteDatabase* db);
    int64_t addTrackpointToDB(const std::shared_ptr<TrackPoint>& point, int64_t segmentRowId);
    // Writes the altitude of every stored point of the track.
    bool updateTrackAltitudeInDB(const std::shared_ptr<GpsTrack>& track);
    bool deleteTrackpointFromDB(int64_t rowId);
    bool deleteAllTrackPointsFromSegment(int64_t segmentRowId);
    // Writes the stored track to a file as exportTrackToFile does; false when there is
    // no such track.
    bool exportTrackFromDatabaseToFile(const std::string& path, int64_t rowId);

    std::string databasePath;
    // How long a statement waits for another process's lock before it fails.
    int databaseBusyTimeoutMs = MapCore::SqliteDatabase::DEFAULT_BUSY_TIMEOUT_MS;
    // What went wrong in the latest failed database operation; cleared at each start.
    std::string lastDatabaseError;

private:
    bool openDatabase(MapCore::SqliteDatabase& db);
    bool databaseFailed(const std::string& what, const MapCore::SqliteStatus& status);
    int64_t insertWaypoint(MapCore::SqliteDatabase& db, const TrackWayPoint& waypoint, int64_t trackRowId);
    int64_t insertOnlineMap(MapCore::SqliteDatabase& db, const MapGenerator::DownloadMapSource& source);
};

} // namespace MapTrack
