// Pixel tests of the drawing surface: small buffers, probed pixel by pixel.

#include "canvas/Agg2D.h"
#include "support/SurfaceTestSupport.h"

#include <agg_conv_dash.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using SurfaceTest::Bgra;
using SurfaceTest::Canvas;

namespace {

// Colours are written in blue, green, red, alpha byte order, so kBlue has 255 in its first field.
// A Canvas built without a colour is expected to start as kSurfaceWhite, which is why untouched
// pixels are compared with it.
const Bgra kSurfaceWhite{255, 255, 255, 255};
const Bgra kSurfaceBlack{0, 0, 0, 255};
const Bgra kBlue{255, 0, 0, 255};
const double kPi = 3.14159265358979323846;

// True when each of the four channels differs by at most tolerance. For example, 127 against 128
// passes with tolerance 1. This absorbs the rounding of blending and antialiasing.
bool near(const Bgra& p, const Bgra& q, int tolerance)
{
    return std::abs(p.b - q.b) <= tolerance && std::abs(p.g - q.g) <= tolerance &&
           std::abs(p.r - q.r) <= tolerance && std::abs(p.a - q.a) <= tolerance;
}

} // namespace

// A fresh surface is attached to a 512 x 512 buffer whose stride of 2048 is 512 pixels times 4
// bytes. The 0x40 filling is never checked, because only the drawing state is examined.
TEST(Agg2DSurface, FirstAttachInitialisesTheDrawingState)
{
    std::vector<std::uint8_t> buf(512 * 512 * 4, 0x40);
    Agg2D gr;
    gr.attach(buf.data(), 512, 512, 2048);

    EXPECT_EQ(gr.lineWidth(), 1.0);
    EXPECT_EQ(SurfaceTest::colorText(gr.lineColor()), "0,0,0,255");
    EXPECT_EQ(SurfaceTest::colorText(gr.fillColor()), "255,255,255,255");
    EXPECT_EQ(gr.lineCap(), Agg2D::CapRound);
    EXPECT_EQ(gr.lineJoin(), Agg2D::JoinRound);
    EXPECT_EQ(gr.blendMode(), Agg2D::BlendAlpha);
    // The draw-path flag and the dash switch are read as public fields, because no getter is used
    // for them here.
    EXPECT_EQ(gr.m_drawPathFlag, Agg2D::FillAndStroke);
    EXPECT_FALSE(gr.m_dashEnabled);
    const Agg2D::Transformations tr = gr.transformations();
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(tr.affineMatrix[i], identity[i]) << i;
    }
    // The initial clip box runs to 512, the width itself, and not to the last pixel index 511.
    const Agg2D::RectD clip = gr.clipBox();
    EXPECT_EQ(clip.x1, 0);
    EXPECT_EQ(clip.y1, 0);
    EXPECT_EQ(clip.x2, 512);
    EXPECT_EQ(clip.y2, 512);
    // Even under the identity matrix, the scale query is pinned to a value a little above 1 with a
    // 1e-10 tolerance, so an exact 1.0 would fail.
    EXPECT_NEAR(gr.worldToScreen(1.0), 1.0000000266, 1e-10);
}

TEST(Agg2DSurface, ClearAllAndEllipseWriteBlueGreenRedAlphaBytes)
{
    Canvas c(512, 512);
    Agg2D& gr = c.gr();
    // clearAll sets every pixel, so nothing may differ from opaque black afterwards.
    gr.clearAll(0, 0, 0, 255);
    EXPECT_EQ(c.countNot(kSurfaceBlack), 0u);

    gr.fillColor(0, 255, 0, 255);
    gr.lineColor(0, 255, 0, 255);
    // A circle of radius 128 at the centre covers (256, 256) but leaves both corners untouched.
    gr.ellipse(256, 256, 128, 128);
    EXPECT_EQ(c.at(256, 256), (Bgra{0, 255, 0, 255}));
    EXPECT_EQ(c.at(0, 0), kSurfaceBlack);
    EXPECT_EQ(c.at(511, 511), kSurfaceBlack);

    // Red lands in the third byte.
    gr.fillColor(255, 0, 0, 255);
    gr.noLine();
    // noLine leaves only the fill, so the 10 x 10 square is pure red with no black outline at (5,
    // 5).
    gr.rectangle(0, 0, 10, 10);
    EXPECT_EQ(c.at(5, 5), (Bgra{0, 0, 255, 255}));
    // Row 5, column 5, 4 bytes a pixel, offset 2: (5 * 512 + 5) * 4 + 2 = 10262 is the red byte.
    EXPECT_EQ(c.pixels()[(5 * 512 + 5) * 4 + 2], 255);
}

TEST(Agg2DSurface, TranslucentFillMovesChannelsHalfway)
{
    Canvas c(8, 8);
    c.gr().noLine();
    // Black at alpha 128 over white gives 255 * (1 - 128/255) = 127 in each colour channel, and
    // alpha stays opaque.
    c.gr().fillColor(0, 0, 0, 128);
    c.gr().rectangle(0, 0, 8, 8);
    EXPECT_TRUE(near(c.at(4, 4), Bgra{127, 127, 127, 255}, 1)) << c.at(4, 4);
}

TEST(Agg2DSurface, NegativeStrideAddressesRowsBottomUp)
{
    std::vector<std::uint8_t> buf(8 * 4 * 4, 0);
    Agg2D gr;
    // The stride of -32 is 8 pixels times 4 bytes, negated. The 128-byte buffer holds 4 rows, and
    // row 0 is addressed at the end.
    gr.attach(buf.data(), 8, 4, -32);
    gr.noLine();
    gr.fillColor(255, 255, 255, 255);
    // A one-row rectangle fills exactly the 32 bytes of row 0, which are bytes 96 to 127, and
    // leaves the first 96 bytes at zero.
    gr.rectangle(0, 0, 8, 1);
    // Row 0 is the last row in memory.
    for (int i = 0; i < 96; ++i) {
        ASSERT_EQ(buf[i], 0) << i;
    }
    for (int i = 96; i < 128; ++i) {
        ASSERT_EQ(buf[i], 255) << i;
    }
}

// A named drawing action plus the colours expected at three probes. The stroke of width 4 on the
// edge at x = 10 spans x 8 to 12, so both column 8 and column 10 lie wholly under it.
struct DrawModeCase {
    const char* name;
    std::function<void(Agg2D&)> draw;
    Bgra inside;  // (30, 30)
    Bgra onEdge;  // (10, 30): under the stroke, inside the fill
    Bgra outside; // (8, 30): under the stroke only
};

class Agg2DDrawModes : public ::testing::TestWithParam<DrawModeCase> {
};

