/*
 * Tests the map overlay items and their geometry. A PolygonalChain projects geo points to pixel
 * pairs relative to an origin, caches them per zoom and thins them by a minimum step in
 * kilometres. Polylines, markers, circles and polygons draw into cleared four-byte bitmaps and
 * report boxes that the tests hit-test. A list overlay draws its items in list order and answers
 * hit queries. Helpers build bitmaps and paints. Tests that set the global scale factor must do so
 * before computing the tile size, and the fixture resets it after each test.
 */
#include "canvas/AGGBitmap.h"
#include "canvas/AGGPaint.h"
#include "core/CoordinatesUtil.h"
#include "core/CoreMutexLocker.h"
#include "core/MapSettings.h"
#include "core/MercatorProjection.h"
#include "core/TrackWayPoint.h"
#include "mapview/CircleOverlay.h"
#include "mapview/ListOverlay.h"
#include "mapview/Marker.h"
#include "mapview/Polygon.h"
#include "mapview/PolygonalChain.h"
#include "mapview/Polyline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using MapCore::GeoPoint;
using MapCore::MercatorProjection;
using MapCore::Point;
using namespace MapGenerator;

namespace {

// Every byte is zeroed, so any nonzero alpha afterwards was drawn by the item under test. The
// size_t cast makes the product width*height*4 in size_t rather than in int.
std::shared_ptr<AGGBitmap> clearItemBitmap(int width, int height)
{
    auto bitmap = std::make_shared<AGGBitmap>(width, height, 4);
    std::memset(bitmap->getPixels(), 0, static_cast<std::size_t>(width) * height * 4);
    return bitmap;
}

// Bytes go in blue, green, red, alpha order with alpha 255, so solidBitmap(w, h, 0, 0, 255) reads
// back 255 through redAt and 0 through the first byte.
std::shared_ptr<AGGBitmap> solidBitmap(int width, int height, unsigned char blue, unsigned char green,
                                       unsigned char red)
{
    auto bitmap = std::make_shared<AGGBitmap>(width, height, 4);
    unsigned char* p = bitmap->getPixels();
    for (int i = 0; i < width * height; ++i) {
        p[4 * i] = blue;
        p[4 * i + 1] = green;
        p[4 * i + 2] = red;
        p[4 * i + 3] = 255;
    }
    return bitmap;
}

// Coordinates outside the bitmap give -1 rather than reading out of range. An EXPECT_EQ(..., 0) or
// EXPECT_GT(..., 0) on an off-bitmap pixel therefore fails instead of passing by accident.
int alphaAt(AGGBitmap& bitmap, int x, int y)
{
    if (x < 0 || y < 0 || x >= bitmap.getWidth() || y >= bitmap.getHeight()) {
        return -1;
    }
    return bitmap.getPixels()[(static_cast<std::size_t>(y) * bitmap.getWidth() + x) * 4 + 3];
}

// No bounds check, unlike alphaAt: callers must pass coordinates inside the bitmap.
int redAt(AGGBitmap& bitmap, int x, int y)
{
    return bitmap.getPixels()[(static_cast<std::size_t>(y) * bitmap.getWidth() + x) * 4 + 2];
}

// Scans by alpha only, so any drawn pixel, whatever its colour, counts.
bool anyPixel(AGGBitmap& bitmap)
{
    for (int y = 0; y < bitmap.getHeight(); ++y) {
        for (int x = 0; x < bitmap.getWidth(); ++x) {
            if (alphaAt(bitmap, x, y) != 0) {
                return true;
            }
        }
    }
    return false;
}

// Gives a stroke-style paint of the given width with a fixed colour. Tests check coverage through
// alpha, not this colour.
std::shared_ptr<AGGPaint> strokePaint(float width)
{
    auto paint = std::make_shared<AGGPaint>();
    paint->setColor(static_cast<int>(0xFF0000FFu));
    paint->setStyle(MapRenderTheme::RenderDefs::Style::STROKE);
    paint->setStrokeWidth(width);
    return paint;
}

std::shared_ptr<AGGPaint> fillPaint()
{
    auto paint = std::make_shared<AGGPaint>();
    paint->setColor(static_cast<int>(0x00FF00FFu));
    paint->setStyle(MapRenderTheme::RenderDefs::Style::FILL);
    return paint;
}

// The scale factor is global in MapSettings, so a test that changes it would leave later tests
// projecting with a wrong tile size without this reset.
class OverlayItemsTest : public ::testing::Test {
protected:
    void TearDown() override { MapCore::MapSettings::setScaleFactor(1.0f); }
};

// --- Chains ---

TEST_F(OverlayItemsTest, ChainWithOnePointDrawsNothingAndKeepsItsCache)
{
    // With a single point, draw returns false and leaves the output vector as it was, neither
    // cleared nor appended. The cache fields keep their initial values.
    PolygonalChain chain({GeoPoint(10, 10)});
    std::vector<double> output{1.0, 2.0};
    EXPECT_FALSE(chain.draw(10, Point(0, 0), false, output, 0.0f));
    EXPECT_EQ(output, (std::vector<double>{1.0, 2.0}));
    EXPECT_TRUE(chain.pixelCache.empty());
    EXPECT_EQ(chain.cachedCount, 0);
    EXPECT_EQ(chain.cachedZoom, 0);
}

// Track points must sit exactly where the tiles put them, also deep in and at a scale
// factor: world pixels are far beyond what a float resolves at zoom 22.
TEST_F(OverlayItemsTest, ChainProjectsOntoTheWorldPixelsOfTheTiles)
{
    struct Case {
        uint8_t zoom;
        float scale;
    };
    // The tile size is 256 times the scale: scale 2 gives 512, which doubles the map size at the
    // same zoom.
    for (const Case c : {Case{5, 1.0f}, Case{12, 1.0f}, Case{18, 2.0f}, Case{22, 1.0f}, Case{22, 2.0f}}) {
        SCOPED_TRACE(testing::Message() << "zoom " << int(c.zoom) << " scale " << c.scale);
        MapCore::MapSettings::setScaleFactor(c.scale);
        const int tileSize = static_cast<int>(256 * c.scale);
        // The poles and the date line lie on the map's edges.
        const std::vector<GeoPoint> points{GeoPoint(48.2081743, 16.3738189), GeoPoint(48.2082, 16.37385),
                                           GeoPoint(-33.8688, 151.2093), GeoPoint(90.0, -180.0),
                                           GeoPoint(-89.5, 180.0)};
        // The origin is floored to whole pixels. The expected values below are the world pixel
        // minus that origin, compared with EXPECT_EQ, so the chain must yield the same doubles as
        // the projection, not merely close ones.
        const Point origin(std::floor(MercatorProjection::longitudeToPixelX(16.37, c.zoom, tileSize)),
                           std::floor(MercatorProjection::latitudeToPixelY(48.21, c.zoom, tileSize)));
        PolygonalChain chain(points);
        std::vector<double> output;
        // Drawn at the zoom above first: a zoom step reuses what the points gave there.
        ASSERT_TRUE(chain.draw(static_cast<uint8_t>(c.zoom + 1), origin, false, output, 0.0f));
        output.clear();
        ASSERT_TRUE(chain.draw(c.zoom, origin, false, output, 0.0f));
        // Each point gives two doubles, x then y, and with step 0 no point is left out.
        ASSERT_EQ(output.size(), 2 * points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(output[2 * i],
                      MercatorProjection::longitudeToPixelX(points[i].longitude, c.zoom, tileSize) - origin.x);
            EXPECT_EQ(output[2 * i + 1],
                      MercatorProjection::latitudeToPixelY(points[i].latitude, c.zoom, tileSize) - origin.y);
        }
    }
}

TEST_F(OverlayItemsTest, ChainKeepsItsProjectionPerZoomUntilItsPointsChange)
{
    // Points about 111 m apart along a meridian.
    std::vector<GeoPoint> points;
    // Latitude steps of 0.001 degree are about 111 m, so the 0.5 km step keeps roughly every fifth
    // point.
    for (int i = 0; i < 20; ++i) {
        points.emplace_back(10.0 + i * 0.001, 20.0);
    }
    PolygonalChain chain(points);
    std::vector<double> first;
    ASSERT_TRUE(chain.draw(10, Point(100, 200), false, first, 0.5f));
    const std::size_t kept = first.size();
    EXPECT_LT(kept, points.size() * 2) << "a 0.5 km step leaves points out";
    // The first point is always kept: at longitude 20 its x is the world pixel minus the origin x
    // of 100.
    EXPECT_EQ(first[0], MercatorProjection::longitudeToPixelX(20.0, 10, 256) - 100);

    // Same zoom and count: the cached pairs, shifted by the new origin, thinned as before.
    std::vector<double> second;
    // The origin moves by (+10, -10), so each cached x drops by 10 and each y grows by 10. The
    // step of 0 is ignored because zoom and point count are unchanged, and the earlier thinning is
    // kept.
    ASSERT_TRUE(chain.draw(10, Point(110, 190), false, second, 0.0f));
    ASSERT_EQ(second.size(), kept);
    for (std::size_t i = 0; i < kept; i += 2) {
        EXPECT_DOUBLE_EQ(second[i], first[i] - 10);
        EXPECT_DOUBLE_EQ(second[i + 1], first[i + 1] + 10);
    }

    // Invalidating forces a new projection with the new step (0: every point) and clears.
    {
        // The flag is written under the chain's own mutex. The null file and zero line are the
        // same arguments that CoreMutexLocker passes.
        chain.mutex.lock(nullptr, 0);
        chain.invalidated = true;
        chain.mutex.unlock(nullptr, 0);
    }
    std::vector<double> third;
    // After invalidation, step 0 keeps all 20 points (40 doubles), and draw clears the flag.
    ASSERT_TRUE(chain.draw(10, Point(0, 0), false, third, 0.0f));
    EXPECT_EQ(third.size(), points.size() * 2);
    EXPECT_FALSE(chain.invalidated);

    // A new point changes the count: projected again.
    chain.geoPoints.emplace_back(10.5, 20.0);
    std::vector<double> fourth;
    ASSERT_TRUE(chain.draw(10, Point(0, 0), false, fourth, 0.0f));
    EXPECT_EQ(fourth.size(), (points.size() + 1) * 2);
    EXPECT_EQ(chain.cachedCount, static_cast<int32_t>(points.size() + 1));

    // Another zoom: projected again.
    std::vector<double> fifth;
    // At zoom 11 the map is twice as large, so with a zero origin the first y is about twice the
    // zoom-10 value. The tolerance of one pixel covers rounding.
    ASSERT_TRUE(chain.draw(11, Point(0, 0), false, fifth, 0.0f));
    EXPECT_EQ(chain.cachedZoom, 11);
    EXPECT_NEAR(fifth[1], 2 * fourth[1], 1.0);
}

TEST_F(OverlayItemsTest, ChainClosesAnOpenRingOnlyWhenAsked)
{
    // An open triangle drawn with close=true gets a fourth pair that repeats the first, so 8
    // doubles, while isClosed stays false.
    PolygonalChain open({GeoPoint(0, 0), GeoPoint(0, 1), GeoPoint(1, 1)});
    std::vector<double> output;
    ASSERT_TRUE(open.draw(3, Point(0, 0), true, output, 0.0f));
    ASSERT_EQ(output.size(), 8u);
    EXPECT_EQ(output[6], output[0]);
    EXPECT_EQ(output[7], output[1]);
    EXPECT_FALSE(open.isClosed());

    // The first and last points are equal, so the ring is already closed and no extra pair is
    // added: 8 doubles for 4 points.
    PolygonalChain closed({GeoPoint(0, 0), GeoPoint(0, 1), GeoPoint(1, 1), GeoPoint(0, 0)});
    EXPECT_TRUE(closed.isClosed());
    output.clear();
    ASSERT_TRUE(closed.draw(3, Point(0, 0), true, output, 0.0f));
    EXPECT_EQ(output.size(), 8u);
}

// --- Lines ---

TEST_F(OverlayItemsTest, SegmentVisibilityFollowsTheOutcodeTest)
{
    struct Case {
        double x0, y0, x1, y1;
        bool visible;
    };
    // The target is 100 by 100 with inclusive edges. The corner cases differ by which side of
    // (0,0) the segment passes. The line x+y=40 crosses into the rectangle, while x+y=-5 stays
    // outside. A segment that only touches (100, 0) counts as visible.
    const Case cases[] = {
        {10, 10, 500, 500, true},     // one end inside
        {-10, 10, -20, 90, false},    // both left
        {10, -5, 90, -1, false},      // both above
        {-50, 50, 150, 50, true},     // crosses from outside to outside
        {-10, 50, 50, -10, true},     // cuts the corner
        {-10, 5, 5, -10, false},      // passes the corner outside
        {100, 0, 120, -10, true},     // touches the edge (closed rectangle)
        {-100, -100, 200, 200, true}, // diagonal through
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Polyline::segmentVisible(c.x0, c.y0, c.x1, c.y1, 100, 100), c.visible)
            << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    }
}

