#pragma once

#include <cstdint>

namespace MapTrack {

// One recorded position of a track segment.
class TrackPoint {
public:
    TrackPoint(double latitude, double longitude, float altitude, int64_t time, float speed, int16_t course,
               float distance, int64_t dbRowId);

    double latitude;
    double longitude;
    float altitude;    // metres
    int64_t time;      // seconds since the epoch; 0 or less when unknown
    float speed;       // km/h; negative when unknown
    int16_t course;    // degrees; negative when unknown
    float distance;    // km from the first point of the segment
    int64_t dbRowId;   // -1 while not stored in the track database
};

} // namespace MapTrack
