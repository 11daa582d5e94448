#include "core/TrackSegment.h"

#include "core/CoordinatesUtil.h"

#include <cmath>
#include <limits>

namespace MapTrack {

namespace {

// km over seconds as km/h, in double precision.
float perHour(float km, int64_t seconds)
{
    return static_cast<float>(static_cast<double>(km) / (static_cast<double>(seconds) / 3600.0));
}

float addKm(float sum, double km)
{
    return static_cast<float>(static_cast<double>(sum) + km);
}

} // namespace

void TrackSegment::addTrackPoint(const std::shared_ptr<TrackPoint>& point)
{
    points.push_back(point);
    if (points.size() == 1) {
        calculateTrackMetrics(true, true);
    } else {
        updateMetrics(points[points.size() - 2].get(), points.back().get(), true, true);
    }
}

void TrackSegment::calculateTrackMetrics(bool setPointDistance, bool setPointSpeed)
{
    ascent = 0.0f;
    descent = 0.0f;
    minAltitude = std::numeric_limits<float>::max();
    // The smallest positive float, as stored files and dialogs have always shown it
    // for a segment without points.
    maxAltitude = std::numeric_limits<float>::min();
    ascentTime = descentTime = flatTime = movingTime = duration = 0;
    distance = ascentDistance = descentDistance = flatDistance = 0.0f;
    maxSpeed = avgSpeed = avgMovingSpeed = ascentSpeed = descentSpeed = flatSpeed = 0.0f;

    if (points.empty()) {
        return;
    }
    const TrackPoint& first = *points.front();
    minAltitude = first.altitude;
    maxAltitude = first.altitude;
    if (first.time > 0) {
        startTime = first.time;
    }
    for (size_t i = 1; i < points.size(); ++i) {
        updateMetrics(points[i - 1].get(), points[i].get(), setPointDistance, setPointSpeed);
    }
}

void TrackSegment::updateMetrics(const TrackPoint* previous, TrackPoint* current, bool setPointDistance,
                                 bool setPointSpeed)
{
    if (!previous || !current) {
        return;
    }
    // The difference is taken in 64 bits so that a point without a time (0) next to
    // one with a time is a huge step that counts nothing.
    int64_t dt = current->time - previous->time;
    if (dt < 0 || dt > MAX_COUNTED_STEP_SECONDS) {
        dt = 0;
    }
    duration += dt;

    const double d = MapCore::CoordinatesUtil::getHaversineDistanceKM(current->latitude, current->longitude,
                                                                      previous->latitude, previous->longitude);
    distance = addKm(distance, d);

    double v = 0.0;
    if (dt != 0) {
        v = d / (static_cast<double>(dt) / 3600.0);
    }
    if (v > maxSpeed) {
        maxSpeed = static_cast<float>(v);
    }
    if (setPointDistance) {
        current->distance = distance;
    }
    if (setPointSpeed) {
        current->speed = static_cast<float>(v);
    }
    if (v != 0.0) {
        movingTime += dt;
    }

    const float before = previous->altitude;
    const float now = current->altitude;
    if (before > now) {
        descentTime += dt;
        descent = static_cast<float>(static_cast<double>(descent) + (before - now));
        descentDistance = addKm(descentDistance, d);
        if (descentTime != 0) {
            descentSpeed = perHour(descentDistance, descentTime);
        }
    } else if (now > before) {
        ascentTime += dt;
        ascent = static_cast<float>(static_cast<double>(ascent) + (now - before));
        ascentDistance = addKm(ascentDistance, d);
        if (ascentTime != 0) {
            ascentSpeed = perHour(ascentDistance, ascentTime);
        }
    } else {
        // Equal heights, or a point without a height.
        flatTime += dt;
        flatDistance = addKm(flatDistance, d);
        if (flatTime != 0) {
            flatSpeed = perHour(flatDistance, flatTime);
        }
    }

    if (std::isnan(minAltitude) || std::isnan(maxAltitude)) {
        // The range started at a point without a height; it starts again at the first
        // point that has one rather than staying unknown for the whole segment.
        if (!std::isnan(now)) {
            minAltitude = now;
            maxAltitude = now;
        }
    } else if (now > maxAltitude) {
        maxAltitude = now;
    } else if (now < minAltitude) {
        minAltitude = now;
    }

    if (duration != 0) {
        avgSpeed = perHour(distance, duration);
    }
    if (movingTime != 0) {
        avgMovingSpeed = perHour(distance, movingTime);
    }
}

void TrackSegment::getPointsAsGeoPoints(std::vector<MapCore::GeoPoint>& geoPoints) const
{
    geoPoints.reserve(geoPoints.size() + points.size());
    for (const auto& point : points) {
        geoPoints.emplace_back(point->latitude, point->longitude);
    }
}

} // namespace MapTrack
