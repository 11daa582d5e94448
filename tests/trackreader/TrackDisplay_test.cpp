/*
 * Tests that TrackManager turns GPS tracks into map overlays on a 200×150 test view. A displayed
 * track becomes one ListOverlay holding a Polyline per segment followed by a bottom-anchored
 * Marker per waypoint. The edited track keeps the same layout and is patched in place by the
 * per-point and per-waypoint update calls. The fixture records the view's own overlays first, so
 * trackOverlays() returns only what the manager added. It also keeps the OverlayController
 * unstarted and reads its redrawNeeded flag to see which calls asked for a redraw.
 */
#include "canvas/AGGBitmap.h"
#include "canvas/AGGPaint.h"
#include "core/BoundingBox.h"
#include "core/CoreMutexLocker.h"
#include "core/GpsTrack.h"
#include "core/MercatorProjection.h"
#include "core/Point.h"
#include "core/support/PeakMemory.h"
#include "mapview/ListOverlay.h"
#include "mapview/MapViewPosition.h"
#include "mapview/Marker.h"
#include "mapview/OverlayController.h"
#include "mapview/PolygonalChain.h"
#include "mapview/Polyline.h"
#include "mapview/support/CoreApplication.h"
#include "mapview/support/TestMapView.h"
#include "trackreader/TrackManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <ctime>
#include <memory>
#include <vector>

using MapCore::GeoPoint;
using MapGenerator::AGGBitmap;
using MapGenerator::AGGPaint;
using MapGenerator::ListOverlay;
using MapGenerator::Marker;
using MapGenerator::Overlay;
using MapGenerator::OverlayController;
using MapGenerator::OverlayItem;
using MapGenerator::Polyline;
using MapGeneratorTest::TestMapView;
using namespace MapTrack;