// The line colour stays at its default of black. The fill is set to blue before each case's action
// runs.
TEST_P(Agg2DDrawModes, FillAndStrokeFollowColoursWidthAndFlag)
{
    Canvas c(64, 64);
    Agg2D& gr = c.gr();
    gr.lineWidth(4);
    gr.fillColor(0, 0, 255, 255);
    GetParam().draw(gr);
    EXPECT_EQ(c.at(30, 30), GetParam().inside);
    EXPECT_EQ(c.at(10, 30), GetParam().onEdge);
    EXPECT_EQ(c.at(8, 30), GetParam().outside);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Agg2DDrawModes,
    ::testing::Values(
        DrawModeCase{"Default", [](Agg2D& g) { g.rectangle(10, 10, 50, 50); }, kBlue, kSurfaceBlack, kSurfaceBlack},
        DrawModeCase{"NoFill", [](Agg2D& g) { g.noFill(); g.rectangle(10, 10, 50, 50); }, kSurfaceWhite, kSurfaceBlack, kSurfaceBlack},
        DrawModeCase{"FillColourAfterNoFillKeepsOutlineMode",
                     [](Agg2D& g) {
                         // noFill switches the path flag to outline only. Setting a fill colour
                         // afterwards leaves the flag as it was, so the inside stays white.
                         g.noFill();
                         g.fillColor(0, 0, 255, 255);
                         g.rectangle(10, 10, 50, 50);
                     },
                     kSurfaceWhite, kSurfaceBlack, kSurfaceBlack},
        DrawModeCase{"ExplicitFlagFillsAgain",
                     [](Agg2D& g) {
                         // The rectangle is drawn once in outline, and drawPath then redraws the
                         // same stored path with fill and stroke. This shows that rectangle leaves
                         // its path in place.
                         g.noFill();
                         g.fillColor(0, 0, 255, 255);
                         g.rectangle(10, 10, 50, 50);
                         g.drawPath(Agg2D::FillAndStroke);
                     },
                     kBlue, kSurfaceBlack, kSurfaceBlack},
        DrawModeCase{"NoLine", [](Agg2D& g) { g.noLine(); g.rectangle(10, 10, 50, 50); }, kBlue, kBlue, kSurfaceWhite},
        DrawModeCase{"ZeroLineWidth", [](Agg2D& g) { g.lineWidth(0); g.rectangle(10, 10, 50, 50); }, kBlue, kBlue,
                     kSurfaceWhite},
        DrawModeCase{"TransparentLine", [](Agg2D& g) { g.lineColor(0, 0, 0, 0); g.rectangle(10, 10, 50, 50); },
                     kBlue, kBlue, kSurfaceWhite},
        DrawModeCase{"TransparentFill", [](Agg2D& g) { g.fillColor(0, 0, 255, 0); g.rectangle(10, 10, 50, 50); },
                     kSurfaceWhite, kSurfaceBlack, kSurfaceBlack},
        DrawModeCase{"FillWithLineColour",
                     [](Agg2D& g) {
                         // The rectangle is first drawn blue and stroked, and then refilled with
                         // the black line colour, so all three probes come out black.
                         g.rectangle(10, 10, 50, 50);
                         g.drawPath(Agg2D::FillWithLineColor);
                     },
                     kSurfaceBlack, kSurfaceBlack, kSurfaceBlack}),
    [](const ::testing::TestParamInfo<DrawModeCase>& testInfo) { return std::string(testInfo.param.name); });

// The line of width 8 runs from x 10 to 30 at y 20, so half the width is 4. Butt ends stop at x =
// 10. Square ends reach x 6 and cover y 16 to 24. Round ends are a circle of radius 4 around (10,
// 20).
struct CapCase {
    Agg2D::LineCap cap;
    bool coversBeyondEnd; // (7, 20): 3 px beyond the start, on the axis
    bool coversCorner;    // (7, 16): 3 px beyond the start, 3.5 px off the axis
};

class Agg2DCaps : public ::testing::TestWithParam<CapCase> {
};

TEST_P(Agg2DCaps, CapShapesTheLineEnds)
{
    Canvas c(48, 40);
    Agg2D& gr = c.gr();
    gr.lineWidth(8);
    gr.lineCap(GetParam().cap);
    gr.line(10, 20, 30, 20);
    EXPECT_EQ(c.at(20, 20), kSurfaceBlack);
    // Pixel (7, 20) has its centre 2.5 from the start point, so square and round caps reach it.
    EXPECT_EQ(c.at(7, 20) == kSurfaceBlack, GetParam().coversBeyondEnd);
    // The centre of pixel (7, 16) is sqrt(2.5² + 3.5²) = 4.3 from (10, 20). That is outside the
    // round cap of radius 4 but inside the square cap.
    EXPECT_EQ(c.at(7, 16) == kSurfaceBlack, GetParam().coversCorner);
    // Column 4 lies beyond even the 4-pixel square cap, so it stays white for every cap.
    EXPECT_EQ(c.at(4, 20), kSurfaceWhite);
}

INSTANTIATE_TEST_SUITE_P(Cases, Agg2DCaps,
                         ::testing::Values(CapCase{Agg2D::CapButt, false, false},
                                           CapCase{Agg2D::CapSquare, true, true},
                                           CapCase{Agg2D::CapRound, true, false}));

// The path turns at (40, 40) with width 10, so the outer corner points to the lower right. A miter
// fills the square out to (45, 45), and a round join is a radius-5 arc.
struct JoinCase {
    Agg2D::LineJoin join;
    bool coversMiterCorner; // (44, 44)
    bool coversRoundPart;   // (42, 42)
};

class Agg2DJoins : public ::testing::TestWithParam<JoinCase> {
};

TEST_P(Agg2DJoins, JoinShapesTheOuterCorner)
{
    Canvas c(64, 64);
    Agg2D& gr = c.gr();
    gr.lineWidth(10);
    gr.lineJoin(GetParam().join);
    gr.resetPath();
    gr.moveTo(10, 40);
    gr.lineTo(40, 40);
    gr.lineTo(40, 10);
    gr.drawPath(Agg2D::StrokeOnly);
    EXPECT_EQ(c.at(40, 40), kSurfaceBlack);
    // The centre of pixel (44, 44) lies 6.4 from the corner, beyond the arc of radius 5, so only
    // the miter covers it.
    EXPECT_EQ(c.at(44, 44) == kSurfaceBlack, GetParam().coversMiterCorner);
    // The centre of pixel (42, 42) lies 3.5 from the corner, inside the arc. A bevel cuts along x
    // + y = 85, which passes through this pixel's centre, so the pixel is only partly covered and
    // is not pure black.
    EXPECT_EQ(c.at(42, 42) == kSurfaceBlack, GetParam().coversRoundPart);
}

INSTANTIATE_TEST_SUITE_P(Cases, Agg2DJoins,
                         ::testing::Values(JoinCase{Agg2D::JoinMiter, true, true},
                                           JoinCase{Agg2D::JoinRound, false, true},
                                           JoinCase{Agg2D::JoinBevel, false, false}));

// Actions that set the transformation and draw, plus one device pixel that must be covered and one
// that must stay untouched.
struct TransformCase {
    const char* name;
    std::function<void(Agg2D&)> transform;
    std::function<void(Agg2D&)> draw;
    int inX, inY;   // covered
    int outX, outY; // untouched
};

class Agg2DTransforms : public ::testing::TestWithParam<TransformCase> {
};

TEST_P(Agg2DTransforms, PathsAreMappedToTheDevice)
{
    Canvas c(128, 64);
    Agg2D& gr = c.gr();
    gr.noLine();
    gr.fillColor(0, 0, 0, 255);
    // The transformation is set before the path is drawn, so the path's coordinates go through it.
    GetParam().transform(gr);
    GetParam().draw(gr);
    EXPECT_EQ(c.at(GetParam().inX, GetParam().inY), kSurfaceBlack);
    EXPECT_EQ(c.at(GetParam().outX, GetParam().outY), kSurfaceWhite);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Agg2DTransforms,
    ::testing::Values(
        TransformCase{"Translate", [](Agg2D& g) { g.translate(100, 0); },
                      [](Agg2D& g) { g.rectangle(0, 0, 10, 10); }, 105, 5, 5, 5},
        TransformCase{"Scale", [](Agg2D& g) { g.scale(2, 2); }, [](Agg2D& g) { g.rectangle(10, 10, 20, 20); }, 35,
                      35, 15, 15},
        TransformCase{"Rotate", [](Agg2D& g) { g.rotate(kPi / 2); },
                      [](Agg2D& g) { g.rectangle(10, -30, 20, -20); }, 25, 15, 15, 25},
        TransformCase{"Skew", [](Agg2D& g) { g.skew(std::atan(1.0), 0); },
                      [](Agg2D& g) { g.rectangle(0, 20, 10, 30); }, 30, 25, 5, 25},
        TransformCase{"Parallelogram",
                      [](Agg2D& g) {
                          // The unit rectangle's corners (0, 0), (10, 0) and (10, 10) go to the
                          // three points given, so it becomes the square from 20 to 40.
                          const double parl[6] = {20, 20, 40, 20, 40, 40};
                          g.parallelogram(0, 0, 10, 10, parl);
                      },
                      [](Agg2D& g) { g.rectangle(0, 0, 10, 10); }, 30, 30, 10, 10},
        TransformCase{"ViewportKeepsAspect", [](Agg2D& g) { g.viewport(0, 0, 10, 10, 0, 0, 64, 32, Agg2D::XMidYMid); },
                      [](Agg2D& g) { g.rectangle(0, 0, 10, 10); }, 20, 16, 10, 16},
        TransformCase{"ViewportStretches",
                      [](Agg2D& g) { g.viewport(0, 0, 10, 10, 0, 0, 64, 32, Agg2D::Anisotropic); },
                      [](Agg2D& g) { g.rectangle(0, 0, 10, 10); }, 10, 16, 10, 40},
        TransformCase{"LineWidthScales",
                      [](Agg2D& g) {
                          // The width is scaled with the path: 2 at scale 3 is 6 device pixels.
                          // The line at y 10 maps to 30, and its stroke covers rows 27 to 33.
                          g.scale(3, 3);
                          g.lineWidth(2);
                          g.lineColor(0, 0, 0, 255);
                      },
                      [](Agg2D& g) { g.line(5, 10, 35, 10); }, 50, 27, 50, 25}),
    [](const ::testing::TestParamInfo<TransformCase>& testInfo) { return std::string(testInfo.param.name); });

