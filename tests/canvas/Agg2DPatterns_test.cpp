// Dashes, the custom line and pattern fills and strokes of the drawing surface.

#include "canvas/Agg2D.h"
#include "support/SurfaceTestSupport.h"

#include <agg_conv_dash.h>

#include <gtest/gtest.h>
#include <lodepng.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

using SurfaceTest::Bgra;
using SurfaceTest::Canvas;

namespace {

const Bgra kWhite{255, 255, 255, 255};
const Bgra kBlack{0, 0, 0, 255};

// A picture whose pixel (x, y) is blue 10 x, green 10 y, red 77, opaque.
struct TestImage {
    std::vector<std::uint8_t> pixels;
    Agg2D::Image image;

    TestImage(unsigned w, unsigned h, const std::function<Bgra(unsigned, unsigned)>& colour)
        : pixels(std::size_t(w) * h * 4)
    {
        for (unsigned y = 0; y < h; ++y) {
            for (unsigned x = 0; x < w; ++x) {
                const Bgra c = colour(x, y);
                std::uint8_t* p = &pixels[(std::size_t(y) * w + x) * 4];
                p[0] = std::uint8_t(c.b);
                p[1] = std::uint8_t(c.g);
                p[2] = std::uint8_t(c.r);
                p[3] = std::uint8_t(c.a);
            }
        }
        image.attach(pixels.data(), w, h, int(w * 4));
    }
};

Bgra coordinateColour(unsigned x, unsigned y)
{
    return Bgra{int(x * 10), int(y * 10), 77, 255};
}

void squarePath(Agg2D& gr, double x1, double y1, double x2, double y2)
{
    gr.resetPath();
    gr.moveTo(x1, y1);
    gr.lineTo(x2, y1);
    gr.lineTo(x2, y2);
    gr.lineTo(x1, y2);
    gr.closePolygon();
}

} // namespace

TEST(Agg2DDashes, DashesAndGapsRepeatAlongEachSubPath)
{
    Canvas c(140, 24);
    Agg2D& gr = c.gr();
    gr.lineWidth(2);
    gr.lineCap(Agg2D::CapButt);
    gr.setDashes({1, 3, 2, 5});
    EXPECT_TRUE(gr.m_dashEnabled);
    gr.resetPath();
    gr.moveTo(10, 6);
    gr.lineTo(130, 6);
    gr.moveTo(13, 16);
    gr.lineTo(130, 16);
    gr.drawPath(Agg2D::StrokeOnly);
    for (int x = 10; x < 130; ++x) {
        const int phase = (x - 10) % 11;
        EXPECT_EQ(c.at(x, 6) == kBlack, phase == 0 || phase == 4 || phase == 5) << x;
    }
    // The second sub-path starts with a dash of its own.
    EXPECT_EQ(c.at(13, 16), kBlack);
    EXPECT_EQ(c.at(14, 16), kWhite);
    EXPECT_EQ(c.at(17, 16), kBlack);

    // Fills are never dashed.
    gr.noLine();
    gr.fillColor(0, 0, 0, 255);
    gr.rectangle(0, 20, 140, 24);
    EXPECT_EQ(c.at(50, 21), kBlack);

    // Dashing off (as the paint does it) strokes solid again.
    c.fill(kWhite);
    gr.lineColor(0, 0, 0, 255);
    gr.m_dashEnabled = false;
    gr.line(10, 6, 130, 6);
    EXPECT_EQ(c.at(12, 6), kBlack);
}

TEST(Agg2DDashes, OnlySixteenPairsAreKept)
{
    std::vector<float> dashes(32, 1.0f);
    dashes.insert(dashes.end(), {10, 10});
    Canvas c(120, 12);
    Agg2D& gr = c.gr();
    gr.lineWidth(2);
    gr.lineCap(Agg2D::CapButt);
    gr.setDashes(dashes);
    gr.line(0, 6, 120, 6);
    // One on, one off throughout: an 18th pair would draw ten pixels from 32 on.
    for (int x = 0; x < 120; ++x) {
        EXPECT_EQ(c.at(x, 6) == kBlack, x % 2 == 0) << x;
    }
}

struct DegenerateDashCase {
    const char* name;
    std::vector<float> dashes;
    bool solid; // false: nothing is drawn
};

class Agg2DDegenerateDashes : public ::testing::TestWithParam<DegenerateDashCase> {
};