namespace {

// Builds a track whose segments lie 0.001° of latitude apart, with points 0.001° of longitude
// apart and times 1000 + p; waypoints sit 0.001° of latitude apart from 48.21. For example,
// makeTrack(3, 4, 2) gives 12 track points and 2 waypoints.
std::shared_ptr<GpsTrack> makeTrack(int segments, int pointsPerSegment, int waypoints)
{
    auto track = std::make_shared<GpsTrack>();
    for (int s = 0; s < segments; ++s) {
        auto segment = std::make_shared<TrackSegment>();
        for (int p = 0; p < pointsPerSegment; ++p) {
            segment->addTrackPoint(
                std::make_shared<TrackPoint>(48.2 + 0.001 * s, 16.37 + 0.001 * p, 200.0f, 1000 + p, -1.0f, -1, 0.0f, -1));
        }
        track->segments.push_back(segment);
    }
    for (int w = 0; w < waypoints; ++w) {
        track->waypoints.push_back(
            std::make_shared<TrackWayPoint>(48.21 + 0.001 * w, 16.371, 0.0f, 0, "wp", "", -1, true));
    }
    return track;
}

std::shared_ptr<AGGBitmap> pinImage()
{
    // The tests take this bitmap as 8 pixels wide and 12 high with 4 bytes per pixel. Every byte
    // is set to 0xFF, so every pixel is opaque; the drawing test's 8×12 coverage box and its 3 * 8
    // * 12 count rely on this.
    auto bitmap = std::make_shared<AGGBitmap>(8, 12, 4);
    std::memset(bitmap->getPixels(), 0xFF, 8 * 12 * 4);
    return bitmap;
}

std::vector<GeoPoint> chainPoints(const std::shared_ptr<OverlayItem>& item)
{
    // A non-Polyline item records a failure and yields an empty vector, so the caller's comparison
    // fails instead of dereferencing null.
    const auto line = std::dynamic_pointer_cast<Polyline>(item);
    EXPECT_TRUE(line);
    if (!line) {
        return {};
    }
    // The chain's points are copied out under its mutex, so the result does not change with later
    // updates.
    MapCore::CoreMutexLocker locker(line->chain->mutex);
    return line->chain->geoPoints;
}

std::vector<GeoPoint> modelPoints(const TrackSegment& segment)
{
    // The model's segment in the same GeoPoint form as a Polyline chain, so the two compare with
    // ==.
    std::vector<GeoPoint> points;
    segment.getPointsAsGeoPoints(points);
    return points;
}

class TrackDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MapGeneratorTest::ensureCoreApplication();
        // The view's own fixed overlays (location, bookmarks) stay below the tracks.
        baseOverlays = view.overlays;
        // Not started: the tests see the redraw requests as the flag the thread would take.
        controller = std::make_shared<OverlayController>(&view);
        controller->redrawNeeded = false;
        view.overlayController = controller;
    }

    std::vector<std::shared_ptr<Overlay>> trackOverlays() const
    {
        // Relies on the manager placing its overlays after the base ones, in the view's order.
        return std::vector<std::shared_ptr<Overlay>>(view.overlays.begin() + static_cast<long>(baseOverlays.size()),
                                                     view.overlays.end());
    }

    // exchange both reads and clears the flag, so each redraw request is counted once and the next
    // check starts from false.
    bool takeRedrawRequest() { return controller->redrawNeeded.exchange(false); }

    // The edited overlay shows the edited track: a line per segment with its points,
    // then a pin per waypoint at its position carrying it.
    void expectEditedOverlayMatchesModel()
    {
        const std::shared_ptr<GpsTrack> track = manager.editedTrack;
        ASSERT_TRUE(track);
        ASSERT_TRUE(manager.editedOverlay);
        std::vector<std::shared_ptr<OverlayItem>> items;
        {
            // The item list is copied under the overlay's mutex and then checked without holding
            // it.
            MapCore::CoreMutexLocker locker(manager.editedOverlay->mutex);
            items = manager.editedOverlay->items;
        }
        // Segment lines come first, then pins, so pin j sits at index segments.size() + j.
        ASSERT_EQ(items.size(), track->segments.size() + track->waypoints.size());
        for (std::size_t i = 0; i < track->segments.size(); ++i) {
            EXPECT_EQ(chainPoints(items[i]), modelPoints(*track->segments[i])) << "segment " << i;
        }
        for (std::size_t j = 0; j < track->waypoints.size(); ++j) {
            const auto marker = std::dynamic_pointer_cast<Marker>(items[track->segments.size() + j]);
            ASSERT_TRUE(marker) << "waypoint " << j;
            EXPECT_EQ(marker->payload, track->waypoints[j]);
            EXPECT_EQ(marker->position, GeoPoint(track->waypoints[j]->latitude, track->waypoints[j]->longitude));
            EXPECT_TRUE(marker->anchorBottom);
            EXPECT_FALSE(marker->centered);
        }
    }

    // The 200×150 size makes (100, 75) the view centre, which the colour test reads.
    TestMapView view{200, 150};
    std::vector<std::shared_ptr<Overlay>> baseOverlays;
    std::shared_ptr<OverlayController> controller;
    // Declared after view so it is built with a live view and destroyed before it.
    TrackManager manager{&view};
};

TEST_F(TrackDisplayTest, ShowingATrackAddsOneOverlayOfLinesThenPins)
{
    auto track = makeTrack(3, 4, 2);
    // Latitude 91 is beyond the valid range; item 4 checks where that pin ends up.
    track->waypoints[1]->latitude = 91.0;
    auto image = pinImage();
    // No paint and not a route, so the lines are expected to use fallbackTrackPaint.
    manager.displayTrack(track, image, nullptr, false, nullptr);
    ASSERT_EQ(trackOverlays().size(), 1u);
    EXPECT_TRUE(takeRedrawRequest());

    const auto overlay = std::dynamic_pointer_cast<ListOverlay>(trackOverlays()[0]);
    ASSERT_TRUE(overlay);
    // 3 segment lines plus 2 pins gives 5 items.
    ASSERT_EQ(overlay->items.size(), 5u);
    for (int i = 0; i < 3; ++i) {
        const auto line = std::dynamic_pointer_cast<Polyline>(overlay->items[i]);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->paint, manager.fallbackTrackPaint);
        EXPECT_EQ(line->chain->geoPoints, modelPoints(*track->segments[i]));
        EXPECT_FALSE(line->payload);
    }
    for (int j = 0; j < 2; ++j) {
        const auto marker = std::dynamic_pointer_cast<Marker>(overlay->items[3 + j]);
        ASSERT_TRUE(marker);
        EXPECT_EQ(marker->payload, track->waypoints[j]);
        EXPECT_EQ(marker->bitmap, image);
        EXPECT_TRUE(marker->anchorBottom);
        // Displaying a track as a non-route marks its waypoints KIND_TRACK.
        EXPECT_EQ(track->waypoints[j]->kind, TrackWayPoint::KIND_TRACK);
    }
    const auto outOfRange = std::dynamic_pointer_cast<Marker>(overlay->items[4]);
    // The out-of-range latitude is expected as 0 while the longitude is kept.
    EXPECT_EQ(outOfRange->position, GeoPoint(0.0, 16.371));

    // The same object again: nothing; an equal track with another identity: shown.
    manager.displayTrack(track, image, nullptr, false, nullptr);
    EXPECT_EQ(trackOverlays().size(), 1u);
    // The copy has equal contents but is a different object with a different uniqueId.
    auto copy = std::make_shared<GpsTrack>(*track);
    copy->uniqueId = track->uniqueId + 100000;
    manager.displayTrack(copy, image, nullptr, false, nullptr);
    EXPECT_EQ(trackOverlays().size(), 2u);
    // The test expects currentRouteLine to name the copy's third line, its last segment, even
    // though it was not shown as a route.
    EXPECT_EQ(manager.currentRouteLine, std::dynamic_pointer_cast<ListOverlay>(trackOverlays()[1])->items[2]);
}

