/*
 * Tests how LabelPlacement hands labels and symbols that cross a tile's edge to neighbouring tiles
 * through its DependencyCache, read back with getDependencyOnTile. Each test renders tiles in turn
 * through runPlacement on one LabelPlacement, so records left by earlier tiles shape the later
 * ones. Items handed to an undrawn neighbour are recorded there in its own coordinates and drawn
 * when that tile is rendered. Items reaching into an already drawn tile are removed instead. The
 * shifted positions show tiles 256 pixels wide, and the last tests check that records are kept per
 * tile, stay stable on re-rendering and block later items.
 */
#include "renderer/DependencyCache.h"
#include "renderer/LabelPlacement.h"
#include "renderer/support/LabelFixtures.h"
#include "renderer/support/PlacementHarness.h"

#include <gtest/gtest.h>

using namespace MapGenerator;
using MapGeneratorTest::LabelFactory;
using MapGeneratorTest::runPlacement;
using MapGeneratorTest::TileItems;

namespace {

// All tiles share this zoom, so neighbour relations and the hash collision in Records depend only
// on x and y.
const int kZoom = 14;

MapCore::Tile tile(int64_t x, int64_t y)
{
    return MapCore::Tile(x, y, kZoom);
}

// Positions recorded for a tile, labels and symbols apart.
std::vector<MapCore::Point> labelEntries(const DependencyCache& cache, const MapCore::Tile& t)
{
    std::vector<MapCore::Point> points;
    // A tile with no record gives an empty list, so this helper cannot tell a missing record from
    // an empty one; Records checks the record itself for that.
    if (const DependencyOnTile* record = cache.getDependencyOnTile(t)) {
        for (const auto& e : record->labels) {
            points.push_back(e.point);
        }
    }
    return points;
}

std::vector<MapCore::Point> symbolEntries(const DependencyCache& cache, const MapCore::Tile& t)
{
    std::vector<MapCore::Point> points;
    // As for labels: a tile without a record yields no points.
    if (const DependencyOnTile* record = cache.getDependencyOnTile(t)) {
        for (const auto& e : record->symbols) {
            points.push_back(e.point);
        }
    }
    return points;
}

// Only the point-label list is filled; the other kinds of items stay empty.
TileItems labelsOnly(std::vector<std::shared_ptr<PointTextContainer>> labels)
{
    TileItems items;
    items.labels = std::move(labels);
    return items;
}

using Points = std::vector<MapCore::Point>;

TEST(HandOver, CrossingLabelsGoToTheNeighboursTheyReach)
{
    struct Case {
        const char* name;
        double centreX;
        double bottom;
        float height;
        std::vector<std::pair<MapCore::Tile, Points>> expected;
    };
    // Worked example for "right": centre 260 and width 40 give a left edge of 240, which in tile
    // (51,60) is 240 − 256 = −16.
    const MapCore::Tile c = tile(50, 60);
    // Boxes 40 wide; (x, y) below is the box's left edge and bottom.
    const std::vector<Case> cases = {
        {"right", 260, 100, 12, {{tile(51, 60), {{-16, 100}}}}},
        {"top", 30, 5, 12, {{tile(50, 59), {{10, 261}}}}},
        {"topLeftCorner", 10, 5, 12, {{tile(50, 59), {{-10, 261}}}, {tile(49, 59), {{246, 261}}}, {tile(49, 60), {{246, 5}}}}},
        {"bottomByHalfItsHeight", 100, 251, 12, {{tile(50, 61), {{80, -5}}}}},
        {"notQuiteBottom", 100, 250, 12, {}},
    };
    // In topLeftCorner the left edge −10 and top 5 − 12 = −7 cross two edges, so the label goes up
    // (−10, 261), up-left (246, 261) and left (246, 5). The bottom cases show a box reaches the
    // lower tile once its bottom plus half its height passes 256: 251 + 6 = 257 is handed, 250 + 6
    // = 256 is not.
    for (const Case& k : cases) {
        // A fresh placement per case keeps earlier cases' records out of the cache.
        LabelPlacement placement;
        const TileItems out =
            runPlacement(placement, c, labelsOnly({LabelFactory::label("abc", k.centreX, k.bottom, 40, k.height)}));
        const DependencyCache& cache = *placement.getDependencyCache();
        ASSERT_EQ(out.labels.size(), 1u) << k.name << ": each label is drawn once";
        EXPECT_TRUE(labelEntries(cache, c).empty()) << k.name << ": nothing recorded for the tile itself";
        // Counting entries over the tile and all eight neighbours catches entries recorded in
        // tiles the case does not expect.
        std::size_t recorded = 0;
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                recorded += labelEntries(cache, tile(50 + dx, 60 + dy)).size();
            }
        }
        std::size_t expectedCount = 0;
        for (const auto& [neighbour, points] : k.expected) {
            EXPECT_EQ(labelEntries(cache, neighbour), points) << k.name << " " << neighbour.toString();
            expectedCount += points.size();
        }
        EXPECT_EQ(recorded, expectedCount) << k.name;
    }
}