// Patterns that cannot advance along the line must not hang the dash generator.
TEST_P(Agg2DDegenerateDashes, DrawSolidOrNothingAndReturn)
{
    Canvas c(64, 12);
    Agg2D& gr = c.gr();
    gr.lineWidth(2);
    gr.lineCap(Agg2D::CapButt);
    gr.setDashes(GetParam().dashes);
    gr.line(0, 6, 64, 6);
    for (int x = 0; x < 64; ++x) {
        ASSERT_EQ(c.at(x, 6) == kBlack, GetParam().solid) << x;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Agg2DDegenerateDashes,
    ::testing::Values(DegenerateDashCase{"Empty", {}, false}, DegenerateDashCase{"ZeroLength", {0, 0}, true},
                      DegenerateDashCase{"ZeroLengthPairs", {0, 0, 0, 0}, true},
                      DegenerateDashCase{"Negative", {-1, 1}, true},
                      DegenerateDashCase{"NotANumber", {std::numeric_limits<float>::quiet_NaN(), 2}, true},
                      DegenerateDashCase{"Infinite", {std::numeric_limits<float>::infinity(), 2}, true}),
    [](const ::testing::TestParamInfo<DegenerateDashCase>& testInfo) { return std::string(testInfo.param.name); });

namespace {

// A path as a list of commands, so that the surface and AGG's own converters get the
// same one.
struct PathCommand {
    enum Kind { Move, Line, Cubic, Close } kind;
    std::vector<double> xy;
};
typedef std::vector<PathCommand> PathCommands;

void buildOn(Agg2D& gr, const PathCommands& commands)
{
    gr.resetPath();
    for (const PathCommand& c : commands) {
        switch (c.kind) {
        case PathCommand::Move:
            gr.moveTo(c.xy[0], c.xy[1]);
            break;
        case PathCommand::Line:
            gr.lineTo(c.xy[0], c.xy[1]);
            break;
        case PathCommand::Cubic:
            gr.cubicCurveTo(c.xy[0], c.xy[1], c.xy[2], c.xy[3], c.xy[4], c.xy[5]);
            break;
        case PathCommand::Close:
            gr.closePolygon();
            break;
        }
    }
}

void buildOn(agg::path_storage& path, const PathCommands& commands)
{
    for (const PathCommand& c : commands) {
        switch (c.kind) {
        case PathCommand::Move:
            path.move_to(c.xy[0], c.xy[1]);
            break;
        case PathCommand::Line:
            path.line_to(c.xy[0], c.xy[1]);
            break;
        case PathCommand::Cubic:
            path.curve4(c.xy[0], c.xy[1], c.xy[2], c.xy[3], c.xy[4], c.xy[5]);
            break;
        case PathCommand::Close:
            path.close_polygon();
            break;
        }
    }
}

struct DashedStroke {
    const char* name;
    PathCommands path;
    std::vector<float> pattern;
    double width;
    Agg2D::LineCap cap;
    Agg2D::LineJoin join;
    agg::trans_affine transformation;
};

void PrintTo(const DashedStroke& s, std::ostream* os)
{
    *os << s.name;
}

// The stroke drawn by the surface; undashed without a pattern.
void strokeDashed(Canvas& c, const DashedStroke& s)
{
    Agg2D& gr = c.gr();
    gr.resetTransformations();
    gr.affine(s.transformation);
    gr.lineColor(0, 0, 0, 255);
    gr.lineWidth(s.width);
    gr.lineCap(s.cap);
    gr.lineJoin(s.join);
    if (s.pattern.empty()) {
        gr.m_dashEnabled = false;
    } else {
        gr.setDashes(s.pattern);
    }
    buildOn(gr, s.path);
    gr.drawPath(Agg2D::StrokeOnly);
}

// The same stroke with AGG's own dash generator over the whole path: its outline, made
// with the surface's stroke settings, filled through the same transformation.
void strokeWithAggDashes(Canvas& c, const DashedStroke& s)
{
    Agg2D& gr = c.gr();
    gr.resetTransformations();
    gr.affine(s.transformation);
    const double approximation = gr.worldToScreen(1.0) * 2.0;
    agg::path_storage path;
    buildOn(path, s.path);
    agg::conv_curve<agg::path_storage> curve(path);
    curve.approximation_scale(approximation);
    agg::conv_dash<agg::conv_curve<agg::path_storage>> dash(curve);
    for (std::size_t i = 0; i + 1 < s.pattern.size(); i += 2) {
        dash.add_dash(s.pattern[i], s.pattern[i + 1]);
    }
    agg::conv_stroke<agg::conv_dash<agg::conv_curve<agg::path_storage>>> stroke(dash);
    stroke.width(s.width);
    stroke.line_cap(static_cast<agg::line_cap_e>(s.cap));
    stroke.line_join(static_cast<agg::line_join_e>(s.join));
    stroke.approximation_scale(approximation);

    gr.resetPath();
    SurfaceTest::fillOutline(gr, stroke);
}

int largestDifference(Canvas& a, Canvas& b, std::size_t& differing)
{
    int largest = 0;
    differing = 0;
    for (std::size_t i = 0; i < a.pixels().size(); ++i) {
        const int d = std::abs(int(a.pixels()[i]) - int(b.pixels()[i]));
        largest = std::max(largest, d);
        differing += d > 0 ? 1 : 0;
    }
    return largest;
}

PathCommand moveAt(double x, double y)
{
    return {PathCommand::Move, {x, y}};
}

PathCommand lineAt(double x, double y)
{
    return {PathCommand::Line, {x, y}};
}

class Agg2DClippedDashes : public ::testing::TestWithParam<DashedStroke> {
};

} // namespace

// Dashes are only made where they can reach the picture; the picture is the one AGG's
// dash generator draws over the whole path.
TEST_P(Agg2DClippedDashes, DrawWhatAggsDashesDraw)
{
    Canvas clipped(96, 64);
    Canvas reference(96, 64);
    strokeDashed(clipped, GetParam());
    strokeWithAggDashes(reference, GetParam());
    ASSERT_GT(reference.countNot(kWhite), 0u);
    std::size_t differing = 0;
    const int largest = largestDifference(clipped, reference, differing);
    EXPECT_LE(largest, 1) << differing << " channels differ";
    EXPECT_LE(differing, 8u) << "largest difference " << largest;
}

INSTANTIATE_TEST_SUITE_P(
    Strokes, Agg2DClippedDashes,
    ::testing::Values(
        DashedStroke{"Inside",
                     {moveAt(10, 10), lineAt(40, 50), lineAt(60, 15), lineAt(85, 50)},
                     {6, 3},
                     3,
                     Agg2D::CapRound,
                     Agg2D::JoinRound,
                     agg::trans_affine()},
        DashedStroke{"AcrossWithCornersOutside",
                     {moveAt(-400, 30), lineAt(-20, 10), lineAt(50, 58), lineAt(120, 5), lineAt(700, 40)},
                     {5, 2, 1, 2},
                     4,
                     Agg2D::CapButt,
                     Agg2D::JoinMiter,
                     agg::trans_affine()},
        // A dash over a sharp corner above the picture, whose miter reaches into it.
        DashedStroke{"MiterFromOutside",
                     {moveAt(-200, -60), lineAt(14, -60), lineAt(20, -12), lineAt(26, -60), lineAt(300, -60)},
                     {200, 5},
                     8,
                     Agg2D::CapButt,
                     Agg2D::JoinMiter,
                     agg::trans_affine()},
        DashedStroke{"Outside",
                     {moveAt(-300, -2), lineAt(400, -1), moveAt(-50, 200), lineAt(-20, -100)},
                     {4, 4},
                     6,
                     Agg2D::CapSquare,
                     Agg2D::JoinRound,
                     agg::trans_affine()},
        DashedStroke{"ClosedRing",
                     {moveAt(-30, -20), lineAt(120, 10), lineAt(80, 90), lineAt(-10, 70), {PathCommand::Close, {}}},
                     {9, 4},
                     5,
                     Agg2D::CapSquare,
                     Agg2D::JoinBevel,
                     agg::trans_affine()},
        DashedStroke{"SubPaths",
                     {moveAt(5, 5), lineAt(90, 8), moveAt(-500, 30), lineAt(500, 40), moveAt(-60, 90), lineAt(150, 80),
                      moveAt(40, -300), lineAt(45, 300)},
                     {4, 4},
                     2,
                     Agg2D::CapRound,
                     Agg2D::JoinRound,
                     agg::trans_affine()},
        DashedStroke{"Curve",
                     {moveAt(-50, 70), {PathCommand::Cubic, {0, -60, 100, 120, 150, -10}}},
                     {3, 2},
                     2,
                     Agg2D::CapRound,
                     Agg2D::JoinRound,
                     agg::trans_affine()},
        // Path units far from the picture's pixels, half a pixel each.
        DashedStroke{"TurnedScaledAndMoved",
                     {moveAt(-876, 240), lineAt(-310, -65), lineAt(-219, -5), lineAt(-207, -104), lineAt(422, -287)},
                     {4, 2},
                     3,
                     Agg2D::CapButt,
                     Agg2D::JoinMiter,
                     agg::trans_affine_rotation(0.4) * agg::trans_affine_scaling(0.5)
                         * agg::trans_affine_translation(150, 100)},
        DashedStroke{"Magnified",
                     {moveAt(-300, 0), lineAt(5, 12), lineAt(25, 3), lineAt(400, 30)},
                     {2, 1},
                     1.5,
                     Agg2D::CapRound,
                     Agg2D::JoinRound,
                     agg::trans_affine_rotation(-0.3) * agg::trans_affine_scaling(2.5)
                         * agg::trans_affine_translation(10, -20)},
        // A pattern just over a pixel: finer ones make no dashes.
        DashedStroke{"FinePattern",
                     {moveAt(-100, 20.3), lineAt(60, 35), lineAt(200, 44.7)},
                     {0.6f, 0.6f},
                     2,
                     Agg2D::CapRound,
                     Agg2D::JoinRound,
                     agg::trans_affine()}),
    [](const ::testing::TestParamInfo<DashedStroke>& testInfo) { return std::string(testInfo.param.name); });

// A line tens of thousands of pixels long, or far longer, with a pattern just over a
// pixel (finer ones make no dashes), costs the dashes across the picture, and draws there
// what a line just across it draws.
TEST(Agg2DDashes, ALongLineCostsTheDashesThePictureShows)
{
    const std::vector<float> finest{0.5f, 0.75f};
    const double period = double(finest[0]) + double(finest[1]);
    Canvas across(256, 256);
    across.gr().lineWidth(2);
    across.gr().setDashes(finest);
    across.gr().line(-30, 100.5, 290, 100.5);
    ASSERT_GT(across.countNot(kWhite), 0u);

    for (const double length : {6e4, 2e9}) {
        Canvas c(256, 256);
        Agg2D& gr = c.gr();
        gr.lineWidth(2);
        gr.setDashes(finest);
        // Across the picture, in the same phase at x = -30 as the line across.
        const double start = -30.0 - std::round(length / 2 / period) * period;
        gr.line(start, 100.5, start + length, 100.5);
        EXPECT_GE(gr.dashesDrawn(), std::uint64_t(256 / period)) << length;
        EXPECT_LE(gr.dashesDrawn(), std::uint64_t((256 + 20) / period)) << length;
        std::size_t differing = 0;
        const int largest = largestDifference(c, across, differing);
        EXPECT_LE(largest, 1) << length << ": " << differing << " channels differ";
    }
}

namespace {

struct SubPixelDashCase {
    DashedStroke stroke;
    // Ink (1 - value / 255) of the pixel at (48, 20) on the line at y = 20.5 where the
    // pattern is finer than a pixel; negative where it is not and dashes are drawn.
    double ink;
    // How far a channel may be from what the dashes drew, either way; where the caps of
    // neighbouring dashes overlap, only lighter (see the test).
    int tolerance;
    bool capsOverlap;
};

void PrintTo(const SubPixelDashCase& c, std::ostream* os)
{
    *os << c.stroke.name;
}

// A straight line across y = 20.5 and a curve below it, both given in device pixels,
// as path commands that the transformation takes there.
PathCommands lineAndCurveThrough(const agg::trans_affine& transformation, double lineEnd = 88)
{
    agg::trans_affine inverse(transformation);
    inverse.invert();
    PathCommands commands{moveAt(8, 20.5), lineAt(lineEnd, 20.5), moveAt(6, 55),
                          {PathCommand::Cubic, {30, 38, 60, 62, 90, 42}}};
    for (PathCommand& c : commands) {
        for (std::size_t i = 0; i + 1 < c.xy.size(); i += 2) {
            inverse.transform(&c.xy[i], &c.xy[i + 1]);
        }
    }
    return commands;
}

SubPixelDashCase subPixelCase(const char* name, std::vector<float> pattern, double width, Agg2D::LineCap cap,
                              const agg::trans_affine& transformation, double ink, int tolerance = 0,
                              bool capsOverlap = false)
{
    return {DashedStroke{name, lineAndCurveThrough(transformation), std::move(pattern), width, cap,
                         cap == Agg2D::CapButt ? Agg2D::JoinMiter : Agg2D::JoinRound, transformation},
            ink, tolerance, capsOverlap};
}

// Black on white: every colour channel holds the same.
int inkOf(const Bgra& p)
{
    return 255 - p.r;
}

class Agg2DSubPixelDashes : public ::testing::TestWithParam<SubPixelDashCase> {
};

} // namespace

// A pattern that repeats within less than a pixel makes no dashes: it is drawn as the
// undashed line at the share of it that the dashes cover, which is what they drew on
// average. A pattern of a pixel or more stays dashes, the very pixels of AGG's.
TEST_P(Agg2DSubPixelDashes, DrawTheLineTheDashesMake)
{
    const SubPixelDashCase& c = GetParam();
    Canvas drawn(96, 64);
    Canvas reference(96, 64);
    strokeDashed(drawn, c.stroke);
    strokeWithAggDashes(reference, c.stroke);
    ASSERT_GT(reference.countNot(kWhite), 100u);
    if (c.ink < 0.0) {
        EXPECT_GT(drawn.gr().dashesDrawn(), 0u);
        std::size_t differing = 0;
        const int largest = largestDifference(drawn, reference, differing);
        EXPECT_EQ(differing, 0u) << "largest difference " << largest;
        return;
    }

    EXPECT_EQ(drawn.gr().dashesDrawn(), 0u);
    EXPECT_NEAR(inkOf(drawn.at(48, 20)) / 255.0, c.ink, 1.5 / 255) << drawn.at(48, 20);
    // The strength is the dashes' own: their mean ink along the line's middle row.
    double referenceInk = 0.0;
    for (int x = 12; x < 84; ++x) {
        referenceInk += inkOf(reference.at(x, 20)) / 255.0 / 72.0;
    }
    EXPECT_NEAR(referenceInk, c.ink, 3.0 / 255);

    // The same pixels; below 3 levels, whether a sliver of a pixel shows depends on how
    // the rasteriser rounds the ends of dashes to its 1/256-pixel cells.
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 96; ++x) {
            const int inkDrawn = inkOf(drawn.at(x, y));
            const int inkReference = inkOf(reference.at(x, y));
            ASSERT_FALSE((inkDrawn > 2 && reference.at(x, y) == kWhite)
                         || (inkReference > 2 && drawn.at(x, y) == kWhite))
                << x << "," << y << ": " << drawn.at(x, y) << " where the dashes drew " << reference.at(x, y);
            EXPECT_LE(inkDrawn - inkReference, c.tolerance) << x << "," << y;
            if (!c.capsOverlap) {
                EXPECT_LE(inkReference - inkDrawn, c.tolerance) << x << "," << y;
            }
        }
    }
    if (c.capsOverlap) {
        // The rasteriser sums the coverage of shapes that overlap, so the dashes' caps
        // inked the line's edge pixels up to full; what they cover is the undashed line.
        Canvas solid(96, 64);
        DashedStroke undashed = c.stroke;
        undashed.pattern.clear();
        strokeDashed(solid, undashed);
        EXPECT_EQ(drawn.pixels(), solid.pixels());
    }

    // The weaker colour was this stroke's only.
    EXPECT_EQ(SurfaceTest::colorText(drawn.gr().lineColor()), "0,0,0,255");
    drawn.fill(kWhite);
    drawn.gr().m_dashEnabled = false;
    drawn.gr().resetTransformations();
    drawn.gr().lineWidth(2);
    drawn.gr().line(8, 10.5, 88, 10.5);
    EXPECT_EQ(drawn.at(48, 10), kBlack);
}

