// The SVG engine's building blocks: path data, attributes, colours, transformations and
// gradient colour tables.

#include "canvas/SvgColors.h"
#include "canvas/SvgException.h"
#include "canvas/SvgParser.h"
#include "canvas/SvgPathRenderer.h"
#include "canvas/SvgPathTokenizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using agg::svg::path_renderer;
using agg::svg::path_tokenizer;

namespace {

// One stored vertex: its AGG path command and its coordinates, compared field by field in the
// tests.
struct Vertex {
    unsigned cmd;
    double x;
    double y;
};

// Copies every vertex of the renderer's storage in order, close commands included, so a test can
// compare the whole path that was built.
std::vector<Vertex> vertices(path_renderer& path)
{
    std::vector<Vertex> result;
    auto& store = path.storage().vertices();
    for (unsigned i = 0; i < store.total_vertices(); ++i) {
        Vertex v{ 0, 0.0, 0.0 };
        // vertex(i, ...) returns the command and writes the coordinates; the expected lists give
        // close commands the coordinates (0, 0).
        v.cmd = store.vertex(i, &v.x, &v.y);
        result.push_back(v);
    }
    return result;
}

// Parses path data into a fresh renderer; returns the error message or "".
std::string parsePath(path_renderer& path, const char* data)
{
    path_tokenizer tok;
    tok.set_path_str(data);
    // begin_path, parse_path and end_path run in this order inside the try, so an exception from
    // the tokenizer or the parser stops the parse and its message becomes the result that
    // SvgPathErrorTest compares.
    try {
        path.begin_path();
        path.parse_path(tok);
        path.end_path();
    } catch (const agg::svg::exception& e) {
        // The message carries the engine's prefix, such as "parse_path:" or "path_tokenizer::next
        // :", which the error cases match in full.
        return e.msg();
    }
    return "";
}

// Short names for the commands in the expected vertex lists; CLOSE is end_poly with the close
// flag, the command stored for Z.
constexpr unsigned MOVE = agg::path_cmd_move_to;
constexpr unsigned LINE = agg::path_cmd_line_to;
constexpr unsigned C3 = agg::path_cmd_curve3;
constexpr unsigned C4 = agg::path_cmd_curve4;
constexpr unsigned CLOSE = agg::path_cmd_end_poly | agg::path_flags_close;

// Path data and the exact vertices it must produce; each case is one test run.
struct PathCase {
    const char* data;
    std::vector<Vertex> expected;
};

class SvgPathDataTest : public ::testing::TestWithParam<PathCase> { };

TEST_P(SvgPathDataTest, BuildsTheVertices)
{
    path_renderer path;
    ASSERT_EQ(parsePath(path, GetParam().data), "");
    const std::vector<Vertex> got = vertices(path);
    const std::vector<Vertex>& want = GetParam().expected;
    // Sizes are asserted first so the loop below never reads past the shorter list.
    ASSERT_EQ(got.size(), want.size()) << GetParam().data;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].cmd, want[i].cmd) << GetParam().data << " vertex " << i;
        EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << GetParam().data << " vertex " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << GetParam().data << " vertex " << i;
    }
}

