// The clip-aware dash generator against AGG's own (agg::vcgen_dash through
// agg::conv_dash): the same dashes where it shows the whole path, the same dashes cut to
// the box where it shows part, and work that follows the box, not the path.

#include "canvas/ClippedDashGenerator.h"

#include <agg_conv_adaptor_vcgen.h>
#include <agg_conv_dash.h>
#include <agg_path_storage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

typedef agg::conv_adaptor_vcgen<agg::path_storage, ClippedDashGenerator> ClippedDashConverter;

struct DashVertex {
    double x;
    double y;
};
// One dash: where it starts and every vertex it passes through to where it ends.
typedef std::vector<DashVertex> DashPiece;

std::ostream& operator<<(std::ostream& os, const DashPiece& dash)
{
    os << "[";
    for (const DashVertex& p : dash) {
        os << " (" << p.x << ", " << p.y << ")";
    }
    return os << " ]";
}

// The dashes of a generator's output: each move followed by at least one line. A move
// that no line follows (vcgen_dash makes them in gaps) draws nothing.
template <class VertexSource> std::vector<DashPiece> dashesOf(VertexSource& source)
{
    std::vector<DashPiece> dashes;
    DashPiece current;
    auto flush = [&]() {
        if (current.size() >= 2) {
            dashes.push_back(current);
        }
        current.clear();
    };
    double x = 0.0;
    double y = 0.0;
    unsigned cmd = 0;
    source.rewind(0);
    while (!agg::is_stop(cmd = source.vertex(&x, &y))) {
        if (agg::is_move_to(cmd)) {
            flush();
            current.push_back({x, y});
        } else if (agg::is_vertex(cmd)) {
            current.push_back({x, y});
        } else {
            flush();
        }
    }
    flush();
    return dashes;
}

// The parts of a dash inside the box, each a dash of its own, as the generator cuts
// them: where a segment enters the box a part starts, where it leaves the part ends.
std::vector<DashPiece> clippedTo(const DashPiece& dash, double x1, double y1, double x2, double y2)
{
    std::vector<DashPiece> parts;
    DashPiece current;
    for (std::size_t i = 1; i < dash.size(); ++i) {
        const DashVertex a = dash[i - 1];
        const DashVertex b = dash[i];
        double t0 = 0.0;
        double t1 = 1.0;
        const double p[4] = {a.x - b.x, b.x - a.x, a.y - b.y, b.y - a.y};
        const double q[4] = {a.x - x1, x2 - a.x, a.y - y1, y2 - a.y};
        bool inside = true;
        for (int k = 0; k < 4 && inside; ++k) {
            if (p[k] == 0.0) {
                inside = q[k] >= 0.0;
            } else if (p[k] < 0.0) {
                t0 = std::max(t0, q[k] / p[k]);
            } else {
                t1 = std::min(t1, q[k] / p[k]);
            }
        }
        if (!inside || !(t1 > t0)) {
            if (current.size() >= 2) {
                parts.push_back(current);
            }
            current.clear();
            continue;
        }
        const DashVertex from{a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0};
        const DashVertex to{a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1};
        if (current.empty() || t0 > 0.0) {
            if (current.size() >= 2) {
                parts.push_back(current);
            }
            current.assign(1, from);
        }
        current.push_back(to);
        if (t1 < 1.0) {
            parts.push_back(current);
            current.clear();
        }
    }
    if (current.size() >= 2) {
        parts.push_back(current);
    }
    return parts;
}

double pieceLength(const DashPiece& dash)
{
    double sum = 0.0;
    for (std::size_t i = 1; i < dash.size(); ++i) {
        sum += std::hypot(dash[i].x - dash[i - 1].x, dash[i].y - dash[i - 1].y);
    }
    return sum;
}

// Dashes shorter than this are points: where a dash only touches the box, or a dash of
// length zero, one side may keep a point that the other leaves out. The stroker draws
// nothing for them.
const double kPointLikeLength = 1e-9;

