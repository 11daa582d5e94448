// The view picture: tiles land at whole-pixel places that join at every scale factor,
// tiles of other levels or outside the view are refused, and a pending pan or zoom step
// is applied to the old picture once before the next tile lands.
#include "canvas/AGGBitmap.h"
#include "canvas/AGGMatrix.h"
#include "canvas/QtImageProcessor.h"
#include "core/Tile.h"
#include "mapview/FrameBuffer.h"
#include "mapview/MapViewPosition.h"
#include "mapview/OverlayController.h"
#include "mapview/ZoomAnimator.h"
#include "mapview/support/TestMapView.h"
#include "renderer/support/RenderTestSupport.h"
#include "rendertheme/support/ScopedMapSettings.h"

#include <gtest/gtest.h>

#include "core/MercatorProjection.h"

#include <algorithm>

using namespace MapGenerator;
using MapGeneratorTest::Pixels;
using MapGeneratorTest::Rgba;
using MapGeneratorTest::TestMapView;

namespace {

const Rgba BACKGROUND{238, 238, 255, 238};
const Rgba RED{255, 0, 0, 255};
const Rgba GREEN{0, 255, 0, 255};
const Rgba BLUE{0, 0, 255, 255};
const Rgba YELLOW{255, 255, 0, 255};

class FrameBufferTest : public ::testing::Test {
protected:
    // A view of the given size centred on world pixel (centreX, centreY) at the zoom level.
    void makeView(int width, int height, uint8_t zoom, double centreX, double centreY)
    {
        view = std::make_unique<TestMapView>(width, height);
        view->createViewParts();
        const int32_t tileSize = static_cast<int32_t>(MapCore::MapSettings::getTileSizeScaled());
        view->mapViewPosition->zoomLevel = zoom;
        view->mapViewPosition->latitude = MapCore::MercatorProjection::pixelYToLatitude(centreY, zoom, tileSize);
        view->mapViewPosition->longitude = MapCore::MercatorProjection::pixelXToLongitude(centreX, zoom, tileSize);
        frame = std::make_shared<FrameBuffer>(view.get());
        view->frameBuffer = frame;
        frame->onSizeChanged();
    }

    std::shared_ptr<AGGBitmap> tile(Rgba colour) const
    {
        const int size = static_cast<int>(MapCore::MapSettings::getTileSizeScaled());
        return Pixels::filled(size, size, colour);
    }

    Rgba at(int x, int y) const { return Pixels::at(*frame->frontBitmap, x, y); }