// Cases traced by hand: after Z a move back to the subpath's start is stored, so "m 1 1" from (3,
// 3) lands at (4, 4); a smooth cubic stores its reflected control point before its own, so in "C 1
// 2 3 4 5 6 S 7 8 9 10" the point (3, 4) mirrored about (5, 6) gives (7, 8), the same as the given
// control, and "s 2 2 4 4" from (5, 6) gives the same; "T 4 0" mirrors (1, 1) about (2, 0) to (3,
// -1); an arc without a current point becomes a move to its end.
INSTANTIATE_TEST_SUITE_P(
    Commands, SvgPathDataTest,
    ::testing::Values(
        // Pairs after a moveto are lines.
        PathCase{ "M 10 10 20 20 30 30", { { MOVE, 10, 10 }, { LINE, 20, 20 }, { LINE, 30, 30 } } },
        // An explicit second moveto starts a new subpath.
        PathCase{ "M 0 0 M 5 5", { { MOVE, 0, 0 }, { MOVE, 5, 5 } } },
        // After Z drawing continues from the start of the closed subpath.
        PathCase{ "M 0 0 L 10 0 L 10 10 Z l 5 5",
                  { { MOVE, 0, 0 }, { LINE, 10, 0 }, { LINE, 10, 10 }, { CLOSE, 0, 0 },
                    { MOVE, 0, 0 }, { LINE, 5, 5 } } },
        PathCase{ "m 3 3 h 4 z m 1 1 h 2",
                  { { MOVE, 3, 3 }, { LINE, 7, 3 }, { CLOSE, 0, 0 }, { MOVE, 3, 3 },
                    { MOVE, 4, 4 }, { LINE, 6, 4 } } },
        PathCase{ "M0,0L10-5", { { MOVE, 0, 0 }, { LINE, 10, -5 } } },
        PathCase{ "M 0 0 L 1.5.5", { { MOVE, 0, 0 }, { LINE, 1.5, 0.5 } } },
        PathCase{ "M 1e-3 2E2", { { MOVE, 0.001, 200 } } },
        PathCase{ "m 1 2 l 3 4 h 5 v 6",
                  { { MOVE, 1, 2 }, { LINE, 4, 6 }, { LINE, 9, 6 }, { LINE, 9, 12 } } },
        PathCase{ "M 0 0 H 5 V 7", { { MOVE, 0, 0 }, { LINE, 5, 0 }, { LINE, 5, 7 } } },
        PathCase{ "M0 0 C 1 2 3 4 5 6 S 7 8 9 10",
                  { { MOVE, 0, 0 }, { C4, 1, 2 }, { C4, 3, 4 }, { C4, 5, 6 },
                    { C4, 7, 8 }, { C4, 7, 8 }, { C4, 9, 10 } } },
        PathCase{ "M0 0 c 1 2 3 4 5 6 s 2 2 4 4",
                  { { MOVE, 0, 0 }, { C4, 1, 2 }, { C4, 3, 4 }, { C4, 5, 6 },
                    { C4, 7, 8 }, { C4, 7, 8 }, { C4, 9, 10 } } },
        PathCase{ "M0 0 Q 1 1 2 0 T 4 0",
                  { { MOVE, 0, 0 }, { C3, 1, 1 }, { C3, 2, 0 }, { C3, 3, -1 }, { C3, 4, 0 } } },
        PathCase{ "M0 0 q 1 1 2 0 t 2 0",
                  { { MOVE, 0, 0 }, { C3, 1, 1 }, { C3, 2, 0 }, { C3, 3, -1 }, { C3, 4, 0 } } },
        // A smooth curve after a line takes the current point as its control point.
        PathCase{ "M0 0 L 2 0 T 4 2", { { MOVE, 0, 0 }, { LINE, 2, 0 }, { C3, 2, 0 }, { C3, 4, 2 } } },
        // Smooth curves and lines need a current point.
        PathCase{ "T 5 5", {} },
        PathCase{ "S 1 1 5 5", {} },
        // Arcs with a zero radius are lines; an arc to the current point is nothing.
        PathCase{ "M 0 0 A 0 5 0 0 1 10 0", { { MOVE, 0, 0 }, { LINE, 10, 0 } } },
        PathCase{ "M 3 3 A 5 5 0 0 1 3 3", { { MOVE, 3, 3 } } },
        PathCase{ "A 5 5 0 0 1 7 8", { { MOVE, 7, 8 } } }));