// A file may hold tens of thousands of waypoints: a pin costs some hundred bytes, not a
// drawing surface of its own, and pins drawn one after another through what they share
// each land where they stand.
TEST_F(TrackDisplayTest, PinsCostLittleEachAndEachDrawsWhereItStands)
{
    constexpr int kPins = 20000;
    auto many = makeTrack(0, 0, kPins);
    // Memory growth is measured from here; where the measurement cannot start, the test is
    // skipped.
    TestSupport::PeakMemory peak;
    if (!peak.start()) {
        GTEST_SKIP() << peak.error();
    }
    manager.displayTrack(many, pinImage(), nullptr, false, nullptr);
    // The bound is 1024 bytes per pin, 20,480,000 bytes in total for the 20000 pins.
    EXPECT_LT(peak.growth(), kPins * 1024LL);
    ASSERT_EQ(trackOverlays().size(), 1u);

    // Three pins with their feet at target pixels (14, 32), (34, 32) and (54, 52).
    const double originX = std::floor(MapCore::MercatorProjection::longitudeToPixelX(16.37, 14, 256));
    const double originY = std::floor(MapCore::MercatorProjection::latitudeToPixelY(48.2, 14, 256));
    auto three = makeTrack(0, 0, 3);
    const int feet[3][2] = {{14, 32}, {34, 32}, {54, 52}};
    for (int i = 0; i < 3; ++i) {
        // Adding 0.5 puts each waypoint at the centre of its target pixel, so rounding in the
        // projection cannot move a pin by one pixel.
        three->waypoints[i]->longitude =
            MapCore::MercatorProjection::pixelXToLongitude(originX + feet[i][0] + 0.5, 14, 256);
        three->waypoints[i]->latitude =
            MapCore::MercatorProjection::pixelYToLatitude(originY + feet[i][1] + 0.5, 14, 256);
    }
    manager.displayTrack(three, pinImage(), nullptr, false, nullptr);
    ASSERT_EQ(trackOverlays().size(), 2u);
    auto target = std::make_shared<AGGBitmap>(64, 64, 4);
    std::memset(target->getPixels(), 0, 64 * 64 * 4);
    // Drawn straight into the 64×64 target with origin as its top-left corner, so target pixel =
    // world pixel − origin.
    trackOverlays()[1]->drawAt(MapCore::BoundingBox(), 14, target, MapCore::Point(originX, originY), 0.0f);
    int covered = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Byte 3 of each 4-byte pixel is read as alpha; nonzero means a pin painted it.
            const bool painted = target->getPixels()[(y * 64 + x) * 4 + 3] != 0;
            const bool underPin = std::any_of(std::begin(feet), std::end(feet), [x, y](const int* foot) {
                // A pin is centred across its foot and stands on it. For foot (14, 32) it covers x
                // 10..17 and y 20..31. The three boxes do not overlap.
                return x >= foot[0] - 4 && x < foot[0] + 4 && y >= foot[1] - 12 && y < foot[1];
            });
            EXPECT_EQ(painted, underPin) << x << "," << y;
            covered += painted ? 1 : 0;
        }
    }
    // Three opaque 8×12 pins cover 288 pixels, and no pixel outside them is painted.
    EXPECT_EQ(covered, 3 * 8 * 12);
}

