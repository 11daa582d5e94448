/*
 * Tests MapViewPosition and MapViewProjection on a 512 x 256 test view. It covers conversion
 * between view pixels and geo points at every zoom level and at two scale factors, behaviour with
 * no usable view size, and zoom limits taken from the job processor and the zoom controls. It also
 * covers the scale factor returned by zoom steps, zooming about a pivot through the frame buffer
 * matrix, panning clamped to the map edges, and values out of range read as zero. The remaining
 * tests check whole reads while another thread pans and the visible bounding box. The MapSettings
 * instance is destroyed before and after each test so a changed scale factor cannot leak between
 * tests.
 */
#include "canvas/AGGMatrix.h"
#include "core/CoreMutexLocker.h"
#include "core/MapSettings.h"
#include "core/MercatorProjection.h"
#include "mapview/FrameBuffer.h"
#include "mapview/MapViewPosition.h"
#include "mapview/MapViewProjection.h"
#include "mapview/MapZoomControls.h"
#include "mapview/support/FakeMapJobProcessor.h"
#include "mapview/support/TestMapView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using namespace MapGenerator;
using MapCore::GeoPoint;
using MapCore::MapSettings;
using MapCore::MercatorProjection;
using MapGeneratorTest::FakeMapJobProcessor;
using MapGeneratorTest::TestMapView;

namespace {

class MapViewPositionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Destroying the settings before createViewParts lets the new view parts start from fresh
        // settings.
        MapSettings::destroyInstance();
        view.createViewParts();
    }
    void TearDown() override { MapSettings::destroyInstance(); }

    MapViewPosition& position() { return *view.mapViewPosition; }
    MapViewProjection& projection() { return *view.mapViewProjection; }

    // Sets the position's level the way its own callers do, with the lock held.
    float setLevel(int level)
    {
        // The lock is held for the locker's scope; setZoomLevelNew returns the scale factor
        // between the old and new level, checked in ZoomStepsReturnTheScaleBetweenLevels.
        MapCore::CoreMutexLocker locker(position().mutex);
        return position().setZoomLevelNew(level);
    }

    TestMapView view{512, 256};
};

TEST_F(MapViewPositionTest, PixelsAndPositionsRoundTripAtEveryZoomLevelAndScale)
{
    for (const float scale : {1.0f, 2.0f}) {
        MapSettings::setScaleFactor(scale);
        for (int zoom = 0; zoom <= 22; ++zoom) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " zoom " << zoom);
            // At zoom 0 the whole map is smaller than the view: stay on it.
            const GeoPoint centre = zoom == 0 ? GeoPoint(0.0, 0.0) : GeoPoint(52.517, 13.389);
            setLevel(zoom);
            position().setCenterInternal(centre);
            ASSERT_EQ(position().getZoomLevel(), zoom);

            // Pixel (256, 128) is the middle of the 512 x 256 view, so it maps back to the centre.
            const GeoPoint middle = projection().fromPixels(256, 128);
            EXPECT_NEAR(middle.latitude, centre.latitude, 1e-9);
            EXPECT_NEAR(middle.longitude, centre.longitude, 1e-9);

            for (const int x : {156, 200, 256, 301, 356}) {
                for (const int y : {28, 100, 128, 170, 228}) {
                    const GeoPoint point = projection().fromPixels(x, y);
                    // The 0.7 fractions are dropped: the position's conversion gives the same
                    // point as the projection does for the whole pixel.
                    EXPECT_EQ(position().getGeoPointForPosition(x + 0.7f, y + 0.7f, false), point);
                    const auto pixel = projection().toPixels(point, nullptr);
                    ASSERT_TRUE(pixel);
                    // The way back to pixels may be off by up to one pixel, so the check allows a
                    // tolerance of 1.
                    EXPECT_NEAR(pixel->x, x, 1.0) << x << "," << y;
                    EXPECT_NEAR(pixel->y, y, 1.0) << x << "," << y;
                }
            }
            // West of the view centre lies west, north lies north.
            EXPECT_LT(projection().fromPixels(200, 128).longitude, centre.longitude);
            EXPECT_GT(projection().fromPixels(256, 100).latitude, centre.latitude);
        }
    }
}