TEST(Agg2DSurface, TransformationQueriesRoundTrip)
{
    Canvas c(16, 16);
    Agg2D& gr = c.gr();
    // The translation is applied first and then scaled, so (1, 1) becomes ((1 + 3) * 2, (1 + 4) *
    // 2) = (8, 10).
    gr.translate(3, 4);
    gr.scale(2, 2);
    double x = 1;
    double y = 1;
    gr.worldToScreen(x, y);
    EXPECT_DOUBLE_EQ(x, 8);
    EXPECT_DOUBLE_EQ(y, 10);
    gr.screenToWorld(x, y);
    EXPECT_DOUBLE_EQ(x, 1);
    EXPECT_DOUBLE_EQ(y, 1);
    EXPECT_NEAR(gr.worldToScreen(1.0), 2.0, 1e-6);
    EXPECT_NEAR(gr.screenToWorld(2.0), 1.0, 1e-6);

    const Agg2D::Transformations saved = gr.transformations();
    gr.resetTransformations();
    x = 1;
    y = 1;
    // Under the identity, alignPoint moves 1 to 1.5, the pixel centre. Only x is checked.
    gr.alignPoint(x, y);
    EXPECT_DOUBLE_EQ(x, 1.5);
    // Restoring the saved transformations brings back the composed matrix, whose translation is 3
    // * 2 = 6.
    gr.transformations(saved);
    EXPECT_EQ(gr.transformations().affineMatrix[4], 6); // the translation is scaled too
    EXPECT_EQ(gr.transformations().affineMatrix[0], 2);
}

TEST(Agg2DClipping, ClipBoxBeyondTheBufferLetsEveryPixelBeDrawn)
{
    Canvas c(256, 256);
    // A clip box larger than the buffer still lets the oversized rectangle cover every pixel.
    c.gr().clipBox(-5, -5, 1000, 1000);
    c.gr().noLine();
    c.gr().fillColor(0, 0, 0, 255);
    c.gr().rectangle(-50, -50, 500, 500);
    EXPECT_EQ(c.countNot(kSurfaceBlack), 0u);
}

TEST(Agg2DClipping, ClearClipBoxChangesExactlyTheBoxIncludingItsEdges)
{
    Canvas c(64, 64);
    c.gr().clipBox(10, 10, 20, 20);
    // The clip box includes its edge pixels: 10 to 20 inclusive is 11 x 11 = 121 pixels.
    c.gr().clearClipBox(0, 0, 0, 255);
    EXPECT_EQ(c.countNot(kSurfaceWhite), 121u);
    EXPECT_EQ(c.at(10, 10), kSurfaceBlack);
    EXPECT_EQ(c.at(20, 20), kSurfaceBlack);
    EXPECT_EQ(c.at(21, 20), kSurfaceWhite);

    EXPECT_TRUE(c.gr().inBox(15, 15));
    EXPECT_TRUE(c.gr().inBox(20, 20));
    EXPECT_FALSE(c.gr().inBox(21, 15));
    // inBox maps its point through the current transformation. After a shift of 5, x 12 lands at
    // 17, inside the box, and x 16 lands at 21, outside it.
    c.gr().translate(5, 0);
    EXPECT_TRUE(c.gr().inBox(12, 15));
    EXPECT_FALSE(c.gr().inBox(16, 15));
}

TEST(Agg2DClipping, ClipBoxWhollyOutsideDrawsNothing)
{
    Canvas c(32, 32);
    // A clip box wholly outside the buffer stops both the path and clearClipBox from writing
    // anything.
    c.gr().clipBox(600, 600, 700, 700);
    c.gr().fillColor(0, 0, 0, 255);
    c.gr().rectangle(-100, -100, 1000, 1000);
    c.gr().clearClipBox(0, 0, 0, 255);
    EXPECT_EQ(c.countNot(kSurfaceWhite), 0u);
}

TEST(Agg2DClipping, InitialisedSizeClipsPathsUntilTheNextClipBox)
{
    std::vector<std::uint8_t> buf(512 * 512 * 4, 255);
    Agg2D gr;
    // initialize is called before attach, and its 256 x 256 size clips paths even on the larger
    // buffer. px reads the blue byte, which black sets to 0.
    gr.initialize(256, 256);
    gr.attach(buf.data(), 512, 512, 2048);
    gr.noLine();
    gr.fillColor(0, 0, 0, 255);
    gr.rectangle(0, 0, 512, 512);
    auto px = [&](int x, int y) { return buf[(std::size_t(y) * 512 + std::size_t(x)) * 4]; };
    EXPECT_EQ(px(250, 250), 0);
    EXPECT_EQ(px(300, 300), 255);
    EXPECT_EQ(px(300, 10), 255);

    // clearAll ignores that clip and reaches the far corner.
    gr.clearAll(0, 0, 0, 255);
    EXPECT_EQ(px(511, 511), 0);

    // An explicit clip box replaces the initialised size, and the white fill then reaches (300,
    // 300).
    gr.clipBox(0, 0, 512, 512);
    gr.fillColor(255, 255, 255, 255);
    gr.rectangle(0, 0, 512, 512);
    EXPECT_EQ(px(300, 300), 255);
}

TEST(Agg2DClipping, RoundedOutlineIsCutAtTheBufferEdge)
{
    Canvas c(512, 512);
    Agg2D& gr = c.gr();
    gr.noFill();
    // The outline's left side at -10.5 lies off the buffer. The top at 0.5 and the right at 511.5
    // centre a one-pixel stroke on row 0 and column 511.
    gr.roundedRect(-10.5, 0.5, 511.5, 511.5, 20);
    EXPECT_EQ(c.at(256, 256), kSurfaceWhite);
    EXPECT_EQ(c.at(256, 0), kSurfaceBlack);
    EXPECT_EQ(c.at(511, 256), kSurfaceBlack);
    EXPECT_EQ(c.at(0, 256), kSurfaceWhite);
    // The corner arc of radius 20 ends at -10.5 + 20 = 9.5, so x = 20 is already on the straight
    // edge.
    EXPECT_EQ(c.at(20, 0), kSurfaceBlack); // the straight top edge starts after the corner arc
}

// Ways at high zoom levels reach millions of pixels outside the tile; the visible part
// must come out right and nothing may overflow.
TEST(Agg2DClipping, HugeCoordinatesDrawTheirVisiblePart)
{
    Canvas c(64, 64);
    Agg2D& gr = c.gr();
    gr.lineWidth(4);
    gr.lineCap(Agg2D::CapButt);
    // The butt-ended line of width 4 on y = 32 covers rows 30 to 33 across the whole width, while
    // row 28 stays white.
    gr.line(-1e9, 32, 1e9, 32);
    for (int x = 0; x < 64; ++x) {
        ASSERT_EQ(c.at(x, 30), kSurfaceBlack) << x;
        ASSERT_EQ(c.at(x, 33), kSurfaceBlack) << x;
        ASSERT_EQ(c.at(x, 28), kSurfaceWhite) << x;
    }

    c.fill(kSurfaceWhite);
    gr.noLine();
    gr.fillColor(0, 0, 255, 255);
    // A triangle with vertices a trillion pixels out still encloses the whole canvas.
    gr.triangle(-1e12, -1e12, 1e12, -1e12, 0, 1e12);
    EXPECT_EQ(c.countNot(kBlue), 0u);

    // A dashed way that starts a million pixels away keeps its dash phase.
    c.fill(kSurfaceWhite);
    gr.lineColor(0, 0, 0, 255);
    gr.lineWidth(2);
    // The dash period is 8. The start lies 1e6 = 125000 * 8 pixels left of x = 0, so a dash begins
    // there and column x is inked when x % 8 < 4.
    gr.setDashes({4, 4});
    gr.line(-1e6, 10, 1e6, 10);
    for (int x = 0; x < 64; ++x) {
        EXPECT_EQ(c.at(x, 10) == kSurfaceBlack, (x % 8) < 4) << x;
    }

    // Images and text positions far away are ignored.
    std::vector<std::uint8_t> px(4 * 4, 0);
    // A 2 x 2 image of all-zero bytes is fully transparent. A copy at a reachable place would
    // write zero bytes, so countNot staying 0 shows neither call wrote anything.
    Agg2D::Image img(px.data(), 2, 2, 8);
    c.fill(kSurfaceWhite);
    gr.blendImage(img, 1e12, -1e12);
    gr.copyImage(img, -1e15, 3);
    EXPECT_EQ(c.countNot(kSurfaceWhite), 0u);
}