// A horizontal line lands on the row and columns the projection gives, at shallow and
// deep zoom levels and at scale factor 2.
TEST_F(OverlayItemsTest, PolylineLandsOnTheProjectedPixels)
{
    struct Case {
        uint8_t zoom;
        float scale;
    };
    for (const Case c : {Case{5, 1.0f}, Case{12, 1.0f}, Case{18, 1.0f}, Case{22, 1.0f}, Case{22, 2.0f}}) {
        SCOPED_TRACE(testing::Message() << "zoom " << int(c.zoom) << " scale " << c.scale);
        MapCore::MapSettings::setScaleFactor(c.scale);
        const int tileSize = static_cast<int>(256 * c.scale);
        const double mapSize = static_cast<double>(MercatorProjection::getMapSize(c.zoom, tileSize));
        const double lat = 48.2081743;
        const double lon1 = 16.3738189;
        // 360 degrees span mapSize pixels, so 60 pixels are 60*360/mapSize degrees. At zoom 5 and
        // scale 1 the map size is 8192 and the step is about 2.64 degrees.
        const double lon2 = lon1 + 60.0 * 360.0 / mapSize; // 60 pixels east
        const double x1 = MercatorProjection::longitudeToPixelX(lon1, c.zoom, tileSize);
        const double y = MercatorProjection::latitudeToPixelY(lat, c.zoom, tileSize);
        // The start lands 20 pixels right of and 20 below the top-left corner. Row 20 is then the
        // middle of the 41-pixel-high target.
        const Point origin(std::floor(x1) - 20, std::floor(y) - 20);

        auto line = std::make_shared<Polyline>(
            std::make_shared<PolygonalChain>(std::vector<GeoPoint>{GeoPoint(lat, lon1), GeoPoint(lat, lon2)}),
            strokePaint(2.0f));
        auto target = clearItemBitmap(100, 41);
        ASSERT_TRUE(line->draw(MapCore::BoundingBox(), c.zoom, target, origin, 0.0f));
        const int row = static_cast<int>(std::floor(y - origin.y));
        const int startColumn = static_cast<int>(std::floor(x1 - origin.x));
        EXPECT_EQ(row, 20);
        // A 2-pixel stroke covers the row at columns +1, +30 and +59. Three pixels above, below,
        // and past either end stay clear, so caps and width do not spread the line.
        EXPECT_GT(alphaAt(*target, startColumn + 30, row), 0);
        EXPECT_GT(alphaAt(*target, startColumn + 1, row), 0);
        EXPECT_GT(alphaAt(*target, startColumn + 59, row), 0);
        EXPECT_EQ(alphaAt(*target, startColumn + 30, row - 3), 0);
        EXPECT_EQ(alphaAt(*target, startColumn + 30, row + 3), 0);
        EXPECT_EQ(alphaAt(*target, startColumn - 3, row), 0);
        EXPECT_EQ(alphaAt(*target, startColumn + 63, row), 0);
    }
}