// The left tile hands its 16-pixel symbol at 250 to the right tile at −6; when the right tile is
// rendered, its own symbol is dropped if it comes within the margin of the handed one and kept
// otherwise, unless forced.
TEST(HandOver, SymbolCrossesIntoTheRightNeighbourWhichGivesWayAndDrawsIt)
{
    struct Case {
        const char* name;
        std::shared_ptr<SymbolContainer> own;
        // Whether the right tile's own symbol survives beside the handed one.
        bool kept;
    };
    // The handed symbol covers -6..10 x 100..116 in the right tile; 2 pixels of margin.
    const std::vector<Case> cases = {
        {"twoPixelsRight", LabelFactory::symbol(11, 100, 10, 10), false},
        {"threePixelsRight", LabelFactory::symbol(13, 100, 10, 10), true},
        {"twoPixelsBelow", LabelFactory::symbol(0, 118, 10, 10), false},
        {"threePixelsBelow", LabelFactory::symbol(0, 119, 10, 10), true},
        {"forced", LabelFactory::symbol(0, 100, 10, 10, true), true},
    };
    for (const Case& k : cases) {
        LabelPlacement placement;
        TileItems left;
        left.symbols = {LabelFactory::symbol(250, 100, 16, 16)};
        // The left tile is drawn first, so the right tile is still undrawn and receives the symbol
        // at 250 − 256 = −6.
        runPlacement(placement, tile(10, 10), left);
        EXPECT_EQ(symbolEntries(*placement.getDependencyCache(), tile(11, 10)), (Points{{-6, 100}}));

        TileItems right;
        right.symbols = {k.own};
        const TileItems out = runPlacement(placement, tile(11, 10), right);
        // The handed symbol is always last in the output, so the count alone tells whether the own
        // symbol was kept.
        ASSERT_EQ(out.symbols.size(), k.kept ? 2u : 1u) << k.name;
        // The handed symbol keeps its top-left point, with no centring and no rotation.
        EXPECT_EQ(out.symbols.back()->point, MapCore::Point(-6, 100)) << k.name;
        EXPECT_FALSE(out.symbols.back()->alignCenter);
        EXPECT_EQ(out.symbols.back()->rotation, 0.0f);
    }
}

// A label tied to a symbol follows it: a symbol at −3 crosses the left edge and one at 0 touches
// it, and both go to tile (9,10) with their label; at 1 neither goes.
TEST(HandOver, LabelGoesWithItsSymbolAcrossTheLeftEdge)
{
    struct Case {
        const char* name;
        double symbolX;
        bool handed;
    };
    const std::vector<Case> cases = {{"symbolCrosses", -3, true}, {"symbolTouches", 0, true}, {"symbolInside", 1, false}};
    for (const Case& k : cases) {
        LabelPlacement placement;
        const auto symbol = LabelFactory::symbol(k.symbolX, 100, 16, 16);
        TileItems items;
        items.symbols = {symbol};
        // Narrow enough to stand above its symbol without crossing the edge itself.
        items.labels = {LabelFactory::label("abc", k.symbolX + 8, 108, 10, 10, symbol)};
        const TileItems out = runPlacement(placement, tile(10, 10), items);
        ASSERT_EQ(out.labels.size(), 1u) << k.name;
        const Points labels = labelEntries(*placement.getDependencyCache(), tile(9, 10));
        if (k.handed) {
            // The entry is the label's drawn position shifted by one tile width into the left
            // neighbour.
            EXPECT_EQ(labels, (Points{{out.labels[0]->x + 256, out.labels[0]->y}})) << k.name;
        } else {
            EXPECT_TRUE(labels.empty()) << k.name;
        }
    }
}

// The label's left edge is 20 − 20 = 0: touching the edge alone hands a label nothing, unlike a
// symbol at 0 in the test above.
TEST(HandOver, LabelAtTheLeftEdgeIsNotHandedForItself)
{
    LabelPlacement placement;
    runPlacement(placement, tile(10, 10), labelsOnly({LabelFactory::label("abc", 20, 100, 40, 10)}));
    EXPECT_TRUE(labelEntries(*placement.getDependencyCache(), tile(9, 10)).empty());
}