// Coordinates that are not numbers or beyond any meaning (a broken width, scale or
// projection) must not reach the rasteriser's integer arithmetic.
TEST(Agg2DClipping, NonFiniteGeometryIsHarmless)
{
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    Canvas c(64, 64);
    Agg2D& gr = c.gr();
    // A NaN width must draw nothing. The later calls with NaN, infinite and 1e300 values are only
    // required to return, since nothing is checked until the surface is reset.
    gr.lineWidth(nan);
    gr.line(10, 10, 50, 50);
    EXPECT_EQ(c.countNot(kSurfaceWhite), 0u);
    gr.lineWidth(2);
    gr.line(nan, 10, 50, 50);
    gr.line(inf, 10, 50, -inf);
    gr.fillColor(0, 0, 0, 255);
    gr.triangle(nan, 0, 60, 60, 0, 60);
    gr.lineWidth(1e300);
    gr.line(10, 10, 50, 50);
    gr.lineWidth(2);
    gr.scale(1e300, 1e300);
    gr.line(10, 10, 50, 50);
    gr.text(nan, inf, {'A'});

    // The surface still draws normally afterwards.
    gr.resetTransformations();
    c.fill(kSurfaceWhite);
    gr.noLine();
    gr.rectangle(8, 8, 16, 16);
    EXPECT_EQ(c.countNot(kSurfaceWhite), 64u);
}

TEST(Agg2DSurface, StateSurvivesReattachAndAnEmptyImageDetaches)
{
    std::vector<std::uint8_t> a(32 * 32 * 4, 255);
    std::vector<std::uint8_t> b(32 * 32 * 4, 255);
    Agg2D gr;
    gr.attach(a.data(), 32, 32, 128);
    gr.lineWidth(6);
    gr.lineCap(Agg2D::CapButt);
    // The width and cap set while attached to a are kept after reattaching to b. The width 6 line
    // on y = 16 covers rows 13 to 18.
    gr.attach(b.data(), 32, 32, 128);
    gr.line(0, 16, 32, 16);
    auto blue = [](const std::vector<std::uint8_t>& buf, int x, int y) { return buf[(y * 32 + x) * 4]; };
    EXPECT_EQ(blue(b, 10, 13), 0);
    EXPECT_EQ(blue(b, 10, 18), 0);
    EXPECT_EQ(blue(b, 10, 20), 255);

    Agg2D::Image empty;
    // Attaching an empty image detaches b, so the clear and the line below leave b as it was. b
    // still holds 32 pixels times 6 rows times 3 zeroed colour bytes = 576 zero bytes, with alpha
    // left at 255.
    gr.attach(empty);
    gr.clearAll(0, 0, 0, 255);
    gr.line(0, 5, 32, 5);
    EXPECT_EQ(std::count(b.begin(), b.end(), 0), 32 * 6 * 3);

    gr.attach(a.data(), 32, 32, 128);
    // The clip box is set again after reattaching to a, before drawing. The width 6 line on y = 5
    // covers rows 2 to 7.
    gr.clipBox(0, 0, 32, 32);
    gr.line(0, 5, 32, 5);
    EXPECT_EQ(blue(a, 10, 7), 0);
    EXPECT_EQ(blue(a, 10, 9), 255);
}

TEST(Agg2DShapes, PolygonsStarsAndPolylines)
{
    Canvas c(64, 64);
    Agg2D& gr = c.gr();
    gr.fillColor(0, 0, 255, 255);
    gr.lineWidth(2);
    const double triangle[6] = {10, 10, 50, 10, 10, 50};
    // The triangle is filled blue and stroked with width 2. The stroke on the top edge y = 10
    // spans 9 to 11, which makes row 10 black.
    gr.polygon(triangle, 3);
    EXPECT_EQ(c.at(20, 20), kBlue);
    EXPECT_EQ(c.at(30, 10), kSurfaceBlack);

    c.fill(kSurfaceWhite);
    // polyline draws no fill. Pixel (29, 30) spans sums x + y of 59 to 61, so every corner is
    // within 0.71 of the hypotenuse x + y = 60 and inside the half-width of 1.
    gr.polyline(triangle, 3);
    EXPECT_EQ(c.at(20, 20), kSurfaceWhite);
    EXPECT_EQ(c.at(29, 30), kSurfaceBlack);
    EXPECT_EQ(c.at(10, 30), kSurfaceBlack); // the closing edge is drawn

    c.fill(kSurfaceWhite);
    // With 0 as the last argument nothing is drawn. With 5 the star covers its centre and reaches
    // (45, 32) along angle 0, but not (32, 12), 20 pixels straight up.
    gr.star(32, 32, 5, 20, 0, 0);
    EXPECT_EQ(c.countNot(kSurfaceWhite), 0u);
    gr.star(32, 32, 5, 20, 0, 5);
    EXPECT_EQ(c.at(32, 32), kBlue);
    EXPECT_NE(c.at(45, 32), kSurfaceWhite); // the first ray points along angle 0
    EXPECT_EQ(c.at(32, 12), kSurfaceWhite);
}

// A circle is four cubic curves whose control points lie well outside it: (350, 350) lies
// inside their control polygon and (355, 355) on its edge, 133 and 140 pixels from the
// centre, so only a flattened curve leaves both clear, filled or stroked, with or
// without a transformation.
TEST(Agg2DShapes, CurvesAreFlattenedNotDrawnAlongTheirControlPoints)
{
    // Each flag is tried with and without a shift. The translation cancels the shifted centre, so
    // the circle always lands at (256, 256), and pixel 383 lies just inside its right edge.
    for (const Agg2D::DrawPathFlag flag : {Agg2D::FillOnly, Agg2D::StrokeOnly}) {
        for (const double shift : {0.0, 10.0}) {
            Canvas c(512, 512);
            Agg2D& gr = c.gr();
            gr.fillColor(0, 0, 255, 255);
            gr.lineColor(0, 0, 255, 255);
            gr.lineWidth(2);
            gr.translate(shift, 0.0);
            gr.m_drawPathFlag = flag;
            gr.ellipse(256 - shift, 256, 128, 128);
            const std::string what = (flag == Agg2D::FillOnly ? "filled" : "stroked") + std::string(" shifted by ")
                + std::to_string(shift);
            EXPECT_NE(c.at(383, 256), kSurfaceWhite) << what;
            EXPECT_EQ(c.at(350, 350), kSurfaceWhite) << what;
            EXPECT_EQ(c.at(355, 355), kSurfaceWhite) << what;
        }
    }
}

// A blend mode with its colour and alpha formulas in premultiplied terms.
struct BlendCase {
    Agg2D::BlendMode mode;
    // Premultiplied source (sc, sa) and destination (dc, da) in 0..1; returns the
    // expected colour channel and alpha.
    std::function<double(double sc, double sa, double dc, double da)> colour;
    std::function<double(double sa, double da)> alpha;
};

class Agg2DBlendModes : public ::testing::TestWithParam<BlendCase> {
};

