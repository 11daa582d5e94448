#include "canvas/AGGBitmap.h"
#include "canvas/AGGMatrix.h"
#include "canvas/AGGPaint.h"
#include "core/CoreMutexLocker.h"
#include "core/MercatorProjection.h"
#include "mapview/ListOverlay.h"
#include "mapview/MapViewPosition.h"
#include "mapview/Marker.h"
#include "mapview/OverlayController.h"
#include "mapview/PolygonalChain.h"
#include "mapview/Polyline.h"
#include "mapview/support/CoreApplication.h"
#include "mapview/support/Eventually.h"
#include "mapview/support/TestMapView.h"

#include <gtest/gtest.h>

#include <QSemaphore>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using MapCore::GeoPoint;
using namespace MapGenerator;
using MapGeneratorTest::eventually;
using MapGeneratorTest::TestMapView;

namespace {

// How long a test waits for the overlay thread before it gives up: only a bound for a
// failing test, since a loaded machine under the sanitizers draws fewer than a hundred
// pictures a second.
constexpr std::chrono::milliseconds WAIT_LIMIT(120000);

uint32_t pixelAt(AGGBitmap& bitmap, int x, int y)
{
    uint32_t value;
    std::memcpy(&value, bitmap.getPixels() + (static_cast<std::size_t>(y) * bitmap.getWidth() + x) * 4, 4);
    return value;
}

// An overlay that fills the whole target with one opaque colour, row by row, and can run
// a hook while it draws (to move the map meanwhile or to hold the thread).
class FillOverlay : public Overlay {
public:
    explicit FillOverlay(uint8_t blue) : m_blue(blue) {}

    void draw(const MapCore::BoundingBox& /*box*/, uint8_t zoomLevel,
              const std::shared_ptr<MapRenderTheme::Bitmap>& target, float minimumStepKm) override
    {
        ++draws;
        lastZoom = zoomLevel;
        lastStep = minimumStepKm;
        if (hook) {
            hook();
        }
        const uint8_t shade = static_cast<uint8_t>(m_blue + (varyShade ? draws.load() : 0));
        unsigned char* p = target->getPixels();
        for (int i = 0; i < target->getWidth() * target->getHeight(); ++i) {
            p[4 * i] = shade;
            p[4 * i + 1] = 0;
            p[4 * i + 2] = 0;
            p[4 * i + 3] = 255;
        }
    }
    std::shared_ptr<OverlayItem> isUnderPixelPosition(float, float) override { return {}; }

    std::atomic<int> draws{0};
    std::atomic<int> lastZoom{-1};
    std::atomic<float> lastStep{-1.0f};
    std::function<void()> hook;
    bool varyShade = false;

private:
    uint8_t m_blue;
};

class OverlayControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MapGeneratorTest::ensureCoreApplication();
        view.createViewParts();
        view.overlays.clear();
        view.mapViewPosition->setCenterInternal(GeoPoint(48.2, 16.37));
        view.mapViewPosition->setZoomLevelInternal(10);
        controller = std::make_unique<OverlayController>(&view);
    }

    // One pass of the thread's loop, run on the test thread.
    void step()
    {
        if (controller->checkSize()) {
            controller->checkRedraw();
        }
    }

    TestMapView view{64, 48};
    std::unique_ptr<OverlayController> controller;
};

TEST_F(OverlayControllerTest, MakesBitmapsOnlyForAViewWithASizeAndOnlyOnce)
{
    controller->noSizePollMs = 0;
    view.setSize(0, 48);
    step();
    EXPECT_FALSE(controller->frontBitmap);
    EXPECT_TRUE(controller->sizeChanged) << "still waiting for a size";
    EXPECT_EQ(view.repaintCount(), 0);

    view.setSize(64, 48);
    auto fill = std::make_shared<FillOverlay>(7);
    view.overlays.push_back(fill);
    ASSERT_TRUE(controller->checkSize());
    ASSERT_TRUE(controller->frontBitmap);
    EXPECT_FALSE(controller->hasPicture()) << "nothing to show before the first redraw at the size";
    controller->checkRedraw();
    EXPECT_TRUE(controller->hasPicture());
    EXPECT_EQ(controller->frontBitmap->getWidth(), 64);
    EXPECT_EQ(controller->backBitmap->getHeight(), 48);
    EXPECT_FALSE(controller->sizeChanged);
    EXPECT_EQ(fill->draws, 1) << "a new size draws at once";
    EXPECT_EQ(view.repaintCount(), 1);

    // The same size again makes no bitmaps and draws nothing of its own, but a redraw
    // asked for beside it is drawn, not lost.
    const std::shared_ptr<AGGBitmap> kept = controller->backBitmap;
    controller->sizeChanged = true;
    step();
    EXPECT_FALSE(controller->sizeChanged);
    EXPECT_EQ(fill->draws, 1);
    controller->sizeChanged = true;
    controller->redrawNeeded = true;
    step();
    EXPECT_FALSE(controller->sizeChanged);
    EXPECT_FALSE(controller->redrawNeeded);
    EXPECT_EQ(fill->draws, 2);
    EXPECT_EQ(controller->frontBitmap, kept) << "drawn into the bitmaps of that size";
}

