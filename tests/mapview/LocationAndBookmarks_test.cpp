/*
 * Tests drawing and hit-testing of the location overlay and the bookmarks overlay. Each drawing
 * test clears a 200 x 200 four-channel bitmap, draws into a box from boxAround that puts the point
 * of interest at pixel (100, 100), and then reads single pixels or asks isUnderPixelPosition at
 * that point. The location tests check that setLocation copies the point to both the marker and
 * the accuracy circle, that coordinates out of range become 0, and that the circle is hit before
 * the marker. The bookmark tests check one pin per addBookmark, a map keyed by the waypoint
 * pointer, and how removal, updates and hidden bookmarks behave.
 */
#include "canvas/AGGBitmap.h"
#include "core/CoreMutexLocker.h"
#include "core/MercatorProjection.h"
#include "core/TrackWayPoint.h"
#include "mapview/BookmarksOverlay.h"
#include "mapview/CircleOverlay.h"
#include "mapview/LocationOverlay.h"
#include "mapview/Marker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using MapCore::GeoPoint;
using MapCore::MercatorProjection;
using namespace MapGenerator;

namespace {

// Shared by boxAround, every draw call and CircleOverlay::metersToPixels, so pixel sizes computed
// in a test match what the overlay drew.
constexpr uint8_t ZOOM = 15;

std::shared_ptr<AGGBitmap> clearBitmap(int width, int height)
{
    auto bitmap = std::make_shared<AGGBitmap>(width, height, 4);
    // Zeroes all four channels, so any nonzero alpha found later was put there by a draw; the size
    // is cast to size_t before multiplying so the byte count cannot overflow int.
    std::memset(bitmap->getPixels(), 0, static_cast<std::size_t>(width) * height * 4);
    return bitmap;
}

// Opaque red, as blue, green, red, alpha.
std::shared_ptr<AGGBitmap> redBitmap(int width, int height)
{
    auto bitmap = std::make_shared<AGGBitmap>(width, height, 4);
    for (int i = 0; i < width * height; ++i) {
        unsigned char* p = bitmap->getPixels() + 4 * i;
        p[0] = 0;
        p[1] = 0;
        p[2] = 255;
        p[3] = 255;
    }
    return bitmap;
}

// No bounds check: rows are width * 4 bytes, so pixel (100, 130) of a 200-wide bitmap starts at
// byte (130 * 200 + 100) * 4 = 104400.
const unsigned char* pixel(AGGBitmap& bitmap, int x, int y)
{
    return bitmap.getPixels() + (static_cast<std::size_t>(y) * bitmap.getWidth() + x) * 4;
}

// A box whose north-west corner lies 100 pixels west and north of the point, so the point
// is target pixel (100, 100).
MapCore::BoundingBox boxAround(const GeoPoint& point)
{
    // Flooring makes the box edges whole pixel offsets, so the point falls inside pixel (100,
    // 100). Pixel y grows southward, so y + 100 gives the southern (minimum) latitude and y - 100
    // gives the northern one.
    const double x = std::floor(MercatorProjection::longitudeToPixelX(point.longitude, ZOOM, 256));
    const double y = std::floor(MercatorProjection::latitudeToPixelY(point.latitude, ZOOM, 256));
    return MapCore::BoundingBox(MercatorProjection::pixelYToLatitude(y + 100, ZOOM, 256),
                                MercatorProjection::pixelXToLongitude(x - 100, ZOOM, 256),
                                MercatorProjection::pixelYToLatitude(y - 100, ZOOM, 256),
                                MercatorProjection::pixelXToLongitude(x + 100, ZOOM, 256));
}

// A new overlay is not visible: even with a marker bitmap set, drawing leaves every alpha at zero
// and nothing is hit at the point.
TEST(LocationOverlayTest, HiddenUntilMadeVisible)
{
    LocationOverlay overlay;
    overlay.positionMarker->bitmap = redBitmap(10, 10);
    auto target = clearBitmap(200, 200);
    overlay.draw(boxAround(GeoPoint(0, 0)), ZOOM, target, 0.0f);
    for (int i = 0; i < 200 * 200; ++i) {
        ASSERT_EQ(target->getPixels()[4 * i + 3], 0);
    }
    EXPECT_EQ(overlay.isUnderPixelPosition(100, 100), nullptr);
}

TEST(LocationOverlayTest, DrawsTheAccuracyCircleAndTheTurnedMarker)
{
    LocationOverlay overlay;
    overlay.positionMarker->bitmap = redBitmap(40, 4);
    overlay.visible = true;
    // The marker bitmap is a 40 x 4 red bar, so a turn shows as a change in where its ends fall.
    EXPECT_TRUE(overlay.setLocation(48.182, 16.3499, 100.0f, 33.0f));
    const GeoPoint where(48.182, 16.3499);
    EXPECT_EQ(overlay.positionMarker->position, where);
    EXPECT_EQ(overlay.accuracyCircle->center, where);
    EXPECT_FLOAT_EQ(overlay.positionMarker->rotation, 33.0f);

    auto target = clearBitmap(200, 200);
    overlay.draw(boxAround(where), ZOOM, target, 0.0f);
    // The 100 m accuracy radius in pixels at this latitude and zoom; the test expects the circle's
    // left and right edges to lie two radii apart.
    const double r = CircleOverlay::metersToPixels(48.182, 100, ZOOM);
    EXPECT_NEAR(overlay.accuracyCircle->right - overlay.accuracyCircle->left, 2 * r, 1e-3);
    // Translucent green inside the circle, nothing outside it.
    const unsigned char* inside = pixel(*target, 100, 100 + static_cast<int>(r * 0.7));
    EXPECT_GT(inside[1], inside[2]);
    EXPECT_GT(inside[3], 100);
    EXPECT_LT(inside[3], 255);
    EXPECT_EQ(pixel(*target, 100, 100 + static_cast<int>(r) + 4)[3], 0);
    // The bar turned by 33 degrees clockwise about its centre: its east end moved down.
    const double angle = 33.0 * M_PI / 180.0;
    const unsigned char* turnedEnd =
        pixel(*target, static_cast<int>(std::lround(100 + 15 * std::cos(angle))),
              static_cast<int>(std::lround(100 + 15 * std::sin(angle))));
    EXPECT_GT(turnedEnd[2], 200);
    EXPECT_LT(turnedEnd[1], 100);
    // Pixel (115, 100) would lie on the bar if it had not been turned.
    const unsigned char* unturnedEnd = pixel(*target, 115, 100);
    EXPECT_LT(unturnedEnd[2], 200) << "no red where the unturned bar would end";
}

TEST(LocationOverlayTest, ReplacesCoordinatesOutOfRangeAndTestsTheCircleFirst)
{
    LocationOverlay overlay;
    // Latitude 91 is out of range and is replaced by 0, while the valid longitude is kept; the
    // same applies to a NaN longitude below.
    overlay.setLocation(91.0, 16.3, 50.0f, 0.0f);
    EXPECT_EQ(overlay.positionMarker->position, GeoPoint(0.0, 16.3));
    EXPECT_EQ(overlay.accuracyCircle->center, GeoPoint(0.0, 16.3));
    overlay.setLocation(10.0, std::nan(""), 50.0f, 0.0f);
    EXPECT_EQ(overlay.accuracyCircle->center, GeoPoint(10.0, 0.0));

    overlay.positionMarker->bitmap = redBitmap(10, 10);
    overlay.visible = true;
    overlay.setLocation(48.2, 16.37, 100.0f, 0.0f);
    auto target = clearBitmap(200, 200);
    overlay.draw(boxAround(GeoPoint(48.2, 16.37)), ZOOM, target, 0.0f);
    // Both the circle and the marker cover (100, 100), and the circle is the one returned.
    EXPECT_EQ(overlay.isUnderPixelPosition(100, 100), overlay.accuracyCircle);

    overlay.showCircle = false;
    auto again = clearBitmap(200, 200);
    overlay.draw(boxAround(GeoPoint(48.2, 16.37)), ZOOM, again, 0.0f);
    EXPECT_EQ(overlay.isUnderPixelPosition(100, 100), overlay.positionMarker);
    // Pixel (100, 130) lies 30 pixels below the point, inside the 100 m circle but beyond the 10 x
    // 10 marker, so zero alpha there means no circle was drawn.
    EXPECT_EQ(pixel(*again, 100, 130)[3], 0) << "no circle drawn";
    overlay.showMarker = false;
    // No redraw happens after showMarker is cleared, yet the hit test already returns nullptr.
    EXPECT_EQ(overlay.isUnderPixelPosition(100, 100), nullptr);
}

// The row id is what getBookmarkForDBRowId looks up; the kind is set to bookmark after
// construction.
std::shared_ptr<MapTrack::TrackWayPoint> bookmark(double latitude, double longitude, int64_t rowId)
{
    auto waypoint = std::make_shared<MapTrack::TrackWayPoint>(latitude, longitude, 0.0f, 0, "b", "", rowId, true);
    waypoint->kind = MapTrack::TrackWayPoint::KIND_BOOKMARK;
    return waypoint;
}

TEST(BookmarksOverlayTest, PinsPerBookmarkKeyedByIdentity)
{
    BookmarksOverlay overlay;
    auto image = redBitmap(10, 20);
    auto first = bookmark(91.0, 16.0, 7);
    auto second = bookmark(48.0, 16.0, 8);
    overlay.addBookmark(first, image);
    overlay.addBookmark(second, image);
    ASSERT_EQ(overlay.items.size(), 2u);
    const auto pin = std::dynamic_pointer_cast<Marker>(overlay.items[0]);
    // The out-of-range latitude 91 is stored as 0 on the pin, which is anchored at its bottom edge
    // rather than centred.
    EXPECT_EQ(pin->position, GeoPoint(0.0, 16.0));
    EXPECT_TRUE(pin->anchorBottom);
    EXPECT_FALSE(pin->centered);
    EXPECT_EQ(pin->payload, first);
    EXPECT_EQ(overlay.getBookmarkForDBRowId(8), second);
    EXPECT_EQ(overlay.getBookmarkForDBRowId(9), nullptr);

    // The same bookmark twice: two pins, one entry; removing removes the entry's pin.
    overlay.addBookmark(first, image);
    EXPECT_EQ(overlay.items.size(), 3u);
    EXPECT_EQ(overlay.bookmarks.size(), 2u);
    overlay.removeBookmark(first);
    ASSERT_EQ(overlay.items.size(), 2u);
    EXPECT_EQ(overlay.items[0]->payload, second);
    EXPECT_EQ(overlay.items[1]->payload, first);
    EXPECT_EQ(overlay.bookmarks.count(first), 0u);
    overlay.removeBookmark(first);
    EXPECT_EQ(overlay.items.size(), 2u);

    // Updates move and hide the known pin; unknown bookmarks change nothing.
    second->latitude = 47.5;
    second->visible = false;
    // updateBookmark copies the waypoint's latitude and visibility onto its pin. A waypoint that
    // was never added is ignored by both update and remove.
    overlay.updateBookmark(second);
    const auto secondPin = overlay.bookmarks.at(second);
    EXPECT_EQ(secondPin->position, GeoPoint(47.5, 16.0));
    EXPECT_FALSE(secondPin->visible);
    auto stranger = bookmark(1.0, 1.0, 9);
    overlay.updateBookmark(stranger);
    overlay.removeBookmark(stranger);
    EXPECT_EQ(overlay.items.size(), 2u);
    EXPECT_EQ(overlay.bookmarks.size(), 1u);
}

TEST(BookmarksOverlayTest, HiddenBookmarksAreNeitherDrawnNorHit)
{
    BookmarksOverlay overlay;
    const GeoPoint where(48.2, 16.37);
    auto hidden = bookmark(where.latitude, where.longitude, 1);
    hidden->visible = false;
    overlay.addBookmark(hidden, redBitmap(10, 20));
    auto target = clearBitmap(200, 200);
    overlay.draw(boxAround(where), ZOOM, target, 0.0f);
    // The pin is 10 x 20 and anchored at its bottom, so (100, 90) lies 10 pixels above the point,
    // inside the pin's image.
    EXPECT_EQ(pixel(*target, 100, 90)[3], 0);
    EXPECT_EQ(overlay.isUnderPixelPosition(100, 90), nullptr);

    hidden->visible = true;
    overlay.updateBookmark(hidden);
    overlay.draw(boxAround(where), ZOOM, target, 0.0f);
    // Channel 2 is red in this byte order, so the pin is drawn once the change of visibility is
    // passed on through updateBookmark.
    EXPECT_EQ(pixel(*target, 100, 90)[2], 255) << "a pin standing on its point";
    EXPECT_EQ(overlay.isUnderPixelPosition(100, 90), overlay.items[0]);
}

} // namespace
