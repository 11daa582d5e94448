/*
 * Tests zooming and panning of a TestMapView: the zoom animator, the map mover and the touch
 * handler act on the frame buffer's matrix and on the view position. Animator and mover read time
 * from a lambda over the fixture's atomic now, so the test moves the clock itself and either calls
 * doWork directly or starts their threads and waits with eventually. place puts the view at a
 * centre and level without animation and resets the matrix, so every case starts from the identity
 * transform.
 */
#include "canvas/AGGMatrix.h"
#include "core/MapSettings.h"
#include "core/MercatorProjection.h"
#include "mapview/FrameBuffer.h"
#include "mapview/MapMover.h"
#include "mapview/MapViewPosition.h"
#include "mapview/RoundCust.h"
#include "mapview/TouchEventHandler.h"
#include "mapview/ZoomAnimator.h"
#include "mapview/support/Eventually.h"
#include "mapview/support/TestMapView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

using namespace MapGenerator;
using MapCore::GeoPoint;
using MapCore::MapSettings;
using MapCore::MercatorProjection;
using MapGeneratorTest::eventually;
using MapGeneratorTest::TestMapView;

namespace {

// Animator and mover whose steps the test runs itself, on its own clock.
class SteppedZoomAnimator : public ZoomAnimator {
public:
    using ZoomAnimator::ZoomAnimator;
    using ZoomAnimator::doWork;
    using ZoomAnimator::hasWork;
};

// Exposes the mover's protected doWork and hasWork so that tests can run single steps.
class SteppedMapMover : public MapMover {
public:
    using MapMover::MapMover;
    using MapMover::doWork;
    using MapMover::hasWork;
};

class ZoomAndPanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // MapSettings is a process-wide instance; destroying it here and in TearDown keeps
        // settings from leaking between tests.
        MapSettings::destroyInstance();
        view.createViewParts();
        view.frameBuffer = std::make_shared<FrameBuffer>(&view);
        // Both clocks read now, which only the test changes.
        animator = std::make_shared<SteppedZoomAnimator>(&view, nullptr, [this] { return now.load(); });
        animator->frameTimeMs = 0;
        view.zoomAnimator = animator;
        mover = std::make_shared<SteppedMapMover>(&view, nullptr, [this] { return now.load(); });
        mover->frameTimeMs = 0;
        view.mapMover = mover;
        view.touchEventHandler = std::make_shared<TouchEventHandler>(&view);
    }
    void TearDown() override { MapSettings::destroyInstance(); }

    MapViewPosition& position() { return *view.mapViewPosition; }
    TouchEventHandler& touch() { return *view.touchEventHandler; }
    const agg::trans_affine& matrix() { return view.frameBuffer->matrix->m_affine; }

    // Uses the Internal setters, which take effect without going through the animator.
    void place(const GeoPoint& centre, int zoom)
    {
        position().setCenterInternal(centre);
        position().setZoomLevelInternal(static_cast<unsigned char>(zoom));
        view.frameBuffer->matrix->resetMatrix();
    }

    // The view centre in map pixels of the current level.
    std::pair<double, double> centrePixel()
    {
        const GeoPoint centre = position().getCenter();
        const unsigned char zoom = position().getZoomLevel();
        // Pixel coordinates at 256-pixel tiles, so pans can be checked in pixels.
        return {MercatorProjection::longitudeToPixelX(centre.longitude, zoom, 256),
                MercatorProjection::latitudeToPixelY(centre.latitude, zoom, 256)};
    }

    // Runs animation frames every 15 ms of the test clock until the animation ends;
    // returns the number of frames.
    int runAnimation()
    {
        int frames = 0;
        // Stops after 101 frames, so an animation that never ends fails its frame count instead of
        // hanging.
        while (animator->hasWork()) {
            animator->doWork();
            now += 15;
            ++frames;
            if (frames > 100)
                break;
        }
        return frames;
    }

    std::atomic<int64_t> now{100000};
    // A 256 × 256 view, whose centre is (128, 128).
    TestMapView view{256, 256};
    std::shared_ptr<SteppedZoomAnimator> animator;
    std::shared_ptr<SteppedMapMover> mover;
};

