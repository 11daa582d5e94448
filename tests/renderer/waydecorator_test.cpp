/*
 * Checks how WayDecorator places line symbols and path-text names along polylines given in tile
 * pixels. renderSymbol and renderText each append to a caller's vector of containers, and several
 * tests reuse that vector across calls so the MAXIMUM_* bounds apply to the total, with earlier
 * entries kept. Instructions come from the theme builders over a fake graphic adapter, and their
 * fields are then set directly. The expected values show symbols starting 30 pixels into a way and
 * none within 30 pixels of its end. With a zero gap they repeat every 200 pixels, and names go
 * only on segments longer than the text width plus margin.
 */
#include "renderer/SymbolContainer.h"
#include "renderer/WayDecorator.h"
#include "renderer/WayTextContainer.h"
#include "renderer/support/LabelFixtures.h"
#include "rendertheme/LineSymbol.h"
#include "rendertheme/LineSymbolBuilder.h"
#include "rendertheme/PathText.h"
#include "rendertheme/PathTextBuilder.h"
#include "rendertheme/support/FakeGraphicAdapter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace MapGenerator;
using MapGeneratorTest::LabelFactory;
using Polyline = std::vector<MapCore::Point>;

namespace {

// The builder supplies the defaults; bitmap, repeat, gap and centring are then overwritten so each
// case controls them.
std::shared_ptr<MapRenderTheme::LineSymbol> lineSymbol(bool repeat, float gap, bool alignCenter = false)
{
    MapRenderThemeTest::FakeGraphicAdapter adapter;
    auto symbol = MapRenderTheme::LineSymbolBuilder(adapter, "lineSymbol", {}, "").build();
    symbol->bitmap = LabelFactory::bitmap(16, 16);
    symbol->repeat = repeat;
    symbol->repeatGap = gap;
    symbol->alignCenter = alignCenter;
    return symbol;
}

struct Placed {
    double x;
    double y;
    float rotation;
};

struct SymbolCase {
    const char* name;
    Polyline line;
    bool repeat;
    float gap;
    std::vector<Placed> expected;
};

class SymbolsAlongWays : public ::testing::TestWithParam<SymbolCase> {};

TEST_P(SymbolsAlongWays, StandAtTheSafetyDistanceAndRepeatAcrossCorners)
{
    const SymbolCase& c = GetParam();
    const auto instruction = lineSymbol(c.repeat, c.gap, true);
    std::vector<std::shared_ptr<SymbolContainer>> symbols;
    // The second way lies far off the tile, and each expected list holds only the symbols of
    // c.line, so it must add none.
    WayDecorator::renderSymbol(*instruction, {c.line, {{500, 500}, {900, 500}}}, symbols);
    ASSERT_EQ(symbols.size(), c.expected.size());
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        EXPECT_NEAR(symbols[i]->point.x, c.expected[i].x, 1e-4) << i;
        EXPECT_NEAR(symbols[i]->point.y, c.expected[i].y, 1e-4) << i;
        EXPECT_NEAR(symbols[i]->rotation, c.expected[i].rotation, 1e-4) << i;
        EXPECT_TRUE(symbols[i]->alignCenter);
        EXPECT_FALSE(symbols[i]->forceDraw);
        EXPECT_EQ(symbols[i]->priority, -1);
        EXPECT_EQ(symbols[i]->bitmap, instruction->bitmap);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SymbolsAlongWays,
    ::testing::Values(
        SymbolCase{"aroundACorner", {{0, 0}, {100, 0}, {100, 300}}, true, 0, {{30, 0, 0}, {100, 130, 90}}},
        SymbolCase{"shortFirstSegment", {{0, 0}, {50, 0}, {150, 0}}, true, 0, {{80, 0, 0}}},
        SymbolCase{"onceOnly", {{0, 0}, {1000, 0}}, false, 0, {{30, 0, 0}}},
        SymbolCase{"exactlySixty", {{0, 0}, {60, 0}}, true, 0, {}},
        SymbolCase{"ownGap", {{0, 0}, {300, 0}}, true, 100, {{30, 0, 0}, {130, 0, 0}, {230, 0, 0}}},
        SymbolCase{"upwards", {{10, 270}, {10, 0}}, true, 0, {{10, 240, -90}, {10, 40, -90}}},
        SymbolCase{"singlePoint", {{10, 10}}, true, 0, {}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(SymbolsAlongWays, ASubPixelGapStillMovesOn)
{
    // Forty symbols from 30 to 69 means consecutive symbols stand one pixel apart, not 0.5.
    const auto instruction = lineSymbol(true, 0.5f);
    std::vector<std::shared_ptr<SymbolContainer>> symbols;
    WayDecorator::renderSymbol(*instruction, {{{0, 0}, {100, 0}}}, symbols);
    ASSERT_EQ(symbols.size(), 40u);
    EXPECT_DOUBLE_EQ(symbols.front()->point.x, 30.0);
    EXPECT_NEAR(symbols.back()->point.x, 69.0, 1e-4);
}

TEST(SymbolsAlongWays, OnlySymbolsThatCanReachTheTileAreMade)
{
    // A 16-pixel symbol, turned or centred, reaches some 11 pixels around its point.
    struct Case {
        const char* name;
        Polyline line;
        std::size_t minimum;
        std::size_t maximum;
    };
    const std::vector<Case> cases = {
        {"hugeSegmentAcross", {{-1e8, 100}, {1e8, 100}}, 1, 2},
        {"tangleOnTheNextTile", {{300, 0}, {500, 0}, {300, 60}, {500, 120}, {300, 180}, {500, 240}}, 0, 0},
        {"tangleAboveTheTile", {{0, -300}, {250, -300}, {0, -250}, {250, -200}, {0, -150}, {250, -100}}, 0, 0},
    };
    for (const Case& c : cases) {
        const auto instruction = lineSymbol(true, 0, true);
        std::vector<std::shared_ptr<SymbolContainer>> symbols;
        WayDecorator::renderSymbol(*instruction, {c.line}, symbols);
        EXPECT_GE(symbols.size(), c.minimum) << c.name;
        EXPECT_LE(symbols.size(), c.maximum) << c.name;
        for (std::size_t i = 0; i < symbols.size(); ++i) {
            // Every symbol must stand within 16 pixels of the 256-pixel tile.
            EXPECT_GE(symbols[i]->point.x, -16.0) << c.name;
            EXPECT_LE(symbols[i]->point.x, 256.0 + 16.0) << c.name;
            if (i > 0) {
                // The kept symbols still stand 200 pixels apart, so skipping unreachable ones does
                // not shift the ones that are made.
                EXPECT_NEAR(symbols[i]->point.x - symbols[i - 1]->point.x, 200.0, 0.01) << c.name;
            }
        }
    }
}

TEST(SymbolsAlongWays, ATileHoldsLineSymbolsUpToTheBoundFirstComeFirst)
{
    const auto instruction = lineSymbol(true, 1.0f);
    std::vector<std::shared_ptr<SymbolContainer>> symbols;
    WayDecorator::renderSymbol(*instruction, {{{0, 0}, {100, 0}}}, symbols);
    const std::size_t first = symbols.size();
    // With a gap of 1 these symbols stand at x 30, 31, and so on up to 69.
    ASSERT_EQ(first, 40u);
    // Back and forth over the tile, a symbol every pixel: far more than the bound.
    Polyline tangle;
    // Thirty-two rows 8 pixels apart, each 240 pixels long, joined end to end: thousands of
    // one-pixel positions per way.
    for (int row = 0; row < 32; ++row) {
        tangle.emplace_back(row % 2 == 0 ? 8.0 : 248.0, 8.0 * row);
        tangle.emplace_back(row % 2 == 0 ? 248.0 : 8.0, 8.0 * row);
    }
    for (int way = 0; way < 2; ++way) {
        WayDecorator::renderSymbol(*instruction, {tangle}, symbols);
    }
    // The tangles add symbols only until the bound; the check below shows the first 40 were kept,
    // not replaced.
    ASSERT_EQ(symbols.size(), WayDecorator::MAXIMUM_LINE_SYMBOLS);
    for (std::size_t i = 0; i < first; ++i) {
        EXPECT_DOUBLE_EQ(symbols[i]->point.x, 30.0 + static_cast<double>(i)) << i;
        EXPECT_DOUBLE_EQ(symbols[i]->point.y, 0.0) << i;
    }
}

// A path text of 8 letters, 10 pixels each: text width 80 plus the 10 pixel margin.
std::shared_ptr<MapRenderTheme::PathText> pathText(bool withFill)
{
    MapRenderThemeTest::FakeGraphicAdapter adapter;
    auto text = MapRenderTheme::PathTextBuilder(adapter, "pathText", {}).build();
    // Without a fill only the stroke remains, and the withoutFillNothing case expects no names
    // then.
    text->fill = withFill ? LabelFactory::paint(10.0f, 12.0f) : nullptr;
    text->stroke = LabelFactory::paint(10.0f, 12.0f);
    return text;
}

struct NameCase {
    const char* name;
    Polyline line;
    bool withFill;
    // Each name's segment as x1, y1, x2, y2 after any turning; angles are in radians, with y
    // growing downward.
    std::vector<std::vector<double>> expected;
    std::vector<double> angles;
};

class NamesAlongWays : public ::testing::TestWithParam<NameCase> {};

TEST_P(NamesAlongWays, StandOnLongEnoughSegmentsLeftToRight)
{
    const NameCase& c = GetParam();
    const auto instruction = pathText(c.withFill);
    std::vector<std::shared_ptr<WayTextContainer>> names;
    WayDecorator::renderText("Mainroad", *instruction, {c.line}, names);
    ASSERT_EQ(names.size(), c.expected.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i]->coordinates, c.expected[i]) << i;
        EXPECT_NEAR(names[i]->angle, c.angles[i], 1e-12) << i;
        const auto& s = names[i]->coordinates;
        // The stored length is that of the segment the name stands on.
        EXPECT_DOUBLE_EQ(names[i]->length, std::hypot(s[2] - s[0], s[3] - s[1]));
        EXPECT_EQ(names[i]->text, "Mainroad");
        EXPECT_EQ(names[i]->fillPaint, instruction->fill.get());
        EXPECT_EQ(names[i]->strokePaint, instruction->stroke.get());
    }
    // The paint the text is measured with: the fill when there is one, otherwise the stroke. Over
    // the whole call it must show one lock and no measurement made while unlocked.
    auto* measured = static_cast<MapGeneratorTest::LockCheckingPaint*>(
        (instruction->fill ? instruction->fill : instruction->stroke).get());
    EXPECT_EQ(measured->lockCount, 1);
    EXPECT_EQ(measured->unlockedMeasurements, 0);
}

TEST(NamesAlongWays, ATileHoldsNamesUpToTheBoundFirstComeFirst)
{
    const auto instruction = pathText(true);
    std::vector<std::shared_ptr<WayTextContainer>> names;
    // Each 100-pixel way can hold the 90-pixel text, so each call would add one name without the
    // bound.
    for (std::size_t way = 0; way < WayDecorator::MAXIMUM_WAY_NAMES + 100; ++way) {
        WayDecorator::renderText("w" + std::to_string(way), *instruction, {{{0, 0}, {100, 0}}}, names);
    }
    ASSERT_EQ(names.size(), WayDecorator::MAXIMUM_WAY_NAMES);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The names kept are the first ways', in call order.
        ASSERT_EQ(names[i]->text, "w" + std::to_string(i));
    }
}

TEST(NamesAlongWays, ATextLongerThanTheBoundIsNotWritten)
{
    // Ten pixels a byte: a segment of 20,000 pixels holds either text.
    const auto instruction = pathText(true);
    // At exactly the bound the name is written; one byte more and it is not.
    for (const std::size_t bytes : {WayDecorator::MAXIMUM_WAY_NAME_BYTES, WayDecorator::MAXIMUM_WAY_NAME_BYTES + 1}) {
        std::vector<std::shared_ptr<WayTextContainer>> names;
        WayDecorator::renderText(std::string(bytes, 'n'), *instruction, {{{0, 0}, {20000, 0}}}, names);
        EXPECT_EQ(names.size(), bytes <= WayDecorator::MAXIMUM_WAY_NAME_BYTES ? 1u : 0u) << bytes;
    }
}

const double kPi = 3.14159265358979323846;

INSTANTIATE_TEST_SUITE_P(
    Lines, NamesAlongWays,
    ::testing::Values(
        NameCase{"skipsFiveHundredPixels",
                 {{0, 0}, {100, 0}, {100, 200}, {400, 200}, {500, 200}},
                 true,
                 {{0, 0, 100, 0}, {400, 200, 500, 200}},
                 {0.0, 0.0}},
        NameCase{"exactlyTheTextWidth", {{0, 0}, {90, 0}}, true, {}, {}},
        NameCase{"rightToLeftIsTurned", {{100, 50}, {0, 50}}, true, {{0, 50, 100, 50}}, {0.0}},
        NameCase{"upwardsKeepsItsOrder", {{10, 100}, {10, 0}}, true, {{10, 100, 10, 0}}, {-kPi / 2}},
        NameCase{"diagonalDownLeft", {{200, 0}, {100, 100}}, true, {{100, 100, 200, 0}}, {-kPi / 4}},
        NameCase{"withoutFillNothing", {{0, 0}, {300, 0}}, false, {}, {}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