TEST_F(MapViewPositionTest, ProjectionWithoutSizeAndReusedPoints)
{
    position().setCenterInternal(GeoPoint(10.0, 20.0));
    setLevel(5);
    const auto reuse = std::make_shared<MapCore::Point>();
    // When a point is passed in, toPoint writes into it and returns that same pointer. Its x and y
    // are the world pixel coordinates at zoom 5, with a tile size of 256, truncated.
    EXPECT_EQ(projection().toPoint(GeoPoint(10.0, 20.0), reuse, 5), reuse);
    EXPECT_EQ(reuse->x, std::trunc(MercatorProjection::longitudeToPixelX(20.0, 5, 256)));
    EXPECT_EQ(reuse->y, std::trunc(MercatorProjection::latitudeToPixelY(10.0, 5, 256)));
    EXPECT_EQ(projection().toPixels(GeoPoint(10.0, 20.0), reuse), reuse);
    // The centre converted to view pixels lands in the middle of the 512 x 256 view.
    EXPECT_EQ(reuse->x, 256);
    EXPECT_EQ(reuse->y, 128);

    // One pixel at the equator and zoom 0 is a 256th of the circumference.
    setLevel(0);
    position().setCenterInternal(GeoPoint(0.0, 0.0));
    // At zoom 0 with 256-pixel tiles, the equator is 256 pixels long, so one pixel covers
    // EARTH_CIRCUMFERENCE / 256 metres, about 156543.
    EXPECT_NEAR(projection().metersToPixels(static_cast<float>(MercatorProjection::EARTH_CIRCUMFERENCE / 256.0), 0),
                1.0f, 1e-5f);

    // A view 512 wide at zoom 2 spans half the world's longitudes.
    setLevel(2);
    EXPECT_EQ(projection().getLongitudeSpan(), 180.0);
    EXPECT_GT(projection().getLatitudeSpan(), 0.0);

    // A zero or negative width or height gives point (0, 0), no pixel and zero spans, rather than
    // a division by zero.
    for (const auto& size : {std::pair<int, int>{0, 256}, {512, 0}, {-1, -1}}) {
        view.setSize(size.first, size.second);
        EXPECT_EQ(projection().fromPixels(10, 10), GeoPoint(0.0, 0.0));
        EXPECT_FALSE(projection().toPixels(GeoPoint(1.0, 1.0), nullptr));
        EXPECT_EQ(projection().getLatitudeSpan(), 0.0);
        EXPECT_EQ(projection().getLongitudeSpan(), 0.0);
    }
}

TEST_F(MapViewPositionTest, ZoomLevelMaxAndLimitsFollowTheSource)
{
    struct Case {
        int processorMax; // -1: no processor
        int level;
        int expectedMax;
        int expectedLevel;
    };
    const Case cases[] = {
        {-1, 5, 22, 5},   {-1, 30, 22, 22}, {-1, -3, 22, 0}, {18, 20, 18, 18},
        {18, 18, 18, 18}, {25, 24, 22, 22}, {22, 22, 22, 22}, {0, 3, 0, 0},
    };
    for (const Case& c : cases) {
        view.mapJobProcessor = c.processorMax < 0
                                   ? nullptr
                                   : std::make_shared<FakeMapJobProcessor>(MapJobProcessor::MAP_TYPE_VECTOR_FILE,
                                                                           static_cast<uint8_t>(c.processorMax));
        EXPECT_EQ(view.getZoomLevelMax(), c.expectedMax) << c.processorMax;
        EXPECT_EQ(position().limitZoomLevel(c.level), c.expectedLevel) << c.processorMax << " " << c.level;
    }
    // A raised lowest level of the zoom controls clamps from below.
    view.mapJobProcessor.reset();
    view.mapZoomControls->zoomLevelMin = 3;
    EXPECT_EQ(position().limitZoomLevel(1), 3);
}

TEST_F(MapViewPositionTest, ZoomStepsReturnTheScaleBetweenLevels)
{
    struct Case {
        int from;
        int diff;
        int expectedLevel;
        float expectedFactor;
    };
    const Case cases[] = {
        {5, 1, 6, 2.0f}, {5, -1, 4, 0.5f}, {0, -1, 0, 1.0f}, {22, 1, 22, 1.0f},
        {3, 3, 6, 8.0f}, {7, 0, 7, 1.0f},  {2, -5, 0, 0.25f}, {20, 9, 22, 4.0f},
    };
    for (const Case& c : cases) {
        setLevel(c.from);
        EXPECT_EQ(setLevel(c.from + c.diff), c.expectedFactor) << c.from << " " << c.diff;
        EXPECT_EQ(position().getZoomLevel(), c.expectedLevel);
    }
}

