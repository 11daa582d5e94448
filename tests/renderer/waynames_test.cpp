// Names written along ways: crossing names and labels must not cover each other, and the
// choice of which name stays is made alike on every tile that draws it, so that no name
// is cut at a tile border whatever order the tiles are rendered in.
#include "renderer/LabelPlacement.h"
#include "renderer/PointTextContainer.h"
#include "renderer/WayTextContainer.h"
#include "renderer/support/LabelFixtures.h"
#include "renderer/support/PlacementHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

using namespace MapGenerator;
using MapGeneratorTest::Box;
using MapGeneratorTest::boxOf;
using MapGeneratorTest::LabelFactory;
using MapGeneratorTest::runPlacement;
using MapGeneratorTest::TileItems;

namespace {

const double kNamesTileSize = 256.0;
const double kCharWidth = 6.0;
const double kTextHeight = 10.0;
const int64_t kNamesX0 = 300;
const int64_t kNamesY0 = 500;
const uint8_t kNamesZoom = 16;

// A name measured as the way decorator measures it: text box along the segment.
std::shared_ptr<WayTextContainer> measuredName(const std::string& text, double x1, double y1, double x2, double y2)
{
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    auto name = LabelFactory::wayName(text, x1, y1, x2, y2);
    name->textWidth = kCharWidth * static_cast<double>(text.size());
    name->textHeight = kTextHeight;
    return name;
}

// The corners of the text box of a name, as drawn: centred on the segment's middle.
struct Quad {
    double cx, cy, ux, uy, hw, hh;