TEST_P(Agg2DBlendModes, CompositingMatchesItsFormula)
{
    const Bgra dst{50, 100, 200, 255};
    // The source is given in red, green, blue order, while the expected value below is built in
    // Bgra order, so src[2] pairs with dst.b.
    const int src[4] = {100, 150, 250, 128}; // r, g, b, a
    Canvas c(4, 4, dst);
    Agg2D& gr = c.gr();
    gr.noLine();
    gr.fillColor(src[0], src[1], src[2], src[3]);
    gr.blendMode(GetParam().mode);
    EXPECT_EQ(gr.blendMode(), GetParam().mode);
    gr.rectangle(0, 0, 4, 4);

    // The destination is opaque, so da is 1. Each source channel is premultiplied by sa = 128/255
    // before the formula runs. The colour result is clamped to 0..1, and alpha only at 1, before
    // scaling to bytes.
    const double sa = src[3] / 255.0;
    const double da = 1.0;
    auto channel = [&](int s, int d) {
        const double v = GetParam().colour(s * sa / 255.0, sa, d / 255.0, da);
        return int(std::lround(std::min(1.0, std::max(0.0, v)) * 255.0));
    };
    // For SrcOver blue: sc = 250 * 0.502 / 255 = 0.492 and dc = 50/255 = 0.196. That gives 0.492 +
    // 0.196 * 0.498 = 0.590, which is 150. A tolerance of 2 covers the fixed-point rounding.
    const Bgra expected{channel(src[2], dst.b), channel(src[1], dst.g), channel(src[0], dst.r),
                        int(std::lround(std::min(1.0, GetParam().alpha(sa, da)) * 255.0))};
    EXPECT_TRUE(near(c.at(1, 1), expected, 2)) << c.at(1, 1) << " expected " << expected;
}

