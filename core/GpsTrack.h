#pragma once

#include "core/TrackSegment.h"
#include "core/TrackWayPoint.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MapTrack {

// A GPS track: its segments of points and its waypoints.
class GpsTrack {
public:
    GpsTrack();

    // Removes the first entry that is this very object; equal copies stay.
    void removeWaypoint(const std::shared_ptr<TrackWayPoint>& waypoint);
    // The first waypoint stored under the row id, or an empty pointer.
    std::shared_ptr<TrackWayPoint> getWaypointWithDBRowId(int64_t rowId) const;

    std::string name;
    std::string description;
    std::string fileName; // the file the track was read from; empty otherwise
    std::vector<std::shared_ptr<TrackWayPoint>> waypoints;
    std::vector<std::shared_ptr<TrackSegment>> segments;
    int64_t dbRowId = -1; // row in the TRACKS table; -1 while not stored
    int64_t time = 0;     // creation time, seconds since the epoch; 0 when none is set
    int32_t uniqueId;     // identity of this object for the running process, never reused

    // Next unique id to hand out.
    static std::atomic<int32_t> s_trackCnt;
};

} // namespace MapTrack