TEST_F(TrackDisplayTest, RemovingATrackTakesItsOverlayOffUntilShownAgain)
{
    auto first = makeTrack(1, 3, 0);
    auto second = makeTrack(1, 3, 0);
    // Removing a track that was never shown returns false and requests no redraw.
    EXPECT_FALSE(manager.removeTrack(first)) << "never shown";
    EXPECT_FALSE(takeRedrawRequest());

    manager.displayTrack(first, nullptr, nullptr, false, nullptr);
    manager.displayTrack(second, nullptr, nullptr, false, nullptr);
    const std::shared_ptr<Overlay> secondOverlay = trackOverlays()[1];
    // Clears the requests left by the two displays, so the next check sees only the removal.
    takeRedrawRequest();
    EXPECT_TRUE(manager.removeTrack(first));
    EXPECT_TRUE(takeRedrawRequest());
    ASSERT_EQ(trackOverlays().size(), 1u);
    // Only the first track's overlay leaves; the second keeps its identity.
    EXPECT_EQ(trackOverlays()[0], secondOverlay);
    EXPECT_FALSE(manager.removeTrack(first));

    // Removal also makes the manager forget the track, so showing it again adds a new overlay
    // instead of being skipped.
    manager.displayTrack(first, nullptr, nullptr, false, nullptr);
    EXPECT_EQ(trackOverlays().size(), 2u);
    EXPECT_EQ(manager.displayedTracks.size(), 2u);
}

TEST_F(TrackDisplayTest, RoutesGoBelowTheEditedTrackAndOnTopOtherwise)
{
    auto route = makeTrack(2, 3, 1);
    // Shown as a route, the track becomes currentRoute, its waypoints become KIND_ROUTE and its
    // lines use defaultRoutePaint.
    manager.displayTrack(route, nullptr, nullptr, true, nullptr);
    EXPECT_EQ(manager.currentRoute, route);
    EXPECT_EQ(route->waypoints[0]->kind, TrackWayPoint::KIND_ROUTE);
    const auto routeOverlay = std::dynamic_pointer_cast<ListOverlay>(trackOverlays().back());
    EXPECT_EQ(std::dynamic_pointer_cast<Polyline>(routeOverlay->items[0])->paint, manager.defaultRoutePaint);

    // Editing mode adds the edited overlay above the first route.
    manager.startTrackEditingMode(nullptr, nullptr);
    auto secondRoute = makeTrack(1, 3, 0);
    auto pattern = std::make_shared<AGGBitmap>(8, 4, 4);
    auto ownPaint = std::make_shared<AGGPaint>();
    // A route shown during editing goes in just below the edited overlay and keeps its own paint
    // and pattern.
    manager.displayTrack(secondRoute, nullptr, ownPaint, true, pattern);
    const auto overlays = trackOverlays();
    ASSERT_EQ(overlays.size(), 3u);
    EXPECT_EQ(overlays[2], manager.editedOverlay) << "the edited track stays on top";
    const auto line = std::dynamic_pointer_cast<Polyline>(std::dynamic_pointer_cast<ListOverlay>(overlays[1])->items[0]);
    EXPECT_EQ(line->paint, ownPaint);
    EXPECT_EQ(line->pattern, pattern);

    auto replacement = std::make_shared<AGGBitmap>(16, 4, 4);
    // The pattern is changed on the existing current route line without rebuilding the overlay.
    manager.setRoutePattern(replacement);
    EXPECT_EQ(line->pattern, replacement);

    // Only the current (second) route is taken off; the first route and the edited overlay remain,
    // so a second call finds nothing.
    EXPECT_TRUE(manager.removeCurrentRoute());
    EXPECT_FALSE(manager.currentRoute);
    EXPECT_FALSE(manager.currentRouteLine);
    EXPECT_EQ(trackOverlays().size(), 2u);
    EXPECT_FALSE(manager.removeCurrentRoute());
}

