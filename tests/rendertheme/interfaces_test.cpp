/*
 * Checks the plain data types and interface defaults that the render theme builds on. It covers
 * the default state of BitmapProperties and that a bitmap copies a whole BitmapProperties into its
 * bitmapProperties field. It also checks that the Paint font lock, update and unlock calls leave
 * the fake's log empty, and that selected enum members keep fixed integer values. The fakes come
 * from the test support headers, and no state is shared between the tests.
 */
#include "rendertheme/BitmapProperties.h"
#include "rendertheme/GraphicAdapter.h"
#include "rendertheme/RenderDefs.h"
#include "rendertheme/RuleDefsClosed.h"
#include "rendertheme/RuleDefsElement.h"
#include "rendertheme/support/FakeBitmap.h"
#include "rendertheme/support/FakePaint.h"
#include "rendertheme/support/RecordingRenderCallback.h"

#include <gtest/gtest.h>

using namespace MapRenderTheme;

namespace {

TEST(BitmapProperties, DefaultsDescribeAnUnsizedImage)
{
    const BitmapProperties properties;
    EXPECT_TRUE(properties.src.empty());
    EXPECT_TRUE(properties.scaleIconSize.empty());
    EXPECT_FLOAT_EQ(properties.scale, 1.0f);
    EXPECT_FLOAT_EQ(properties.width, 0.0f);
    EXPECT_FLOAT_EQ(properties.height, 0.0f);
    EXPECT_FALSE(properties.isSvg);
    EXPECT_EQ(properties.scaling, RenderDefs::Scaling::DEFAULT);
}

TEST(Bitmap, DefaultBodiesReportFourBytesAndCopyProperties)
{
    MapRenderThemeTest::FakeBitmap bitmap(3, 2);
    // The 3 by 2 size given to the fake does not change the reported value of 4.
    EXPECT_EQ(bitmap.getBpp(), 4);
    // Every field is set away from its default, so any field that setBitmapProperties did not copy
    // would still hold its default and fail one of the checks below.
    BitmapProperties properties;
    properties.src = "/a/b.svg";
    properties.scaleIconSize = {1.0f, 2.5f};
    properties.scale = 0.5f;
    properties.width = 7;
    properties.height = 9;
    properties.isSvg = true;
    properties.scaling = RenderDefs::Scaling::PERCENT;
    bitmap.setBitmapProperties(properties);
    EXPECT_EQ(bitmap.bitmapProperties.src, "/a/b.svg");
    EXPECT_EQ(bitmap.bitmapProperties.scaleIconSize, properties.scaleIconSize);
    EXPECT_FLOAT_EQ(bitmap.bitmapProperties.scale, 0.5f);
    EXPECT_FLOAT_EQ(bitmap.bitmapProperties.width, 7.0f);
    EXPECT_FLOAT_EQ(bitmap.bitmapProperties.height, 9.0f);
    EXPECT_TRUE(bitmap.bitmapProperties.isSvg);
    EXPECT_EQ(bitmap.bitmapProperties.scaling, RenderDefs::Scaling::PERCENT);
}

TEST(Paint, FontProtocolDefaultsDoNothing)
{
    MapRenderThemeTest::FakePaint paint;
    // The calls go through a Paint reference; the fake's log staying empty shows that none of the
    // three font calls records anything.
    Paint& base = paint;
    base.lockFont();
    base.updateFont();
    base.unlockFont();
    EXPECT_TRUE(paint.log.empty());
}

TEST(Enumerations, NumericValuesAreFixed)
{
    // Each pair holds an enumerator cast to int and the number it must equal, so a reordered or
    // inserted enumerator fails here; only the listed members are pinned.
    const std::vector<std::pair<int, int>> cases = {
        {static_cast<int>(RenderDefs::FontFamily::DEFAULT), 0},
        {static_cast<int>(RenderDefs::FontFamily::SERIF), 4},
        {static_cast<int>(RenderDefs::FontStyle::BOLD), 0},
        {static_cast<int>(RenderDefs::FontStyle::NORMAL), 3},
        {static_cast<int>(RenderDefs::Style::STROKE), 1},
        {static_cast<int>(RenderDefs::Align::RIGHT), 2},
        {static_cast<int>(RenderDefs::Cap::SQUARE), 2},
        {static_cast<int>(RenderDefs::Position::RIGHT), 3},
        {static_cast<int>(RenderDefs::Scaling::PERCENT), 3},
        {RuleDefsElement::ANY, 0},
        {RuleDefsElement::NODE, 1},
        {RuleDefsElement::WAY, 2},
        {RuleDefsClosed::ANY, 0},
        {RuleDefsClosed::NO, 1},
        {RuleDefsClosed::YES, 2},
        {GraphicAdapter::BLACK, 0},
        {GraphicAdapter::WHITE, 3},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].first, cases[i].second) << "case " << i;
}

} // namespace