// Tolerances, in levels of a channel: where the dashes fan out around the curve's bends,
// those on the inside overlap and the rasteriser sums their coverage, those on the outside
// spread apart: up to a tenth of full ink either way. A period near a pixel beats against
// the pixels, and the tolerance is how far a column's share of the dashes strays from
// their mean, and 3 levels for rounding.
INSTANTIATE_TEST_SUITE_P(
    Patterns, Agg2DSubPixelDashes,
    ::testing::Values(
        // Caps of half a width each way close every gap.
        subPixelCase("FinestRound", {0.005f, 0.005f}, 2, Agg2D::CapRound, agg::trans_affine(), 1.0, 2, true),
        subPixelCase("FinestButt", {0.005f, 0.005f}, 2, Agg2D::CapButt, agg::trans_affine(), 0.5, 30),
        // A column holds one dash or two: 0.2 or 0.4 of ink where the mean is 0.25.
        subPixelCase("QuarterButt", {0.2f, 0.6f}, 2, Agg2D::CapButt, agg::trans_affine(), 0.25, 38 + 3),
        subPixelCase("SquareClosesTheGaps", {0.3f, 0.3f}, 1.5, Agg2D::CapSquare, agg::trans_affine(), 1.0, 2,
                     true),
        // Dashes of 0.3 + 0.2 in each 0.6 on a line a fifth of a pixel wide, which
        // barely fan out.
        subPixelCase("ThinSquare", {0.3f, 0.3f}, 0.2, Agg2D::CapSquare, agg::trans_affine(), 0.2 * 0.5 / 0.6, 8),
        // A dash of no length draws not even its caps: one dash of 0.2 + 0.2 in each 0.8.
        // The line ends within a dash, not beyond the last one.
        SubPixelDashCase{DashedStroke{"ZeroLengthDash", lineAndCurveThrough(agg::trans_affine(), 88.2),
                                      {0.2f, 0.3f, 0.0f, 0.3f}, 0.2, Agg2D::CapSquare, Agg2D::JoinRound,
                                      agg::trans_affine()},
                         0.2 * 0.4 / 0.8, 8, false},
        // Three units of pattern shrunk to three quarters of a pixel: a column holds
        // 0.375 to 0.625 of ink where the mean is 0.5.
        subPixelCase("ShrunkBelowAPixel", {1.5f, 1.5f}, 8, Agg2D::CapButt, agg::trans_affine_scaling(0.25), 0.5,
                     32 + 3),
        subPixelCase("OnePixel", {0.5f, 0.5f}, 2, Agg2D::CapButt, agg::trans_affine(), -1.0),
        // Half a unit is two pixels along x but an eighth of a pixel along y (and half a
        // pixel by the mean scale): dashes along x stay dashes.
        subPixelCase("StretchedAlongTheLine", {0.25f, 0.25f}, 8, Agg2D::CapButt,
                     agg::trans_affine_scaling(4, 0.25), -1.0)),
    [](const ::testing::TestParamInfo<SubPixelDashCase>& testInfo) { return std::string(testInfo.param.stroke.name); });