    MapRenderThemeTest::ScopedMapSettings settings;
    std::unique_ptr<TestMapView> view;
    std::shared_ptr<FrameBuffer> frame;
};

TEST(FrameBufferColours, EraseColorReadsAlphaFromTheHighByte)
{
    auto bitmap = std::make_shared<AGGBitmap>(3, 2, 4);
    FrameBuffer::eraseColor(bitmap.get(), FrameBuffer::MAP_VIEW_BACKGROUND);
    EXPECT_EQ(Pixels::count(*bitmap, BACKGROUND), 6u);
    FrameBuffer::eraseColor(bitmap.get(), static_cast<int>(0xFF102030u));
    EXPECT_EQ(Pixels::at(*bitmap, 2, 1), (Rgba{0x10, 0x20, 0x30, 0xFF}));
}

TEST_F(FrameBufferTest, SizeChangeMakesBothBitmapsAndShowsOnlyBackground)
{
    makeView(300, 200, 2, 512, 512);
    ASSERT_TRUE(frame->frontBitmap && frame->backBitmap);
    EXPECT_EQ(frame->frontBitmap->getWidth(), 300);
    EXPECT_EQ(frame->frontBitmap->getHeight(), 200);
    EXPECT_EQ(frame->backBitmap->getWidth(), 300);
    EXPECT_EQ(Pixels::count(*frame->frontBitmap, BACKGROUND), 300u * 200u);

    ASSERT_TRUE(frame->drawBitmap(MapCore::Tile(1, 1, 2), tile(RED)));
    view->setSize(120, 90);
    frame->onSizeChanged();
    EXPECT_EQ(frame->frontBitmap->getWidth(), 120);
    EXPECT_EQ(frame->frontBitmap->getHeight(), 90);
    EXPECT_EQ(Pixels::count(*frame->frontBitmap, BACKGROUND), 120u * 90u);
}

TEST_F(FrameBufferTest, TilesLandAtTheirPlaceAndTheRestIsRefused)
{
    // View 256 x 256 centred on world pixel (512, 512) at zoom 2: its left and top edges
    // are 384, so tile (1, 1) lies at (-128, -128) and tile (2, 2) at (128, 128).
    makeView(256, 256, 2, 512, 512);
    EXPECT_TRUE(frame->drawBitmap(MapCore::Tile(1, 1, 2), tile(RED)));
    EXPECT_TRUE(frame->drawBitmap(MapCore::Tile(2, 1, 2), tile(GREEN)));
    EXPECT_TRUE(frame->drawBitmap(MapCore::Tile(1, 2, 2), tile(BLUE)));
    EXPECT_TRUE(frame->drawBitmap(MapCore::Tile(2, 2, 2), tile(YELLOW)));
    EXPECT_EQ(at(0, 0), RED);
    EXPECT_EQ(at(127, 127), RED);
    EXPECT_EQ(at(128, 0), GREEN);
    EXPECT_EQ(at(255, 127), GREEN);
    EXPECT_EQ(at(0, 128), BLUE);
    EXPECT_EQ(at(127, 255), BLUE);
    EXPECT_EQ(at(128, 128), YELLOW);
    EXPECT_EQ(at(255, 255), YELLOW);

    // Refused without a change: another level, and tiles beyond each edge of the view.
    struct Case {
        MapCore::Tile tile;
        const char* why;
    };
    const Case refused[] = {
        {MapCore::Tile(1, 1, 3), "finer level"},
        {MapCore::Tile(0, 0, 1), "coarser level"},
        {MapCore::Tile(3, 1, 2), "right of the view"},
        {MapCore::Tile(1, 3, 2), "below the view"},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(frame->drawBitmap(c.tile, tile(BACKGROUND))) << c.why;
    }
    EXPECT_EQ(at(0, 0), RED);
    EXPECT_EQ(at(255, 255), YELLOW);
}

TEST_F(FrameBufferTest, TileTouchingTheLeftEdgeCountsAsDrawnWithoutVisibleChange)
{
    // Left edge at world pixel 256 = right edge of tile 0.
    makeView(256, 256, 2, 384, 512);
    EXPECT_TRUE(frame->drawBitmap(MapCore::Tile(0, 1, 2), tile(RED)));
    EXPECT_EQ(Pixels::count(*frame->frontBitmap, RED), 0u);
    // One pixel further away it is outside.
    makeView(256, 256, 2, 385, 512);
    EXPECT_FALSE(frame->drawBitmap(MapCore::Tile(0, 1, 2), tile(RED)));
}

TEST_F(FrameBufferTest, NothingIsDrawnBeforeTheSizeIsKnownOrDuringAZoomAnimation)
{
    view = std::make_unique<TestMapView>(256, 256);
    view->createViewParts();
    frame = std::make_shared<FrameBuffer>(view.get());
    view->frameBuffer = frame;
    EXPECT_FALSE(frame->drawBitmap(MapCore::Tile(0, 0, 0), tile(RED)));
    EXPECT_FALSE(frame->compress("png", 100, "/nonexistent/never.png"));

    makeView(256, 256, 2, 512, 512);
    view->zoomAnimator = std::make_shared<ZoomAnimator>(view.get(), nullptr, [] { return int64_t(0); });
    view->zoomAnimator->startAnimation(1.0f, 2.0f, 128, 128);
    ASSERT_TRUE(view->isZoomAnimatorRunning());
    EXPECT_FALSE(frame->drawBitmap(MapCore::Tile(1, 1, 2), tile(RED)));
    EXPECT_EQ(Pixels::count(*frame->frontBitmap, BACKGROUND), 256u * 256u);
    view->zoomAnimator.reset();
}

TEST_F(FrameBufferTest, PendingPanMovesTheOldPictureOnceBeforeTheNextTile)
{
    makeView(256, 256, 2, 512, 512);
    // The back bitmap is not cleared ahead: whatever it holds, the move starts from
    // background.
    FrameBuffer::eraseColor(frame->backBitmap.get(), static_cast<int>(0xFF102030u));
    ASSERT_TRUE(frame->drawBitmap(MapCore::Tile(1, 1, 2), tile(RED)));
    ASSERT_TRUE(frame->drawBitmap(MapCore::Tile(2, 1, 2), tile(GREEN)));

    frame->matrixPostTranslate(10, 0);
    EXPECT_FALSE(frame->matrix->isIdentity());
    // The next tile is in the lower half, so the upper half shows only the moved picture.
    ASSERT_TRUE(frame->drawBitmap(MapCore::Tile(2, 2, 2), tile(YELLOW)));
    EXPECT_TRUE(frame->matrix->isIdentity());
    EXPECT_EQ(Pixels::count(*frame->frontBitmap, RED, 0, 0, 0, 256, 128), 128u * 128u);
    for (int x : {0, 9})
        EXPECT_EQ(at(x, 50), BACKGROUND) << "background strip at x " << x;
    EXPECT_EQ(at(10, 50), RED);
    EXPECT_EQ(at(137, 50), RED);
    EXPECT_EQ(at(138, 50), GREEN);
    EXPECT_EQ(at(255, 50), GREEN);
    EXPECT_EQ(at(128, 128), YELLOW);
}

TEST_F(FrameBufferTest, PendingZoomStepScalesAboutThePivotAndReachesTheOverlays)
{
    makeView(256, 256, 2, 512, 512);
    view->overlayController = std::make_shared<OverlayController>(view.get());
    ASSERT_TRUE(frame->drawBitmap(MapCore::Tile(1, 1, 2), tile(RED)));
    ASSERT_TRUE(frame->drawBitmap(MapCore::Tile(2, 2, 2), tile(YELLOW)));

    frame->matrixPostScale(2, 2, 128, 128);
    frame->matrixPostTranslate(4, -6);
    double sx = 0, sy = 0;
    view->overlayController->matrix->m_affine.scaling(&sx, &sy);
    EXPECT_DOUBLE_EQ(sx, 2.0);
    double tx = 0, ty = 0;
    view->overlayController->matrix->m_affine.translation(&tx, &ty);
    EXPECT_DOUBLE_EQ(tx, -128.0 + 4.0);
    EXPECT_DOUBLE_EQ(ty, -128.0 - 6.0);
    frame->matrix->resetMatrix();

    frame->matrixPostScale(2, 2, 128, 128);
    // A tile outside the view does not apply the step.
    EXPECT_FALSE(frame->drawBitmap(MapCore::Tile(3, 3, 2), tile(GREEN)));
    EXPECT_FALSE(frame->matrix->isIdentity());
    ASSERT_TRUE(frame->drawBitmap(MapCore::Tile(2, 1, 2), tile(GREEN)));
    // Red covered the top-left quarter; doubled about the centre it fills the top-left
    // of the view up to the centre, yellow the bottom-right.
    EXPECT_EQ(at(10, 200).r, BACKGROUND.r);
    EXPECT_EQ(at(20, 20), RED);
    EXPECT_EQ(at(100, 100), RED);
    EXPECT_EQ(at(200, 200), YELLOW);
    EXPECT_EQ(at(200, 20), GREEN);
    view->overlayController.reset();
}

// A picture of nothing but background, new or cleared, stays so through any pending zoom
// step or pan: no rim of the old picture's edge is blended into the view.
TEST_F(FrameBufferTest, MovingAPictureOfOnlyBackgroundLeavesOnlyBackground)
{
    for (const bool clearedAfterATile : {false, true}) {
        SCOPED_TRACE(clearedAfterATile ? "cleared after a tile" : "new picture");
        makeView(256, 256, 2, 512, 512);
        if (clearedAfterATile) {
            ASSERT_TRUE(frame->drawBitmap(MapCore::Tile(1, 1, 2), tile(RED)));
            frame->clear(true);
        }
        frame->matrixPostScale(0.5f, 0.5f, 100.3f, 77.7f);
        frame->matrixPostTranslate(3.5f, -2.25f);
        ASSERT_TRUE(frame->drawBitmap(MapCore::Tile(2, 2, 2), tile(YELLOW)));
        EXPECT_TRUE(frame->matrix->isIdentity());
        EXPECT_EQ(Pixels::count(*frame->frontBitmap, YELLOW, 0, 128, 128, 256, 256), 128u * 128u);
        EXPECT_EQ(Pixels::count(*frame->frontBitmap, BACKGROUND), 256u * 256u - 128u * 128u);
    }
}

TEST_F(FrameBufferTest, TilesJoinWithoutGapsAtScaleFactorOnePointOne)
{
    // The settings keep the scaled tile size fractional here (281.6); tiles are placed
    // on the whole-pixel grid of 281.
    MapRenderThemeTest::ScopedMapSettings scaled(1.1f);
    const int size = static_cast<int>(MapCore::MapSettings::getTileSizeScaled());
    ASSERT_EQ(size, 281);
    // Centre at world pixel (3 x 281, 3 x 281) + 0.4 at zoom 3: a fractional view edge.
    makeView(600, 600, 3, 3 * 281 + 0.4, 3 * 281 + 0.4);
    const Rgba colours[2][2] = {{RED, GREEN}, {BLUE, YELLOW}};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column)
            ASSERT_TRUE(frame->drawBitmap(MapCore::Tile(2 + column, 2 + row, 3), tile(colours[row][column])));
    // Every pixel of the area the four tiles cover belongs to exactly one of them.
    const std::size_t covered = Pixels::count(*frame->frontBitmap, RED) + Pixels::count(*frame->frontBitmap, GREEN) +
                                Pixels::count(*frame->frontBitmap, BLUE) + Pixels::count(*frame->frontBitmap, YELLOW);
    const int left = 300 - 281 - 1; // the first tile column begins 281.4 left of the centre, floored
    EXPECT_EQ(covered, static_cast<std::size_t>(std::min(600, left + 2 * 281) - std::max(0, left)) *
                           static_cast<std::size_t>(std::min(600, left + 2 * 281) - std::max(0, left)));
    // The seam: last column of red, first of green in the same row.
    EXPECT_EQ(at(left + 280, left + 10), RED);
    EXPECT_EQ(at(left + 281, left + 10), GREEN);
    EXPECT_EQ(at(left + 10, left + 280), RED);
    EXPECT_EQ(at(left + 10, left + 281), BLUE);
}

TEST_F(FrameBufferTest, CompressWritesThePicture)
{
    const auto previous = AGGBitmap::m_pngProcessor;
    AGGBitmap::m_pngProcessor = std::make_shared<QtImageProcessor>();
    makeView(64, 32, 0, 128, 128);
    MapGeneratorTest::TemporaryFolder folder;
    const std::string path = folder.path() + "view.png";
    EXPECT_TRUE(frame->compress("png", 100, path));
    AGGBitmap loaded(64, 32, 4);
    EXPECT_TRUE(loaded.loadFromFile(path));
    AGGBitmap::m_pngProcessor = previous;
}

} // namespace
