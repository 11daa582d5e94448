/*
 * Tests of LabelPlacement: the candidate boxes it offers around a label's symbol, what it drops at
 * the tile's edge, how symbols, area labels and way names give way to earlier or forced items, and
 * the greedy choice of one box per label. Most tests build items with LabelFactory, run a fresh
 * placement on kTile through place, and count or measure what comes back in each list of
 * TileItems. The expected numbers treat a label's box as centred on its x with its bottom at y. A
 * seeded random tile ends the suite by checking that nothing drawn overlaps anything else.
 */
#include "core/MapSettings.h"
#include "renderer/LabelPlacement.h"
#include "renderer/ReferencePosition.h"
#include "renderer/support/LabelFixtures.h"
#include "renderer/support/PlacementHarness.h"

#include <gtest/gtest.h>

#include <random>

using namespace MapGenerator;
using MapGeneratorTest::boxOf;
using MapGeneratorTest::LabelFactory;
using MapGeneratorTest::runPlacement;
using MapGeneratorTest::TileItems;

namespace {

const MapCore::Tile kTile(100, 200, 12);

// Expected left x and bottom y of one candidate box.
struct Candidate {
    double x;
    double y;
};

TEST(Candidates, FourPositionsAroundTheSymbolAndOneWithout)
{
    auto withSymbol = LabelFactory::label("abc", 100, 100, 40, 10, LabelFactory::symbol(90, 93, 20, 15));
    auto alone = LabelFactory::label("abc", 100, 50, 40, 10);
    // Each input label gets four slots, here above, below, left and right of its symbol. A label
    // without a symbol fills only its first slot and leaves the other three null, so two labels
    // give 8 entries.
    const auto candidates = LabelPlacement::fourPointCandidates({withSymbol, alone});
    ASSERT_EQ(candidates.size(), 8u);

    // With the symbol spanning x 90..110: above, bottom 89 = 93 − 4 and x 80 = 100 − 40 / 2; left,
    // x 46 = 90 − 4 − 40; right, x 114 = 110 + 4. The last y is compared as an exact double, float
    // rounding included.
    const std::vector<Candidate> expected = {{80, 89}, {80, 121}, {46, 105}, {114, 104.89999999850988}};
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(candidates[i]) << i;
        EXPECT_DOUBLE_EQ(candidates[i]->x, expected[i].x) << i;
        EXPECT_DOUBLE_EQ(candidates[i]->y, expected[i].y) << i;
        EXPECT_EQ(candidates[i]->nodeNumber, 0);
        EXPECT_FLOAT_EQ(candidates[i]->width, 40.0f);
        EXPECT_FLOAT_EQ(candidates[i]->height, 10.0f);
    }
    ASSERT_TRUE(candidates[4]);
    // The symbol-less label stands centred on its point: 100 − 40 / 2 = 80, at its own y of 50.
    EXPECT_DOUBLE_EQ(candidates[4]->x, 80.0);
    EXPECT_DOUBLE_EQ(candidates[4]->y, 50.0);
    for (std::size_t i = 5; i < 8; ++i) {
        EXPECT_FALSE(candidates[i]) << i;
    }
}

TEST(Candidates, AroundTheSymbolEachKeepsFourPixelsClear)
{
    // Box bottom at y: every candidate stands 4 pixels off its symbol's side.
    const auto symbol = LabelFactory::symbol(90, 93, 20, 14);
    auto label = LabelFactory::label("abc", 100, 100, 40, 10, symbol);
    const auto candidates = LabelPlacement::fourPointCandidates({label});
    const MapGeneratorTest::Box s = boxOf(*symbol);
    EXPECT_DOUBLE_EQ(s.top - candidates[0]->bottom(), 4.0);
    EXPECT_DOUBLE_EQ(candidates[1]->top() - s.bottom, 4.0);
    EXPECT_DOUBLE_EQ(s.left - candidates[2]->right(), 4.0);
    EXPECT_DOUBLE_EQ(candidates[3]->left() - s.right, 4.0);
}

// One tile's placement with nothing drawn around it.
TileItems place(const TileItems& items)
{
    // A new LabelPlacement per call, so no placed item from an earlier case can block a later one.
    LabelPlacement placement;
    return runPlacement(placement, kTile, items);
}