TEST(Agg2DCustomLine, FollowsTheDrawModeWhileLineAlwaysStrokes)
{
    Canvas c(64, 20);
    Agg2D& gr = c.gr();
    gr.lineWidth(4);
    gr.noLine();
    gr.lineColor(0, 0, 0, 255);
    ASSERT_EQ(gr.m_drawPathFlag, Agg2D::FillOnly);
    gr.drawLineCust(5, 10, 60, 10);
    EXPECT_EQ(c.countNot(kWhite), 0u);
    gr.line(5, 10, 60, 10);
    EXPECT_EQ(c.at(30, 9), kBlack);

    c.fill(kWhite);
    gr.m_drawPathFlag = Agg2D::StrokeOnly;
    gr.drawLineCust(5, 10, 60, 10);
    EXPECT_EQ(c.at(30, 9), kBlack);
}

TEST(Agg2DPatternFill, TilesFromTheDeviceOriginWhateverTheTransformation)
{
    TestImage tile(16, 16, coordinateColour);
    Canvas c(64, 64);
    Agg2D& gr = c.gr();
    squarePath(gr, 0, 0, 20, 20);
    gr.patternFill(tile.image);
    EXPECT_EQ(c.at(5, 7), coordinateColour(5, 7));
    EXPECT_EQ(c.at(16, 3), coordinateColour(0, 3));
    EXPECT_EQ(c.at(19, 19), coordinateColour(3, 3));
    EXPECT_EQ(c.at(21, 5), kWhite);
    const std::vector<std::uint8_t> first = c.pixels();

    c.fill(kWhite);
    gr.translate(100, 0);
    squarePath(gr, 0, 0, 20, 20);
    gr.patternFill(tile.image);
    EXPECT_EQ(c.pixels(), first);

    // A size that is not a power of two wraps by the remainder.
    TestImage odd(5, 3, coordinateColour);
    c.fill(kWhite);
    squarePath(gr, 30, 30, 60, 60);
    gr.patternFill(odd.image);
    EXPECT_EQ(c.at(33, 35), coordinateColour(3, 2));
    EXPECT_EQ(c.at(59, 59), coordinateColour(4, 2));

    // The fill colour and the draw mode play no part; an empty image draws nothing.
    gr.noFill();
    Agg2D::Image empty;
    c.fill(kWhite);
    gr.patternFill(empty);
    EXPECT_EQ(c.countNot(kWhite), 0u);
    gr.patternFill(odd.image);
    EXPECT_EQ(c.at(40, 40), coordinateColour(0, 1));
}