// Drawing a neighbour first, even with no items, marks it drawn; any item then reaching into it
// over an edge or a corner is removed from the tile rather than handed over.
TEST(DrawnNeighbours, NothingReachesIntoATileDrawnBefore)
{
    struct Case {
        const char* name;
        MapCore::Tile drawnFirst;
        TileItems items;
    };
    const std::vector<Case> cases = {
        {"labelIntoUp", tile(10, 9), labelsOnly({LabelFactory::label("abc", 100, 5, 40, 12)})},
        {"labelIntoUpLeftCorner", tile(9, 9), labelsOnly({LabelFactory::label("abc", 10, 5, 40, 12)})},
        {"labelIntoDownRightCorner", tile(11, 11), labelsOnly({LabelFactory::label("abc", 250, 258, 40, 12)})},
        {"areaLabelIntoUp", tile(10, 9), {{}, {}, {LabelFactory::label("abc", 100, 5, 40, 12)}, {}}},
        {"symbolIntoLeft", tile(9, 10), {{}, {LabelFactory::symbol(-2, 50, 10, 10)}, {}, {}}},
        {"symbolIntoDownLeftCorner", tile(9, 11), {{}, {LabelFactory::symbol(-2, 250, 10, 10)}, {}, {}}},
    };
    for (const Case& k : cases) {
        LabelPlacement placement;
        // Rendering with no items still creates the neighbour's record and marks it drawn.
        runPlacement(placement, k.drawnFirst, {});
        const TileItems out = runPlacement(placement, tile(10, 10), k.items);
        EXPECT_TRUE(out.labels.empty() && out.symbols.empty() && out.areaLabels.empty()) << k.name;
    }
}

// Tile (12,10) is two columns away; the label's box 230..270 reaches only into (11,10), which is
// undrawn, so the label stays.
TEST(DrawnNeighbours, ItemsStayWhenOnlyAFarNeighbourIsDrawn)
{
    LabelPlacement placement;
    runPlacement(placement, tile(12, 10), {});
    const TileItems out = runPlacement(placement, tile(10, 10), labelsOnly({LabelFactory::label("abc", 250, 100, 40, 12)}));
    EXPECT_EQ(out.labels.size(), 1u);
}

// The left tile hands "Town" in its paint to the right tile; the right tile's own copy of that
// label, at another place, gives way to it, while a same-named label in another paint is kept.
TEST(HandedLabels, ANeighboursCopyReplacesTheTilesOwnWhereverItStands)
{
    LabelPlacement placement;
    auto fill = LabelFactory::paint(10.0f, 10.0f);
    auto makeLabel = [&](double x, double y) {
        return std::make_shared<PointTextContainer>("Town", x, y, fill, nullptr, nullptr, false, 0);
    };
    runPlacement(placement, tile(10, 10), labelsOnly({makeLabel(250, 100)}));
    // The same label in the right neighbour's data, and a namesake in another paint.
    const TileItems out = runPlacement(
        placement, tile(11, 10),
        labelsOnly({makeLabel(200, 200), LabelFactory::label("Town", 100, 150, 40, 10)}));
    // The tile's own label comes first and the handed copy after it.
    ASSERT_EQ(out.labels.size(), 2u);
    EXPECT_NE(out.labels[0]->fillPaint, fill) << "the namesake in another paint stays";
    EXPECT_EQ(out.labels[1]->fillPaint, fill);
    // The x comes from the left tile's placement of the label at 250, not from the own copy at
    // 200.
    EXPECT_DOUBLE_EQ(out.labels[1]->x, -26.0) << "the copy handed over, at its shifted place";
    EXPECT_DOUBLE_EQ(out.labels[1]->y, 100.0);
}

// The background fill and the enlarged boundary survive the hand-over: 40 + 4 = 44 wide and 10 + 4
// = 14 high.
TEST(HandedLabels, KeepTheirBackground)
{
    LabelPlacement placement;
    auto label = LabelFactory::label("abc", 250, 100, 40, 10);
    label->bgRectFill = LabelFactory::paint();
    label->bgRectOver = 2.0f;
    label->bgBorder = 2.0f;
    label->boundary->right += 4.0;
    label->boundary->bottom += 4.0;
    runPlacement(placement, tile(10, 10), labelsOnly({label}));
    // The right tile has no items of its own, so its only label is the one handed from the left.
    const TileItems out = runPlacement(placement, tile(11, 10), {});
    ASSERT_EQ(out.labels.size(), 1u);
    EXPECT_EQ(out.labels[0]->bgRectFill, label->bgRectFill);
    EXPECT_DOUBLE_EQ(out.labels[0]->width(), 44.0);
    EXPECT_DOUBLE_EQ(out.labels[0]->height(), 14.0);
}