TEST(OutOfTile, ItemsWhollyOutsideAreDropped)
{
    // The braces of items fill labels, symbols, area labels and a fourth list, in that order; the
    // counts are what each output list must hold.
    struct Case {
        const char* name;
        TileItems items;
        std::size_t labels;
        std::size_t symbols;
        std::size_t areaLabels;
    };
    const std::vector<Case> cases = {
        {"symbolAtTheRightEdgeStays", {{}, {LabelFactory::symbol(256, 10, 8, 8)}, {}, {}}, 0, 1, 0},
        {"symbolJustBeyondGoes", {{}, {LabelFactory::symbol(256.5, 10, 8, 8)}, {}, {}}, 0, 0, 0},
        {"symbolAboveGoes", {{}, {LabelFactory::symbol(10, -8.5, 8, 8)}, {}, {}}, 0, 0, 0},
        {"labelLeftEdgeAtTheRightEdgeStays", {{LabelFactory::label("ab", 276, 100, 40, 10)}, {}, {}, {}}, 1, 0, 0},
        {"labelWithBottomAboveTheTileGoes", {{LabelFactory::label("ab", 100, -3, 40, 10)}, {}, {}, {}}, 0, 0, 0},
        {"areaLabelWithBottomAboveTheTileStays", {{}, {}, {LabelFactory::label("ab", 100, -3, 40, 10)}, {}}, 0, 0, 1},
        {"areaLabelWhollyAboveGoes", {{}, {}, {LabelFactory::label("ab", 100, -10.5, 40, 10)}, {}}, 0, 0, 0},
        {"nonFiniteLabelGoes", {{LabelFactory::label("ab", std::nan(""), 10, 40, 10)}, {}, {}, {}}, 0, 0, 0},
    };
    // Edges count as inside: a symbol whose left edge lies on x 256 stays, while one at 256.5
    // goes, as does one whose bottom ends at −0.5. Area labels are kept at a y of −3 where a point
    // label is dropped; for them the cut lies between −3 and −10.5.
    for (const Case& c : cases) {
        const TileItems out = place(c.items);
        EXPECT_EQ(out.labels.size(), c.labels) << c.name;
        EXPECT_EQ(out.symbols.size(), c.symbols) << c.name;
        EXPECT_EQ(out.areaLabels.size(), c.areaLabels) << c.name;
    }
}

// The first symbol spans x 100..110; a later one at 112 leaves a gap of 2 and goes, at 113 a gap
// of 3 and stays. Forcing keeps an overlapping symbol only when its bitmap differs from the
// earlier one's.
TEST(Overlap, SymbolsGiveWayToEarlierOnesUnlessForcedWithAnotherImage)
{
    const auto shared = LabelFactory::bitmap(10, 10);
    struct Case {
        const char* name;
        std::shared_ptr<SymbolContainer> later;
        std::size_t kept;
    };
    const std::vector<Case> cases = {
        {"overlapping", LabelFactory::symbol(105, 105, 10, 10), 1},
        {"twoPixelsApartStillTooClose", LabelFactory::symbol(112, 100, 10, 10), 1},
        {"threePixelsApart", LabelFactory::symbol(113, 100, 10, 10), 2},
        {"forcedOtherImage", LabelFactory::symbol(105, 105, 10, 10, true), 2},
        {"forcedSameImage", LabelFactory::symbol(105, 105, shared, true), 1},
    };
    for (const Case& c : cases) {
        TileItems items;
        items.symbols = {LabelFactory::symbol(100, 100, shared), c.later};
        const TileItems out = place(items);
        EXPECT_EQ(out.symbols.size(), c.kept) << c.name;
    }
}

TEST(Overlap, AreaLabelsKeepTwoPixelsApart)
{
    struct Case {
        const char* name;
        std::shared_ptr<PointTextContainer> later;
        std::size_t kept;
    };
    // The first label's box after centring: x 80..120, y 90..100.
    const std::vector<Case> cases = {
        {"threePixelsBetween", LabelFactory::label("b", 143, 100, 40, 10), 2},
        {"onePixelBetween", LabelFactory::label("b", 141, 100, 40, 10), 1},
        // A tall label whose box reaches down onto the first one, from below it.
        {"tallLabelBelow", LabelFactory::label("b", 100, 125, 40, 30), 1},
        {"shortLabelInsideTheFirst", LabelFactory::label("b", 100, 96, 20, 4), 1},
        {"wellBelow", LabelFactory::label("b", 100, 140, 40, 30), 2},
    };
    // Worked gaps against the first box x 80..120: a later label at 143 spans 123..163 (gap 3,
    // kept); at 141, 121..161 (gap 1, dropped); the tall one at y 125 spans y 95..125 and overlaps
    // 90..100; the one at y 140 spans 110..140 and is kept.
    for (const Case& c : cases) {
        TileItems items;
        items.areaLabels = {LabelFactory::label("a", 100, 100, 40, 10), c.later};
        const TileItems out = place(items);
        EXPECT_EQ(out.areaLabels.size(), c.kept) << c.name;
    }
}

