/*
 * Constructs way points, each taking the next value of a process-wide atomic counter as its id.
 */
#include "core/TrackWayPoint.h"

namespace MapTrack {

std::atomic<int32_t> TrackWayPoint::s_wpCnt{0};

// fetch_add hands back the value before the increment, so the first point gets 0 and concurrent
// constructions still get distinct ids.
TrackWayPoint::TrackWayPoint(double lat, double lon, float alt, int64_t t, const std::string& wpName,
                             const std::string& wpDescription, int64_t rowId, bool isVisible)
    : latitude(lat), longitude(lon), altitude(alt), time(t), name(wpName), description(wpDescription),
      visible(isVisible), dbRowId(rowId), uniqueId(s_wpCnt.fetch_add(1))
{
}

} // namespace MapTrack