// Recolouring changes the paints the lines draw with, and nothing else.
TEST_F(TrackDisplayTest, RecolouringChangesPaintsOnly)
{
    manager.startTrackEditingMode(nullptr, makeTrack(2, 3, 1));
    const auto before = view.overlays;
    std::vector<std::shared_ptr<OverlayItem>> items = manager.editedOverlay->items;
    const std::shared_ptr<AGGPaint> paint = manager.defaultTrackPaint;
    // The paint object is changed in place rather than replaced, so lines holding it redraw in the
    // new colour. The four values pack in argument order, 10, 20, 30, 40 → 0x0A141E28.
    manager.updateDefaultTrackColorAndWidth(10, 20, 30, 40, 3.0f);
    EXPECT_EQ(paint, manager.defaultTrackPaint);
    EXPECT_EQ(static_cast<uint32_t>(paint->getColor()), 0x0A141E28u);
    EXPECT_FLOAT_EQ(paint->getStrokeWidth(), 3.0f);
    // The overlays and the edited items are the same objects as before.
    EXPECT_EQ(view.overlays, before);
    EXPECT_EQ(manager.editedOverlay->items, items);
    manager.updateDefaultRouteColorAndWidth(255, 255, 0, 255, 6.0f);
    // Packed the same way: 255, 255, 0, 255 → 0xFFFF00FF.
    EXPECT_EQ(static_cast<uint32_t>(manager.defaultRoutePaint->getColor()), 0xFFFF00FFu);
    EXPECT_FLOAT_EQ(manager.defaultRoutePaint->getStrokeWidth(), 6.0f);
}

TEST_F(TrackDisplayTest, NewEditedTrackIsStampedWithTheWallClockAndShowsOneEmptyLine)
{
    auto bitmap = pinImage();
    // The bracketing std::time readings have one-second resolution, so the stamps are checked
    // between them inclusive.
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    manager.startTrackEditingMode(bitmap, nullptr);
    const int64_t after = static_cast<int64_t>(std::time(nullptr));
    ASSERT_TRUE(manager.editedTrack);
    EXPECT_GE(manager.editedTrack->time, before);
    EXPECT_LE(manager.editedTrack->time, after);
    ASSERT_EQ(manager.editedTrack->segments.size(), 1u);
    EXPECT_GE(manager.editedTrack->segments[0]->startTime, before);
    EXPECT_LE(manager.editedTrack->segments[0]->startTime, after);
    ASSERT_EQ(manager.editedOverlay->items.size(), 1u);
    // A new edited track starts with one segment and a matching empty line.
    EXPECT_TRUE(chainPoints(manager.editedOverlay->items[0]).empty());
    EXPECT_EQ(trackOverlays().back(), manager.editedOverlay);
    EXPECT_EQ(manager.editedWaypointBitmap, bitmap);
    EXPECT_TRUE(takeRedrawRequest());
    EXPECT_EQ(manager.getEditedTrack(), manager.editedTrack);

    // Starting again replaces the bitmap (also by an empty one) and the edited overlay.
    manager.startTrackEditingMode(nullptr, nullptr);
    EXPECT_FALSE(manager.editedWaypointBitmap);
    // The earlier edited overlay is replaced, not stacked, so there is still only one.
    EXPECT_EQ(trackOverlays().size(), 1u);

    // Stopping takes the edited overlay off the view and clears the edited track and overlay.
    manager.stopTrackEditingMode();
    EXPECT_TRUE(trackOverlays().empty());
    EXPECT_FALSE(manager.editedTrack);
    EXPECT_FALSE(manager.editedOverlay);
    manager.editedWaypointBitmap = bitmap;
    manager.stopTrackEditingMode();
    EXPECT_EQ(manager.editedWaypointBitmap, bitmap) << "stopping keeps the bitmap";
}