// Likewise a vertex that lies a point's length from the one before: the two sides may
// place a dash's end on either side of a vertex by the last bit of a double.
std::vector<DashPiece> withoutPoints(const std::vector<DashPiece>& dashes)
{
    std::vector<DashPiece> kept;
    for (const DashPiece& dash : dashes) {
        if (pieceLength(dash) < kPointLikeLength) {
            continue;
        }
        DashPiece merged(1, dash.front());
        for (std::size_t i = 1; i < dash.size(); ++i) {
            if (std::hypot(dash[i].x - merged.back().x, dash[i].y - merged.back().y) < kPointLikeLength) {
                merged.back() = dash[i];
            } else {
                merged.push_back(dash[i]);
            }
        }
        kept.push_back(merged);
    }
    return kept;
}

void expectSameDashes(const std::vector<DashPiece>& expected, const std::vector<DashPiece>& actual, double tolerance)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(expected[i].size(), actual[i].size()) << "dash " << i << ": " << expected[i] << " / " << actual[i];
        for (std::size_t k = 0; k < expected[i].size(); ++k) {
            if (tolerance == 0.0) {
                ASSERT_EQ(expected[i][k].x, actual[i][k].x) << "dash " << i << " vertex " << k;
                ASSERT_EQ(expected[i][k].y, actual[i][k].y) << "dash " << i << " vertex " << k;
            } else {
                ASSERT_NEAR(expected[i][k].x, actual[i][k].x, tolerance) << "dash " << i << ": " << actual[i];
                ASSERT_NEAR(expected[i][k].y, actual[i][k].y, tolerance) << "dash " << i << ": " << actual[i];
            }
        }
    }
}

struct ClipCase {
    const char* name;
    std::function<void(agg::path_storage&)> path;
    std::vector<double> pattern;
    double start;
    // A box that cuts the path: some dashes inside, some across its sides, some outside.
    double box[4];
};