    bool contains(double x, double y) const
    {
        const double dx = x - cx;
        const double dy = y - cy;
        return std::fabs(dx * ux + dy * uy) < hw && std::fabs(-dx * uy + dy * ux) < hh;
    }
    Box bounds() const
    {
        const double ex = hw * std::fabs(ux) + hh * std::fabs(uy);
        const double ey = hw * std::fabs(uy) + hh * std::fabs(ux);
        return Box{cx - ex, cy - ey, cx + ex, cy + ey};
    }
};

Quad quadOf(const WayTextContainer& n)
{
    const auto& c = n.coordinates;
    return Quad{(c[0] + c[2]) / 2, (c[1] + c[3]) / 2, std::cos(n.angle), std::sin(n.angle), n.textWidth / 2,
                n.textHeight / 2};
}

Quad quadOf(const Box& b)
{
    return Quad{(b.left + b.right) / 2, (b.top + b.bottom) / 2, 1, 0, (b.right - b.left) / 2, (b.bottom - b.top) / 2};
}

// Whether two boxes share area, found by sampling one of them finely: independent of
// the placement's own geometry.
bool covers(const Quad& a, const Quad& b)
{
    const int steps = 48;
    for (int i = 0; i <= steps; ++i) {
        for (int j = 0; j <= steps; ++j) {
            const double s = (2.0 * i / steps - 1.0) * a.hw * 0.999;
            const double t = (2.0 * j / steps - 1.0) * a.hh * 0.999;
            if (b.contains(a.cx + s * a.ux - t * a.uy, a.cy + s * a.uy + t * a.ux)) {
                return true;
            }
        }
    }
    return false;
}

// --- One tile ---------------------------------------------------------------------

struct PairCase {
    const char* what;
    double ax1, ay1, ax2, ay2;
    double bx1, by1, bx2, by2;
    size_t kept;
};

void PrintTo(const PairCase& c, std::ostream* os)
{
    *os << c.what;
}

class CrossingPair : public ::testing::TestWithParam<PairCase> {};

TEST_P(CrossingPair, KeepsOnlyNamesThatDoNotTouch)
{
    const PairCase& c = GetParam();
    LabelPlacement placement;
    TileItems items;
    items.wayNames = {measuredName("Triq San Gwann", c.ax1, c.ay1, c.ax2, c.ay2),
                      measuredName("Triq ir-Repubblika", c.bx1, c.by1, c.bx2, c.by2)};
    const TileItems out = runPlacement(placement, MapCore::Tile(kNamesX0, kNamesY0, kNamesZoom), items);
    EXPECT_EQ(out.wayNames.size(), c.kept);
    if (out.wayNames.size() == 2) {
        EXPECT_FALSE(covers(quadOf(*out.wayNames[0]), quadOf(*out.wayNames[1])));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, CrossingPair,
    ::testing::Values(PairCase{"right angle", 20, 128, 236, 128, 128, 20, 128, 236, 1},
                      PairCase{"thirty degrees", 20, 128, 236, 128, 30, 190, 226, 77, 1},
                      PairCase{"steep", 20, 128, 236, 128, 100, 250, 156, 6, 1},
                      // 12 pixels apart: the 10-pixel boxes keep 2 pixels between them.
                      PairCase{"parallel, apart", 20, 100, 236, 100, 20, 113, 236, 113, 2},
                      PairCase{"parallel, touching", 20, 100, 236, 100, 20, 108, 236, 108, 1},
                      // Upright boxes around the two diagonals would overlap; the boxes
                      // along them do not.
                      PairCase{"diagonals side by side", 20, 20, 220, 220, 50, 10, 250, 210, 2},
                      PairCase{"in a row", 10, 50, 120, 50, 136, 50, 246, 50, 2}));

TEST(WayNamesOneTile, TheSameNamesStayWhateverTheirOrder)
{
    const auto a = measuredName("Triq San Gwann", 20, 128, 236, 128);
    const auto b = measuredName("Triq ir-Repubblika", 128, 20, 128, 236);
    std::vector<std::string> kept;
    for (const auto& order : {LabelPlacement::WayNames{a, b}, LabelPlacement::WayNames{b, a}}) {
        LabelPlacement placement;
        TileItems items;
        items.wayNames = order;
        const TileItems out = runPlacement(placement, MapCore::Tile(kNamesX0, kNamesY0, kNamesZoom), items);
        ASSERT_EQ(out.wayNames.size(), 1u);
        kept.push_back(out.wayNames.front()->text);
    }
    EXPECT_EQ(kept[0], kept[1]);
}

TEST(WayNamesOneTile, LabelsKeepOffTheNames)
{
    LabelPlacement placement;
    TileItems items;
    items.wayNames = {measuredName("Triq San Gwann", 20, 128, 236, 128)};
    // A point label without symbol has one place only: across the name.
    items.labels = {LabelFactory::label("Pharmacy", 100, 130, 48, 10),
                    LabelFactory::label("Bakery", 100, 60, 36, 10)};
    // An area label across the name, one clear of it (centred x, bottom y).
    items.areaLabels = {LabelFactory::label("Park", 120, 133, 24, 10), LabelFactory::label("Square", 180, 200, 36, 10)};
    const TileItems out = runPlacement(placement, MapCore::Tile(kNamesX0, kNamesY0, kNamesZoom), items);
    ASSERT_EQ(out.wayNames.size(), 1u);
    ASSERT_EQ(out.labels.size(), 1u);
    EXPECT_EQ(out.labels.front()->text, "Bakery");
    ASSERT_EQ(out.areaLabels.size(), 1u);
    EXPECT_EQ(out.areaLabels.front()->text, "Square");
}

// --- A 3 x 3 block ------------------------------------------------------------------

struct Street {
    std::string name;
    // Block pixels, left point first.
    double x1, y1, x2, y2;
};

struct NamedPoi {
    std::string name;
    double x, y;
};

// Crossing named streets at many angles and point labels among them, in the pixels of
// the whole block.
struct Town {
    explicit Town(unsigned seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> pos(-20.0, 3 * kNamesTileSize + 20.0);
        std::uniform_real_distribution<double> turn(0.0, M_PI);
        std::uniform_int_distribution<int> letters(6, 22);
        std::uniform_real_distribution<double> extra(12.0, 160.0);
        for (int i = 0; i < 40; ++i) {
            const std::string name = "Street " + std::string(static_cast<size_t>(letters(random)), static_cast<char>('a' + i % 26))
                + std::to_string(i);
            const double length = kCharWidth * static_cast<double>(name.size()) + extra(random);
            const double angle = turn(random);
            const double cx = pos(random);
            const double cy = pos(random);
            const double dx = std::cos(angle) * length / 2;
            const double dy = std::sin(angle) * length / 2;
            Street s{name, cx - dx, cy - dy, cx + dx, cy + dy};
            if (s.x2 < s.x1) {
                std::swap(s.x1, s.x2);
                std::swap(s.y1, s.y2);
            }
            streets.push_back(s);
        }
        for (int i = 0; i < 30; ++i) {
            pois.push_back(NamedPoi{"NamedPoi" + std::to_string(i), pos(random), pos(random)});
        }
    }

    // What a tile job collects: the names of the ways within a tile of it (as the
    // renderer matches named ways) and the labels of points near it, in tile pixels.
    TileItems itemsOf(int column, int row) const
    {
        TileItems items;
        const double ox = column * kNamesTileSize;
        const double oy = row * kNamesTileSize;
        for (const Street& s : streets) {
            const double left = std::min(s.x1, s.x2) - ox;
            const double right = std::max(s.x1, s.x2) - ox;
            const double top = std::min(s.y1, s.y2) - oy;
            const double bottom = std::max(s.y1, s.y2) - oy;
            if (right >= -kNamesTileSize && left <= 2 * kNamesTileSize && bottom >= -kNamesTileSize && top <= 2 * kNamesTileSize) {
                items.wayNames.push_back(measuredName(s.name, s.x1 - ox, s.y1 - oy, s.x2 - ox, s.y2 - oy));
            }
        }
        for (const NamedPoi& p : pois) {
            if (p.x - ox >= -64 && p.x - ox <= kNamesTileSize + 64 && p.y - oy >= -64 && p.y - oy <= kNamesTileSize + 64) {
                items.labels.push_back(LabelFactory::label(p.name, p.x - ox, p.y - oy, 30, 10));
            }
        }
        return items;
    }

    std::vector<Street> streets;
    std::vector<NamedPoi> pois;
};

struct BlockCase {
    unsigned seed;
    std::vector<int> order;
};

class CrossingStreetsBlock : public ::testing::TestWithParam<BlockCase> {};

TEST_P(CrossingStreetsBlock, NamesAreNeitherCoveredNorCut)
{
    const Town town(GetParam().seed);
    LabelPlacement placement;
    std::map<int, TileItems> out;
    for (int index : GetParam().order) {
        const int column = index % 3;
        const int row = index / 3;
        out[index] = runPlacement(placement, MapCore::Tile(kNamesX0 + column, kNamesY0 + row, kNamesZoom), town.itemsOf(column, row));
    }

    size_t drawnNames = 0;
    for (const Street& s : town.streets) {
        // Every tile that the name's box reaches draws it or none does.
        int keptOn = 0;
        int reached = 0;
        for (int index = 0; index < 9; ++index) {
            const double ox = (index % 3) * kNamesTileSize;
            const double oy = (index / 3) * kNamesTileSize;
            const auto probe = measuredName(s.name, s.x1 - ox, s.y1 - oy, s.x2 - ox, s.y2 - oy);
            if (quadOf(*probe).bounds().clippedTo(kNamesTileSize).empty()) {
                continue;
            }
            ++reached;
            const auto& names = out[index].wayNames;
            keptOn += std::any_of(names.begin(), names.end(),
                                  [&](const std::shared_ptr<WayTextContainer>& n) { return n->text == s.name; });
        }
        EXPECT_TRUE(keptOn == 0 || keptOn == reached) << s.name << " drawn on " << keptOn << " of " << reached;
        drawnNames += keptOn > 0 ? 1 : 0;
    }
    EXPECT_GT(drawnNames, town.streets.size() / 4);

    for (const auto& entry : out) {
        const TileItems& tile = entry.second;
        for (size_t i = 0; i < tile.wayNames.size(); ++i) {
            const Quad a = quadOf(*tile.wayNames[i]);
            for (size_t j = i + 1; j < tile.wayNames.size(); ++j) {
                EXPECT_FALSE(covers(a, quadOf(*tile.wayNames[j])))
                    << "tile " << entry.first << ": " << tile.wayNames[i]->text << " over " << tile.wayNames[j]->text;
            }
            for (const auto& label : tile.labels) {
                EXPECT_FALSE(covers(quadOf(boxOf(*label)), a))
                    << "tile " << entry.first << ": " << label->text << " over " << tile.wayNames[i]->text;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, CrossingStreetsBlock,
                         ::testing::Values(BlockCase{1, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
                                           BlockCase{1, {8, 7, 6, 5, 4, 3, 2, 1, 0}},
                                           BlockCase{2, {4, 0, 8, 2, 6, 1, 7, 3, 5}},
                                           BlockCase{3, {4, 1, 3, 5, 7, 0, 2, 6, 8}},
                                           BlockCase{4, {2, 5, 8, 1, 4, 7, 0, 3, 6}}));

} // namespace