namespace {

// Red channel along the middle of a horizontal pattern stroke.
std::vector<int> strokeProfile(bool pow2)
{
    // Column 0 red, the others blue, three pixels thick.
    TestImage image(5, 3, [](unsigned x, unsigned) { return x == 0 ? Bgra{0, 0, 255, 255} : Bgra{255, 0, 0, 255}; });
    Canvas c(140, 40);
    Agg2D& gr = c.gr();
    gr.resetPath();
    gr.moveTo(10, 20);
    gr.lineTo(130, 20);
    if (pow2) {
        gr.patternStrokePow2(image.image);
    } else {
        gr.patternStroke(image.image);
    }
    std::vector<int> red;
    for (int x = 0; x < 140; ++x) {
        red.push_back(c.at(x, 20).r);
    }
    return red;
}

int periodMismatch(const std::vector<int>& profile, int period)
{
    int sum = 0;
    for (int x = 20; x + period < 120; ++x) {
        sum += std::abs(profile[x] - profile[x + period]);
    }
    return sum;
}

} // namespace

TEST(Agg2DPatternStroke, RepeatsAlongTheLineByImageWidthOrPowerOfTwo)
{
    const std::vector<int> plain = strokeProfile(false);
    const std::vector<int> pow2 = strokeProfile(true);
    EXPECT_LE(periodMismatch(plain, 5), 20);
    EXPECT_GT(periodMismatch(plain, 4), 500);
    EXPECT_LE(periodMismatch(pow2, 4), 20);
    EXPECT_GT(periodMismatch(pow2, 5), 500);
    EXPECT_EQ(plain[5], 255); // before the line starts
}

