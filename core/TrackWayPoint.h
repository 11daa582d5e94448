#pragma once

#include "core/PayloadInterface.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace MapTrack {

// A named point of a track, or a bookmark when it belongs to no track.
class TrackWayPoint : public MapGenerator::PayloadInterface {
public:
    enum Kind : int32_t { KIND_TRACK = 0, KIND_ROUTE = 1, KIND_BOOKMARK = 2 };

    TrackWayPoint(double latitude, double longitude, float altitude, int64_t time, const std::string& name,
                  const std::string& description, int64_t dbRowId, bool visible);

    void dummy_payload() override {}

    double latitude;
    double longitude;
    float altitude;   // metres
    int64_t time;     // seconds since the epoch; 0 or less when unknown
    std::string name;
    std::string description;
    std::string url;
    int32_t type = -1;
    bool visible;     // shown on the map
    int64_t dbRowId;  // row in the POI table; -1 while not stored
    int32_t kind = KIND_TRACK;
    int32_t uniqueId; // identity of this object for the running process, never reused

    // Next unique id to hand out.
    static std::atomic<int32_t> s_wpCnt;
};

} // namespace MapTrack