TEST(SvgPathData, ArcEndsAtItsEndPointThroughCubicCurves)
{
    // Both flag choices on a radius-5 arc from (0, 0) to (10, 0) give a half circle, since the
    // chord equals the diameter; the arc is stored as cubic segments that must end exactly at (10,
    // 0).
    for (const char* data : { "M 0 0 A 5 5 0 0 1 10 0", "M 0 0 a 5 5 0 1 0 10 0" }) {
        path_renderer path;
        ASSERT_EQ(parsePath(path, data), "");
        const std::vector<Vertex> v = vertices(path);
        ASSERT_GE(v.size(), 4u) << data;
        EXPECT_EQ(v.back().cmd, C4) << data;
        EXPECT_NEAR(v.back().x, 10.0, 1e-9);
        EXPECT_NEAR(v.back().y, 0.0, 1e-9);
        // A half circle of radius 5: its control points reach y = +-5 on one side only.
        double minY = 0.0;
        double maxY = 0.0;
        for (const Vertex& p : v) {
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        // minY and maxY start at 0, the height of both ends, so the larger magnitude is the bulge,
        // and the next check keeps all points on one side of the chord.
        EXPECT_NEAR(std::max(-minY, maxY), 5.0, 1e-9) << data;
        EXPECT_TRUE(minY > -1e-9 || maxY < 1e-9) << data;
    }
}

// Path data and the full message, prefix included, of the exception it must raise.
struct PathError {
    const char* data;
    const char* message;
};

class SvgPathErrorTest : public ::testing::TestWithParam<PathError> { };

TEST_P(SvgPathErrorTest, ThrowsTheEnginesException)
{
    path_renderer path;
    // The messages are compared as strings, so data that parses without error fails the case with
    // an empty result.
    EXPECT_EQ(parsePath(path, GetParam().data), GetParam().message) << GetParam().data;
}

// An incomplete pair fails on its own command, not the next one ("L 10 H 5" blames L), while a
// lone "L 10" runs out of tokens; the tokenizer reports only the first byte of a multi-byte
// character; a sign must touch its digits, as "- 3" shows; and a number beyond double's range is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Malformed, SvgPathErrorTest,
    ::testing::Values(
        PathError{ "M 0 0 L 10", "parse_path: Unexpected end of path" },
        PathError{ "M 0 0 L 10 H 5", "parse_path: Command L: bad or missing parameters" },
        PathError{ "M 0 0 L 10 L 5 5", "parse_path: Command L: bad or missing parameters" },
        PathError{ "M 0 0 H L 5 5", "parse_path: Command H: bad or missing parameters" },
        PathError{ "X", "path_tokenizer::next : Invalid Character X" },
        PathError{ "M 0 0 \xC3\xA4", "path_tokenizer::next : Invalid Character \xC3" },
        PathError{ "M 0 0 F 1", "parse_path: Invalid Command F" },
        PathError{ "M 0 0 p 1", "parse_path: Invalid Command p" },
        // Tokens that start like a number but are none end the parse.
        PathError{ "M 0 0 L 1e", "path_tokenizer::parse_number : Invalid number at 'e'" },
        PathError{ "M 0 0 L 5 .", "path_tokenizer::parse_number : Invalid number at '.'" },
        PathError{ "M 0 0 L 5 - 3", "path_tokenizer::parse_number : Invalid number at '- 3'" },
        PathError{ "M 0 0 L 5 +e", "path_tokenizer::parse_number : Invalid number at '+e'" },
        PathError{ "M 1e999 0", "path_tokenizer::parse_number : Number out of range at '1e999 0'" }));

TEST(SvgPathRenderer, BuildingPrimitivesWithoutCurrentPoint)
{
    path_renderer path;
    // None of these has a current point to start from on an empty path, so each adds nothing, and
    // neither does closing it.
    path.hline_to(5);
    path.vline_to(5);
    path.curve3(5, 5);
    path.curve4(1, 1, 5, 5);
    EXPECT_EQ(path.storage().total_vertices(), 0u);
    path.close_subpath();
    EXPECT_EQ(path.storage().total_vertices(), 0u);
}