// A pattern prepared once strokes as the image it was made from, on any number of
// canvases, and needs the image no more.
TEST(Agg2DPatternStroke, APreparedPatternStrokesAsItsImageWithoutIt)
{
    TestImage rail(6, 5, [](unsigned x, unsigned y) {
        return y == 0 || y == 4 ? Bgra{30, 30, 30, 255} : (x < 3 ? Bgra{30, 30, 30, 200} : Bgra{250, 250, 250, 255});
    });
    auto stroke = [](Canvas& c, const std::function<void(Agg2D&)>& draw) {
        c.gr().resetPath();
        c.gr().moveTo(10, 80);
        c.gr().lineTo(50, 15);
        c.gr().lineTo(110, 60);
        draw(c.gr());
    };
    Canvas direct(120, 90);
    stroke(direct, [&](Agg2D& gr) { gr.patternStroke(rail.image); });
    ASSERT_GT(direct.countNot(kWhite), 300u);

    Agg2D::LinePattern prepared(rail.image);
    EXPECT_EQ(prepared.width(), 6);
    EXPECT_EQ(prepared.height(), 5);
    EXPECT_GE(prepared.bytes(), 6u * 5u * 4u);
    std::fill(rail.pixels.begin(), rail.pixels.end(), std::uint8_t(0));
    for (int i = 0; i < 2; ++i) {
        Canvas reused(120, 90);
        stroke(reused, [&](Agg2D& gr) { gr.patternStroke(prepared); });
        EXPECT_EQ(reused.pixels(), direct.pixels()) << i;
    }
}