TEST_F(OverlayControllerTest, RedrawDrawsTheListInOrderAndShowsItBySwapping)
{
    step(); // bitmaps for the view
    auto below = std::make_shared<FillOverlay>(10);
    auto above = std::make_shared<FillOverlay>(20);
    view.overlays = {below, above};
    const std::shared_ptr<AGGBitmap> shownBefore = controller->frontBitmap;
    const std::shared_ptr<AGGBitmap> drawnInto = controller->backBitmap;

    controller->requestRedraw();
    step();
    EXPECT_EQ(controller->frontBitmap, drawnInto);
    EXPECT_EQ(controller->backBitmap, shownBefore);
    EXPECT_EQ(pixelAt(*controller->frontBitmap, 5, 5) & 0xFF, 20u) << "the later overlay lies on top";
    EXPECT_EQ(below->lastZoom, 10);
    // The minimum step is the ground length of 10 pixels at the view centre.
    const double metresPerPixel = MapCore::MercatorProjection::calculateGroundResolution(48.2, 10, 256);
    EXPECT_NEAR(below->lastStep, 10 * metresPerPixel / 1000.0, 0.01 * 10 * metresPerPixel / 1000.0);
    EXPECT_TRUE(controller->matrix->isIdentity());
    EXPECT_EQ(view.repaintCount(), 2);
}

TEST_F(OverlayControllerTest, RedrawWithoutAPositionClearsTheBackBitmapOnly)
{
    step();
    const std::shared_ptr<AGGBitmap> shown = controller->frontBitmap;
    const std::shared_ptr<AGGBitmap> back = controller->backBitmap;
    std::memset(back->getPixels(), 0xAB, 64 * 48 * 4);
    controller->postTranslate(3, 4);
    view.overlays = {std::make_shared<FillOverlay>(1)};
    view.mapViewPosition.reset();
    const int repaints = view.repaintCount();

    controller->requestRedraw();
    step();
    EXPECT_EQ(controller->frontBitmap, shown) << "no swap";
    EXPECT_EQ(pixelAt(*back, 10, 10), 0u) << "cleared to transparent";
    EXPECT_DOUBLE_EQ(controller->matrix->m_affine.tx, 3);
    EXPECT_DOUBLE_EQ(controller->matrix->m_affine.ty, 4);
    EXPECT_EQ(view.repaintCount(), repaints + 1);
}

// Overlays that show nothing keep the transparent picture as it is, bitmaps unswapped;
// once one has shown something, the next redraw without it clears it away.
TEST_F(OverlayControllerTest, OverlaysThatShowNothingLeaveTheTransparentPictureAsItIs)
{
    auto emptyList = std::make_shared<ListOverlay>();
    view.overlays = {emptyList};
    step();
    const std::shared_ptr<AGGBitmap> shown = controller->frontBitmap;
    controller->postTranslate(5, 7);
    controller->requestRedraw();
    step();
    EXPECT_TRUE(controller->frontBitmap == shown) << "the picture is not redrawn";
    EXPECT_FALSE(controller->hasPicture());
    EXPECT_TRUE(controller->matrix->isIdentity()) << "a transparent picture fits anywhere";
    EXPECT_EQ(view.repaintCount(), 2);

    auto fill = std::make_shared<FillOverlay>(9);
    view.overlays = {emptyList, fill};
    controller->requestRedraw();
    step();
    EXPECT_EQ(pixelAt(*controller->frontBitmap, 10, 10) & 0xFF, 9u);
    EXPECT_TRUE(controller->hasPicture());

    view.overlays = {emptyList};
    controller->requestRedraw();
    step();
    EXPECT_EQ(pixelAt(*controller->frontBitmap, 10, 10), 0u) << "the removed overlay is gone";
    EXPECT_EQ(view.repaintCount(), 4);
}

// The map moving while the overlays are drawn leaves a matrix that moves the new picture
// onto the map as it is now.
TEST_F(OverlayControllerTest, MatrixFollowsAMoveOrZoomDuringTheRedraw)
{
    step();
    auto fill = std::make_shared<FillOverlay>(1);
    view.overlays = {fill};
    const auto position = view.mapViewPosition;

    const int tileSize = 256;
    const double x = MapCore::MercatorProjection::longitudeToPixelX(position->getLongitude(), 10, tileSize);
    const double y = MapCore::MercatorProjection::latitudeToPixelY(position->getLatitude(), 10, tileSize);
    fill->hook = [&] {
        position->setCenterInternal(GeoPoint(MapCore::MercatorProjection::pixelYToLatitude(y, 10, tileSize),
                                             MapCore::MercatorProjection::pixelXToLongitude(x + 100, 10, tileSize)));
    };
    controller->requestRedraw();
    step();
    EXPECT_NEAR(controller->matrix->m_affine.tx, -100, 1.0);
    EXPECT_NEAR(controller->matrix->m_affine.ty, 0, 1.0);
    EXPECT_DOUBLE_EQ(controller->matrix->m_affine.sx, 1);

    fill->hook = [&] { position->setZoomLevelInternal(11); };
    controller->requestRedraw();
    step();
    const agg::trans_affine& m = controller->matrix->m_affine;
    EXPECT_DOUBLE_EQ(m.sx, 2);
    EXPECT_DOUBLE_EQ(m.sy, 2);
    // Scaled about the bitmap centre: (32, 24) stays where it is.
    double cx = 32;
    double cy = 24;
    m.transform(&cx, &cy);
    EXPECT_DOUBLE_EQ(cx, 32);
    EXPECT_DOUBLE_EQ(cy, 24);

    // The frame buffer's pans and zoom steps are appended until the next redraw.
    controller->postTranslate(5, 0);
    controller->postScale(0.5f, 0.5f, 32, 24);
    double px = 32;
    double py = 24;
    controller->matrix->m_affine.transform(&px, &py);
    EXPECT_DOUBLE_EQ(px, 34.5);
    EXPECT_DOUBLE_EQ(py, 24);
}

