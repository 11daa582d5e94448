/*
 * Tests the statistics that TrackSegment derives from its points. Each case is built twice: one
 * copy fills points directly and calls calculateTrackMetrics, the other feeds addTrackPoint one
 * point at a time. Both must reach the same hand-computed totals. A NaN height stands for a
 * missing altitude, and time 0 for a missing timestamp. Further tests cover per-point distance and
 * speed, the values left in an empty segment, conversion to GeoPoints, per-kind unique ids, and
 * waypoint lookup and removal in GpsTrack.
 */
#include "core/CoordinatesUtil.h"
#include "core/GpsTrack.h"
#include "core/TrackPoint.h"
#include "core/TrackSegment.h"
#include "core/TrackWayPoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using MapTrack::GpsTrack;
using MapTrack::TrackPoint;
using MapTrack::TrackSegment;
using MapTrack::TrackWayPoint;

namespace {

const float NO_ALT = std::numeric_limits<float>::quiet_NaN();
// Length of 0.01 degree of latitude on a sphere of radius 6367 km, the step between consecutive
// test points.
const double KM_PER_CENTIDEGREE = 6367.0 * 0.01 * M_PI / 180.0; // 1.1112511 km
// Latitude change that makes exactly one kilometre on the same sphere.
const double ONE_KM_IN_DEGREES = 180.0 / M_PI / 6367.0;

struct P {
    double lat;
    double lon;
    float alt;
    int64_t time;
};

std::shared_ptr<TrackPoint> makePoint(const P& p)
{
    // Only position, height and time vary. The other constructor arguments are the same for every
    // point, so the first point's speed stays -1 unless the segment writes over it.
    return std::make_shared<TrackPoint>(p.lat, p.lon, p.alt, p.time, -1.0f, int16_t(-1), 0.0f, -1);
}

// Statistics a case expects; NaN in a field means "not checked".
struct Stats {
    double distance;
    int64_t duration;
    int64_t movingTime;
    double maxSpeed;
    double avgSpeed;
    double avgMovingSpeed;
    double ascent;
    double descent;
    int64_t ascentTime;
    int64_t descentTime;
    int64_t flatTime;
    double minAltitude;
    double maxAltitude;
    int64_t startTime;
};

struct StatsCase {
    std::string name;
    std::vector<P> points;
    Stats expected;
};

void expectNear(double expected, double actual, const char* what, const std::string& name)
{
    // Relative tolerance of one part per million, with a tiny floor. Expected zeros must therefore
    // come out almost exactly zero, while a distance of 3.33 km may be off by about 3.3e-6 km.
    const double tolerance = std::max(std::fabs(expected) * 1e-6, 1e-9);
    EXPECT_NEAR(actual, expected, tolerance) << name << ": " << what;
}

void expectStats(const TrackSegment& s, const Stats& e, const std::string& name)
{
    expectNear(e.distance, s.distance, "distance", name);
    EXPECT_EQ(s.duration, e.duration) << name;
    EXPECT_EQ(s.movingTime, e.movingTime) << name;
    expectNear(e.maxSpeed, s.maxSpeed, "maxSpeed", name);
    expectNear(e.avgSpeed, s.avgSpeed, "avgSpeed", name);
    expectNear(e.avgMovingSpeed, s.avgMovingSpeed, "avgMovingSpeed", name);
    expectNear(e.ascent, s.ascent, "ascent", name);
    expectNear(e.descent, s.descent, "descent", name);
    EXPECT_EQ(s.ascentTime, e.ascentTime) << name;
    EXPECT_EQ(s.descentTime, e.descentTime) << name;
    EXPECT_EQ(s.flatTime, e.flatTime) << name;
    // Every counted second must fall into exactly one of ascent, descent or flat time.
    EXPECT_EQ(s.duration, s.ascentTime + s.descentTime + s.flatTime) << name;
    EXPECT_LE(s.movingTime, s.duration) << name;
    expectNear(e.minAltitude, s.minAltitude, "minAltitude", name);
    expectNear(e.maxAltitude, s.maxAltitude, "maxAltitude", name);
    EXPECT_EQ(s.startTime, e.startTime) << name;
    EXPECT_FALSE(std::isnan(s.distance) || std::isnan(s.maxSpeed) || std::isnan(s.avgSpeed)) << name;
}

const int64_t T0 = 1700000000;
// One step of 1.11125 km in 60 s gives 1.11125 / (1/60 h), about 66.675 km/h.
const double V4 = KM_PER_CENTIDEGREE / (60.0 / 3600.0); // 66.67507 km/h

// The fields in each expected block run distance, duration, movingTime, maxSpeed, avgSpeed,
// avgMovingSpeed, ascent, descent, ascentTime, descentTime, flatTime, minAltitude, maxAltitude,
// startTime. In the first case, 100→120 is 20 m up over 60 s, 120→110 is 10 m down over 60 s, and
// 110→110 is 60 s flat. Gaps above 86000 s, steps back in time, and steps touching a point with
// time 0 add distance but no time. A missing height makes the steps on both sides of it flat.
std::vector<StatsCase> statsCases()
{
    const double d = KM_PER_CENTIDEGREE;
    return {
        {"four points up, down and flat",
         {{47.00, 8, 100, T0}, {47.01, 8, 120, T0 + 60}, {47.02, 8, 110, T0 + 120}, {47.03, 8, 110, T0 + 180}},
         {3 * d, 180, 180, V4, V4, V4, 20, 10, 60, 60, 60, 100, 120, T0}},
        {"one km in one minute",
         {{47.0, 8, 0, T0}, {47.0 + ONE_KM_IN_DEGREES, 8, 0, T0 + 60}},
         {1.0, 60, 60, 60.0, 60.0, 60.0, 0, 0, 0, 0, 60, 0, 0, T0}},
        {"equal times count distance but no time",
         {{47.0, 8, 0, T0}, {47.01, 8, 0, T0}},
         {d, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, T0}},
        {"pause of 86001 s counts no time",
         {{47.0, 8, 0, T0}, {47.01, 8, 0, T0 + 86001}},
         {d, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, T0}},
        {"pause of 86000 s counts fully",
         {{47.0, 8, 0, T0}, {47.01, 8, 0, T0 + 86000}},
         {d, 86000, 86000, d / (86000 / 3600.0), d / (86000 / 3600.0), d / (86000 / 3600.0), 0, 0, 0, 0, 86000, 0, 0,
          T0}},
        {"step back in time counts no time",
         {{47.0, 8, 0, T0}, {47.01, 8, 0, T0 + 60}, {47.02, 8, 0, T0 + 30}},
         {2 * d, 60, 60, V4, d / (60 / 3600.0) * 2, d / (60 / 3600.0) * 2, 0, 0, 0, 0, 60, 0, 0, T0}},
        {"standing still is duration without moving time",
         {{47.0, 8, 5, T0}, {47.0, 8, 5, T0 + 10}},
         {0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 10, 5, 5, T0}},
        {"points without times",
         {{47.0, 8, 0, 0}, {47.01, 8, 0, 0}, {47.02, 8, 0, 0}},
         {2 * d, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a timeless point between timed ones counts no time around it",
         {{47.0, 8, 0, T0}, {47.01, 8, 0, 0}, {47.02, 8, 0, T0 + 60}},
         {2 * d, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, T0}},
        {"points without heights are flat",
         {{47.0, 8, 100, T0}, {47.01, 8, NO_ALT, T0 + 60}, {47.02, 8, 90, T0 + 120}},
         {2 * d, 120, 120, V4, V4, V4, 0, 0, 0, 0, 120, 90, 100, T0}},
        {"a first point without height leaves a range of the others",
         {{47.0, 8, NO_ALT, T0}, {47.01, 8, 100, T0 + 60}, {47.02, 8, 90, T0 + 120}},
         {2 * d, 120, 120, V4, V4, V4, 0, 10, 0, 60, 60, 90, 100, T0}},
        {"one point",
         {{47.0, 8, 321, T0}},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 321, 321, T0}},
        {"negative heights",
         {{31.5, 35.4, -400, T0}, {31.51, 35.4, -420, T0 + 60}},
         {d, 60, 60, V4, V4, V4, 0, 20, 0, 60, 0, -420, -400, T0}},
    };
}

class SegmentStatistics : public ::testing::TestWithParam<StatsCase> {};

TEST_P(SegmentStatistics, FullAndStepwiseMatchHandComputedValues)
{
    const StatsCase& c = GetParam();
    TrackSegment full;
    TrackSegment stepwise;
    for (const P& p : c.points) {
        full.points.push_back(makePoint(p));
        stepwise.addTrackPoint(makePoint(p));
    }
    // Only the full copy is recomputed explicitly; the stepwise copy must already hold the same
    // values from addTrackPoint alone.
    full.calculateTrackMetrics(true, true);
    expectStats(full, c.expected, c.name + " (full)");
    expectStats(stepwise, c.expected, c.name + " (stepwise)");
    ASSERT_FALSE(full.points.empty());
    // Per-point distance is cumulative, so the last point carries the segment total and the first
    // carries 0.
    EXPECT_FLOAT_EQ(full.points.back()->distance, full.distance) << c.name;
    EXPECT_EQ(full.points.front()->distance, 0.0f) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Tracks, SegmentStatistics, ::testing::ValuesIn(statsCases()),
                         [](const ::testing::TestParamInfo<StatsCase>& testInfo) {
                             std::string n;
                             for (char ch : testInfo.param.name) {
                                 n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return n;
                         });

TEST(TrackSegment, FourPointTrackSetsPointDistancesAndSpeeds)
{
    TrackSegment s;
    const std::vector<StatsCase> cases = statsCases();
    for (const P& p : cases[0].points) {
        s.points.push_back(makePoint(p));
    }
    s.calculateTrackMetrics(true, true);
    for (size_t i = 0; i < s.points.size(); ++i) {
        // The 3.4e-6 tolerance allows float rounding on cumulative distances of up to about 3.3
        // km.
        EXPECT_NEAR(s.points[i]->distance, i * KM_PER_CENTIDEGREE, 1e-6 * 3.4) << i;
    }
    // The first point has no step before it, so its speed keeps the -1 set by makePoint.
    EXPECT_EQ(s.points[0]->speed, -1.0f); // the first point keeps what it had
    EXPECT_NEAR(s.points[1]->speed, 66.67507, 66.67507 * 1e-6);
    EXPECT_NEAR(s.ascentSpeed, V4, V4 * 1e-6);
    EXPECT_NEAR(s.descentSpeed, V4, V4 * 1e-6);
    EXPECT_NEAR(s.flatSpeed, V4, V4 * 1e-6);
    EXPECT_NEAR(s.ascentDistance, KM_PER_CENTIDEGREE, 1e-6);
    EXPECT_NEAR(s.descentDistance, KM_PER_CENTIDEGREE, 1e-6);
    EXPECT_NEAR(s.flatDistance, KM_PER_CENTIDEGREE, 1e-6);

    // Without the flags the points are left alone.
    for (auto& p : s.points) {
        p->distance = 7.0f;
        p->speed = 8.0f;
    }
    // With both flags false the per-point values stay untouched, while the segment totals are
    // still recomputed from the points.
    s.calculateTrackMetrics(false, false);
    for (auto& p : s.points) {
        EXPECT_EQ(p->distance, 7.0f);
        EXPECT_EQ(p->speed, 8.0f);
    }
    EXPECT_NEAR(s.distance, 3 * KM_PER_CENTIDEGREE, 1e-5);
}

TEST(TrackSegment, EmptySegmentResetsToSentinelsAndKeepsStartTime)
{
    TrackSegment s;
    s.startTime = 1234;
    s.distance = 5.0f;
    s.duration = 99;
    s.maxSpeed = 3.0f;
    s.calculateTrackMetrics(true, true);
    // After recomputing an empty segment, minAltitude is FLT_MAX and maxAltitude FLT_MIN, the
    // smallest positive normal float. A freshly constructed segment instead starts at 0.
    EXPECT_EQ(s.minAltitude, 3.4028235e38f);
    EXPECT_EQ(s.maxAltitude, 1.17549435e-38f);
    EXPECT_EQ(s.startTime, 1234);
    EXPECT_EQ(s.distance, 0.0f);
    EXPECT_EQ(s.duration, 0);
    EXPECT_EQ(s.maxSpeed, 0.0f);

    const TrackSegment fresh;
    EXPECT_EQ(fresh.dbRowId, -1);
    EXPECT_EQ(fresh.minAltitude, 0.0f);
    EXPECT_EQ(fresh.startTime, 0);
}

TEST(TrackSegment, StepwiseEqualsFullRecomputationOnAMixedTrack)
{
    // Pauses, steps back, missing times and heights, standing still, in one track.
    TrackSegment full;
    TrackSegment stepwise;
    int64_t t = T0;
    // Every 53rd point lacks a height and every 41st lacks a time. Every 29th repeats the previous
    // position, so its step has no distance. The time step is 90000 s (above the 86000 s limit)
    // every 97th point, including the first, -20 s every 31st, and 5 s otherwise.
    for (int i = 0; i < 500; ++i) {
        P p{47.0 + 0.001 * (i % 37), 8.0 + 0.0013 * (i % 11), float(100 + (i * 7) % 23), t};
        if (i % 53 == 0) {
            p.alt = NO_ALT;
        }
        if (i % 41 == 0) {
            p.time = 0;
        }
        if (i % 29 == 0 && !full.points.empty()) {
            // Standing still: no speed.
            p.lat = full.points.back()->latitude;
            p.lon = full.points.back()->longitude;
        }
        full.points.push_back(makePoint(p));
        stepwise.addTrackPoint(makePoint(p));
        t += (i % 97 == 0) ? 90000 : (i % 31 == 0 ? -20 : 5);
    }
    full.calculateTrackMetrics(true, true);
// Exact float equality, so the stepwise path must do the same arithmetic in the same order as the
// full recomputation.
#define SAME(field) EXPECT_EQ(full.field, stepwise.field) << #field
    SAME(ascent); SAME(descent); SAME(minAltitude); SAME(maxAltitude); SAME(startTime);
    SAME(ascentTime); SAME(descentTime); SAME(flatTime); SAME(movingTime); SAME(duration);
    SAME(distance); SAME(ascentDistance); SAME(descentDistance); SAME(flatDistance);
    SAME(maxSpeed); SAME(avgSpeed); SAME(avgMovingSpeed); SAME(ascentSpeed); SAME(descentSpeed); SAME(flatSpeed);
#undef SAME
    for (size_t i = 0; i < full.points.size(); ++i) {
        EXPECT_EQ(full.points[i]->distance, stepwise.points[i]->distance) << i;
        EXPECT_EQ(full.points[i]->speed, stepwise.points[i]->speed) << i;
    }
    // The repeated positions give time without movement, so moving time lies strictly between zero
    // and the duration.
    EXPECT_GT(full.movingTime, 0);
    EXPECT_LT(full.movingTime, full.duration);
}

TEST(TrackSegment, GeoPointsAppendAndReplaceInvalidCoordinates)
{
    TrackSegment s;
    s.points.push_back(makePoint({95.0, 8.5, 0, 0}));
    s.points.push_back(makePoint({47.0, std::nan(""), 0, 0}));
    s.points.push_back(makePoint({-90.0, 180.0, 0, 0}));
    std::vector<MapCore::GeoPoint> out{MapCore::GeoPoint(1, 2), MapCore::GeoPoint(3, 4)};
    // Points are appended after what the vector already holds. An out-of-range or NaN coordinate
    // becomes 0 on its own, while the other coordinate is kept; -90 and 180 still count as valid.
    s.getPointsAsGeoPoints(out);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0], MapCore::GeoPoint(1, 2));
    EXPECT_EQ(out[1], MapCore::GeoPoint(3, 4));
    EXPECT_EQ(out[2].latitude, 0.0);
    EXPECT_EQ(out[2].longitude, 8.5);
    EXPECT_EQ(out[3].latitude, 47.0);
    EXPECT_EQ(out[3].longitude, 0.0);
    EXPECT_EQ(out[4].latitude, -90.0);
    EXPECT_EQ(out[4].longitude, 180.0);
}