// Rounding halfway cases away from zero in both directions, the rule the pinch test relies on for
// log2 of its scales.
TEST(RoundCust, RoundsHalfAwayFromZero)
{
    const double cases[][2] = {{2.5, 3.0},   {-2.5, -3.0}, {0.49, 0.0}, {-0.49, 0.0}, {0.5, 1.0},
                               {-0.5, -1.0}, {0.77, 1.0},  {-0.51, -1.0}, {0.38, 0.0}, {0.0, 0.0}};
    for (const auto& c : cases)
        EXPECT_EQ(roundCust(c[0]), c[1]) << c[0];
}

// zoom changes the level at once and starts the animation; the first doWork marks the start time.
// After 125 of 250 ms the scale is 1 + 0.5 × (2 - 1) = 1.5. Only the final frame asks for a
// redraw, with the matrix at scale 2 about the view centre and the centre unchanged.
TEST_F(ZoomAndPanTest, AnimatedZoomStepEndsAtTheTargetScaleLevelAndPosition)
{
    place(GeoPoint(48.2, 16.4), 5);
    const int redraws = view.redrawCount();
    position().zoom(1, 1.0f);
    EXPECT_EQ(position().getZoomLevel(), 6);
    EXPECT_TRUE(view.isZoomAnimatorRunning());

    // Half way the picture is scaled by 1.5 about the view centre.
    animator->doWork();
    now += 125;
    animator->doWork();
    EXPECT_NEAR(matrix().sx, 1.5, 1e-5);
    EXPECT_EQ(view.redrawCount(), redraws) << "no redraw while the animation runs";

    now += 125;
    animator->doWork();
    EXPECT_FALSE(view.isZoomAnimatorRunning());
    EXPECT_EQ(view.redrawCount(), redraws + 1);
    EXPECT_NEAR(matrix().sx, 2.0, 1e-5);
    EXPECT_NEAR(matrix().sy, 2.0, 1e-5);
    // The view centre stays where it is.
    double x = 128.0;
    double y = 128.0;
    matrix().transform(&x, &y);
    EXPECT_NEAR(x, 128.0, 1e-4);
    EXPECT_NEAR(y, 128.0, 1e-4);
    EXPECT_EQ(position().getCenter(), GeoPoint(48.2, 16.4));
    EXPECT_EQ(position().getZoomLevel(), 6);
}

// Frames fall at 0, 15, …, 240 ms, which is 17 before the 250 ms end; the 18th at 255 ms finishes
// the animation. That holds even when start equals end. One fewer repaint than frames is expected,
// and the pivot (10, 20) must stay fixed.
TEST_F(ZoomAndPanTest, AnimationFramesFollowTheClock)
{
    struct Case {
        float start;
        float end;
        int expectedFrames; // 15 ms apart, the last at 250 ms or later
    };
    const Case cases[] = {{1.0f, 2.0f, 18}, {1.0f, 0.5f, 18}, {1.7f, 2.0f, 18}, {0.7f, 0.5f, 18}, {1.0f, 1.0f, 18}};
    for (const Case& c : cases) {
        view.frameBuffer->matrix->resetMatrix();
        const int repaints = view.repaintCount();
        animator->startAnimation(c.start, c.end, 10.0f, 20.0f);
        EXPECT_EQ(runAnimation(), c.expectedFrames) << c.start << "->" << c.end;
        // The frame's total scale went from 1 to end / start.
        EXPECT_NEAR(matrix().sx, c.end / c.start, 1e-5) << c.start << "->" << c.end;
        EXPECT_EQ(view.repaintCount(), repaints + c.expectedFrames - 1);
        double x = 10.0;
        double y = 20.0;
        matrix().transform(&x, &y);
        EXPECT_NEAR(x, 10.0, 1e-4);
        EXPECT_NEAR(y, 20.0, 1e-4);
    }
    // A clock that jumps past the end finishes in one frame.
    animator->startAnimation(1.0f, 4.0f, 0.0f, 0.0f);
    now += 10000;
    EXPECT_EQ(runAnimation(), 1);
}

// The animator's own thread runs the animation once woken by zoom; the test only moves the clock
// past 250 ms and waits.
TEST_F(ZoomAndPanTest, AnimatorThreadRunsTheAnimationWhenWoken)
{
    animator->start();
    place(GeoPoint(0.0, 0.0), 3);
    const int redraws = view.redrawCount();
    position().zoom(-1, 1.0f);
    EXPECT_EQ(position().getZoomLevel(), 2);
    ASSERT_TRUE(eventually([&] { return view.repaintCount() > 0; }));
    now += 250;
    // The animation ends first, so that its closing redraw is not turned away.
    ASSERT_TRUE(eventually([&] { return view.redrawCount() == redraws + 1; }));
    EXPECT_FALSE(view.isZoomAnimatorRunning());
    EXPECT_NEAR(matrix().sx, 0.5, 1e-5);
}