TEST_F(OverlayItemsTest, PolylineLeavesOutSegmentsBesideTheTargetAndIsNeverHit)
{
    // Every point far west of the target: nothing drawn, still a drawn line.
    const std::vector<GeoPoint> west{GeoPoint(0, -10), GeoPoint(0, -9), GeoPoint(1, -9)};
    // At zoom 10 one degree is about 728 pixels, so points 9 to 10 degrees west of the origin miss
    // a 64-pixel target even with a 30-pixel stroke. draw still returns true.
    Polyline hidden(std::make_shared<PolygonalChain>(west), strokePaint(30.0f));
    auto target = clearItemBitmap(64, 64);
    const Point origin(MercatorProjection::longitudeToPixelX(0, 10, 256),
                       MercatorProjection::latitudeToPixelY(1, 10, 256));
    EXPECT_TRUE(hidden.draw(MapCore::BoundingBox(), 10, target, origin, 0.0f));
    EXPECT_FALSE(anyPixel(*target));

    // A segment from outside to outside across the target is drawn.
    const Point left(-50, 32);
    const Point right(120, 32);
    const uint8_t zoom = 4;
    // Target pixels become geo points by adding the origin (1000, 1000) and inverting the
    // projection at zoom 4. Both ends, x -50 and x 120, lie outside the 64-wide target, yet the
    // segment crosses row 32.
    auto toGeo = [&](const Point& p) {
        return GeoPoint(MercatorProjection::pixelYToLatitude(p.y + 1000, zoom, 256),
                        MercatorProjection::pixelXToLongitude(p.x + 1000, zoom, 256));
    };
    Polyline across(std::make_shared<PolygonalChain>(std::vector<GeoPoint>{toGeo(left), toGeo(right)}),
                    strokePaint(2.0f));
    EXPECT_TRUE(across.draw(MapCore::BoundingBox(), zoom, target, Point(1000, 1000), 0.0f));
    EXPECT_GT(alphaAt(*target, 32, 32), 0);

    // Never hit, whatever its width, even on its own pixels.
    EXPECT_FALSE(across.isUnderPixelPosition(32, 32));

    // A pattern image is stroked along the line as well (and a line without a paint
    // draws nothing).
    across.mutex.lock(nullptr, 0);
    across.pattern = solidBitmap(16, 8, 0, 0, 255);
    across.mutex.unlock(nullptr, 0);
    auto patterned = clearItemBitmap(64, 64);
    EXPECT_TRUE(across.draw(MapCore::BoundingBox(), zoom, patterned, Point(1000, 1000), 0.0f));
    EXPECT_GT(alphaAt(*patterned, 32, 32), 0);
    // No pattern is set here: with a null paint, draw returns false.
    Polyline unpainted(std::make_shared<PolygonalChain>(west), nullptr);
    EXPECT_FALSE(unpainted.draw(MapCore::BoundingBox(), 10, target, origin, 0.0f));
}