namespace {
// The parts of the source outside the destination and of the destination outside the source. With
// an opaque destination the first term is zero.
double over(double sc, double sa, double dc, double da)
{
    return sc * (1 - da) + dc * (1 - sa);
}
// The combined coverage of two independent layers. With da = 1 it is always 1.
double union_(double sa, double da)
{
    return sa + da - sa * da;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, Agg2DBlendModes,
    ::testing::Values(
        BlendCase{Agg2D::BlendClear, [](double, double, double, double) { return 0.0; },
                  [](double, double) { return 0.0; }},
        BlendCase{Agg2D::BlendSrc, [](double sc, double, double, double) { return sc; },
                  [](double sa, double) { return sa; }},
        BlendCase{Agg2D::BlendDst, [](double, double, double dc, double) { return dc; },
                  [](double, double da) { return da; }},
        BlendCase{Agg2D::BlendSrcOver, [](double sc, double sa, double dc, double) { return sc + dc * (1 - sa); },
                  union_},
        BlendCase{Agg2D::BlendDstOver, [](double sc, double, double dc, double da) { return dc + sc * (1 - da); },
                  union_},
        BlendCase{Agg2D::BlendSrcIn, [](double sc, double, double, double da) { return sc * da; },
                  [](double sa, double da) { return sa * da; }},
        BlendCase{Agg2D::BlendDstIn, [](double, double sa, double dc, double) { return dc * sa; },
                  [](double sa, double da) { return sa * da; }},
        BlendCase{Agg2D::BlendDstOut, [](double, double sa, double dc, double) { return dc * (1 - sa); },
                  [](double sa, double da) { return da * (1 - sa); }},
        BlendCase{Agg2D::BlendSrcAtop,
                  [](double sc, double sa, double dc, double da) { return sc * da + dc * (1 - sa); },
                  [](double, double da) { return da; }},
        BlendCase{Agg2D::BlendXor, over, [](double sa, double da) { return sa + da - 2 * sa * da; }},
        BlendCase{Agg2D::BlendAdd, [](double sc, double, double dc, double) { return sc + dc; },
                  [](double sa, double da) { return sa + da; }},
        BlendCase{Agg2D::BlendMultiply,
                  [](double sc, double sa, double dc, double da) { return sc * dc + over(sc, sa, dc, da); }, union_},
        BlendCase{Agg2D::BlendScreen, [](double sc, double, double dc, double) { return sc + dc - sc * dc; },
                  union_},
        BlendCase{Agg2D::BlendDarken,
                  [](double sc, double sa, double dc, double da) {
                      // Darken keeps the smaller of the cross-weighted colours, and Lighten below
                      // keeps the larger, each with the uncovered parts added.
                      return std::min(sc * da, dc * sa) + over(sc, sa, dc, da);
                  },
                  union_},
        BlendCase{Agg2D::BlendLighten,
                  [](double sc, double sa, double dc, double da) {
                      return std::max(sc * da, dc * sa) + over(sc, sa, dc, da);
                  },
                  union_},
        BlendCase{Agg2D::BlendDifference,
                  [](double sc, double sa, double dc, double da) {
                      // Difference subtracts the smaller cross-weighted colour twice. With an
                      // opaque destination no separate over term is needed.
                      return sc + dc - 2 * std::min(sc * da, dc * sa);
                  },
                  union_},
        BlendCase{Agg2D::BlendExclusion,
                  [](double sc, double sa, double dc, double da) {
                      // Exclusion is sc + dc - 2 sc dc, written with the alpha weights and the
                      // uncovered parts.
                      return sc * da + dc * sa - 2 * sc * dc + over(sc, sa, dc, da);
                  },
                  union_}));

TEST(Agg2DBlending, MultiplyWithOpaqueWhiteLeavesTheBufferAndBadModesAreIgnored)
{
    const Bgra dst{50, 100, 200, 255};
    Canvas c(4, 4, dst);
    c.gr().noLine();
    c.gr().fillColor(255, 255, 255, 255);
    c.gr().blendMode(Agg2D::BlendMultiply);
    // Multiplying by opaque white gives sc * dc + over = dc + 0, so the buffer keeps its colour to
    // within 1.
    c.gr().rectangle(0, 0, 4, 4);
    EXPECT_TRUE(near(c.at(2, 2), dst, 1)) << c.at(2, 2);

    // An out-of-range mode is ignored, and the previous mode stays in force.
    c.gr().blendMode(static_cast<Agg2D::BlendMode>(40));
    EXPECT_EQ(c.gr().blendMode(), Agg2D::BlendMultiply);
    c.gr().blendMode(Agg2D::BlendAlpha);
    c.gr().rectangle(0, 0, 4, 4);
    EXPECT_EQ(c.at(2, 2), kSurfaceWhite);
}

TEST(Agg2DGradients, LinearFillRampsAcrossItsAxis)
{
    Canvas c(160, 4);
    Agg2D& gr = c.gr();
    gr.noLine();
    // The ramp runs from x 20 to 120. Pixels before the start keep the first colour and pixels
    // after the end keep the last. Red never falls from one column to the next, and the middle at
    // 70 is close to 128.
    gr.fillLinearGradient(20, 0, 120, 0, Agg2D::Color(0, 0, 0, 255), Agg2D::Color(255, 255, 255, 255), 1.0);
    gr.rectangle(0, 0, 160, 4);
    EXPECT_EQ(c.at(5, 2), kSurfaceBlack);
    EXPECT_EQ(c.at(150, 2), kSurfaceWhite);
    for (int x = 21; x < 160; ++x) {
        ASSERT_GE(c.at(x, 2).r, c.at(x - 1, 2).r) << x;
    }
    EXPECT_NEAR(c.at(70, 2).r, 128, 8);

    // Profile 0 switches at the middle.
    gr.fillLinearGradient(20, 0, 120, 0, Agg2D::Color(0, 0, 0, 255), Agg2D::Color(255, 255, 255, 255), 0.0);
    gr.rectangle(0, 0, 160, 4);
    EXPECT_EQ(c.at(60, 2), kSurfaceBlack);
    EXPECT_EQ(c.at(80, 2), kSurfaceWhite);
}

TEST(Agg2DGradients, LineRampStopsOneStepShortOfItsEndColour)
{
    Canvas c(160, 8);
    Agg2D& gr = c.gr();
    // The line gradient stops at 254 past its end, while the same fill gradient below reaches 255.
    // The butt line of width 4 on y = 2 covers rows 0 to 3, and the fill covers rows 4 to 7.
    gr.lineLinearGradient(20, 0, 120, 0, Agg2D::Color(0, 0, 0, 255), Agg2D::Color(255, 255, 255, 255), 1.0);
    gr.lineWidth(4);
    gr.lineCap(Agg2D::CapButt);
    gr.line(0, 2, 160, 2);
    EXPECT_EQ(c.at(5, 2), kSurfaceBlack);
    EXPECT_EQ(c.at(150, 2), (Bgra{254, 254, 254, 255}));

    // The fill ramp reaches its end colour.
    gr.noLine();
    gr.fillLinearGradient(20, 0, 120, 0, Agg2D::Color(0, 0, 0, 255), Agg2D::Color(255, 255, 255, 255), 1.0);
    gr.rectangle(0, 4, 160, 8);
    EXPECT_EQ(c.at(150, 6), kSurfaceWhite);
}

TEST(Agg2DGradients, RadialGradientsRunFromTheCentreOutward)
{
    Canvas c(128, 100);
    Agg2D& gr = c.gr();
    gr.noLine();
    // Red at the centre fades to blue at radius 50. (110, 50) lies 60 away and (0, 0) lies 70.7
    // away, so both are blue.
    gr.fillRadialGradient(50, 50, 50, Agg2D::Color(255, 0, 0, 255), Agg2D::Color(0, 0, 255, 255), 1.0);
    gr.rectangle(0, 0, 128, 100);
    EXPECT_GE(c.at(50, 50).r, 245);
    EXPECT_EQ(c.at(110, 50), kBlue);
    EXPECT_EQ(c.at(0, 0), kBlue);

    // With three colours the middle one sits at half the radius, so (75, 50), 25 away, is mostly
    // green.
    gr.fillRadialGradient(50, 50, 50, Agg2D::Color(255, 0, 0, 255), Agg2D::Color(0, 255, 0, 255),
                          Agg2D::Color(0, 0, 255, 255));
    gr.rectangle(0, 0, 128, 100);
    const Bgra mid = c.at(75, 50);
    EXPECT_GT(mid.g, 200) << mid;
    EXPECT_EQ(c.at(110, 50), kBlue);

    // Moving the gradient keeps its colours.
    gr.fillRadialGradient(100, 50, 40);
    gr.rectangle(0, 0, 128, 100);
    EXPECT_GE(c.at(100, 50).r, 245);
    EXPECT_EQ(c.at(50, 50), kBlue);
}

TEST(Agg2DGamma, MasterAlphaAndGammaShapeCoverage)
{
    Canvas c(32, 8);
    Agg2D& gr = c.gr();
    gr.noLine();
    gr.fillColor(0, 0, 0, 255);
    // masterAlpha scales every fill, so opaque black at 0.5 lands halfway, at 127.
    gr.masterAlpha(0.5);
    EXPECT_EQ(gr.masterAlpha(), 0.5);
    gr.rectangle(0, 0, 8, 8);
    EXPECT_TRUE(near(c.at(4, 4), Bgra{127, 127, 127, 255}, 1)) << c.at(4, 4);

    gr.masterAlpha(1.0);
    // Starting at 10.5 covers half of column 10, which also gives 127.
    gr.rectangle(10.5, 0, 20, 8);
    EXPECT_TRUE(near(c.at(10, 4), Bgra{127, 127, 127, 255}, 1)) << c.at(10, 4);

    // With gamma 2 the half coverage acts as 0.25, giving 255 * 0.75 = 191. Full coverage at (25,
    // 4) stays pure black.
    gr.antiAliasGamma(2.0);
    gr.rectangle(22.5, 0, 30, 8);
    EXPECT_TRUE(near(c.at(22, 4), Bgra{191, 191, 191, 255}, 1)) << c.at(22, 4);
    EXPECT_EQ(c.at(25, 4), kSurfaceBlack);
}

namespace {

// 2 x 2 picture: opaque red, translucent green / transparent, opaque blue.
std::vector<std::uint8_t> smallImagePixels()
{
    // The bytes are in blue, green, red, alpha order with a stride of 8. The green pixel carries
    // 255 green at alpha 128.
    return {0, 0, 255, 255, 0, 255, 0, 128, 0, 0, 0, 0, 255, 0, 0, 255};
}

} // namespace

TEST(Agg2DImages, BlendAtAPositionUsesEachPixelsAlpha)
{
    std::vector<std::uint8_t> px = smallImagePixels();
    Agg2D::Image img(px.data(), 2, 2, 8);
    Canvas c(16, 16);
    Agg2D& gr = c.gr();

    // The position rounds down to (10, 3). The green pixel at half alpha over white leaves green
    // at 255 and brings blue and red to 127. The transparent pixel changes nothing, which leaves 3
    // pixels inked.
    gr.blendImage(img, 10.7, 3.2, 255);
    EXPECT_EQ(c.at(10, 3), (Bgra{0, 0, 255, 255}));
    EXPECT_TRUE(near(c.at(11, 3), Bgra{127, 255, 127, 255}, 1)) << c.at(11, 3);
    EXPECT_EQ(c.at(10, 4), kSurfaceWhite);
    EXPECT_EQ(c.at(11, 4), kBlue);
    EXPECT_EQ(c.countNot(kSurfaceWhite), 3u);

    c.fill(kSurfaceWhite);
    gr.blendImage(img, 0, 0, 0);
    EXPECT_EQ(c.countNot(kSurfaceWhite), 0u);
    // 0x100 + 128 = 384 keeps 128 in its low 8 bits, so red lands at half strength.
    gr.blendImage(img, 0, 0, 0x100 + 128); // only the low 8 bits count
    EXPECT_TRUE(near(c.at(0, 0), Bgra{127, 127, 255, 255}, 1)) << c.at(0, 0);

    // A part of the image, and clipping at the buffer's edge.
    c.fill(kSurfaceWhite);
    // The source rectangle 1, 0, 1, 1 is the single column 1. Its blue lower pixel therefore lands
    // at (5, 6), and column 6 stays white.
    gr.blendImage(img, 1, 0, 1, 1, 5, 5, 255);
    EXPECT_EQ(c.at(5, 6), kBlue);
    EXPECT_EQ(c.at(6, 5), kSurfaceWhite);
    // At (-1, -1) only the bottom-right blue pixel falls on the buffer, at (0, 0).
    gr.blendImage(img, -1, -1, 255);
    EXPECT_EQ(c.at(0, 0), kBlue);
    // Positions left of or above the buffer round down, like positions inside it.
    c.fill(kSurfaceWhite);
    gr.blendImage(img, -0.5, -0.5, 255);
    EXPECT_EQ(c.at(0, 0), kBlue);
    EXPECT_EQ(c.countNot(kSurfaceWhite), 1u);

    // Copies take the pixels as they are, alpha included.
    gr.copyImage(img, 12, 12);
    EXPECT_EQ(c.at(13, 12), (Bgra{0, 255, 0, 128}));
    EXPECT_EQ(c.at(12, 13), (Bgra{0, 0, 0, 0}));
}

TEST(Agg2DImages, BlendThroughAMatrixDrawsTheRotatedImage)
{
    std::vector<std::uint8_t> px(200 * 100 * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        px[i] = 0;
        px[i + 1] = 0;
        px[i + 2] = 255;
        px[i + 3] = 255;
    }
    Agg2D::Image img(px.data(), 200, 100, 800);
    Canvas c(256, 256);
    Agg2D& gr = c.gr();
    agg::trans_affine mtx;
    mtx *= agg::trans_affine_rotation(kPi / 4);
    // The matrix rotates by 45 degrees and then moves by (100, 110). The image centre (100, 50)
    // goes to (100 cos 45 - 50 sin 45 + 100, 100 sin 45 + 50 cos 45 + 110) = (135.4, 216.1).
    mtx *= agg::trans_affine_translation(100, 110);
    gr.blendImage(img, mtx);

    const Bgra red{0, 0, 255, 255};
    EXPECT_EQ(c.at(135, 216), red); // the image's centre
    EXPECT_EQ(c.at(101, 112), red); // just inside the corner at (100, 110)
    EXPECT_EQ(c.at(20, 20), kSurfaceWhite);
    EXPECT_EQ(c.at(100, 100), kSurfaceWhite);
    const std::size_t partial =
        c.countIf([&](const Bgra& p) { return p != red && p != kSurfaceWhite; });
    EXPECT_GT(partial, 100u); // soft edges

    // The path is now the buffer's rectangle.
    gr.noLine();
    gr.fillColor(255, 0, 0, 255);
    // The red fill covers every pixel, so the path left by the matrix blend spans the whole
    // buffer.
    gr.drawPath(Agg2D::FillOnly);
    EXPECT_EQ(c.countNot(Bgra{0, 0, 255, 255}), 0u);
}

// An image drawn through a matrix lands as blendImage puts it when moved by whole pixels,
// translucent pixels included; turned, it touches only the pixels its outline reaches,
// and the path stays as it was.
TEST(Agg2DImages, ATransformedBlendPlacesTheImageAndKeepsThePath)
{
    std::vector<std::uint8_t> px(20 * 10 * 4);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            std::uint8_t* p = &px[std::size_t(y * 20 + x) * 4];
            // Blue rises with x and green with y. The first five columns are at half alpha, so
            // translucent pixels are part of the comparison.
            p[0] = std::uint8_t(x * 12);
            p[1] = std::uint8_t(y * 25);
            p[2] = 200;
            p[3] = x < 5 ? 128 : 255;
        }
    }
    Agg2D::Image img(px.data(), 20, 10, 80);
    Canvas placed(64, 64);
    placed.gr().blendImage(img, 13, 21, 255);
    Canvas moved(64, 64);
    moved.gr().blendImageTransformed(img, agg::trans_affine_translation(13, 21));
    // A pure whole-pixel translation must match blendImage byte for byte.
    EXPECT_EQ(moved.pixels(), placed.pixels());

    Canvas turned(64, 64);
    Agg2D& gr = turned.gr();
    // A triangle is put in the path before the turned blend. It is filled at the end to show the
    // blend did not replace it.
    gr.resetPath();
    gr.moveTo(0, 0);
    gr.lineTo(10, 0);
    gr.lineTo(0, 10);
    // The image centre (10, 5) is moved to the origin, turned 30 degrees, and placed at (32, 32).
    agg::trans_affine turn = agg::trans_affine_translation(-10, -5);
    turn *= agg::trans_affine_rotation(kPi / 6);
    turn *= agg::trans_affine_translation(32, 32);
    gr.blendImageTransformed(img, turn);
    // The turned outline reaches 10 cos 30 + 5 sin 30 = 11.2 pixels across and 5 cos 30 +
    // 10 sin 30 = 9.3 up and down from the centre; a pixel more fades out.
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    // The bounds of the non-white pixels. The limits add a pixel of fading to the outline's reach
    // of 11.2 and 9.3.
    turned.inkBox(kSurfaceWhite, x1, y1, x2, y2);
    EXPECT_GE(x1, 32 - 13);
    EXPECT_LE(x2, 32 + 13);
    EXPECT_GE(y1, 32 - 11);
    EXPECT_LE(y2, 32 + 11);
    EXPECT_GT(turned.countNot(kSurfaceWhite), 150u);
    gr.noLine();
    gr.fillColor(0, 0, 0, 255);
    gr.drawPath(Agg2D::FillOnly);
    EXPECT_EQ(turned.at(2, 2), (Bgra{0, 0, 0, 255})) << "the path drawn before is kept";
}

