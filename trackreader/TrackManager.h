#pragma once

#include "core/DownloadMapSource.h"
#include "core/GpsTrack.h"
#include "core/SqliteDatabase.h"
#include "core/SqliteStatus.h"
#include "core/TrackPoint.h"
#include "core/TrackWayPoint.h"
#include "mapview/TrackManagerInterface.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace MapGenerator {
class AGGBitmap;
class AGGPaint;
class ListOverlay;
class MapView;
class Overlay;
class Polyline;
} // namespace MapGenerator

namespace MapTrack {

// Tracks on the map, track files and the SQLite track database shared with the mobile
// editions.
//
// The display half turns each shown track into one list overlay (a line per segment,
// then a pin per waypoint) in the view's overlay list, and keeps the track being
// created or edited on the map as an overlay of its own: a line per segment, then a pin
// per waypoint, in that layout at all times. It runs on the GUI thread; the overlay
// thread draws the same overlays meanwhile, so the overlay list is changed under the
// overlay controller's lock, an overlay's items under the overlay's lock and a line's
// points or a pin's position under the item's lock. A manager without a view (the track
// database dialogs') only uses the database half; its map operations do nothing.
class TrackManager : public MapGenerator::TrackManagerInterface {
public:
    explicit TrackManager(MapGenerator::MapView* view = nullptr);
    ~TrackManager() override;
    TrackManager(const TrackManager&) = delete;
    TrackManager& operator=(const TrackManager&) = delete;

    // --- Tracks on the map ---

    // Colour (0-255 each) and width in unscaled pixels of the edited track's lines.
    void updateDefaultTrackColorAndWidth(int red, int green, int blue, int alpha, float width);
    // The same for routes shown without a paint of their own.
    void updateDefaultRouteColorAndWidth(int red, int green, int blue, int alpha, float width);
    // Shows the track (once per track object) on top of the others; a route shown while a
    // track is edited goes just below the edited track. Without a paint, routes use the
    // default route paint and tracks the fallback one. The pattern may be empty. Whether
    // the track is on the map afterwards: false without a view, and when memory ran out
    // while its overlay was made (nothing of the track is shown then).
    bool displayTrack(const std::shared_ptr<GpsTrack>& track, const std::shared_ptr<MapGenerator::AGGBitmap>& waypointBitmap,
                      const std::shared_ptr<MapGenerator::AGGPaint>& paint, bool isRoute,
                      const std::shared_ptr<MapGenerator::AGGBitmap>& pattern);
    // Takes the track's overlay off the map; false when it is not shown.
    bool removeTrack(const std::shared_ptr<GpsTrack>& track);
    bool removeCurrentRoute();
    // Strokes the image along the last line shown.
    void setRoutePattern(const std::shared_ptr<MapGenerator::AGGBitmap>& pattern);

    // --- The edited track ---

    // Edits the track, or a new one (with one empty segment, both stamped with the
    // current time) when it is empty.
    void startTrackEditingMode(std::shared_ptr<MapGenerator::AGGBitmap> waypointBitmap,
                               std::shared_ptr<GpsTrack> track) override;
    void stopTrackEditingMode() override;
    std::shared_ptr<GpsTrack> getEditedTrack() const override { return editedTrack; }
    void requestEditedTrackRedraw(bool rebuildLines, bool rebuildWaypoints) override;
    // The segment index must name a segment of the edited track; others are refused.
    void requestEditedTrackRedrawLastTrackPointOnly(const MapCore::GeoPoint& point, int segmentIndex) override;
    // Removes one point from the line of the segment; an index outside it removes nothing
    // but the line is still projected anew.
    void requestEditedTrackRedrawDeleteTrackPointOnly(int pointIndex, int segmentIndex);
    void requestEditedTrackWaypointRedraw(TrackWayPoint* waypoint) override;
    // Only while editing; the caller appends the waypoint to the edited track's waypoints
    // as the last one.
    void editedTrackAddWaypointForDrawing(std::shared_ptr<TrackWayPoint> waypoint, bool redrawNow) override;

    // Orders shown tracks by their process-wide identity.
    struct TrackIdentityOrder {
        bool operator()(const std::shared_ptr<GpsTrack>& a, const std::shared_ptr<GpsTrack>& b) const
        {
            return a->uniqueId < b->uniqueId;
        }
    };

    // --- Track files, chosen by suffix (".gpx", ".kml", ".kmz" in any letter case) ---

    // The track of the file with its fileName set to the path, or an empty pointer when
    // the suffix is not one of these or the file cannot be read. The file system is not
    // touched for other suffixes. When the reader can tell the user why it gave no track
    // (a file past one of its limits), reason, when given, holds that sentence;
    // otherwise it is left empty. After a file that gives no track, the memory its
    // reading took is handed back to the system (MapCore::FreedMemory).
    static std::shared_ptr<GpsTrack> openFile(const std::string& path, std::string* reason = nullptr);