// --- Markers ---

TEST_F(OverlayItemsTest, MarkerBoxFollowsItsAnchorAndHitsInclusively)
{
    const uint8_t zoom = 12;
    const GeoPoint where(48.2, 16.37);
    const double wx = std::floor(MercatorProjection::longitudeToPixelX(where.longitude, zoom, 256));
    const double wy = std::floor(MercatorProjection::latitudeToPixelY(where.latitude, zoom, 256));
    // The floored world pixel minus 100 puts the geo point exactly on target pixel (100, 100).
    const Point origin(wx - 100, wy - 100); // the point lies on target pixel (100, 100)
    auto target = clearItemBitmap(200, 200);

    // For a 20 by 30 image with anchorBottom set, the expected box is left 100-10=90, right 110,
    // top 100-30=70, bottom 100. It is centred horizontally and ends at the point.
    Marker pin(where, solidBitmap(20, 30, 0, 0, 255));
    pin.anchorBottom = true;
    pin.centered = false;
    EXPECT_TRUE(pin.draw(MapCore::BoundingBox(), zoom, target, origin, 0.0f));
    EXPECT_EQ(pin.left, 90);
    EXPECT_EQ(pin.top, 70);
    EXPECT_EQ(pin.right, 110);
    EXPECT_EQ(pin.bottom, 100);
    EXPECT_EQ(pin.getWidth(), 20.0f);
    EXPECT_EQ(pin.getHeight(), 30.0f);
    // Hits are inclusive on all four edges, (110,100) and (90,70), and one pixel past the right
    // edge misses.
    EXPECT_TRUE(pin.isUnderPixelPosition(110, 100));
    EXPECT_TRUE(pin.isUnderPixelPosition(90, 70));
    EXPECT_FALSE(pin.isUnderPixelPosition(111, 100));
    // The pixels of the bitmap landed in its box.
    EXPECT_EQ(redAt(*target, 100, 85), 255);
    EXPECT_EQ(alphaAt(*target, 100, 101), 0);

    // A centred marker, the default, with odd size 21 is expected at left and top 90 for the point
    // at 100.
    Marker odd(where, solidBitmap(21, 21, 0, 0, 255));
    ASSERT_TRUE(odd.centered);
    odd.draw(MapCore::BoundingBox(), zoom, target, origin, 0.0f);
    EXPECT_EQ(odd.left, 90);
    EXPECT_EQ(odd.top, 90);

    // Right of the target: not drawn, but the box is kept and can be hit there.
    Marker outside(where, solidBitmap(10, 10, 0, 0, 255));
    // Moving the origin 500 pixels west puts the point at target x 600, past the 200-wide target.
    // draw returns false, yet the box, left 600-5=595, is stored and hits there.
    EXPECT_FALSE(outside.draw(MapCore::BoundingBox(), zoom, target, Point(origin.x - 500, origin.y), 0.0f));
    EXPECT_EQ(outside.left, 595);
    EXPECT_TRUE(outside.isUnderPixelPosition(600, 100));

    // Hidden or without an image: not drawn and never hit.
    outside.visible = false;
    EXPECT_FALSE(outside.isUnderPixelPosition(600, 100));
    EXPECT_FALSE(outside.draw(MapCore::BoundingBox(), zoom, target, origin, 0.0f));
    // A marker with a null bitmap neither draws nor hits, even at a coordinate outside the target.
    Marker empty(where, nullptr);
    EXPECT_FALSE(empty.draw(MapCore::BoundingBox(), zoom, target, origin, 0.0f));
    EXPECT_FALSE(empty.isUnderPixelPosition(-1, 0));
}