// The main window changes the edited track and tells the manager point by point; model
// and overlay stay equal through appending, deleting and moving.
TEST_F(TrackDisplayTest, EditingSequencesKeepModelAndOverlayEqual)
{
    manager.startTrackEditingMode(pinImage(), nullptr);
    const std::shared_ptr<GpsTrack> track = manager.editedTrack;
    // Each edit changes the model first and then tells the manager, as the main window does.
    auto appendPoint = [&](int segment, double lat, double lon) {
        track->segments[static_cast<std::size_t>(segment)]->addTrackPoint(
            std::make_shared<TrackPoint>(lat, lon, 0.0f, 0, -1.0f, -1, 0.0f, -1));
        manager.requestEditedTrackRedrawLastTrackPointOnly(GeoPoint(lat, lon), segment);
    };
    auto deletePoint = [&](int segment, int index) {
        auto& points = track->segments[static_cast<std::size_t>(segment)]->points;
        points.erase(points.begin() + index);
        manager.requestEditedTrackRedrawDeleteTrackPointOnly(index, segment);
    };

    for (int i = 0; i < 5; ++i) {
        appendPoint(0, 48.2, 16.37 + 0.001 * i);
    }
    expectEditedOverlayMatchesModel();
    takeRedrawRequest();
    // Deleting the last point must both update the line and request a redraw.
    deletePoint(0, 4); // the last
    EXPECT_TRUE(takeRedrawRequest());
    expectEditedOverlayMatchesModel();
    deletePoint(0, 1); // in the middle
    expectEditedOverlayMatchesModel();

    auto waypoint = std::make_shared<TrackWayPoint>(48.3, 16.4, 0.0f, 0, "a", "", -1, true);
    track->waypoints.push_back(waypoint);
    // true asks for a redraw now; the pin goes at index segments + waypoints − 1.
    manager.editedTrackAddWaypointForDrawing(waypoint, true);
    expectEditedOverlayMatchesModel();

    auto quiet = std::make_shared<TrackWayPoint>(48.31, 16.41, 0.0f, 0, "b", "", -1, true);
    track->waypoints.push_back(quiet);
    takeRedrawRequest();
    manager.editedTrackAddWaypointForDrawing(quiet, false);
    EXPECT_FALSE(takeRedrawRequest()) << "drawn at the next redraw";
    expectEditedOverlayMatchesModel();

    waypoint->latitude = 48.25;
    waypoint->longitude = 16.45;
    // The pin follows the waypoint's new position, looked up by its pointer.
    manager.requestEditedTrackWaypointRedraw(waypoint.get());
    EXPECT_TRUE(takeRedrawRequest());
    expectEditedOverlayMatchesModel();

    // A new segment and a removed waypoint: the full rebuild restores the layout.
    track->segments.push_back(std::make_shared<TrackSegment>());
    appendPoint(1, 48.0, 16.0); // refused by the overlay: slot 1 still holds the first pin
    track->waypoints.erase(track->waypoints.begin());
    // After the full rebuild, item 1 is the line of segment 1 and the single remaining waypoint's
    // pin follows it.
    manager.requestEditedTrackRedraw(true, true);
    expectEditedOverlayMatchesModel();
    // With the layout restored, the per-point append reaches segment 1 again.
    appendPoint(1, 48.01, 16.01);
    expectEditedOverlayMatchesModel();
}

TEST_F(TrackDisplayTest, OutOfRangeIndexesAreRefused)
{
    manager.startTrackEditingMode(nullptr, makeTrack(1, 3, 1));
    expectEditedOverlayMatchesModel();
    takeRedrawRequest();

    // -1, 1 (there is only one segment) and 1000 are all outside the track, so none of these calls
    // changes the overlay or asks for a redraw.
    for (const int segment : {-1, 1, 1000}) {
        manager.requestEditedTrackRedrawLastTrackPointOnly(GeoPoint(1, 1), segment);
        manager.requestEditedTrackRedrawDeleteTrackPointOnly(0, segment);
    }
    EXPECT_FALSE(takeRedrawRequest());
    expectEditedOverlayMatchesModel();

    // A point index outside the line removes nothing but projects the line again.
    const auto line = std::dynamic_pointer_cast<Polyline>(manager.editedOverlay->items[0]);
    // The line has 3 points (indices 0..2), so -1, 3 and 99 all lie outside it.
    for (const int point : {-1, 3, 99}) {
        manager.requestEditedTrackRedrawDeleteTrackPointOnly(point, 0);
        EXPECT_TRUE(takeRedrawRequest());
        EXPECT_TRUE(line->chain->invalidated);
        // Cleared so that each iteration checks that its own call set the flag again.
        line->chain->invalidated = false;
    }
    expectEditedOverlayMatchesModel();

    // A waypoint not in the edited track is not looked up by position.
    TrackWayPoint stranger(1, 1, 0.0f, 0, "", "", -1, true);
    manager.requestEditedTrackWaypointRedraw(&stranger);
    // Neither a stranger with matching coordinates nor a null pointer leads to a redraw.
    manager.requestEditedTrackWaypointRedraw(nullptr);
    EXPECT_FALSE(takeRedrawRequest());

    // Layout broken by the caller (a waypoint added to the model only): the marker's slot
    // does not exist and nothing is touched.
    auto unseen = std::make_shared<TrackWayPoint>(2, 2, 0.0f, 0, "", "", -1, true);
    manager.editedTrack->waypoints.push_back(unseen);
    manager.requestEditedTrackWaypointRedraw(unseen.get());
    EXPECT_FALSE(takeRedrawRequest());
}