    // Writes the track as GPX, KML or KMZ (a ZIP archive holding "doc.kml"), chosen by
    // the suffix of the path. False, and no file made, for any other suffix; false when
    // the file cannot be written. After a failure errno tells why (EINVAL for another
    // suffix or no track). The track is not changed.
    static bool exportTrackToFile(const std::string& path, const GpsTrack* track);

    // --- Track database ---
    // Every database operation opens its own connection on databasePath and closes it
    // before returning, so nothing stays locked between calls. A failure is returned
    // (-1, false or an empty pointer) and described in lastDatabaseError. The readers of
    // lists (tracks, waypoints and bookmarks, online maps) leave out a row that holds a
    // value past kMaxValueBytes and list the rest: they succeed, and lastDatabaseError
    // then says which rows they left out.
    //
    // The file comes from outside (a phone's, or anybody's), so it is opened as such
    // (SqliteDatabase::OutsideFile) and bounded as a track file is: a track read from it
    // holds at most the segments, points, waypoints and bytes of names and descriptions
    // that TrackFileSupport allows one file; so do all the bookmarks, and a listing its
    // texts. The bounds of its own are these:

    // Most tracks one listing reads. A phone's database holds some hundreds; a listed
    // track is some 250 bytes of memory for a row of a dozen bytes in the file, so that a
    // listing at this number costs some 25 MB (a million cost 240 MB).
    static constexpr size_t kMaxListedTracks = 100000;
    // Most segments one listing reads, of all its tracks together: a listed segment costs
    // about what a listed track does, so this many cost some 250 MB. A phone records a
    // segment or a few per track (a new one after each pause): 20,000 tracks of 6 segments
    // each are 120,000. Each track of the listing holds at most what a track file may.
    static constexpr size_t kMaxListedSegments = 1000000;
    // Most online map sources read: four are built in and a user adds a few; at this
    // number they cost a few megabytes.
    static constexpr size_t kMaxOnlineMaps = 10000;
    // Longest value of the file; one is not read, and the row that holds it is not either:
    // a listing leaves the row out and says so, a track or waypoint read whole fails. A row
    // the program writes holds at most three texts of TrackFileSupport::kMaxElementText (a
    // waypoint's name, description and link); real ones hold a few hundred bytes.
    static constexpr int kMaxValueBytes = 4 * 1024 * 1024;
    // Most steps of SQLite's machine for one statement (SqliteStepBudget): this many
    // whatever the file's size, some seconds of work ...
    static constexpr uint64_t kBaseStatementSteps = 200000000;
    // ... and this many more for each byte of the file. Reading a whole table, or adding
    // an index to it, takes some 0.15 steps a byte of the file with the rows this program
    // writes and at most 0.75 with rows of nothing but NULLs, so that any such work of the
    // user's own file fits, with the index of points that a file of 27 million points
    // lacks (0.15 steps a byte, some 270 million). A statement that goes on past it (a
    // broken file whose tree of pages yields rows without end, a schema that slipped
    // through the checks) fails with a message that names the bound.
    static constexpr uint64_t kStatementStepsPerFileByte = 2;

    // Binds the manager to the database file, creating the file and the missing tables
    // (with the default online maps) as needed. The indexes that the reading statements
    // use are added where a file lacks them and can be written to; one that cannot is
    // read without them. Nothing else is written to a file that lacks no table. False, with
    // databasePath unchanged, when the file cannot be opened, is no SQLite database, or
    // the missing tables cannot be made; also when the file keeps, in or under the name
    // of one of the program's tables and indexes, something that would run as part of
    // the program's statements (TrackDatabaseSchema says what), or a table lacking a
    // column the program uses. Other spellings, added columns and indexes, and other
    // programs' tables are used as they are.
    bool initializeDatabase(const std::string& path);
    // Copies the whole database to the target file with SQLite's online backup.
    bool backupDatabase(const std::string& targetPath);

    // Stores the waypoint under the track row id (-1: a bookmark); returns the new row
    // id, also put into the waypoint, or -1 on failure (the waypoint is then unchanged).
    int64_t addWaypointToDB(const std::shared_ptr<TrackWayPoint>& waypoint, int64_t trackRowId) override;
    // Stores all the waypoints under the track row id in one transaction: all or none.
    // Row ids are put into the waypoints only once all are stored.
    bool addWaypointsToDB(const std::vector<std::shared_ptr<TrackWayPoint>>& waypoints, int64_t trackRowId);
    // Rewrites the waypoint's row (found by its dbRowId); the owning track stays.
    bool updateWaypointInDB(const std::shared_ptr<TrackWayPoint>& waypoint) override;
    bool deleteWaypointFromDB(int64_t rowId) override;
    // Appends the waypoints of the track (-1: the bookmarks, which get the bookmark
    // kind); on failure the vector is left as it was. A waypoint holding a value past
    // kMaxValueBytes is left out, and lastDatabaseError says so.
    bool getWaypointsFromDB(std::vector<std::shared_ptr<TrackWayPoint>>& waypoints, bool visibleOnly,
                            int64_t trackRowId, int unused = 0) override;