// A point that falls between pixels: the bitmap lands on whole pixels, and a press on
// any of its edge pixels hits it.
TEST_F(OverlayItemsTest, MarkerHitBoxIsTheBoxOfItsDrawnPixels)
{
    const uint8_t zoom = 12;
    const GeoPoint where(48.2, 16.37);
    const double wx = std::floor(MercatorProjection::longitudeToPixelX(where.longitude, zoom, 256));
    const double wy = std::floor(MercatorProjection::latitudeToPixelY(where.latitude, zoom, 256));
    // Fractions cover quarter, half and near-whole offsets and a negative one, which places the
    // point at 99.5.
    for (const double fraction : {0.25, 0.5, 0.9, -0.5}) {
        auto target = clearItemBitmap(200, 200);
        Marker marker(where, solidBitmap(20, 30, 0, 0, 255));
        // The point lies at target position (100 + fraction, 100 + fraction).
        const Point origin(wx - 100 - fraction, wy - 100 - fraction);
        ASSERT_TRUE(marker.draw(MapCore::BoundingBox(), zoom, target, origin, 0.0f)) << fraction;
        // These are the extremes of every drawn pixel. The later asserts require exactly 20 by 30
        // of them, so a fractional position must not smear the image over an extra row or column.
        int minX = 200, minY = 200, maxX = -1, maxY = -1;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 200; ++x) {
                if (alphaAt(*target, x, y) != 0) {
                    minX = std::min(minX, x);
                    minY = std::min(minY, y);
                    maxX = std::max(maxX, x);
                    maxY = std::max(maxY, y);
                }
            }
        }
        ASSERT_EQ(maxX - minX + 1, 20) << fraction;
        ASSERT_EQ(maxY - minY + 1, 30) << fraction;
        const int midX = (minX + maxX) / 2;
        const int midY = (minY + maxY) / 2;
        // Each edge pixel of the drawn area hits, one pixel beyond the left or top edge misses,
        // and left and top equal the first drawn column and row.
        EXPECT_TRUE(marker.isUnderPixelPosition(minX, midY)) << fraction;
        EXPECT_TRUE(marker.isUnderPixelPosition(maxX, midY)) << fraction;
        EXPECT_TRUE(marker.isUnderPixelPosition(midX, minY)) << fraction;
        EXPECT_TRUE(marker.isUnderPixelPosition(midX, maxY)) << fraction;
        EXPECT_TRUE(marker.isUnderPixelPosition(minX, minY)) << fraction;
        EXPECT_FALSE(marker.isUnderPixelPosition(minX - 1, midY)) << fraction;
        EXPECT_FALSE(marker.isUnderPixelPosition(midX, minY - 1)) << fraction;
        EXPECT_EQ(marker.left, minX) << fraction;
        EXPECT_EQ(marker.top, minY) << fraction;
    }
}

TEST_F(OverlayItemsTest, MarkerTurnsAboutItsCentreAboveATenthOfADegree)
{
    const uint8_t zoom = 8;
    const GeoPoint where(0, 0);
    const Point origin(MercatorProjection::longitudeToPixelX(0, zoom, 256) - 50,
                       MercatorProjection::latitudeToPixelY(0, zoom, 256) - 50);
    // A horizontal bar 40 x 4 centred on target pixel (50, 50).
    for (const float rotation : {0.05f, 90.0f}) {
        SCOPED_TRACE(rotation);
        auto target = clearItemBitmap(100, 100);
        Marker bar(where, solidBitmap(40, 4, 0, 0, 255));
        bar.rotation = rotation;
        ASSERT_TRUE(bar.draw(MapCore::BoundingBox(), zoom, target, origin, 0.0f));
        const bool turned = rotation > 1.0f;
        EXPECT_EQ(alphaAt(*target, 35, 50) > 0, !turned) << "left end of the bar";
        EXPECT_EQ(alphaAt(*target, 50, 35) > 0, turned) << "top end of the turned bar";
        EXPECT_GT(alphaAt(*target, 50, 50), 0);
    }
}