TEST_F(MapViewPositionTest, ZoomOperationsSetTheLevelAndRedraw)
{
    // Each call below adds exactly one redraw of the view.
    position().setZoomLevel(5);
    EXPECT_EQ(position().getZoomLevel(), 5);
    EXPECT_EQ(view.redrawCount(), 1);

    // The level goes up by 2, about pivot (10, 10).
    position().zoomWithoutAnimation(2, 10, 10);
    EXPECT_EQ(position().getZoomLevel(), 7);
    EXPECT_EQ(view.redrawCount(), 2);

    // Without an animator the zoom step is shown at once.
    position().zoom(-3, 1.0f);
    EXPECT_EQ(position().getZoomLevel(), 4);
    EXPECT_EQ(view.redrawCount(), 3);

    // MapPosition equality compares both the point and the level.
    position().setMapPosition(std::make_shared<MapCore::MapPosition>(GeoPoint(48.1, 11.6), 9));
    EXPECT_EQ(position().getMapPosition(), MapCore::MapPosition(GeoPoint(48.1, 11.6), 9));
    EXPECT_EQ(view.redrawCount(), 4);

    position().setCenter(GeoPoint(1.0, 2.0));
    EXPECT_EQ(position().getCenter(), GeoPoint(1.0, 2.0));
    EXPECT_EQ(view.redrawCount(), 5);
}

// A zoom about a pointer keeps the point under the pointer there after the redraw, and
// the picture is only scaled about the pointer, not moved again for the new centre.
TEST_F(MapViewPositionTest, ZoomAboutAPivotKeepsThePointUnderThePivot)
{
    // setZoomLevelInternal with a pivot writes its scaling into this frame buffer's matrix.
    view.frameBuffer = std::make_shared<FrameBuffer>(&view);
    struct Case {
        int from;
        int to;
        int pivotX;
        int pivotY;
    };
    const Case cases[] = {
        {12, 13, 100, 80}, {12, 11, 100, 80}, {12, 14, 500, 250}, {14, 12, 0, 0},
        {5, 9, 300, 20},   {17, 16, 256, 10}, {12, 13, 256, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << "->" << c.to << " at " << c.pivotX << "," << c.pivotY);
        setLevel(c.from);
        position().setCenterInternal(GeoPoint(48.137154, 11.575382));
        // Resetting the matrix makes each case see only the transform from its own zoom.
        view.frameBuffer->matrix->resetMatrix();
        const GeoPoint under = projection().fromPixels(c.pivotX, c.pivotY);

        position().setZoomLevelInternal(static_cast<unsigned char>(c.to), c.pivotX, c.pivotY);
        ASSERT_EQ(position().getZoomLevel(), c.to);
        const GeoPoint after = projection().fromPixels(c.pivotX, c.pivotY);
        // Far below a pixel at every level used here.
        EXPECT_NEAR(after.latitude, under.latitude, 1e-9);
        EXPECT_NEAR(after.longitude, under.longitude, 1e-9);

        // A scaling by f about pivot p translates by p(1 - f), which maps p onto itself. From 12
        // to 14 at (500, 250), f = 4 and the translation is (-1500, -750).
        const float factor = std::ldexp(1.0f, c.to - c.from);
        double sx = 0, sy = 0, tx = 0, ty = 0;
        view.frameBuffer->matrix->m_affine.scaling(&sx, &sy);
        view.frameBuffer->matrix->m_affine.translation(&tx, &ty);
        EXPECT_DOUBLE_EQ(sx, factor);
        EXPECT_DOUBLE_EQ(tx, c.pivotX * (1.0 - factor));
        EXPECT_DOUBLE_EQ(ty, c.pivotY * (1.0 - factor));
    }
    // About the view centre the centre stays exactly.
    setLevel(10);
    position().setCenterInternal(GeoPoint(48.1, 11.6));
    // Without a pivot the zoom is about the view centre.
    position().setZoomLevelInternal(12);
    EXPECT_EQ(position().getCenter(), GeoPoint(48.1, 11.6));
}

TEST_F(MapViewPositionTest, MovingTheContentMovesTheCentreTheOtherWayAndStopsAtTheEdges)
{
    struct Case {
        float dx;
        float dy;
        double expectedPixelX;
        double expectedPixelY;
    };
    // Zoom 0, centre (0, 0): the map is 256 pixels, the centre is pixel (128, 128).
    const Case cases[] = {
        {10.0f, 0.0f, 118.0, 128.0},   {-10.0f, 0.0f, 138.0, 128.0}, {0.0f, 20.0f, 128.0, 108.0},
        {0.0f, -20.0f, 128.0, 148.0},  {1000.0f, 0.0f, 0.0, 128.0},  {-1000.0f, 0.0f, 256.0, 128.0},
        {0.0f, 1000.0f, 128.0, 0.0},   {0.0f, -1000.0f, 128.0, 256.0},
    };
    int redraws = view.redrawCount();
    for (const Case& c : cases) {
        setLevel(0);
        position().setCenterInternal(GeoPoint(0.0, 0.0));
        position().moveCenter(c.dx, c.dy);
        // Each moveCenter adds exactly one redraw.
        EXPECT_EQ(view.redrawCount(), ++redraws);
        const GeoPoint centre = position().getCenter();
        EXPECT_NEAR(MercatorProjection::longitudeToPixelX(centre.longitude, 0, 256), c.expectedPixelX, 1e-6)
            << c.dx << "," << c.dy;
        EXPECT_NEAR(MercatorProjection::latitudeToPixelY(centre.latitude, 0, 256), c.expectedPixelY, 1e-6)
            << c.dx << "," << c.dy;
    }
}

