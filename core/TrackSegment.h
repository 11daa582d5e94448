#pragma once

#include "core/GeoPoint.h"
#include "core/PayloadInterface.h"
#include "core/TrackPoint.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MapTrack {

// A run of consecutive track points with the statistics of the way along them.
// Distances in km, speeds in km/h, altitudes in metres, times in seconds.
class TrackSegment : public MapGenerator::PayloadInterface {
public:
    // Steps longer than this (a recorder left off overnight) or going back in time
    // count no time.
    static constexpr int64_t MAX_COUNTED_STEP_SECONDS = 86000;

    TrackSegment() = default;

    void dummy_payload() override {}

    // Appends the point and adds its step to the statistics; gives the same figures as
    // a full recomputation.
    void addTrackPoint(const std::shared_ptr<TrackPoint>& point);
    // Recomputes every statistic from the points; the flags also store each point's
    // cumulative distance and step speed.
    void calculateTrackMetrics(bool setPointDistance, bool setPointSpeed);
    // Adds the step from previous to current to the statistics.
    void updateMetrics(const TrackPoint* previous, TrackPoint* current, bool setPointDistance, bool setPointSpeed);
    // Appends one geographic point per track point (invalid coordinates become 0).
    void getPointsAsGeoPoints(std::vector<MapCore::GeoPoint>& geoPoints) const;

    std::string name;
    std::string description;
    std::vector<std::shared_ptr<TrackPoint>> points;
    float ascent = 0.0f;
    float descent = 0.0f;
    float minAltitude = 0.0f;
    float maxAltitude = 0.0f;
    int64_t startTime = 0;
    int64_t ascentTime = 0;
    int64_t descentTime = 0;
    int64_t flatTime = 0;
    int64_t movingTime = 0; // seconds in steps with a speed; duration minus this is the still time
    int64_t duration = 0;
    float distance = 0.0f;
    float ascentDistance = 0.0f;
    float descentDistance = 0.0f;
    float flatDistance = 0.0f;
    float maxSpeed = 0.0f;
    float avgSpeed = 0.0f;
    float avgMovingSpeed = 0.0f;
    float ascentSpeed = 0.0f;
    float descentSpeed = 0.0f;
    float flatSpeed = 0.0f;
    int64_t dbRowId = -1; // row in the TRACK_SEGMENT table; -1 while not stored
};

} // namespace MapTrack