TEST(SvgPathRenderer, AttributeStackAndDefaults)
{
    path_renderer path;
    // Before any push_attr the attribute stack is empty, so reading, popping, ending a path or
    // setting an attribute throws.
    EXPECT_THROW(path.cur_attr(), agg::svg::exception);
    EXPECT_THROW(path.pop_attr(), agg::svg::exception);
    EXPECT_THROW(path.end_path(), agg::svg::exception);
    EXPECT_THROW(path.fill_opacity(0.5), agg::svg::exception);

    path.push_attr();
    const agg::svg::path_attributes& defaults = path.cur_attr();
    EXPECT_TRUE(defaults.fill_flag);
    EXPECT_FALSE(defaults.stroke_flag);
    EXPECT_TRUE(defaults.even_odd_flag);
    EXPECT_EQ(defaults.fill_color.a, 255);
    EXPECT_EQ(defaults.fill_color.r, 0);
    EXPECT_DOUBLE_EQ(defaults.stroke_width, 1.0);
    EXPECT_DOUBLE_EQ(defaults.miter_limit, 4.0);

    path.opacity(0.5); // a group
    path.fill(agg::rgba8(255, 0, 0, 255));
    path.fill_url("g1");
    path.begin_path(); // its child inherits
    // Opacities multiply down the stack: the group's 0.5 times the child's 0.5 gives the 0.25
    // checked below. A fill opacity of 1.5 and a stroke opacity of -0.1 both leave alpha at 255,
    // and 0.5 × 255 = 127.5 rounds to 128.
    path.opacity(0.5);
    path.fill_opacity(1.5);
    EXPECT_EQ(path.cur_attr().fill_color.a, 255);
    path.fill_opacity(0.5);
    EXPECT_EQ(path.cur_attr().fill_color.a, 128);
    path.stroke_opacity(-0.1);
    EXPECT_EQ(path.cur_attr().stroke_color.a, 255);
    path.fill(agg::rgba8(0, 0, 255, 255)); // a colour keeps the inherited gradient
    path.move_to(1, 1);
    path.end_path();

    // end_path stores the child's attributes with the path, so path_at(0) holds what was set
    // between begin_path and end_path, while cur_attr() is back to the group's.
    ASSERT_EQ(path.path_count(), 1u);
    const agg::svg::path_attributes& child = path.path_at(0);
    EXPECT_DOUBLE_EQ(child.opacity, 0.25);
    EXPECT_STREQ(child.fill_gradient, "g1");
    EXPECT_EQ(child.fill_color.b, 255);
    EXPECT_DOUBLE_EQ(path.cur_attr().opacity, 0.5); // the group is untouched

    // Gradient ids are cut to 63 characters.
    const std::string longId(100, 'x');
    path.stroke_url(longId.c_str());
    EXPECT_EQ(std::strlen(path.cur_attr().stroke_gradient), 63u);
}

TEST(SvgPathRenderer, GradientListAndRemoveAll)
{
    path_renderer path;
    EXPECT_EQ(path.find_gradient("a"), nullptr);
    // false starts the gradient called linear below and true a radial one, as type() shows for the
    // second; current_gradient() is the one being defined until end_gradient.
    path.start_gradient(false);
    path.current_gradient()->set_id("a");
    path.end_gradient();
    path.start_gradient(true);
    path.current_gradient()->set_id("b");
    path.end_gradient();
    path.end_gradient(); // reported on stderr, harmless
    ASSERT_EQ(path.gradient_count(), 2u);
    EXPECT_EQ(path.find_gradient("b"), path.gradient_at(1));
    EXPECT_EQ(path.gradient_at(1)->type(), agg::svg::gradient::RADIAL);
    EXPECT_EQ(path.find_gradient("c"), nullptr);
    EXPECT_EQ(path.gradient_at(2), nullptr);
    path.push_attr();
    path.begin_path();
    path.move_to(1, 1);
    // remove_all clears gradients, vertices, stored paths and the attribute stack together, so
    // cur_attr throws again afterwards, as it did before the first push_attr.
    path.remove_all();
    EXPECT_EQ(path.gradient_count(), 0u);
    EXPECT_EQ(path.storage().total_vertices(), 0u);
    EXPECT_EQ(path.path_count(), 0u);
    EXPECT_THROW(path.cur_attr(), agg::svg::exception);
}

// ---- gradients ----

agg::rgba8 lutAt(agg::svg::gradient& g, unsigned i)
{
    // Entry i of the gradient's colour table as end_gradient or prepare_lut last built it; the
    // tests keep i at 255 or below.
    return g.lut()[i];
}

void expectColor(const agg::rgba8& c, int r, int g, int b, int a, const char* what)
{
    // what labels each failure, so a mismatch names the entry or the colour text it came from.
    EXPECT_EQ(c.r, r) << what;
    EXPECT_EQ(c.g, g) << what;
    EXPECT_EQ(c.b, b) << what;
    EXPECT_EQ(c.a, a) << what;
}

