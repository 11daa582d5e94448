/*
 * Tests the renderer's label and shape containers: how a PointTextContainer measures its box from
 * the caption's paints and background settings, how copies keep their measures at a new position,
 * the priority comparators, the bounding-box centre helper and the circle container. Captions come
 * from CaptionBuilder over a fake graphic adapter, and paints come from LabelFactory; their lock
 * fields show whether measuring happened under a lock.
 */
#include "renderer/CircleContainer.h"
#include "renderer/GeometryUtils.h"
#include "renderer/PointTextContainer.h"
#include "renderer/SymbolContainer.h"
#include "renderer/support/LabelFixtures.h"
#include "rendertheme/Caption.h"
#include "rendertheme/CaptionBuilder.h"
#include "rendertheme/support/FakeGraphicAdapter.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace MapGenerator;
using MapGeneratorTest::LabelFactory;
using MapGeneratorTest::LockCheckingPaint;

namespace {

// The adapter is local to this call; the caption is built from the attributes alone.
std::shared_ptr<MapRenderTheme::Caption> makeCaption(const MapRenderTheme::AttributeList& attributes)
{
    MapRenderThemeTest::FakeGraphicAdapter adapter;
    return MapRenderTheme::CaptionBuilder(adapter, "caption", attributes).build();
}

// The expected right and bottom edges of the box; left and top are always zero.
struct MeasureCase {
    const char* name;
    bool withFill;
    bool withStroke;
    double expectedRight;
    double expectedBottom;
};

// Fill paint: 6 px per byte, 10 high; stroke paint: 8 px per byte, 12 high.
class LabelBoxMeasuring : public ::testing::TestWithParam<MeasureCase> {};

// With "Abcde" (5 bytes), the stroke paint gives 8 x 5 = 40 by 12, and it wins whenever it is
// present. The fill alone gives 6 x 5 = 30 by 10, and with no paint at all the box is 1 by 1.
TEST_P(LabelBoxMeasuring, MeasuresWithTheOutlinePaintFirstUnderTheFontLock)
{
    const MeasureCase& c = GetParam();
    auto caption = makeCaption({});
    auto fill = LabelFactory::paint(6.0f, 10.0f);
    auto stroke = LabelFactory::paint(8.0f, 12.0f);
    caption->fill = c.withFill ? fill : nullptr;
    caption->stroke = c.withStroke ? stroke : nullptr;

    // The box is relative to the label, so the position 10, 20 does not appear in it.
    const PointTextContainer label("Abcde", 10.0, 20.0, *caption);

    EXPECT_DOUBLE_EQ(label.boundary->left, 0.0);
    EXPECT_DOUBLE_EQ(label.boundary->top, 0.0);
    EXPECT_DOUBLE_EQ(label.boundary->right, c.expectedRight);
    EXPECT_DOUBLE_EQ(label.boundary->bottom, c.expectedBottom);
    EXPECT_EQ(label.bgBorder, 0.0f);
    EXPECT_FALSE(label.hasBackground());
    for (const auto& p : {fill, stroke}) {
        EXPECT_EQ(p->unlockedMeasurements, 0);
        EXPECT_FALSE(p->locked) << "lock released after measuring";
    }
    // Exactly one lock in total when any paint is measured, none otherwise.
    EXPECT_EQ(fill->lockCount + stroke->lockCount, (c.withFill || c.withStroke) ? 1 : 0);
}

// The name callback gives each instance a readable test name.
INSTANTIATE_TEST_SUITE_P(Paints, LabelBoxMeasuring,
                         ::testing::Values(MeasureCase{"both", true, true, 40.0, 12.0},
                                           MeasureCase{"strokeOnly", false, true, 40.0, 12.0},
                                           MeasureCase{"fillOnly", true, false, 30.0, 10.0},
                                           MeasureCase{"none", false, false, 1.0, 1.0}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct BackgroundCase {
    const char* name;
    MapRenderTheme::AttributeList attributes;
    float expectedBorder;
};

class LabelBackground : public ::testing::TestWithParam<BackgroundCase> {};

// The text box is 30 by 10; the border adds on both sides. In "fillAndOutline" the border is the
// margin 2 plus the outline width 1.5 = 3.5, and in "none" a margin without fill or outline adds
// nothing.
TEST_P(LabelBackground, WidensTheBoxByTheMarginOnEverySide)
{
    const BackgroundCase& c = GetParam();
    auto caption = makeCaption(c.attributes);
    caption->fill = LabelFactory::paint(6.0f, 10.0f);
    caption->stroke = nullptr;

    const PointTextContainer label("Abcde", 0.0, 0.0, *caption);

    EXPECT_FLOAT_EQ(label.bgBorder, c.expectedBorder);
    EXPECT_DOUBLE_EQ(label.width(), 30.0 + 2.0 * c.expectedBorder);
    EXPECT_DOUBLE_EQ(label.height(), 10.0 + 2.0 * c.expectedBorder);
    EXPECT_EQ(label.bgRectFill, caption->bgRectFill);
    EXPECT_EQ(label.bgRectStroke, caption->bgRectStroke);
    // bgRectOver is kept only when there is a fill or an outline; otherwise it is zero.
    EXPECT_FLOAT_EQ(label.bgRectOver, caption->bgRectFill || caption->bgRectStroke ? caption->bgRectOver : 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Captions, LabelBackground,
    ::testing::Values(BackgroundCase{"none", {{"bg-rect-over", "2"}}, 0.0f},
                      BackgroundCase{"fillOnly", {{"bg-rect-fill", "#ffffff"}, {"bg-rect-over", "2"}}, 2.0f},
                      BackgroundCase{"fillAndOutline",
                                     {{"bg-rect-fill", "#ffffff"},
                                      {"bg-rect-stroke", "#000000"},
                                      {"bg-rect-stroke-width", "1.5"},
                                      {"bg-rect-over", "2"},
                                      {"bg-rect-rounded", "3"}},
                                     3.5f}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(LabelCopies, KeepBoxBackgroundAndSymbolAtTheNewPosition)
{
    // The priority 7 comes from the caption and must reach the copy.
    auto caption = makeCaption({{"bg-rect-fill", "#ffffff"}, {"bg-rect-over", "2"}, {"priority", "7"}});
    auto original = std::make_shared<PointTextContainer>("Abc", 10.0, 20.0, *caption);
    original->symbol = LabelFactory::symbol(1, 2, 4, 4);

    const auto copy = original->copyAt(55.0, 66.0);

    EXPECT_EQ(copy->x, 55.0);
    EXPECT_EQ(copy->y, 66.0);
    EXPECT_EQ(copy->text, "Abc");
    EXPECT_EQ(copy->width(), original->width());
    EXPECT_EQ(copy->height(), original->height());
    EXPECT_EQ(copy->bgRectFill, original->bgRectFill);
    EXPECT_EQ(copy->bgBorder, original->bgBorder);
    // The same symbol object is shared, not copied.
    EXPECT_EQ(copy->symbol, original->symbol);
    EXPECT_EQ(copy->priority, 7);
    EXPECT_EQ(original->x, 10.0) << "the original stays where it was";
}

TEST(Comparators, SortHigherPrioritiesFirst)
{
    std::vector<std::shared_ptr<PointTextContainer>> labels;
    std::vector<std::shared_ptr<SymbolContainer>> symbols;
    // Priorities 5, 10 and -1 sort to 10, 5, -1, including the negative one.
    for (int p : {5, 10, -1}) {
        labels.push_back(LabelFactory::label("x", 0, 0, 6, 10, nullptr, p));
        symbols.push_back(LabelFactory::symbol(0, 0, 2, 2, false, p));
    }
    std::sort(labels.begin(), labels.end(), PointTextContainer::PointTextContainerComparator);
    std::sort(symbols.begin(), symbols.end(), SymbolContainer::SymbolContainerComparator);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(labels[i]->priority, (std::vector<int>{10, 5, -1})[i]);
        EXPECT_EQ(symbols[i]->priority, (std::vector<int>{10, 5, -1})[i]);
    }
}

// The centre is the midpoint of the minimum and maximum on each axis: x from -10 to 30 and y from
// -5 to 45 give (10, 20). A single point is its own centre, and an empty list gives an empty
// result.
TEST(GeometryUtils, CentreOfBoundingBox)
{
    struct Case {
        std::vector<MapCore::Point> points;
        MapCore::Point centre;
    };
    const std::vector<Case> cases = {
        {{{0, 0}, {10, 0}, {10, 4}}, {5, 2}},
        {{{7, -3}}, {7, -3}},
        {{{-10, 5}, {30, -5}, {0, 45}}, {10, 20}},
    };
    for (const Case& c : cases) {
        const auto centre = GeometryUtils::calculateCenterOfBoundingBox(c.points);
        ASSERT_TRUE(centre);
        EXPECT_EQ(*centre, c.centre);
    }
    EXPECT_FALSE(GeometryUtils::calculateCenterOfBoundingBox({}));
}

TEST(Shapes, CircleSharesItsCentreAndShapesReportTheirType)
{
    auto centre = std::make_shared<MapCore::Point>(3, 4);
    // The circle holds the shared point, so the change made to it after construction shows
    // through.
    const CircleContainer circle(centre, 5.0f);
    centre->x = 9;
    EXPECT_EQ(circle.point->x, 9);
    EXPECT_EQ(circle.getShapeType(), ShapeContainer::CIRCLE);
}

} // namespace