TEST(Overlap, SymbolsGiveWayToAreaLabelsUnlessForced)
{
    // The symbol's box 95..105 lies inside the area label's 80..120 by 90..100; the area label
    // stays in both runs and only forcing keeps the symbol.
    for (bool force : {false, true}) {
        TileItems items;
        items.areaLabels = {LabelFactory::label("a", 100, 100, 40, 10)};
        items.symbols = {LabelFactory::symbol(95, 95, 10, 10, force)};
        const TileItems out = place(items);
        EXPECT_EQ(out.symbols.size(), force ? 1u : 0u);
        EXPECT_EQ(out.areaLabels.size(), 1u);
    }
}

TEST(Overlap, WayNamesWithTheSameTextCloseTogetherAreWrittenOnce)
{
    struct Case {
        const char* name;
        std::shared_ptr<WayTextContainer> later;
        std::size_t kept;
    };
    const std::vector<Case> cases = {
        {"threePixelsOn", LabelFactory::wayName("Main", 103, 50, 200, 50), 1},
        {"fivePixelsOn", LabelFactory::wayName("Main", 105, 50, 200, 50), 2},
        {"otherText", LabelFactory::wayName("High", 103, 50, 200, 50), 2},
    };
    // The first "Main" ends at x 100: a second one starting 3 pixels on is dropped as a repeat, 5
    // pixels on it is kept, and a different text is kept however close.
    for (const Case& c : cases) {
        TileItems items;
        items.wayNames = {LabelFactory::wayName("Main", 0, 50, 100, 50), c.later};
        const TileItems out = place(items);
        EXPECT_EQ(out.wayNames.size(), c.kept) << c.name;
    }
}

TEST(Greedy, LabelWithoutSymbolStandsCentredOnItsPoint)
{
    TileItems items;
    items.labels = {LabelFactory::label("abc", 100, 50, 40, 10)};
    const TileItems out = place(items);
    ASSERT_EQ(out.labels.size(), 1u);
    // x is the left edge of the box, 100 − 40 / 2.
    EXPECT_DOUBLE_EQ(out.labels[0]->x, 80.0);
    EXPECT_DOUBLE_EQ(out.labels[0]->y, 50.0);
}

TEST(Greedy, LabelsSharingABaselineAreAllPlaced)
{
    TileItems items;
    // Boxes x 10..50, 95..135 and 180..220 on one baseline do not touch, so a shared y alone never
    // drops a label.
    items.labels = {LabelFactory::label("a", 30, 50, 40, 10), LabelFactory::label("b", 200, 50, 40, 10),
                    LabelFactory::label("c", 115, 50, 40, 10)};
    const TileItems out = place(items);
    EXPECT_EQ(out.labels.size(), 3u);
}

TEST(Greedy, PlacedLabelsRemoveEveryTouchingCandidate)
{
    // p is placed first (highest baseline). The first candidate below it by top edge
    // lies to its right, which must not hide the overlapping one further on.
    TileItems items;
    // p spans x 0..50, y 10..20; q x 100..150, y 5..25; r x 10..50, y 18..28. Only r touches p (y
    // 18..20), so r is the one left out.
    items.labels = {LabelFactory::label("p", 25, 20, 50, 10), LabelFactory::label("q", 125, 25, 50, 20),
                    LabelFactory::label("r", 30, 28, 40, 10)};
    const TileItems out = place(items);
    std::vector<std::string> texts;
    for (const auto& l : out.labels) {
        texts.push_back(l->text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"p", "q"}));
}

TEST(Greedy, BlockedOnAllSidesTheLabelIsDropped)
{
    const auto own = LabelFactory::symbol(90, 95, 20, 10);
    TileItems items;
    // Every candidate is blocked: above, box y 81..91 meets the symbol at y 75..85; below,
    // 109..119 meets 115..125; left, x 46..86 meets "west" at 40..70; right, 114..154 meets "east"
    // at 130..160. The three symbols keep gaps of 10 and all stay.
    items.symbols = {own, LabelFactory::symbol(80, 75, 40, 10), LabelFactory::symbol(80, 115, 40, 10)};
    items.areaLabels = {LabelFactory::label("west", 55, 105, 30, 12), LabelFactory::label("east", 145, 105, 30, 12)};
    items.labels = {LabelFactory::label("abc", 100, 100, 40, 10, own)};
    const TileItems out = place(items);
    EXPECT_TRUE(out.labels.empty());
    EXPECT_EQ(out.symbols.size(), 3u);
}

TEST(Greedy, PlacedLabelsKeepTheirBackgroundBox)
{
    auto label = LabelFactory::label("abc", 100, 50, 40, 10);
    label->bgRectFill = LabelFactory::paint();
    label->bgBorder = 3.0f;
    // Widening the boundary by 6 gives a box 46 wide, centred as 100 − 46 / 2 = 77.
    label->boundary->right += 6.0;
    label->boundary->bottom += 6.0;
    TileItems items;
    items.labels = {label};
    const TileItems out = place(items);
    ASSERT_EQ(out.labels.size(), 1u);
    EXPECT_EQ(out.labels[0]->bgRectFill, label->bgRectFill);
    EXPECT_FLOAT_EQ(out.labels[0]->bgBorder, 3.0f);
    EXPECT_DOUBLE_EQ(out.labels[0]->width(), 46.0);
    EXPECT_DOUBLE_EQ(out.labels[0]->x, 77.0) << "the whole box is centred";
}