TEST(SvgGradient, ColourTableInterpolatesBetweenStops)
{
    path_renderer path;
    path.start_gradient(false);
    agg::svg::gradient& g = *path.current_gradient();
    g.add_stop(0.0, agg::rgba8(255, 0, 0, 255));
    g.add_stop(1.0, agg::rgba8(0, 0, 255, 255));
    path.end_gradient();
    // Entries are interpolated between the stops, so even the last one, 255, stops short of pure
    // blue; the exact values pin the interpolation down.
    expectColor(lutAt(g, 0), 255, 0, 0, 255, "entry 0");
    expectColor(lutAt(g, 128), 128, 0, 127, 255, "entry 128");
    expectColor(lutAt(g, 255), 1, 0, 253, 255, "entry 255");

    // prepare_lut rebuilds the table with its opacity scaling every alpha, 255 × 0.5 to 128 here,
    // and a second call with 1.0 restores full alpha, so the scaling does not pile up.
    g.prepare_lut(0.5);
    expectColor(lutAt(g, 0), 255, 0, 0, 128, "half opacity");
    g.prepare_lut(1.0);
    expectColor(lutAt(g, 0), 255, 0, 0, 255, "back to full opacity");
}

TEST(SvgGradient, StopsAreClampedSortedAndDeduplicated)
{
    path_renderer path;
    path.start_gradient(false);
    agg::svg::gradient& g = *path.current_gradient();
    g.add_stop(0.75, agg::rgba8(0, 0, 255, 255));
    g.add_stop(0.25, agg::rgba8(255, 0, 0, 255));
    g.add_stop(0.25, agg::rgba8(0, 255, 0, 255)); // same offset: dropped
    path.end_gradient();
    EXPECT_EQ(g.stop_count(), 3);
    // Before the first stop at 0.25 (entry 64 and below) the table holds the first stop's colour,
    // and after the last at 0.75 (entry 192 and up) the last one's.
    for (unsigned i : { 0u, 32u, 64u }) {
        expectColor(lutAt(g, i), 255, 0, 0, 255, "before the first stop");
    }
    for (unsigned i : { 192u, 230u, 255u }) {
        expectColor(lutAt(g, i), 0, 0, 255, 255, "after the last stop");
    }
    // Green stays 0 midway, so the green stop given at the same offset 0.25 plays no part in the
    // table.
    EXPECT_EQ(lutAt(g, 128).g, 0);

    path.start_gradient(false);
    agg::svg::gradient& clamped = *path.current_gradient();
    // Offsets outside 0..1 are clamped and stops are ordered by offset, so the white stop given
    // second still comes first, at entry 0.
    clamped.add_stop(1.7, agg::rgba8(0, 0, 0, 255));
    clamped.add_stop(-0.2, agg::rgba8(255, 255, 255, 255));
    path.end_gradient();
    expectColor(lutAt(clamped, 0), 255, 255, 255, 255, "offset -0.2 is 0");
    expectColor(lutAt(clamped, 255), 1, 1, 1, 255, "offset 1.7 is 1");
}

TEST(SvgGradient, FewerThanTwoStops)
{
    path_renderer path;
    path.start_gradient(true);
    agg::svg::gradient& one = *path.current_gradient();
    one.add_stop(0.3, agg::rgba8(10, 20, 30, 255));
    path.end_gradient();
    // A single stop still makes a valid table, filled with its colour whatever its offset.
    EXPECT_TRUE(one.lut().valid());
    for (unsigned i : { 0u, 100u, 255u }) {
        expectColor(lutAt(one, i), 10, 20, 30, 255, "a single stop fills the table");
    }

    path.start_gradient(false);
    agg::svg::gradient& none = *path.current_gradient();
    path.end_gradient();
    // With no stops the table is marked invalid and its entries read as transparent black.
    EXPECT_FALSE(none.lut().valid());
    expectColor(lutAt(none, 0), 0, 0, 0, 0, "no stops: transparent");
}