TEST(Agg2DPatternStroke, ClosedOutlinesJoinAtEveryCorner)
{
    TestImage ink(8, 6, [](unsigned, unsigned) { return Bgra{0, 0, 0, 255}; });
    Canvas c(100, 80);
    Agg2D& gr = c.gr();
    squarePath(gr, 20, 20, 80, 60);
    gr.patternStroke(ink.image);
    EXPECT_NE(c.at(18, 18), kWhite);
    EXPECT_NE(c.at(50, 20), kWhite);
    EXPECT_EQ(c.at(50, 40), kWhite);

    c.fill(kWhite);
    gr.resetPath();
    gr.moveTo(20, 20);
    gr.lineTo(80, 20);
    gr.lineTo(80, 60);
    gr.lineTo(20, 60);
    gr.lineTo(20, 20);
    gr.patternStroke(ink.image);
    EXPECT_EQ(c.at(18, 18), kWhite); // free ends meet there
    EXPECT_NE(c.at(81, 58), kWhite);
    EXPECT_NE(c.at(50, 20), kWhite);
}

TEST(Agg2DPatternStroke, IgnoresTheTransformationAndSurvivesHugeCoordinates)
{
    TestImage ink(8, 4, [](unsigned, unsigned) { return Bgra{0, 0, 0, 255}; });
    Canvas c(64, 64);
    Agg2D& gr = c.gr();
    gr.translate(100, 100);
    gr.resetPath();
    gr.moveTo(-1e9, 30);
    gr.lineTo(1e9, 30);
    gr.moveTo(32, -1e12);
    gr.lineTo(32, 1e12);
    gr.patternStrokePow2(ink.image);
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(c.at(i, 30), kBlack) << i;
        ASSERT_EQ(c.at(32, i), kBlack) << i;
    }
    EXPECT_EQ(c.at(10, 10), kWhite);

    Agg2D::Image empty;
    c.fill(kWhite);
    gr.patternStroke(empty);
    EXPECT_EQ(c.countNot(kWhite), 0u);
}