TEST(Greedy, LabelOfASymbolThatWasDroppedStandsAtItsPoint)
{
    // The symbol gives way to an area label after the first reference check.
    const auto symbol = LabelFactory::symbol(90, 95, 20, 10);
    TileItems items;
    items.symbols = {symbol};
    // The area label spans x 85..115, y 96..108 and overlaps the symbol's 90..110 by 95..105,
    // which removes the symbol; its label then falls back to its own point, x 100 − 20 = 80, y 40.
    items.areaLabels = {LabelFactory::label("area", 100, 108, 30, 12)};
    items.labels = {LabelFactory::label("abc", 100, 40, 40, 10, symbol)};
    const TileItems out = place(items);
    EXPECT_TRUE(out.symbols.empty());
    ASSERT_EQ(out.labels.size(), 1u);
    EXPECT_FALSE(out.labels[0]->symbol);
    EXPECT_DOUBLE_EQ(out.labels[0]->x, 80.0);
    EXPECT_DOUBLE_EQ(out.labels[0]->y, 40.0);
}

TEST(TwoPointGreedy, TakesTheUpperCandidateFirstAndNeverOverlaps)
{
    const auto symbol = LabelFactory::symbol(90, 95, 20, 10);
    LabelPlacement placement;
    // The dependency cache is set up for kTile by hand, as this test calls processTwoPointGreedy
    // directly instead of going through runPlacement.
    placement.getDependencyCache()->generateTileAndDependencyOnTile(kTile);
    LabelPlacement::Labels placed;
    placement.processTwoPointGreedy({LabelFactory::label("abc", 100, 100, 40, 10, symbol),
                                     LabelFactory::label("def", 110, 80, 40, 10)},
                                    {symbol}, {}, placed);
    ASSERT_EQ(placed.size(), 1u) << "the second label's only candidate overlaps the first's upper one";
    EXPECT_EQ(placed[0]->text, "abc");
    // Compared with a tolerance, since the y comes out of floating-point arithmetic.
    EXPECT_NEAR(placed[0]->y, 86.0, 1e-9);
}

// Many labels, symbols and area labels on one tile, several seeds: whatever is drawn
// does not overlap.
TEST(Greedy, RandomTilesHaveNoOverlaps)
{
    for (unsigned seed : {1u, 7u, 42u, 2024u}) {
        std::mt19937 random(seed);
        // Positions run 20 pixels past each tile edge, so some items straddle or lie outside the
        // tile; priorities include negative ones.
        std::uniform_real_distribution<double> pos(-20.0, 276.0);
        std::uniform_int_distribution<int> size(6, 24);
        std::uniform_int_distribution<int> prio(-2, 5);
        TileItems items;
        for (int i = 0; i < 60; ++i) {
            auto symbol = LabelFactory::symbol(pos(random), pos(random), size(random), size(random),
                                               false, prio(random));
            items.symbols.push_back(symbol);
            // Labels sit 8 pixels right of and below their symbol's point, 3 times as wide as a
            // random size; every third one has no symbol.
            items.labels.push_back(LabelFactory::label("L" + std::to_string(i), symbol->point.x + 8,
                                                       symbol->point.y + 8, static_cast<float>(size(random) * 3),
                                                       static_cast<float>(size(random)),
                                                       i % 3 == 0 ? nullptr : symbol, prio(random)));
        }
        for (int i = 0; i < 15; ++i) {
            items.areaLabels.push_back(LabelFactory::label("A" + std::to_string(i), pos(random), pos(random),
                                                           static_cast<float>(size(random) * 4),
                                                           static_cast<float>(size(random)), nullptr, prio(random)));
        }
        const TileItems out = place(items);
        std::vector<MapGeneratorTest::Box> boxes;
        for (const auto& l : out.labels) {
            boxes.push_back(boxOf(*l));
        }
        for (const auto& l : out.areaLabels) {
            boxes.push_back(boxOf(*l));
        }
        for (const auto& s : out.symbols) {
            boxes.push_back(boxOf(*s));
        }
        // More than 5 placed labels keeps the overlap check from passing on an almost empty tile.
        EXPECT_GT(out.labels.size(), 5u) << seed;
        // Every pair among placed labels, area labels and symbols is compared, across the three
        // lists too.
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                EXPECT_FALSE(boxes[i].overlaps(boxes[j]))
                    << "seed " << seed << ": " << boxes[i].toString() << " and " << boxes[j].toString();
            }
        }
    }
}

} // namespace
