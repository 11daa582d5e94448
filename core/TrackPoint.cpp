/*
 * Builds a track point by copying each argument into the matching public field.
 */
#include "core/TrackPoint.h"

namespace MapTrack {

TrackPoint::TrackPoint(double lat, double lon, float alt, int64_t t, float spd, int16_t crs, float dist, int64_t rowId)
    : latitude(lat), longitude(lon), altitude(alt), time(t), speed(spd), course(crs), distance(dist), dbRowId(rowId)
{
}

} // namespace MapTrack