void PrintTo(const ClipCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClippedDashes : public ::testing::TestWithParam<ClipCase> {
protected:
    void SetUp() override
    {
        const ClipCase& c = GetParam();
        c.path(path);
        for (std::size_t i = 0; i + 1 < c.pattern.size(); i += 2) {
            reference.add_dash(c.pattern[i], c.pattern[i + 1]);
            clipped.generator().addDash(c.pattern[i], c.pattern[i + 1]);
        }
        reference.dash_start(c.start);
        clipped.generator().dashStart(c.start);
    }

    agg::path_storage path;
    agg::conv_dash<agg::path_storage> reference{path};
    ClippedDashConverter clipped{path};
};

TEST_P(ClippedDashes, MatchAggsDashesWhereTheBoxHoldsThePath)
{
    clipped.generator().clipBox(-1e6, -1e6, 1e6, 1e6);
    const std::vector<DashPiece> expected = dashesOf(reference);
    ASSERT_FALSE(expected.empty());
    expectSameDashes(expected, dashesOf(clipped), 0.0);
}

TEST_P(ClippedDashes, MatchAggsDashesCutToTheBox)
{
    const double* b = GetParam().box;
    clipped.generator().clipBox(b[0], b[1], b[2], b[3]);
    std::vector<DashPiece> expected;
    for (const DashPiece& dash : dashesOf(reference)) {
        for (const DashPiece& part : clippedTo(dash, b[0], b[1], b[2], b[3])) {
            expected.push_back(part);
        }
    }
    expected = withoutPoints(expected);
    ASSERT_FALSE(expected.empty());
    expectSameDashes(expected, withoutPoints(dashesOf(clipped)), 1e-9);
}

void zigzagPath(agg::path_storage& p)
{
    p.move_to(-40, 10);
    p.line_to(15, 30);
    p.line_to(25, -12);
    p.line_to(38, 44);
    p.line_to(90, 20);
}

void ringPath(agg::path_storage& p)
{
    p.move_to(-20, -20);
    p.line_to(70, -5);
    p.line_to(60, 65);
    p.line_to(-10, 50);
    p.close_polygon();
}

void threeSubPaths(agg::path_storage& p)
{
    p.move_to(-30, 5);
    p.line_to(80, 5);
    p.move_to(-30, 25);
    p.line_to(80, 35);
    p.move_to(5, -40);
    p.line_to(25, 90);
}

// Repeated points, a sub-path of one point and one of two equal points, and a segment
// whose length is a whole number of patterns, so that a dash ends on a vertex.
void degeneratePath(agg::path_storage& p)
{
    p.move_to(-10, 10);
    p.line_to(-10, 10);
    p.line_to(20, 10);
    p.line_to(20, 10);
    p.line_to(20, 40);
    p.move_to(30, 30);
    p.move_to(5, 5);
    p.line_to(5, 5);
    p.move_to(-6, 20);
    p.line_to(54, 20);
    p.line_to(54, 70);
}

// Many vertices per dash: a polygon of 360 sides through the box.
void finePolygon(agg::path_storage& p)
{
    const double kPi = 3.14159265358979323846;
    for (int i = 0; i < 360; ++i) {
        const double a = i * kPi / 180.0;
        const double x = 25.0 + 28.0 * std::cos(a);
        const double y = 20.0 + 28.0 * std::sin(a);
        if (i == 0) {
            p.move_to(x, y);
        } else {
            p.line_to(x, y);
        }
    }
    p.close_polygon();
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ClippedDashes,
    ::testing::Values(ClipCase{"Corners", zigzagPath, {4, 2, 1, 3}, 0.0, {0, 0, 50, 40}},
                      ClipCase{"DashSpansCorners", zigzagPath, {30, 4}, 0.0, {0, 0, 50, 40}},
                      ClipCase{"ClosedRing", ringPath, {7, 3}, 0.0, {-15, -10, 65, 55}},
                      ClipCase{"DashStart", threeSubPaths, {5, 3, 2, 3}, 6.5, {0, 0, 50, 40}},
                      ClipCase{"DashStartCarriedOn", threeSubPaths, {5, 3, 2, 3}, -6.5, {0, 0, 50, 40}},
                      ClipCase{"ZeroLengthDashes", zigzagPath, {0, 3, 2, 0}, 0.0, {0, 0, 50, 40}},
                      ClipCase{"DegenerateSegments", degeneratePath, {5, 5}, 0.0, {0, 0, 50, 40}},
                      ClipCase{"ManyVerticesPerDash", finePolygon, {60, 9}, 0.0, {0, 0, 50, 40}},
                      ClipCase{"FinePattern", zigzagPath, {0.05, 0.03}, 0.0, {0, 0, 50, 40}}),
    [](const ::testing::TestParamInfo<ClipCase>& testInfo) { return std::string(testInfo.param.name); });

// A segment 60,000 units long of which the box holds 276, with the finest pattern a
// theme may give: the dashes of those 276 units, not the six million of the segment.
// Longer and longer segments cost no more.
TEST(ClippedDashGenerator, DashesFollowTheBoxNotTheSegment)
{
    for (const double halfLength : {3e4, 3e9}) {
        agg::path_storage path;
        path.move_to(-halfLength, 100);
        path.line_to(halfLength, 100);
        ClippedDashConverter dashes(path);
        dashes.generator().addDash(0.005, 0.005);
        dashes.generator().clipBox(-10, -10, 266, 266);
        std::size_t vertices = 0;
        double x = 0.0;
        double y = 0.0;
        dashes.rewind(0);
        while (!agg::is_stop(dashes.vertex(&x, &y))) {
            ++vertices;
            ASSERT_GE(x, -10.0 - 1e-3);
            ASSERT_LE(x, 266.0 + 1e-3);
        }
        const double expected = 276.0 / 0.01;
        EXPECT_NEAR(double(dashes.generator().dashCount()), expected, 2.0) << halfLength;
        EXPECT_LE(vertices, 2 * dashes.generator().dashCount() + 2) << halfLength;
    }

    // Nothing in the box, or a box that is no box: no dashes, whatever the length.
    agg::path_storage path;
    path.move_to(-3e9, 500);
    path.line_to(3e9, 500);
    ClippedDashConverter dashes(path);
    dashes.generator().addDash(0.005, 0.005);
    for (const double bottom : {266.0, std::nan("")}) {
        dashes.generator().clipBox(-10, -10, 266, bottom);
        dashes.generator().resetDashCount();
        EXPECT_TRUE(dashesOf(dashes).empty());
        EXPECT_EQ(dashes.generator().dashCount(), 0u);
    }
}

} // namespace
