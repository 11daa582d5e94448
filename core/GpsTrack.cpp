/*
 * Gives each track a process-wide id and finds or removes its waypoints by pointer identity or by
 * database row id.
 */
#include "core/GpsTrack.h"

#include <algorithm>

namespace MapTrack {

std::atomic<int32_t> GpsTrack::s_trackCnt{0};

// fetch_add returns the previous count, so ids run 0, 1, 2, ... even when tracks are made on
// several threads.
GpsTrack::GpsTrack() : uniqueId(s_trackCnt.fetch_add(1))
{
}

void GpsTrack::removeWaypoint(const std::shared_ptr<TrackWayPoint>& waypoint)
{
    const auto it = std::find(waypoints.begin(), waypoints.end(), waypoint);
    if (it != waypoints.end()) {
        waypoints.erase(it);
    }
}

std::shared_ptr<TrackWayPoint> GpsTrack::getWaypointWithDBRowId(int64_t rowId) const
{
    for (const auto& waypoint : waypoints) {
        if (waypoint && waypoint->dbRowId == rowId) {
            return waypoint;
        }
    }
    return {};
}

} // namespace MapTrack