TEST_F(MapViewPositionTest, ValuesOutOfRangeReadAsZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double cases[][2] = {{nan, 10.0}, {91.0, 10.0}, {10.0, nan}, {10.0, -180.5}, {nan, nan}};
    for (const auto& c : cases) {
        GeoPoint point;
        point.latitude = c[0];
        point.longitude = c[1];
        position().setCenterInternal(point);
        const GeoPoint read = position().getCenter();
        // A NaN or out-of-range value reads back as 0, while the other coordinate is kept as
        // given.
        EXPECT_EQ(read.latitude, std::isnan(c[0]) || std::fabs(c[0]) > 90.0 ? 0.0 : c[0]);
        EXPECT_EQ(read.longitude, std::isnan(c[1]) || std::fabs(c[1]) > 180.0 ? 0.0 : c[1]);
        // Even after a rejected centre, the projection never yields NaN.
        EXPECT_FALSE(std::isnan(projection().fromPixels(256, 128).latitude));
    }
}

TEST_F(MapViewPositionTest, OtherThreadsReadEachPanStepWhole)
{
    // Every step puts the centre on the diagonal (latitude == longitude); a reader that
    // pairs the latitude of one step with the longitude of another sees it off it.
    setLevel(5);
    std::atomic<bool> panning{true};
    std::atomic<int> readersStarted{0};
    std::atomic<long> mixedReads{0};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        // Each reader checks both getMapPosition and getCenter for latitude equal to longitude,
        // and the zoom for the level 5 set above.
        readers.emplace_back([&] {
            ++readersStarted;
            while (panning.load()) {
                const MapCore::MapPosition seen = position().getMapPosition();
                const GeoPoint centre = position().getCenter();
                if (seen.geoPoint.latitude != seen.geoPoint.longitude || centre.latitude != centre.longitude ||
                    seen.zoomLevel != 5)
                    ++mixedReads;
                ++reads;
            }
        });
    }
    // Waiting until both readers are running makes their reads overlap the writes.
    while (readersStarted.load() < 2)
        std::this_thread::yield();
    for (int step = 0; step < 200000; ++step) {
        // Cycles through -30 to 29.5 in steps of 0.5: step 130 gives (130 % 120) × 0.5 - 30 = -25.
        const double degrees = static_cast<double>(step % 120) * 0.5 - 30.0;
        position().setCenterInternal(GeoPoint(degrees, degrees));
    }
    panning = false;
    for (std::thread& reader : readers)
        reader.join();
    // A count of reads above zero shows the readers actually overlapped the panning.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(mixedReads.load(), 0) << "of " << reads.load() << " reads";
}

TEST_F(MapViewPositionTest, BoundingBoxIsTheVisibleAreaClampedToTheMap)
{
    // At zoom 2 (1024 pixels) a 512 x 256 view at (0, 0) sees pixels 256..768 by 384..640.
    setLevel(2);
    position().setCenterInternal(GeoPoint(0.0, 0.0));
    auto box = position().getBoundingBox();
    EXPECT_NEAR(box->minLongitude, -90.0, 1e-9);
    EXPECT_NEAR(box->maxLongitude, 90.0, 1e-9);
    // Pixel y grows southward, so the smaller pixel row 384 gives the maximum latitude and row 640
    // the minimum.
    EXPECT_NEAR(box->maxLatitude, MercatorProjection::pixelYToLatitude(384, 2, 256), 1e-9);
    EXPECT_NEAR(box->minLatitude, MercatorProjection::pixelYToLatitude(640, 2, 256), 1e-9);

    // A view larger than the whole map sees all of it.
    view.setSize(1024, 1024);
    setLevel(0);
    box = position().getBoundingBox();
    EXPECT_NEAR(box->minLongitude, -180.0, 1e-9);
    EXPECT_NEAR(box->maxLongitude, 180.0, 1e-9);
    EXPECT_NEAR(box->maxLatitude, 85.0511287798, 1e-6);
    EXPECT_NEAR(box->minLatitude, -85.0511287798, 1e-6);
}

} // namespace
