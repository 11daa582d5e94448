#pragma once

#include "core/GeoPoint.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace MapTrack {
class GpsTrack;
class TrackWayPoint;
} // namespace MapTrack

namespace MapGenerator {

class AGGBitmap;

// What the map view asks of the track manager that shows and edits tracks on it. The
// track library implements it; the view holds it through MapView::setTrackManager and
// does nothing where none is installed.
class TrackManagerInterface {
public:
    virtual ~TrackManagerInterface() = default;

    // --- The edited track on the map ---
    virtual void startTrackEditingMode(std::shared_ptr<AGGBitmap> waypointBitmap,
                                       std::shared_ptr<MapTrack::GpsTrack> track) = 0;
    virtual void stopTrackEditingMode() = 0;
    // The track being created or edited; empty while nothing is edited.
    virtual std::shared_ptr<MapTrack::GpsTrack> getEditedTrack() const = 0;
    // Rebuilds the lines and/or the waypoint markers of the edited track, then redraws.
    virtual void requestEditedTrackRedraw(bool rebuildLines, bool rebuildWaypoints) = 0;
    // Appends one point to the line of the segment and redraws.
    virtual void requestEditedTrackRedrawLastTrackPointOnly(const MapCore::GeoPoint& point, int segmentIndex) = 0;
    // Moves the marker of an edited track's waypoint to the waypoint's position.
    virtual void requestEditedTrackWaypointRedraw(MapTrack::TrackWayPoint* waypoint) = 0;
    // Adds a marker for a waypoint that the caller appends to the edited track.
    virtual void editedTrackAddWaypointForDrawing(std::shared_ptr<MapTrack::TrackWayPoint> waypoint,
                                                  bool redrawNow) = 0;

    // --- Waypoints and bookmarks in the track database ---
    virtual int64_t addWaypointToDB(const std::shared_ptr<MapTrack::TrackWayPoint>& waypoint,
                                    int64_t trackRowId) = 0;
    virtual bool updateWaypointInDB(const std::shared_ptr<MapTrack::TrackWayPoint>& waypoint) = 0;
    virtual bool deleteWaypointFromDB(int64_t rowId) = 0;
    virtual bool getWaypointsFromDB(std::vector<std::shared_ptr<MapTrack::TrackWayPoint>>& waypoints,
                                    bool visibleOnly, int64_t trackRowId, int unused = 0) = 0;
};

} // namespace MapGenerator