// --- Circles and areas ---

TEST_F(OverlayItemsTest, CircleDrawsItsRadiusInMetresAndHitsItsBox)
{
    const uint8_t zoom = 16;
    const GeoPoint centre(48.2, 16.37);
    const double cx = MercatorProjection::longitudeToPixelX(centre.longitude, zoom, 256);
    const double cy = MercatorProjection::latitudeToPixelY(centre.latitude, zoom, 256);
    const Point origin(std::floor(cx) - 100, std::floor(cy) - 100);
    // Metres become pixels by dividing by the ground resolution, which is metres per pixel at that
    // latitude and zoom.
    EXPECT_DOUBLE_EQ(CircleOverlay::metersToPixels(48.2, 100, zoom),
                     100 / MercatorProjection::calculateGroundResolution(48.2, zoom, 256));

    auto target = clearItemBitmap(200, 200);
    CircleOverlay circle(centre, 50.0f, fillPaint(), strokePaint(2.0f));
    EXPECT_TRUE(circle.draw(MapCore::BoundingBox(), zoom, target, origin, 0.0f));
    const double r = CircleOverlay::metersToPixels(48.2, 50, zoom);
    // The box spans the radius on both sides without rounding to whole pixels.
    EXPECT_NEAR(circle.right - circle.left, 2 * r, 1e-3);
    EXPECT_GT(alphaAt(*target, 100, 100), 0);
    // Three pixels inside the radius are covered, and four pixels outside are clear despite the
    // 2-pixel stroke.
    EXPECT_GT(alphaAt(*target, 100 + static_cast<int>(r) - 3, 100), 0);
    EXPECT_EQ(alphaAt(*target, 100 + static_cast<int>(r) + 4, 100), 0);
    // The box's right edge floored with its top ceiled lies on the box and hits, while one past
    // the ceiled right edge misses.
    EXPECT_TRUE(circle.isUnderPixelPosition(std::floor(circle.right), std::ceil(circle.top)));
    EXPECT_FALSE(circle.isUnderPixelPosition(std::ceil(circle.right) + 1, 100));

    // A zero radius still draws, returning true, and collapses the box to the centre point.
    CircleOverlay dot(centre, 0.0f, fillPaint(), nullptr);
    EXPECT_TRUE(dot.draw(MapCore::BoundingBox(), zoom, target, origin, 0.0f));
    EXPECT_EQ(dot.left, dot.right);
    EXPECT_EQ(dot.top, dot.bottom);

    // With neither fill nor stroke, draw returns false and the circle does not hit.
    CircleOverlay unpainted(centre, 50.0f, nullptr, nullptr);
    EXPECT_FALSE(unpainted.draw(MapCore::BoundingBox(), zoom, target, origin, 0.0f));
    EXPECT_FALSE(unpainted.isUnderPixelPosition(100, 100));

    // A radius wider than the world draws nothing (and returns at once) rather than
    // rasterising an outline of astronomic length.
    CircleOverlay huge(centre, 3e38f, fillPaint(), nullptr);
    auto untouched = clearItemBitmap(20, 20);
    EXPECT_TRUE(huge.draw(MapCore::BoundingBox(), zoom, untouched, origin, 0.0f));
    EXPECT_FALSE(anyPixel(*untouched));
}

TEST_F(OverlayItemsTest, PolygonFillsEachRing)
{
    const uint8_t zoom = 6;
    // Rings are built as rectangles in target pixels, shifted by the origin 5000 and inverted to
    // geo points at zoom 6.
    auto ring = [&](double x0, double y0, double x1, double y1) {
        auto geo = [&](double x, double y) {
            return GeoPoint(MercatorProjection::pixelYToLatitude(y + 5000, zoom, 256),
                            MercatorProjection::pixelXToLongitude(x + 5000, zoom, 256));
        };
        return std::make_shared<PolygonalChain>(
            std::vector<GeoPoint>{geo(x0, y0), geo(x1, y0), geo(x1, y1), geo(x0, y1)});
    };
    auto target = clearItemBitmap(100, 100);
    // The inner ring 40..60 lies inside the outer one, yet it is filled as well rather than cut
    // out as a hole.
    Polygon area({ring(10, 10, 90, 90), ring(40, 40, 60, 60)}, fillPaint(), nullptr);
    EXPECT_TRUE(area.draw(MapCore::BoundingBox(), zoom, target, Point(5000, 5000), 0.0f));
    EXPECT_GT(alphaAt(*target, 20, 20), 0);
    EXPECT_GT(alphaAt(*target, 50, 50), 0) << "each ring is filled on its own";
    EXPECT_EQ(alphaAt(*target, 95, 95), 0);
    // A polygon does not hit, even on its own filled pixels.
    EXPECT_FALSE(area.isUnderPixelPosition(20, 20));

    // No rings, or no paint, makes draw return false.
    Polygon none({}, fillPaint(), nullptr);
    EXPECT_FALSE(none.draw(MapCore::BoundingBox(), zoom, target, Point(5000, 5000), 0.0f));
    Polygon unpainted({ring(10, 10, 90, 90)}, nullptr, nullptr);
    EXPECT_FALSE(unpainted.draw(MapCore::BoundingBox(), zoom, target, Point(5000, 5000), 0.0f));
}