// Tiles (5,7) and (4,38) share a hash code, yet the cache must keep separate records for them.
TEST(Records, AreKeptPerTileNotPerHash)
{
    const MapCore::Tile a = tile(5, 7);
    const MapCore::Tile b = tile(4, 38);
    ASSERT_EQ(a.hashCodeValue, b.hashCodeValue);
    LabelPlacement placement;
    runPlacement(placement, a, labelsOnly({LabelFactory::label("abc", 260, 100, 40, 12)}));
    const DependencyCache& cache = *placement.getDependencyCache();
    EXPECT_TRUE(cache.getDependencyOnTile(a)->drawn);
    // Tile b has no record at all until it is rendered, even though a with the same hash already
    // has one.
    EXPECT_EQ(cache.getDependencyOnTile(b), nullptr);
    runPlacement(placement, b, {});
    EXPECT_TRUE(cache.getDependencyOnTile(b)->labels.empty());
    // The label at 260 crossed into (6,7), and rendering b left that entry alone.
    EXPECT_EQ(labelEntries(cache, tile(6, 7)).size(), 1u);
}

// A tile rendered again, before and after its neighbours, draws exactly the same and
// records nothing more.
TEST(Records, RenderingATileAgainGivesTheSameResult)
{
    // Builds a text form of the output's labels and symbols in order, so renderings can be
    // compared as strings.
    auto describe = [](const TileItems& out) {
        std::string s;
        for (const auto& l : out.labels) {
            s += l->text + "@" + std::to_string(l->x) + "," + std::to_string(l->y) + " ";
        }
        for (const auto& sym : out.symbols) {
            s += "sym@" + std::to_string(sym->point.x) + "," + std::to_string(sym->point.y) + " ";
        }
        return s;
    };
    // A symbol crossing right with its "east" label, a forced symbol crossing left into the
    // already drawn west tile, and "north" crossing up.
    TileItems centre;
    const auto symbol = LabelFactory::symbol(250, 120, 16, 16);
    centre.symbols = {symbol, LabelFactory::symbol(-4, 30, 12, 12, true)};
    centre.labels = {LabelFactory::label("east", 258, 128, 40, 10, symbol), LabelFactory::label("north", 100, 4, 50, 12)};
    TileItems west;
    west.labels = {LabelFactory::label("west", 250, 50, 40, 10)};

    LabelPlacement placement;
    const DependencyCache& cache = *placement.getDependencyCache();
    // West is drawn first so its label at 250 reaches into the centre tile before the centre is
    // drawn.
    runPlacement(placement, tile(9, 10), west);
    const std::string first = describe(runPlacement(placement, tile(10, 10), centre));
    // Records after the first rendering; the later renderings must add none.
    const std::size_t records = cache.getRecordCount();
    const Points upEntries = labelEntries(cache, tile(10, 9));
    const Points rightEntries = labelEntries(cache, tile(11, 10));
    const Points rightSymbols = symbolEntries(cache, tile(11, 10));

    EXPECT_EQ(describe(runPlacement(placement, tile(10, 10), centre)), first);
    // The neighbours that received items are drawn now; the tile still looks the same.
    runPlacement(placement, tile(11, 10), {});
    runPlacement(placement, tile(10, 9), {});
    EXPECT_EQ(describe(runPlacement(placement, tile(10, 10), centre)), first);
    EXPECT_EQ(describe(runPlacement(placement, tile(10, 10), centre)), first);

    EXPECT_EQ(cache.getRecordCount(), records);
    EXPECT_EQ(labelEntries(cache, tile(10, 9)), upEntries);
    EXPECT_EQ(labelEntries(cache, tile(11, 10)), rightEntries);
    EXPECT_EQ(symbolEntries(cache, tile(11, 10)), rightSymbols);
    // The label handed from the west tile appears in the centre's output.
    EXPECT_EQ(first.find("west") != std::string::npos, true) << first;
}

// Two tiles placing items into the same undrawn neighbour: the later one gives way
// to what the earlier one committed there.
TEST(Blockers, ItemsHandedToAnUndrawnNeighbourDoNotCollideThere)
{
    // fromLeft spans 236..276, so 0..20 in the centre; fromUp spans 0..30 and rows 246..266, so
    // −10..10 in the centre; the two meet at rows 8..10.
    LabelPlacement placement;
    // Left of the centre tile: a label reaching 20 pixels into it at rows 8..20.
    runPlacement(placement, tile(9, 10), labelsOnly({LabelFactory::label("fromLeft", 256, 20, 40, 12)}));
    // Above the centre tile: a label reaching down into the same corner.
    const TileItems up = runPlacement(placement, tile(10, 9), labelsOnly({LabelFactory::label("fromUp", 15, 266, 30, 20)}));
    // The up tile draws nothing, as its only label would collide in the centre with the one
    // already committed there.
    EXPECT_TRUE(up.labels.empty());
    const TileItems centre = runPlacement(placement, tile(10, 10), {});
    ASSERT_EQ(centre.labels.size(), 1u);
    // The centre draws only the label committed from the left neighbour.
    EXPECT_EQ(centre.labels[0]->text, "fromLeft");
}

} // namespace