TEST(TrackDisplayWithoutView, OnlyPreparesTheEditedTrack)
{
    // Built without a view: tracks cannot be shown, but the edited track is still prepared.
    TrackManager manager;
    auto track = makeTrack(1, 2, 1);
    manager.displayTrack(track, nullptr, nullptr, false, nullptr);
    EXPECT_TRUE(manager.displayedTracks.empty());
    EXPECT_FALSE(manager.removeTrack(track));
    EXPECT_FALSE(manager.removeCurrentRoute());
    // Still creates an edited track with one segment and an overlay with one line.
    manager.startTrackEditingMode(nullptr, nullptr);
    ASSERT_TRUE(manager.editedTrack);
    EXPECT_EQ(manager.editedTrack->segments.size(), 1u);
    manager.requestEditedTrackRedraw(true, true);
    manager.requestEditedTrackRedrawLastTrackPointOnly(GeoPoint(1, 1), 0);
    // Neither the rebuild nor the append puts a point on the line; the model segment is also empty
    // here.
    EXPECT_TRUE(chainPoints(manager.editedOverlay->items[0]).empty());
    manager.stopTrackEditingMode();
    // Without a view, stopping leaves the edited track in place.
    EXPECT_TRUE(manager.editedTrack) << "nothing to take off a map";
}

// The edited track is drawn in the default track colour, on the view's pixels.
TEST_F(TrackDisplayTest, EditedTrackIsDrawnInItsColourOnTheMap)
{
    // createViewParts provides mapViewPosition; with centre (48.2, 16.37) at zoom 14, that spot is
    // drawn at view pixel (100, 75).
    view.createViewParts();
    view.mapViewPosition->setCenterInternal(GeoPoint(48.2, 16.37));
    view.mapViewPosition->setZoomLevelInternal(14);
    manager.startTrackEditingMode(nullptr, nullptr);
    const std::shared_ptr<GpsTrack> track = manager.editedTrack;
    // A line through the view centre, 40 pixels west to 40 pixels east.
    const double x = MapCore::MercatorProjection::longitudeToPixelX(16.37, 14, 256);
    const double y = MapCore::MercatorProjection::latitudeToPixelY(48.2, 14, 256);
    // Both ends share the centre's pixel row, so the 80-pixel line runs horizontally through pixel
    // (100, 75).
    for (const double dx : {-40.0, 40.0}) {
        const GeoPoint p(MapCore::MercatorProjection::pixelYToLatitude(y, 14, 256),
                         MapCore::MercatorProjection::pixelXToLongitude(x + dx, 14, 256));
        track->segments[0]->addTrackPoint(std::make_shared<TrackPoint>(p.latitude, p.longitude, 0.0f, 0, -1.0f, -1, 0.0f, -1));
        manager.requestEditedTrackRedrawLastTrackPointOnly(p, 0);
    }
    // checkSize prepares the bitmaps for the view size, and checkRedraw then draws the overlays
    // once on this thread.
    ASSERT_TRUE(controller->checkSize());
    controller->checkRedraw();
    ASSERT_TRUE(controller->frontBitmap);
    // Row 75 of a 200-pixel-wide, 4-byte image: byte offset (75 * 200 + 100) * 4 is pixel (100,
    // 75).
    const unsigned char* pixel = controller->frontBitmap->getPixels() + (75 * 200 + 100) * 4;
    EXPECT_EQ(pixel[0], 255) << "blue";
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(pixel[3], 255);
    // Pixel (100, 60), 15 rows above the line, is expected to stay fully transparent.
    const unsigned char* beside = controller->frontBitmap->getPixels() + (60 * 200 + 100) * 4;
    EXPECT_EQ(beside[3], 0);
}

} // namespace