TEST_F(OverlayControllerTest, ThreadRedrawsOnRequestAndFoldsRequestsMadeWhileBusy)
{
    QSemaphore entered;
    QSemaphore release;
    auto fill = std::make_shared<FillOverlay>(1);
    view.overlays = {fill};
    controller->start();
    ASSERT_TRUE(eventually([&] { return view.repaintCount() == 1; })) << "first drawing at the view's size";

    fill->hook = [&] {
        entered.release();
        release.acquire();
    };
    controller->requestRedraw();
    ASSERT_TRUE(entered.tryAcquire(1, static_cast<int>(WAIT_LIMIT.count())));
    // Two requests while the thread draws give one further redraw.
    controller->requestRedraw();
    controller->requestRedraw();
    release.release();
    ASSERT_TRUE(entered.tryAcquire(1, static_cast<int>(WAIT_LIMIT.count())));
    release.release();
    ASSERT_TRUE(eventually([&] { return view.repaintCount() == 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(fill->draws, 3);
    EXPECT_EQ(view.repaintCount(), 3);
}

// The overlay thread redraws over and over while the test thread pans (as the frame
// buffer does) and reads the shown picture (as the widget does), and another thread
// changes items and the overlay list. The shown picture is always one whole drawing.
TEST_F(OverlayControllerTest, RedrawsWhilePanningAndEditingNeverShowATornPicture)
{
    constexpr int REDRAWS = 2000;
    auto fill = std::make_shared<FillOverlay>(0);
    fill->varyShade = true;
    auto track = std::make_shared<ListOverlay>();
    auto markerImage = std::make_shared<AGGBitmap>(6, 6, 4);
    std::memset(markerImage->getPixels(), 0xFF, 6 * 6 * 4);
    auto paint = std::make_shared<AGGPaint>();
    paint->setStrokeWidth(2);
    view.overlays = {fill, track};
    controller->start();

    std::atomic<bool> stop{false};
    std::thread editor([&] {
        int n = 0;
        while (!stop) {
            ++n;
            auto chain = std::make_shared<PolygonalChain>(
                std::vector<GeoPoint>{GeoPoint(48.2, 16.37), GeoPoint(48.2 + 0.001 * (n % 7), 16.38)});
            {
                MapCore::CoreMutexLocker locker(track->mutex);
                track->items.push_back(std::make_shared<Polyline>(chain, paint));
                track->items.push_back(std::make_shared<Marker>(GeoPoint(48.2, 16.37 + 0.0001 * n), markerImage));
                if (track->items.size() > 40) {
                    track->items.erase(track->items.begin(), track->items.begin() + 20);
                }
            }
            {
                chain->mutex.lock(nullptr, 0);
                chain->geoPoints.emplace_back(48.21, 16.39);
                chain->invalidated = true;
                chain->mutex.unlock(nullptr, 0);
            }
            if (n % 50 == 0) {
                MapCore::CoreMutexLocker locker(controller->mutex);
                auto extra = std::make_shared<ListOverlay>();
                view.overlays.push_back(extra);
                if (view.overlays.size() > 4) {
                    view.overlays.pop_back();
                    view.overlays.pop_back();
                }
            }
            controller->requestRedraw();
        }
    });

    int torn = 0;
    const auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
    while (fill->draws < REDRAWS && std::chrono::steady_clock::now() < deadline) {
        controller->postTranslate(1, 0);
        controller->requestRedraw();
        MapCore::CoreMutexLocker locker(controller->mutex);
        // Only a front bitmap with a picture is shown. The fill is written top to
        // bottom: a picture still being drawn would differ between its first and last
        // rows.
        if (controller->hasPicture()) {
            AGGBitmap& shown = *controller->frontBitmap;
            if ((pixelAt(shown, 0, 0) & 0xFF) != (pixelAt(shown, 63, 47) & 0xFF)) {
                ++torn;
            }
        }
    }
    stop = true;
    editor.join();
    EXPECT_GE(fill->draws, REDRAWS);
    EXPECT_EQ(torn, 0);
    controller.reset(); // joins the thread while the overlays still exist
}

} // namespace