// The mover's speed is 1.6 pixels per ms, so 100 ms moves 160 pixels and 20 ms moves 32. Pressing
// the same direction again keeps the speed, the opposite direction stops the move, and stopMove
// leaves no work.
TEST_F(ZoomAndPanTest, MoverPansAtItsSpeedUntilStopped)
{
    place(GeoPoint(0.0, 0.0), 10);
    const auto start = centrePixel();

    // Left arrow: the content moves right at 1.6 pixels per millisecond.
    mover->moveLeft();
    EXPECT_TRUE(mover->hasWork());
    now += 100;
    mover->doWork();
    EXPECT_NEAR(centrePixel().first, start.first - 160.0, 1e-6);
    EXPECT_NEAR(centrePixel().second, start.second, 1e-6);

    // Holding it again changes nothing; the right arrow stops instead of reversing.
    mover->moveLeft();
    EXPECT_FLOAT_EQ(mover->moveSpeedX.load(), 1.6f);
    mover->moveRight();
    EXPECT_EQ(mover->moveSpeedX.load(), 0.0f);
    EXPECT_FALSE(mover->hasWork());

    struct Case {
        void (MapMover::*press)();
        double dx;
        double dy;
    };
    const Case cases[] = {{&MapMover::moveLeft, -32.0, 0.0},
                          {&MapMover::moveRight, 32.0, 0.0},
                          {&MapMover::moveUp, 0.0, -32.0},
                          {&MapMover::moveDown, 0.0, 32.0}};
    for (const Case& c : cases) {
        const auto before = centrePixel();
        (mover.get()->*c.press)();
        now += 20;
        mover->doWork();
        EXPECT_NEAR(centrePixel().first - before.first, c.dx, 1e-6);
        EXPECT_NEAR(centrePixel().second - before.second, c.dy, 1e-6);
        // The key is released.
        mover->stopMove();
        EXPECT_FALSE(mover->hasWork());
    }
}

// 500 ms pass before pause; after proceed only the 10 ms that follow count, so the move is 1.6 ×
// 10 = 16 pixels.
TEST_F(ZoomAndPanTest, MoverDoesNotTravelTheTimeItWasPaused)
{
    place(GeoPoint(0.0, 0.0), 10);
    const auto start = centrePixel();
    mover->moveUp();
    now += 500;
    mover->pause();
    mover->proceed();
    now += 10;
    mover->doWork();
    EXPECT_NEAR(centrePixel().second, start.second - 16.0, 1e-6);
}

// The thread moves 1.6 × 50 = 80 pixels. After awaitPausing the thread has stopped, so a further
// 50 ms on the clock and 20 ms of real time move nothing.
TEST_F(ZoomAndPanTest, MoverThreadPansWhileAKeyIsHeld)
{
    place(GeoPoint(0.0, 0.0), 12);
    mover->frameTimeMs = 1;
    mover->start();
    const auto start = centrePixel();
    mover->moveDown();
    now += 50;
    ASSERT_TRUE(eventually([&] { return centrePixel().second > start.second; }));
    mover->stopMove();
    mover->pause();
    mover->awaitPausing();
    const auto stopped = centrePixel();
    mover->proceed();
    now += 50;
    QThread::msleep(20);
    EXPECT_EQ(centrePixel(), stopped);
    EXPECT_NEAR(stopped.second - start.second, 80.0, 1e-6);
}