// --- List overlays ---

TEST_F(OverlayItemsTest, ListOverlayDrawsFromTheBoxCornerAndReturnsTheFirstHit)
{
    const uint8_t zoom = 10;
    const GeoPoint northWest(48.3, 16.2);
    // Its corners are 48.3 north and 16.2 west, the same point where both markers and the line
    // start.
    MapCore::BoundingBox box(48.1, 16.2, 48.3, 16.5);
    auto first = std::make_shared<Marker>(northWest, solidBitmap(10, 10, 0, 0, 255));
    auto second = std::make_shared<Marker>(northWest, solidBitmap(10, 10, 255, 0, 0));
    auto waypoint = std::make_shared<MapTrack::TrackWayPoint>(48.3, 16.2, 0.0f, 0, "w", "", -1, true);
    second->payload = waypoint;
    auto line = std::make_shared<Polyline>(
        std::make_shared<PolygonalChain>(std::vector<GeoPoint>{northWest, GeoPoint(48.2, 16.4)}), strokePaint(8));

    ListOverlay overlay;
    // Items are drawn in this order, so the later marker lands over the earlier one.
    overlay.items = {line, first, second};
    auto target = clearItemBitmap(64, 64);
    // No origin is passed: the overlay derives it from the box's north-west corner, which becomes
    // target pixel (0, 0).
    overlay.draw(box, zoom, target, 0.0f);

    // The box's north-west corner is the target's top-left pixel: the centred markers
    // lie around (0, 0), the later one on top.
    const double cornerX = MercatorProjection::longitudeToPixelX(16.2, zoom, 256);
    // This is the corner's world x minus its floored value, a number in (-1, 0]. For a 10-wide
    // centred marker the drawn box starts at floor(markerX - 5), for example floor(-0.3 - 5) = -6.
    const double markerX = std::floor(cornerX) - cornerX;
    EXPECT_EQ(first->left, std::floor(markerX - 5)) << "the box of the drawn pixels";
    // The second marker's image has blue 255 and red 0. A red byte of 0 at (1, 1) therefore shows
    // the second marker on top of the red first.
    EXPECT_EQ(redAt(*target, 1, 1), 0) << "the second marker is drawn over the first";
    // The hit goes to the first item in list order that hits, not to the one drawn on top. The
    // line is skipped because polylines never hit.
    EXPECT_EQ(overlay.isUnderPixelPosition(2, 2), first);
    EXPECT_EQ(std::dynamic_pointer_cast<MapTrack::TrackWayPoint>(second->payload), waypoint);
    // Neither 10-pixel marker reaches (30, 30), and the line does not count, so there is no hit.
    EXPECT_EQ(overlay.isUnderPixelPosition(30, 30), nullptr);

    // Reversing the two markers makes the second one answer the same query.
    overlay.items = {line, second, first};
    EXPECT_EQ(overlay.isUnderPixelPosition(2, 2), second);
}

} // namespace

namespace {

// The thinning as the haversine distance of the coordinate helpers gives it, point by
// point: the kept points' world pixels.
std::vector<double> thinnedByHaversine(const std::vector<GeoPoint>& points, uint8_t zoom, float minimumStepKm)
{
    // This is the reference thinning. The first point is always kept. Each later point adds its
    // own distance to the last kept point, not to the previous point, to a float sum. For example,
    // with a 0.5 km step, points 0.2 and 0.4 km from the last kept point give 0.2, which is
    // skipped, and then 0.6, which is kept.
    std::vector<double> pixels;
    float sinceKept = 0.0f;
    const GeoPoint* lastKept = nullptr;
    for (const GeoPoint& p : points) {
        if (lastKept != nullptr) {
            sinceKept += static_cast<float>(MapCore::CoordinatesUtil::getHaversineDistanceKM(
                p.latitude, p.longitude, lastKept->latitude, lastKept->longitude));
            // A point is skipped only while the step exceeds the sum, so a sum exactly equal to
            // the step keeps the point. A step of 0 keeps every point.
            if (minimumStepKm > sinceKept) {
                continue;
            }
        }
        sinceKept = 0.0f;
        // These are world pixels at tile size 256. The tests draw with origin (0, 0) at scale 1,
        // so they compare directly with the chain's output.
        pixels.push_back(MercatorProjection::longitudeToPixelX(p.longitude, zoom, 256));
        pixels.push_back(MercatorProjection::latitudeToPixelY(p.latitude, zoom, 256));
        lastKept = &p;
    }
    return pixels;
}

} // namespace