TEST(SvgGradient, GeometryOfTheCanonicalSquare)
{
    path_renderer path;
    path.start_gradient(false);
    agg::svg::gradient& linear = *path.current_gradient();
    path.end_gradient();
    EXPECT_TRUE(linear.transformation().is_identity(1e-9));

    path.start_gradient(false);
    agg::svg::gradient& lg = *path.current_gradient();
    lg.set_attribute("x1", "10");
    lg.set_attribute("y1", "0");
    lg.set_attribute("x2", "50%"); // the percent sign is ignored
    lg.set_attribute("y2", "0");
    path.end_gradient();
    // The transformation maps the span -128..128 onto x1..x2, so x = -128 lands on x1 = 10 and x =
    // 128 on x2 = 50; the point (128, -128) still ends at y = 0.
    double x = -128.0;
    double y = 0.0;
    lg.transformation().transform(&x, &y);
    EXPECT_NEAR(x, 10.0, 1e-9);
    x = 128.0;
    y = -128.0;
    lg.transformation().transform(&x, &y);
    EXPECT_NEAR(x, 50.0, 1e-9);
    EXPECT_NEAR(y, 0.0, 1e-9);

    path.start_gradient(true);
    agg::svg::gradient& radial = *path.current_gradient();
    path.end_gradient();
    // The default radial gradient takes the point at 128 to 100.
    x = 128.0;
    y = 0.0;
    radial.transformation().transform(&x, &y);
    EXPECT_NEAR(x, 100.0, 1e-9); // centre (0, 0), radius 100
    EXPECT_NEAR(y, 0.0, 1e-9);
}

// ---- values ----

struct ColorCase {
    // Colour text and the channels parse_color must return for it.
    const char* text;
    int r, g, b, a;
};

class SvgColorTest : public ::testing::TestWithParam<ColorCase> { };

TEST_P(SvgColorTest, Parses)
{
    const agg::rgba8 c = agg::svg::parse_color(GetParam().text);
    expectColor(c, GetParam().r, GetParam().g, GetParam().b, GetParam().a, GetParam().text);
}

// Worked cases: "#f80" doubles each digit to ff 88 00; eight hex digits keep only the last six, 34
// 56 78, and stay opaque; "#" alone is opaque black; rgb() channels wrap modulo 256 instead of
// clamping, so 300 gives 44 and -1 gives 255; 50% of 255 rounds to 128; an overlong number reads
// as 0, missing channels are 0, and a non-number first channel leaves all three at 0.
INSTANTIATE_TEST_SUITE_P(
    Values, SvgColorTest,
    ::testing::Values(ColorCase{ "#f80", 255, 136, 0, 255 }, ColorCase{ "#12345678", 52, 86, 120, 255 },
                      ColorCase{ "#0a0B0c", 10, 11, 12, 255 }, ColorCase{ "#", 0, 0, 0, 255 },
                      ColorCase{ "  #fff", 255, 255, 255, 255 },
                      ColorCase{ "rgb(10,20,30)", 10, 20, 30, 255 },
                      ColorCase{ "rgb( 1 , 2 , 3 )", 1, 2, 3, 255 },
                      ColorCase{ "rgb(300,-1,0)", 44, 255, 0, 255 },
                      ColorCase{ "rgb(50%,100%,0%)", 128, 255, 0, 255 },
                      ColorCase{ "rgb(99999999999999999999,7)", 0, 7, 0, 255 },
                      ColorCase{ "rgb(7", 7, 0, 0, 255 }, ColorCase{ "rgb(x,1,2)", 0, 0, 0, 255 },
                      ColorCase{ "red", 255, 0, 0, 255 }, ColorCase{ "aliceblue", 240, 248, 255, 255 },
                      ColorCase{ "lightgoldenrodyellow", 250, 250, 210, 255 },
                      ColorCase{ "yellowgreen", 154, 205, 50, 255 }));