    // Stores an online map source; returns its new row id, or -1 (also for a URL that
    // is not http or https).
    int64_t addOnlineMap(const std::string& name, const std::string& url, int minZoom, int maxZoom,
                         const std::string& userAgent, const std::string& imageFormat, const std::string& copyright,
                         bool download);
    // The same with the fields of the source; the source's id is not changed.
    int64_t addOnlineMap(const MapGenerator::DownloadMapSource* source);
    // Rewrites the row of the source's id; refuses a URL that is not http or https.
    bool updateOnlineMap(const MapGenerator::DownloadMapSource* source);
    // Appends the stored sources ordered by name (byte by byte), then by id; also rows
    // stored elsewhere with a URL that is not http or https (so that they can be
    // deleted): check a URL with DownloadMapSource::isAcceptedUrl before fetching from it.
    // A source holding a value past kMaxValueBytes is left out, and lastDatabaseError
    // says so.
    bool getOnlineMapsFromDB(std::vector<std::shared_ptr<MapGenerator::DownloadMapSource>>& sources);
    bool removeOnlineMapFromDB(int64_t id);

    // Appends every stored track, newest first, each with its segment rows but without
    // points and waypoints; on failure the vector is left as it was. A track or segment
    // holding a value past kMaxValueBytes is left out, and lastDatabaseError says so.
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

    // --- Display state (owners set these directly) ---
    std::map<std::shared_ptr<GpsTrack>, std::shared_ptr<MapGenerator::Overlay>, TrackIdentityOrder> displayedTracks;
    std::shared_ptr<GpsTrack> editedTrack;
    std::shared_ptr<MapGenerator::ListOverlay> editedOverlay;
    std::shared_ptr<MapGenerator::AGGBitmap> editedWaypointBitmap;
    std::shared_ptr<MapGenerator::AGGPaint> defaultTrackPaint;
    std::shared_ptr<MapGenerator::AGGPaint> fallbackTrackPaint;
    std::shared_ptr<MapGenerator::AGGPaint> defaultRoutePaint;
    MapGenerator::MapView* view;

    std::string databasePath;
    // How long a statement waits for another process's lock before it fails.
    int databaseBusyTimeoutMs = MapCore::SqliteDatabase::DEFAULT_BUSY_TIMEOUT_MS;
    // The steps every statement may take whatever the file's size (kBaseStatementSteps),
    // and the segments a listing may hold (kMaxListedSegments); tests lower them to show
    // with small files what holds for large ones.
    uint64_t databaseBaseStatementSteps = kBaseStatementSteps;
    size_t databaseListedSegmentLimit = kMaxListedSegments;
    // What went wrong in the latest failed database operation, or what the latest list
    // left out; cleared at each start.
    std::string lastDatabaseError;

    // The track last shown as a route, and the last line shown.
    std::shared_ptr<GpsTrack> currentRoute;
    std::shared_ptr<MapGenerator::Polyline> currentRouteLine;

private:
    // Removes the shown track's overlay from the view's overlay list, whose lock the
    // caller holds; the redraw is the caller's.
    bool removeTrackFromList(const std::shared_ptr<GpsTrack>& track);
    void requestOverlayRedraw();
    // Changes the edited track's line of the segment under the overlay's and the line's
    // locks, then asks for an overlay redraw; nothing for an index without a line.
    void changeEditedSegmentPoints(int segmentIndex,
                                   const std::function<void(std::vector<MapCore::GeoPoint>&)>& change);
    // Runs the change while the overlay thread is between two redraws, so that paints
    // it draws with do not change under it.
    void changePaintsBetweenRedraws(const std::shared_ptr<MapGenerator::AGGPaint>& paint, int red, int green,
                                    int blue, int alpha, float width);

    MapCore::SqliteDatabase::OutsideFile outsideFile() const;
    bool openDatabase(MapCore::SqliteDatabase& db);
    bool databaseFailed(const std::string& what, const MapCore::SqliteStatus& status);
    int64_t insertWaypoint(MapCore::SqliteDatabase& db, const TrackWayPoint& waypoint, int64_t trackRowId);
    int64_t insertOnlineMap(MapCore::SqliteDatabase& db, const MapGenerator::DownloadMapSource& source);
};

} // namespace MapTrack