TEST(Agg2DPatternStroke, KeepsItsPhaseAlongLinesThatStartFarAway)
{
    TestImage image(5, 3, [](unsigned x, unsigned) { return x == 0 ? Bgra{0, 0, 255, 255} : Bgra{255, 0, 0, 255}; });
    auto profile = [&](double startX) {
        Canvas c(100, 20);
        c.gr().resetPath();
        c.gr().moveTo(startX, 10);
        c.gr().lineTo(100, 10);
        c.gr().patternStroke(image.image);
        std::vector<int> red;
        for (int x = 0; x < 100; ++x) {
            red.push_back(c.at(x, 10).r);
        }
        return red;
    };
    // Both starts lie a whole number of pattern lengths before x = 0.
    const std::vector<int> near = profile(-1000);
    const std::vector<int> far = profile(-3000000);
    for (int x = 0; x < 100; ++x) {
        EXPECT_NEAR(far[std::size_t(x)], near[std::size_t(x)], 3) << x;
    }
}

// Dashes, caps, patterns and a gradient on one sheet, written for a person to look at.
TEST(Agg2DSampleSheet, WritesTheLineStyles)
{
    Canvas c(300, 200, Bgra{233, 239, 242, 255});
    Agg2D& gr = c.gr();
    const Agg2D::LineCap caps[] = {Agg2D::CapButt, Agg2D::CapSquare, Agg2D::CapRound};
    for (int i = 0; i < 3; ++i) {
        gr.lineCap(caps[i]);
        gr.lineWidth(8);
        gr.lineColor(120, 100, 80, 255);
        gr.m_dashEnabled = false;
        gr.line(20, 20 + 20 * i, 130, 20 + 20 * i);
        gr.lineWidth(3);
        gr.lineColor(40, 40, 200, 255);
        gr.setDashes({6, 4, 1, 4});
        gr.line(160, 20 + 20 * i, 280, 20 + 20 * i);
    }
    gr.m_dashEnabled = false;
    TestImage hatch(8, 8, [](unsigned x, unsigned y) {
        return (x + y) % 8 < 2 ? Bgra{60, 140, 60, 255} : Bgra{200, 230, 200, 255};
    });
    gr.resetPath();
    gr.addEllipse(70, 130, 50, 40, Agg2D::CCW);
    gr.patternFill(hatch.image);
    TestImage rail(6, 5, [](unsigned x, unsigned y) {
        return y == 0 || y == 4 ? Bgra{30, 30, 30, 255} : (x < 3 ? Bgra{30, 30, 30, 255} : Bgra{250, 250, 250, 255});
    });
    gr.resetPath();
    gr.moveTo(150, 180);
    gr.lineTo(190, 110);
    gr.lineTo(280, 150);
    gr.patternStroke(rail.image);
    gr.noLine();
    gr.fillLinearGradient(150, 0, 290, 0, Agg2D::Color(255, 200, 0, 255), Agg2D::Color(200, 0, 80, 255));
    gr.roundedRect(150, 80, 290, 100, 6);
    EXPECT_GT(c.countNot(Bgra{233, 239, 242, 255}), 1000u);

    std::vector<unsigned char> rgba(c.pixels().size());
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = c.pixels()[i + 2];
        rgba[i + 1] = c.pixels()[i + 1];
        rgba[i + 2] = c.pixels()[i];
        rgba[i + 3] = c.pixels()[i + 3];
    }
    ::mkdir(TESSELIN_TEST_OUTPUT_DIR, 0755);
    const std::string path = std::string(TESSELIN_TEST_OUTPUT_DIR) + "/canvas-line-styles.png";
    EXPECT_EQ(lodepng::encode(path, rgba, c.width(), c.height()), 0u) << path;
}