TEST(SvgColors, UnknownNamesThrow)
{
    // Names match exactly: a capital, a trailing space, the empty string and an unknown or
    // overlong name all throw, with the text quoted in the message.
    for (const char* text : { "Red", "red ", "notacolour", "", "averyveryverylongcolourname" }) {
        try {
            agg::svg::parse_color(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const agg::svg::exception& e) {
            EXPECT_EQ(std::string(e.msg()), "parse_color: Invalid color name '" + std::string(text) + "'");
        }
    }
}

TEST(SvgColors, TableIsSortedForTheBinarySearch)
{
    ASSERT_EQ(agg::svg::colors_count, 148u);
    // Strictly increasing order under cmp_color also means no name appears twice in the table.
    for (std::size_t i = 1; i < agg::svg::colors_count; ++i) {
        EXPECT_LT(agg::svg::cmp_color(&agg::svg::colors[i - 1], &agg::svg::colors[i]), 0)
            << agg::svg::colors[i].name;
    }
    for (std::size_t i = 0; i + 1 < agg::svg::colors_count; ++i) {
        // Each name parsed here must give back its own entry, opaque; red stands in as the channel
        // compared.
        const agg::rgba8 c = agg::svg::parse_color(agg::svg::colors[i].name);
        EXPECT_EQ(c.r, agg::svg::colors[i].r) << agg::svg::colors[i].name;
        EXPECT_EQ(c.a, 255) << agg::svg::colors[i].name;
    }
}

TEST(SvgValues, NumbersAndUrls)
{
    // parse_double skips leading blanks and reads a percentage as a fraction; text that is not a
    // plain decimal number, "inf" and hex included, gives 0, while a value beyond double's range
    // throws.
    EXPECT_DOUBLE_EQ(agg::svg::parse_double("  2.5"), 2.5);
    EXPECT_DOUBLE_EQ(agg::svg::parse_double("50%"), 0.5);
    EXPECT_DOUBLE_EQ(agg::svg::parse_double(""), 0.0);
    EXPECT_DOUBLE_EQ(agg::svg::parse_double("auto"), 0.0);
    EXPECT_DOUBLE_EQ(agg::svg::parse_double("inf"), 0.0);
    EXPECT_DOUBLE_EQ(agg::svg::parse_double("0x10"), 0.0);
    EXPECT_THROW(agg::svg::parse_double("1e400"), agg::svg::exception);

    // parse_url takes what follows "url(" and an optional "#", up to ")" or the end, and ignores
    // what comes after; without a parenthesis it gives the empty string.
    EXPECT_EQ(agg::svg::parse_url("url(#g1)"), "g1");
    EXPECT_EQ(agg::svg::parse_url("url(#g1) red"), "g1");
    EXPECT_EQ(agg::svg::parse_url("url(#g1"), "g1");
    EXPECT_EQ(agg::svg::parse_url("url(g2)"), "g2");
    EXPECT_EQ(agg::svg::parse_url("url"), "");
}

struct TransformCase {
    const char* text;
    double x, y;   // a point
    double tx, ty; // where it goes
};

class SvgTransformTest : public ::testing::TestWithParam<TransformCase> { };

TEST_P(SvgTransformTest, MapsThePoint)
{
    path_renderer path;
    agg::svg::parser parser(path);
    const agg::trans_affine m = parser.parse_transform(GetParam().text);
    double x = GetParam().x;
    double y = GetParam().y;
    m.transform(&x, &y);
    EXPECT_NEAR(x, GetParam().tx, 1e-9) << GetParam().text;
    EXPECT_NEAR(y, GetParam().ty, 1e-9) << GetParam().text;
}

// Keywords in one string compose so the rightmost acts first: "translate(10,0) scale(2)" takes (1,
// 1) to (2, 2) and then (12, 2), the reverse order to (22, 2). rotate(90 10 10) turns about (10,
// 10), taking (20, 10) to (10, 20); matrix(1,2,3,4,5,6) maps (1, 1) to (1+3+5, 2+4+6) = (9, 12);
// empty scale() scales by 0, empty skewX() changes nothing, a lone translate moves x only, "10-5"
// moves by 10 only, and an unknown keyword is skipped.
INSTANTIATE_TEST_SUITE_P(
    Keywords, SvgTransformTest,
    ::testing::Values(TransformCase{ "rotate(90 10 10)", 20, 10, 10, 20 },
                      TransformCase{ "rotate(90)", 1, 0, 0, 1 },
                      TransformCase{ "translate(10,0) scale(2)", 1, 1, 12, 2 },
                      TransformCase{ "scale(2) translate(10,0)", 1, 1, 22, 2 },
                      TransformCase{ "translate(5)", 1, 1, 6, 1 },
                      TransformCase{ "scale(2,3)", 1, 1, 2, 3 },
                      TransformCase{ "scale()", 1, 1, 0, 0 },
                      TransformCase{ "matrix(1,2,3,4,5,6)", 1, 1, 9, 12 },
                      TransformCase{ "translate(10-5)", 0, 0, 10, 0 },
                      TransformCase{ "skewX(45)", 0, 1, 1, 1 },
                      TransformCase{ "skewY(45)", 1, 0, 1, 1 },
                      TransformCase{ "skewX()", 3, 4, 3, 4 },
                      TransformCase{ "unknown(5) translate(1,1)", 0, 0, 1, 1 }));

TEST(SvgTransform, MalformedTransformationsThrow)
{
    // Each string must throw with the message of the routine that refused it: too few matrix
    // arguments, a missing parenthesis, two arguments to rotate, more than three arguments, or a
    // number that does not parse or is out of range.
    const std::pair<const char*, const char*> cases[] = {
        { "matrix(1,2,3)", "parse_matrix: Invalid number of arguments" },
        { "translate(5", "parse_transform_args: Invalid syntax" },
        { "rotate 5", "parse_transform_args: Invalid syntax" },
        { "rotate(1,2)", "parse_rotate: Invalid number of arguments" },
        { "translate(1 2 3)", "parse_transform_args: Too many arguments" },
        { "scale(e)", "parse_transform_args: Invalid number" },
        { "scale(1e999)", "parse_transform_args: Invalid number" },
    };
    for (const auto& c : cases) {
        path_renderer path;
        agg::svg::parser parser(path);
        try {
            parser.parse_transform(c.first);
            ADD_FAILURE() << "accepted " << c.first;
        } catch (const agg::svg::exception& e) {
            EXPECT_STREQ(e.msg(), c.second) << c.first;
        }
    }
}

TEST(SvgAttributes, StyleAndAttributesApplyToTheCurrentPath)
{
    path_renderer path;
    agg::svg::parser parser(path);
    path.push_attr();
    // parse_style splits on ";" and ":" with blanks trimmed; an unknown property, an empty entry
    // and an entry without a colon are skipped without error.
    parser.parse_style("fill:blue ; stroke : #000;stroke-width:2; bogus:1;;nocolon");
    const agg::svg::path_attributes& a = path.cur_attr();
    EXPECT_EQ(a.fill_color.b, 255);
    EXPECT_TRUE(a.stroke_flag);
    EXPECT_DOUBLE_EQ(a.stroke_width, 2.0);

    // "inherit" leaves the butt cap here, while "round" and the other values below set theirs.
    EXPECT_TRUE(parser.parse_attr("stroke-linecap", "inherit"));
    EXPECT_EQ(path.cur_attr().line_cap, agg::butt_cap);
    EXPECT_TRUE(parser.parse_attr("stroke-linecap", "round"));
    EXPECT_EQ(path.cur_attr().line_cap, agg::round_cap);
    EXPECT_TRUE(parser.parse_attr("stroke-linejoin", "bevel"));
    EXPECT_EQ(path.cur_attr().line_join, agg::bevel_join);
    EXPECT_TRUE(parser.parse_attr("fill-rule", "nonzero"));
    EXPECT_FALSE(path.cur_attr().even_odd_flag);
    EXPECT_TRUE(parser.parse_attr("fill-rule", "evenodd"));
    EXPECT_TRUE(path.cur_attr().even_odd_flag);
    EXPECT_TRUE(parser.parse_attr("stroke", "url(#g)"));
    EXPECT_STREQ(path.cur_attr().stroke_gradient, "g");
    EXPECT_TRUE(parser.parse_attr("fill", "none"));
    EXPECT_FALSE(path.cur_attr().fill_flag);
    // parse_attr returns false for a name it does not handle, such as x, and throws on a colour
    // name it does not know, such as "Red".
    EXPECT_FALSE(parser.parse_attr("x", "1"));
    EXPECT_THROW(parser.parse_attr("fill", "Red"), agg::svg::exception);

    // The element's own transformation applies before the inherited one.
    EXPECT_TRUE(parser.parse_attr("transform", "translate(10,0)"));
    EXPECT_TRUE(parser.parse_attr("transform", "scale(2)"));
    // translate(10,0) was set first and scale(2) second, so (1, 1) is scaled to (2, 2) and then
    // moved to (12, 2).
    double x = 1.0;
    double y = 1.0;
    path.cur_attr().transform.transform(&x, &y);
    EXPECT_DOUBLE_EQ(x, 12.0);
    EXPECT_DOUBLE_EQ(y, 2.0);

    // A style does not nest: "style" inside a style is ignored.
    const std::string deep = "style:" + std::string(2000, ' ') + "fill:red";
    // The 2000 blanks and "fill:red" are all the value of one entry named style, so fill stays off
    // from the earlier "none".
    parser.parse_style(deep.c_str());
    EXPECT_FALSE(path.cur_attr().fill_flag);
}

} // namespace