TEST(Agg2DImages, TransformImageFiltersAndResamples)
{
    // The pixels form a 2 x 2 checkerboard, with red at the top left and bottom right and blue
    // elsewhere.
    std::vector<std::uint8_t> px = {0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255};
    Agg2D::Image img(px.data(), 2, 2, 8);
    Canvas c(16, 16);
    Agg2D& gr = c.gr();
    gr.imageFilter(Agg2D::NoFilter);
    // Without a filter each source pixel becomes a sharp 4 x 4 block. (9, 9) lies outside the 8 x
    // 8 target.
    gr.transformImage(img, 0, 0, 8, 8);
    const Bgra red{0, 0, 255, 255};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            ASSERT_EQ(c.at(x, y), ((x < 4) == (y < 4)) ? red : kBlue) << x << "," << y;
        }
    }
    EXPECT_EQ(c.at(9, 9), kSurfaceWhite);

    // The bilinear filter mixes red and blue where the blocks meet at x = 4.
    gr.imageFilter(Agg2D::Bilinear);
    gr.transformImage(img, 0, 0, 8, 8);
    const Bgra seam = c.at(4, 1);
    EXPECT_GT(seam.r, 20);
    EXPECT_GT(seam.b, 20);

    // Shrinking four columns (three black, one white) into one pixel: the resampler
    // averages them, the bilinear filter only sees the two middle ones.
    std::vector<std::uint8_t> stripes(64 * 8 * 4);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 64; ++x) {
            const std::uint8_t v = (x % 4 == 3) ? 255 : 0;
            std::uint8_t* p = &stripes[(std::size_t(y) * 64 + std::size_t(x)) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
    Agg2D::Image striped(stripes.data(), 64, 8, 256);
    Canvas small(16, 2);
    // Each output pixel spans 4 source columns. With no resampling the result stays near black.
    // Switching to ResampleOnZoomOut brings it near 255 / 4 = 64.
    small.gr().transformImage(striped, 0, 0, 16, 2);
    EXPECT_LT(small.at(8, 1).r, 16);
    small.gr().imageResample(Agg2D::ResampleOnZoomOut);
    small.gr().transformImage(striped, 0, 0, 16, 2);
    EXPECT_NEAR(small.at(8, 1).r, 64, 25);
}

TEST(Agg2DImages, PremultiplyAndDemultiply)
{
    std::vector<std::uint8_t> px = {200, 100, 255, 128, 10, 0, 255, 0, 90, 200, 60, 60};
    Agg2D::Image img(px.data(), 3, 1, 12);
    // Each colour byte becomes c * a / 255, rounded: 200 * 128 / 255 = 100.4 gives 100. Alpha 0
    // zeroes the colour, and 200 * 60 / 255 = 47.1 gives 47.
    img.premultiply();
    const std::vector<std::uint8_t> pre = {100, 50, 128, 128, 0, 0, 0, 0, 21, 47, 14, 60};
    EXPECT_EQ(px, pre);
    // Dividing back does not restore every value. 100 * 255 / 128 = 199.2 gives 199, and the
    // zeroed pixel stays zero.
    img.demultiply();
    const std::vector<std::uint8_t> back = {199, 100, 255, 128, 0, 0, 0, 0, 89, 200, 60, 60};
    EXPECT_EQ(px, back);
}

// Clearing writes every pixel exactly as the pixel format's own clear does, for opaque
// and translucent colours, rows with padding and a width of one, and leaves the padding.
TEST(Agg2DSurface, ClearAllMatchesThePixelFormatsOwnClear)
{
    struct Size {
        unsigned width;
        unsigned height;
        int padding;
    };
    for (const Size size : {Size{256, 256, 0}, Size{7, 5, 12}, Size{1, 3, 4}}) {
        for (const Agg2D::Color colour : {Agg2D::Color(242, 239, 233, 255), Agg2D::Color(255, 0, 0, 128),
                                          Agg2D::Color(10, 20, 30, 0)}) {
            // The padding bytes start as 0x5A in both copies, so any write into them shows up in
            // the comparison. Strides are 1024, 40 and 8.
            const int stride = static_cast<int>(size.width) * 4 + size.padding;
            std::vector<std::uint8_t> cleared(static_cast<std::size_t>(stride) * size.height, 0x5A);
            std::vector<std::uint8_t> expected = cleared;
            Agg2D gr;
            gr.attach(cleared.data(), size.width, size.height, stride);
            gr.clearAll(colour);

            // The reference is AGG's renderer_base clear over the same pixel format.
            agg::rendering_buffer buffer(expected.data(), size.width, size.height, stride);
            Agg2D::PixFormat format(buffer);
            agg::renderer_base<Agg2D::PixFormat> base(format);
            base.clear(colour);
            EXPECT_EQ(cleared, expected) << size.width << " x " << size.height << ", alpha " << int(colour.a);
        }
    }
}

namespace {

// dash-gap lengths in pattern, a stroke width and a cap.
struct DashedLine {
    const char* name;
    std::vector<float> pattern;
    double width;
    Agg2D::LineCap cap;
};

// A straight way across the picture, from well outside it to well outside it.
void strokeAcross(Agg2D& gr, const DashedLine& line, bool dashed = true)
{
    // Sets the curve and stroke approximation for the identity.
    gr.affine(agg::trans_affine());
    gr.lineColor(0, 0, 0, 255);
    gr.lineWidth(line.width);
    gr.lineCap(line.cap);
    if (dashed) {
        gr.setDashes(line.pattern);
    } else {
        // Switching the dashes off through the field leaves the stored pattern unused, and the
        // line is drawn solid.
        gr.m_dashEnabled = false;
    }
    gr.resetPath();
    gr.moveTo(-300, 40.3);
    gr.lineTo(600, 180.7);
    gr.drawPath(Agg2D::StrokeOnly);
}

// The same line with AGG's own dash generator over the whole path, stroked with the
// surface's settings and filled.
void strokeWithAggDashes(Canvas& c, const DashedLine& line)
{
    Agg2D& gr = c.gr();
    gr.affine(agg::trans_affine());
    agg::path_storage path;
    path.move_to(-300, 40.3);
    path.line_to(600, 180.7);
    agg::conv_dash<agg::path_storage> dash(path);
    // Entries are taken as dash-gap pairs, and an odd last entry is dropped.
    for (std::size_t i = 0; i + 1 < line.pattern.size(); i += 2) {
        dash.add_dash(line.pattern[i], line.pattern[i + 1]);
    }
    agg::conv_stroke<agg::conv_dash<agg::path_storage>> stroke(dash);
    stroke.width(line.width);
    // The casts pass Agg2D's cap and join values unchanged to AGG, so the reference depends on the
    // two sets of values matching.
    stroke.line_cap(static_cast<agg::line_cap_e>(line.cap));
    stroke.line_join(static_cast<agg::line_join_e>(gr.lineJoin()));
    // The approximation scale is twice the surface's current scale, which is the identity set
    // above.
    stroke.approximation_scale(gr.worldToScreen(1.0) * 2.0);
    gr.resetPath();
    // The path is emptied and the dashes switched off before the outline is handed to
    // SurfaceTest::fillOutline.
    gr.m_dashEnabled = false;
    SurfaceTest::fillOutline(gr, stroke);
}

struct ClosingCase {
    DashedLine line;
    bool capsClose;
};

// Lets gtest print a parameter by its name.
void PrintTo(const ClosingCase& c, std::ostream* os)
{
    *os << c.line.name;
}

class Agg2DClosingCaps : public ::testing::TestWithParam<ClosingCase> {
};

} // namespace

// Round or square caps that close every gap to within the rasteriser's precision make
// the undashed line, which is drawn as such: each dash would have been a piece of the
// full width. Where the caps leave the gaps open the dashes are AGG's own.
TEST_P(Agg2DClosingCaps, DrawTheUndashedLineWhereTheyCoverIt)
{
    const ClosingCase& c = GetParam();
    Canvas drawn(256, 256);
    strokeAcross(drawn.gr(), c.line);
    Canvas expected(256, 256);
    // When the caps close the gaps, no dash may be counted and the picture must equal the solid
    // line. Otherwise some dashes are counted and the picture must equal AGG's dashes byte for
    // byte.
    if (c.capsClose) {
        strokeAcross(expected.gr(), c.line, false);
        EXPECT_EQ(drawn.gr().dashesDrawn(), 0u);
    } else {
        strokeWithAggDashes(expected, c.line);
        EXPECT_GT(drawn.gr().dashesDrawn(), 0u);
    }
    ASSERT_GT(expected.countNot(kSurfaceWhite), 0u);
    // Both edges of the line run across the picture.
    ASSERT_GT(expected.countNot(kSurfaceBlack), 0u);
    EXPECT_TRUE(drawn.pixels() == expected.pixels());
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, Agg2DClosingCaps,
    ::testing::Values(
        // The notch two round caps leave at the line's edges: 0.00045 pixels deep.
        ClosingCase{{"RoundOnAWideLine", {0.6f, 0.6f}, 200, Agg2D::CapRound}, true},
        ClosingCase{{"SquareOnAWideLine", {2.0f, 0.5f}, 100, Agg2D::CapSquare}, true},
        // A gap narrower than the width, whose caps leave a notch of 0.32 pixels.
        ClosingCase{{"RoundNotchShows", {5.0f, 5.0f}, 40, Agg2D::CapRound}, false},
        ClosingCase{{"GapsWiderThanTheWidth", {6.0f, 4.0f}, 3, Agg2D::CapRound}, false},
        ClosingCase{{"ButtCapsCloseNothing", {3.0f, 0.2f}, 60, Agg2D::CapButt}, false}),
    [](const ::testing::TestParamInfo<ClosingCase>& testInfo) { return std::string(testInfo.param.line.name); });

namespace {

// A dashed line and the expected outcome of spending the allowance.
struct DashWorkCase {
    DashedLine line;
    // Past the allowance: the undashed line at this share of the colour's alpha;
    // negative when the dashes fit.
    double share;
};

void PrintTo(const DashWorkCase& c, std::ostream* os)
{
    *os << c.line.name;
}

class Agg2DDashWork : public ::testing::TestWithParam<DashWorkCase> {
};

} // namespace

// A stroke whose dashes could cost more than the allowance left (dashes times the width
// and the overhead of a dash) is drawn as the undashed line at the share its dashes
// cover; one within it is drawn dashed, as without an allowance, and pays what it drew.
TEST_P(Agg2DDashWork, DashesSpendAtMostTheAllowance)
{
    const DashWorkCase& c = GetParam();
    const double allowance = 100000.0;
    Canvas drawn(256, 256);
    Agg2D& gr = drawn.gr();
    // The allowance is set before stroking, and each drawn dash is charged its width plus
    // DASH_OVERHEAD.
    gr.dashAllowance(allowance);
    strokeAcross(gr, c.line);
    const double perDash = c.line.width + Agg2D::DASH_OVERHEAD;
    EXPECT_LE(double(gr.dashesDrawn()) * perDash, allowance);
    // What is left must drop by exactly the cost of the dashes counted.
    EXPECT_DOUBLE_EQ(allowance - gr.dashAllowance(), double(gr.dashesDrawn()) * perDash);

    Canvas expected(256, 256);
    if (c.share < 0.0) {
        EXPECT_GT(gr.dashesDrawn(), 0u);
        // A pattern within the allowance must match the same stroke drawn without any allowance
        // set.
        strokeAcross(expected.gr(), c.line);
    } else {
        EXPECT_EQ(gr.dashesDrawn(), 0u);
        expected.gr().affine(agg::trans_affine());
        // share 0.5 gives lround(127.5) = 128 as the alpha of the solid replacement line.
        expected.gr().lineColor(0, 0, 0, unsigned(std::lround(255 * c.share)));
        expected.gr().lineWidth(c.line.width);
        expected.gr().lineCap(c.line.cap);
        expected.gr().m_dashEnabled = false;
        expected.gr().line(-300, 40.3, 600, 180.7);
    }
    ASSERT_GT(expected.countNot(kSurfaceWhite), 0u);
    EXPECT_TRUE(drawn.pixels() == expected.pixels());
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, Agg2DDashWork,
    ::testing::Values(
        // The widest stroke a theme may draw, with dashes a few pixels apart: hundreds of
        // pieces 1,448 pixels wide, whose caps cover the line.
        DashWorkCase{{"WidestWithRoundCaps", {0.6f, 5.0f}, 1448, Agg2D::CapRound}, 1.0},
        DashWorkCase{{"WideWithButtCaps", {0.6f, 0.6f}, 200, Agg2D::CapButt}, 0.5},
        // Sixteen dashes in every pixel.
        DashWorkCase{{"ThinAndDense", std::vector<float>(32, 0.03125f), 1, Agg2D::CapButt}, 0.5},
        DashWorkCase{{"RealTrack", {6.0f, 4.0f}, 3, Agg2D::CapButt}, -1.0},
        DashWorkCase{{"RealRoundDashesOnAWideLine", {5.0f, 5.0f}, 38, Agg2D::CapRound}, -1.0}),
    [](const ::testing::TestParamInfo<DashWorkCase>& testInfo) { return std::string(testInfo.param.line.name); });