// A long wandering track keeps exactly the points that the haversine distance keeps, at
// every zoom step, also after its points were changed.
TEST_F(OverlayItemsTest, ThinningAfterZoomStepsKeepsThePointsTheHaversineDistanceKeeps)
{
    std::vector<GeoPoint> points;
    for (int i = 0; i < 20000; ++i) {
        // The points wander over a few kilometres along two slow sine waves. The 1e-7 term cycles
        // through seven values, so neighbours never repeat.
        points.emplace_back(51.5 + 0.024 * std::sin(i * 0.0005) + 1e-7 * (i % 7),
                            13.0 + 0.075 * std::sin(i * 0.00037 + 0.3));
    }
    PolygonalChain chain(points);
    for (int round = 0; round < 2; ++round) {
        // Zooming out, in by three and back reuses the pixels cached at other zooms. Every result
        // must still equal a fresh reference thinning.
        for (const uint8_t zoom : {uint8_t(14), uint8_t(13), uint8_t(16), uint8_t(14)}) {
            // Ten pixels on the ground, as the overlay thread asks for.
            const float step = static_cast<float>(10.0 * MercatorProjection::calculateGroundResolution(51.5, zoom, 256)
                                                  / 1000.0);
            std::vector<double> output;
            ASSERT_TRUE(chain.draw(zoom, Point(0, 0), false, output, step));
            EXPECT_EQ(output, thinnedByHaversine(points, zoom, step)) << "zoom " << int(zoom) << ", round " << round;
        }
        // Moved points take their own distances.
        MapCore::CoreMutexLocker locker(chain.mutex, __FILE__, __LINE__);
        // Every third point moves 0.0003 degree north, about 33 m, so the distances and the kept
        // set change.
        for (std::size_t i = 0; i < points.size(); i += 3) {
            points[i].latitude += 0.0003;
        }
        chain.geoPoints = points;
        chain.invalidated = true;
    }
}

// Tracks of every scale keep the same points as the haversine distance: repeated points,
// jumps of hundreds of kilometres, the poles' surroundings and the date line, at steps from
// none at all to far beyond the track's spacing.
TEST_F(OverlayItemsTest, ThinningOfTracksOfEveryScaleKeepsThePointsTheHaversineDistanceKeeps)
{
    struct Track {
        const char* name;
        double latitude;
        double longitude;
        double latitudeStep;
        double longitudeStep;
    };
    // The tracks cover tiny steps, zero steps (all points equal), large jumps, high latitudes, and
    // longitudes that pass 180.
    const Track tracks[] = {
        {"walk", 47.1, 9.5, 0.00001, 0.000013},    {"standing still", 47.1, 9.5, 0.0, 0.0},
        {"flight", 10.0, 20.0, 0.9, 1.7},          {"near the pole", 84.9, -30.0, 0.00004, 0.003},
        {"across the date line", -17.0, 179.9, 0.0002, 0.0007},
    };
    for (const Track& track : tracks) {
        std::vector<GeoPoint> points;
        for (int i = 0; i < 3000; ++i) {
            // Longitudes past 180 are wrapped by subtracting 360, so the date-line track continues
            // near -180.
            double longitude = track.longitude + track.longitudeStep * i * (1.0 + 0.3 * std::sin(i * 0.01));
            if (longitude > 180.0) {
                longitude -= 360.0;
            }
            points.emplace_back(track.latitude + track.latitudeStep * i * std::cos(i * 0.003), longitude);
        }
        // A fresh chain is built for each step, so only the thinning is compared, not the cache.
        for (const float step : {0.0f, 0.0013f, 0.05f, 2.0f, 400.0f}) {
            PolygonalChain chain(points);
            std::vector<double> output;
            ASSERT_TRUE(chain.draw(12, Point(0, 0), false, output, step));
            EXPECT_EQ(output, thinnedByHaversine(points, 12, step)) << track.name << ", step " << step;
        }
    }
}

// A point exactly one minimum step from the last kept point is kept. These pairs, a metre
// or less apart, are where a latitude difference taken from radians rounded otherwise than
// the haversine distance rounds them lands a float's last place below that step.
TEST_F(OverlayItemsTest, ThinningKeepsAPointExactlyOneStepAwayAsTheHaversineDistanceMeasuresIt)
{
    // Each pair lies a metre or less apart.
    const GeoPoint pairs[][2] = {
        {GeoPoint(51.500023625919795, 12.999913389808125), GeoPoint(51.500022698908111, 12.999914800560564)},
        {GeoPoint(51.500063676125059, 13.00009993732837), GeoPoint(51.500066723082853, 13.000091546941078)},
        {GeoPoint(51.499972691267651, 13.000029026377677), GeoPoint(51.499982613727106, 13.000026036535635)},
    };
    for (const auto& pair : pairs) {
        const std::vector<GeoPoint> points{pair[0], pair[1]};
        // The step is the haversine distance of the pair converted to float. The reference sum
        // equals the step exactly, so the second point must be kept.
        const auto step = static_cast<float>(MapCore::CoordinatesUtil::getHaversineDistanceKM(
            pair[1].latitude, pair[1].longitude, pair[0].latitude, pair[0].longitude));
        PolygonalChain chain(points);
        std::vector<double> output;
        ASSERT_TRUE(chain.draw(14, Point(0, 0), false, output, step));
        EXPECT_EQ(output, thinnedByHaversine(points, 14, step)) << pair[1].latitude << ", " << pair[1].longitude;
    }
}