TEST(TrackIdentity, UniqueIdsCountUpPerKind)
{
    const GpsTrack first;
    const GpsTrack second;
    EXPECT_EQ(second.uniqueId, first.uniqueId + 1);
    // s_trackCnt holds the id the next track will get. TrackWayPoint counts separately, so
    // building waypoints leaves it unchanged.
    EXPECT_EQ(GpsTrack::s_trackCnt.load(), second.uniqueId + 1);
    const TrackWayPoint a(1, 2, 3, 4, "a", "b", 5, true);
    const TrackWayPoint b(1, 2, 3, 4, "a", "b", 5, true);
    EXPECT_EQ(b.uniqueId, a.uniqueId + 1);
    const GpsTrack third;
    EXPECT_EQ(third.uniqueId, second.uniqueId + 1); // waypoints do not use up track ids

    EXPECT_EQ(first.dbRowId, -1);
    EXPECT_EQ(first.time, 0);
    EXPECT_EQ(a.url, "");
    EXPECT_EQ(a.type, -1);
    EXPECT_EQ(a.kind, 0);
    // The seventh constructor argument ends up as dbRowId, and the last one as visible.
    EXPECT_EQ(a.dbRowId, 5);
    EXPECT_TRUE(a.visible);
}

TEST(GpsTrack, RemoveAndFindWaypointsByIdentityAndRowId)
{
    GpsTrack track;
    auto w1 = std::make_shared<TrackWayPoint>(47, 8, 0, 0, "w", "", 10, true);
    auto w2 = std::make_shared<TrackWayPoint>(47, 8, 0, 0, "w", "", 11, true);
    auto w3 = std::make_shared<TrackWayPoint>(47, 8, 0, 0, "w", "", 11, true);
    track.waypoints = {w1, w2, w3};

    // With two waypoints sharing row id 11, lookup returns the first in list order.
    EXPECT_EQ(track.getWaypointWithDBRowId(11), w2);
    EXPECT_EQ(track.getWaypointWithDBRowId(12), nullptr);

    auto lookalike = std::make_shared<TrackWayPoint>(*w1);
    // Removal compares pointers, so a copy with equal contents removes nothing.
    track.removeWaypoint(lookalike);
    EXPECT_EQ(track.waypoints.size(), 3u);

    // Removing the middle waypoint keeps the others in their order, and lookup by row id 11 now
    // finds w3.
    track.removeWaypoint(w2);
    ASSERT_EQ(track.waypoints.size(), 2u);
    EXPECT_EQ(track.waypoints[0], w1);
    EXPECT_EQ(track.waypoints[1], w3);
    EXPECT_EQ(track.getWaypointWithDBRowId(11), w3);

    // A payload cast back from the overlay item's base gives the waypoint again.
    std::shared_ptr<MapGenerator::PayloadInterface> payload = w1;
    // TrackWayPoint derives from PayloadInterface; a cast to an unrelated type such as
    // TrackSegment yields null.
    EXPECT_EQ(std::dynamic_pointer_cast<TrackWayPoint>(payload), w1);
    EXPECT_EQ(std::dynamic_pointer_cast<TrackSegment>(payload), nullptr);
}

} // namespace