// A down event with 2 as its third argument is refused and its move ignored. With 1, moves of (4,
// -2) and then (6, -3) drag the content by (10, -5) in total. The centre moves the other way in
// map pixels, and the matrix translates by the drag. After the up event, moves are refused again.
TEST_F(ZoomAndPanTest, DragMovesTheContentWithThePointer)
{
    place(GeoPoint(0.0, 0.0), 8);
    const auto start = centrePixel();

    EXPECT_FALSE(touch().onActionDown(100.0f, 100.0f, 2));
    EXPECT_FALSE(touch().onActionMove(150.0f, 150.0f));
    EXPECT_EQ(centrePixel(), start);

    EXPECT_TRUE(touch().onActionDown(100.0f, 100.0f, 1));
    EXPECT_TRUE(touch().onActionMove(104.0f, 98.0f));
    EXPECT_TRUE(touch().onActionMove(110.0f, 95.0f));
    // 10 right and 5 up: the centre moves 10 west and 5 north.
    EXPECT_NEAR(centrePixel().first, start.first - 10.0, 1e-6);
    EXPECT_NEAR(centrePixel().second, start.second + 5.0, 1e-6);
    EXPECT_NEAR(matrix().tx, 10.0, 1e-6);
    EXPECT_NEAR(matrix().ty, -5.0, 1e-6);

    EXPECT_TRUE(touch().onActionUp(110.0f, 95.0f));
    EXPECT_FALSE(touch().onActionMove(200.0f, 200.0f));
    EXPECT_NEAR(centrePixel().first, start.first - 10.0, 1e-6);
}

// Each case multiplies its factors into scaleApplied, for example 1.3 × 1.3077 = 1.7. onScaleEnd
// rounds log2 of that scale half away from zero to pick the level, and the animation then brings
// the matrix to 2^(level - 10). Zero, negative, NaN and infinite factors leave the scale
// unchanged, though onScale still returns true.
TEST_F(ZoomAndPanTest, PinchesEndAtTheNearestZoomLevel)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::vector<float> factors;
        float expectedApplied;
        int expectedLevel;
    };
    const Case cases[] = {
        {{1.3f, 1.3077f}, 1.7f, 11},          // log2 1.7 = 0.77: one level in
        {{0.8f, 0.875f}, 0.7f, 9},            // log2 0.7 = -0.51: one level out
        {{1.1f, 1.1818f}, 1.3f, 10},          // log2 1.3 = 0.38: the level stays
        {{2.0f, 2.0f}, 4.0f, 12},             // two levels in
        {{1.02f, 1.02f}, 1.0f, 10},           // never left the band: nothing shown
        {{1.3f, 0.0f, -2.0f, nan, inf}, 1.3f, 10}, // impossible factors are ignored
    };
    for (const Case& c : cases) {
        place(GeoPoint(30.0, 40.0), 10);
        EXPECT_TRUE(touch().onScaleBegin(100.0f, 60.0f));
        for (float factor : c.factors)
            EXPECT_TRUE(touch().onScale(factor));
        EXPECT_NEAR(touch().scaleApplied, c.expectedApplied, 1e-3) << c.expectedApplied;
        EXPECT_NEAR(matrix().sx, c.expectedApplied, 1e-3);

        EXPECT_TRUE(touch().onScaleEnd());
        EXPECT_EQ(position().getZoomLevel(), c.expectedLevel) << c.expectedApplied;
        // The animation goes on from the shown scale to the new level's.
        runAnimation();
        EXPECT_NEAR(matrix().sx, std::ldexp(1.0, c.expectedLevel - 10), 1e-4) << c.expectedApplied;
    }
}

// 1.02² = 1.0404 stays within the band and shows nothing, while 1.02³ = 1.0612 leaves it. The band
// is measured from the last shown scale: 0.99 more stays inside it, but a further 0.9 leaves it
// and shows the whole product.
TEST_F(ZoomAndPanTest, PinchShowsNothingInsideItsBand)
{
    place(GeoPoint(0.0, 0.0), 5);
    touch().onScaleBegin(0.0f, 50.0f);
    // A focus outside the view is replaced by the view centre.
    EXPECT_EQ(touch().focusX, 128.0f);
    EXPECT_EQ(touch().focusY, 128.0f);

    const int repaints = view.repaintCount();
    touch().onScale(1.02f);
    touch().onScale(1.02f);
    EXPECT_EQ(view.repaintCount(), repaints);
    EXPECT_EQ(matrix().sx, 1.0);
    // The third step leaves the band: the whole gathered scale is shown at once.
    touch().onScale(1.02f);
    EXPECT_EQ(view.repaintCount(), repaints + 1);
    EXPECT_NEAR(matrix().sx, 1.02 * 1.02 * 1.02, 1e-5);
    touch().onScale(0.99f);
    EXPECT_EQ(view.repaintCount(), repaints + 1);
    touch().onScale(0.9f);
    EXPECT_EQ(view.repaintCount(), repaints + 2);
    EXPECT_NEAR(matrix().sx, 1.02 * 1.02 * 1.02 * 0.99 * 0.9, 1e-5);
}

} // namespace
