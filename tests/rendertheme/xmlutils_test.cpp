/*
 * Exercises the theme-reading helpers through their results: number, boolean and list parsing from
 * attribute text under a dp factor, bitmap creation through a FakeGraphicAdapter that records each
 * decode, picture reuse within a build bounded by a ThemePictureBudget, the name-to-enum tables
 * and the TextKey singletons. Most tests are driven by tables of cases, and each row streams its
 * input into the failure message so the offending text is named. Each test that depends on map
 * settings holds a ScopedMapSettings for its duration, and the locale test puts the old process
 * locale back itself.
 */
#include "rendertheme/RenderDefs.h"
#include "rendertheme/RuleDefsClosed.h"
#include "rendertheme/RuleDefsElement.h"
#include "rendertheme/TextKey.h"
#include "rendertheme/ThemePictureBudget.h"
#include "rendertheme/XmlUtils.h"
#include "rendertheme/support/FakeGraphicAdapter.h"
#include "rendertheme/support/ScopedMapSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <string>
#include <vector>

using namespace MapRenderTheme;
using MapRenderThemeTest::FakeGraphicAdapter;
using MapRenderThemeTest::ScopedMapSettings;

namespace {

// One row of the parseFloat table: the attribute text, the dp factor in force while it is parsed
// and the float expected back.
struct FloatCase {
    const char* value;
    float dpFactor;
    float expected;
};

TEST(XmlUtilsParseFloat, Table)
{
    const FloatCase cases[] = {
        {"-2.200000", 1.0f, -2.2f},
        {"3.300000", 1.0f, 3.3f},
        {"2.5dp", 2.0f, 5.0f},
        {"2.5DP", 2.0f, 2.5f},        // the suffix is lower case only
        {"dp", 2.0f, 0.0f},
        {"2.5 dp", 2.0f, 5.0f},       // blanks after the number are ignored
        {"  7", 1.0f, 7.0f},
        {"12abc", 1.0f, 12.0f},
        {"abc", 1.0f, 0.0f},
        {"", 1.0f, 0.0f},
        {"0x10", 1.0f, 16.0f},
        {"1e3", 1.0f, 1000.0f},
        {"-4dp", 1.5f, -6.0f},
        {"1e300", 1.0f, INFINITY},    // beyond float: infinity, not undefined behaviour
        {"-1e300", 1.0f, -INFINITY},
    };
    for (const FloatCase& c : cases) {
        // A fresh settings object for each row, with the row's dpFactor as the second argument,
        // keeps one row's factor from reaching the next.
        ScopedMapSettings settings(1.0f, c.dpFactor);
        const float result = XmlUtils::parseFloat("x", c.value);
        // Infinity minus infinity is not a number, so EXPECT_NEAR could not pass for the overflow
        // rows; they are compared exactly instead.
        if (std::isinf(c.expected))
            EXPECT_EQ(result, c.expected) << c.value;
        else
            EXPECT_NEAR(result, c.expected, 1e-6) << c.value;
    }
}

// A negative value is replaced by 1 rather than clamped to 0, while 0 itself is kept.
TEST(XmlUtilsParseFloat, NonNegativeGivesOneForNegatives)
{
    ScopedMapSettings settings;
    EXPECT_FLOAT_EQ(XmlUtils::parseNonNegativeFloat("x", "-3"), 1.0f);
    EXPECT_FLOAT_EQ(XmlUtils::parseNonNegativeFloat("x", "0"), 0.0f);
    EXPECT_FLOAT_EQ(XmlUtils::parseNonNegativeFloat("x", "2.5"), 2.5f);
}

// Under a locale whose decimal separator is a comma, "3.25" must still read as 3.25. The same
// holds for dp values, where 1.5 times 2 is 3, and for comma-separated lists.
TEST(XmlUtilsParseFloat, IgnoresTheProcessLocale)
{
    const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"};
    // Copied into a string because a later setlocale call may overwrite the buffer that the
    // returned pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* chosen = nullptr;
    for (const char* name : commaLocales) {
        // A name that is not installed makes setlocale return null and leaves the locale
        // unchanged, so the loop stops at the first name accepted.
        if (std::setlocale(LC_ALL, name) != nullptr) {
            chosen = name;
            break;
        }
    }
    // When no candidate is installed the locale was never changed, so the skip needs no restore.
    if (chosen == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    ScopedMapSettings settings(1.0f, 2.0f);
    const float plain = XmlUtils::parseFloat("x", "3.25");
    const float dp = XmlUtils::parseFloat("x", "1.5dp");
    std::vector<float> list;
    XmlUtils::parseFloatArray("x", "0.5,1.25", list, 1.0f);
    // The old locale is put back before the checks, so the expectations and every later test run
    // under it again.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_FLOAT_EQ(plain, 3.25f) << chosen;
    EXPECT_FLOAT_EQ(dp, 3.0f) << chosen;
    EXPECT_EQ(list, (std::vector<float>{0.5f, 1.25f})) << chosen;
}

// One row of the parseInteger table, laid out like FloatCase but expecting an int.
struct IntCase {
    const char* value;
    float dpFactor;
    int expected;
};

// The rows show the value passing through a float before it becomes an int. "3dp" at 1.5 is 4.5,
// truncated toward zero to 4, and "-3dp" gives -4. 16777217 comes back as 16777216, the nearest
// float. 4294967301 is 2^32 + 5, so cutting it to 32 bits leaves 5. "2.9" drops its fraction to 2.
TEST(XmlUtilsParseInteger, Table)
{
    const IntCase cases[] = {
        {"12", 1.0f, 12},
        {"-7", 1.0f, -7},
        {"  +5", 1.0f, 5},
        {"12abc", 1.0f, 12},
        {"abc", 1.0f, 0},
        {"", 1.0f, 0},
        {"3dp", 1.5f, 4},               // 4.5 truncated toward zero
        {"-3dp", 1.5f, -4},
        {"5dp", 2.0f, 10},
        {"16777217", 1.0f, 16777216},   // goes through a float
        {"4294967301", 1.0f, 5},        // truncated to 32 bits first
        {"2147483647", 1.0f, 2147483647}, // saturates rather than overflowing
        {"2.9", 1.0f, 2},
    };
    // Each row gets its own settings object, as in the float table.
    for (const IntCase& c : cases) {
        ScopedMapSettings settings(1.0f, c.dpFactor);
        EXPECT_EQ(XmlUtils::parseInteger("x", c.value), c.expected) << c.value;
    }
}

// As with floats, a negative value gives 1, and trailing junk is ignored as in parseInteger.
TEST(XmlUtilsParseInteger, NonNegativeGivesOneForNegatives)
{
    ScopedMapSettings settings;
    EXPECT_EQ(XmlUtils::parseNonNegativeInteger("x", "-5"), 1);
    EXPECT_EQ(XmlUtils::parseNonNegativeInteger("x", "12abc"), 12);
    EXPECT_EQ(XmlUtils::parseNonNegativeInteger("x", "0"), 0);
}

// The words true and false are compared without regard to case. Any other text counts as a number,
// so any non-zero leading number is true, "3abc" included. Words such as "yes" and "no" are false,
// as is the empty string.
TEST(XmlUtilsParseBoolean, Table)
{
    const std::pair<const char*, bool> cases[] = {
        {"true", true}, {"TRUE", true}, {"True", true}, {"false", false}, {"False", false},
        {"1", true},    {"2", true},    {"-7", true},   {"0", false},     {"no", false},
        {"yes", false}, {"", false},    {"3abc", true},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(XmlUtils::parseBoolean("x", value), expected) << value;
}

// One row of the float list table: the text, the factor passed to parseFloatArray and the list
// that must result.
struct ArrayCase {
    const char* value;
    float factor;
    std::vector<float> expected;
};

// With a dp factor of 3, the text splits at every comma into one value per field. An empty text or
// field gives 0, so "" yields one value and ",," yields three. Each value is multiplied by the
// factor, so "4,2" at 2 gives 8 and 4. A dp field uses the dp factor, so "1dp" gives 3. Every call
// reports success.
TEST(XmlUtilsParseFloatArray, Table)
{
    ScopedMapSettings settings(1.0f, 3.0f);
    const ArrayCase cases[] = {
        {"5, 3", 1.0f, {5.0f, 3.0f}},
        {"", 1.0f, {0.0f}},
        {"5,", 1.0f, {5.0f, 0.0f}},
        {"4,2", 2.0f, {8.0f, 4.0f}},
        {"1dp,2", 1.0f, {3.0f, 2.0f}},
        {",,", 1.0f, {0.0f, 0.0f, 0.0f}},
        {"x,1", 1.0f, {0.0f, 1.0f}},
    };
    for (const ArrayCase& c : cases) {
        std::vector<float> list;
        EXPECT_TRUE(XmlUtils::parseFloatArray("x", c.value, list, c.factor));
        EXPECT_EQ(list, c.expected) << c.value;
    }
    // A list that already holds a value checks that new results are added after it.
    std::vector<float> list = {9.0f};
    XmlUtils::parseFloatArray("x", "1", list, 1.0f);
    EXPECT_EQ(list, (std::vector<float>{9.0f, 1.0f})) << "the list is appended to, not cleared";
}

// Sources resolve by prefix. "file:" is stripped and the rest joined to the theme folder, while
// "qrc:" and "jar:" become ":" plus the rest. Anything else, an absolute path or a URL included,
// is joined to the folder as it stands, hence the doubled slash for "/abs/bar.png".
TEST(XmlUtilsCreateBitmap, ResolvesSources)
{
    ScopedMapSettings settings;
    const std::pair<const char*, const char*> cases[] = {
        {"file:/symbols/bar.png", "/themes/x/symbols/bar.png"},
        {"file:bar.png", "/themes/x/bar.png"},
        {"qrc:/symbols/bar.png", ":/symbols/bar.png"},
        {"jar:/patterns/wood.png", ":/patterns/wood.png"},
        {"/abs/bar.png", "/themes/x//abs/bar.png"},
        {"symbols/a.svg", "/themes/x/symbols/a.svg"},
        {"http://host/a.png", "/themes/x/http://host/a.png"},   // unknown scheme: relative path
        {"fil", "/themes/x/fil"},
    };
    for (const auto& [src, resolved] : cases) {
        // A new adapter for each row, so decodedSources holds only this row's decode.
        FakeGraphicAdapter adapter;
        auto properties = std::make_shared<BitmapProperties>();
        properties->src = src;
        const auto bitmap = XmlUtils::createBitmap(adapter, "/themes/x/", properties);
        ASSERT_NE(bitmap, nullptr) << src;
        ASSERT_EQ(adapter.decodedSources.size(), 1u) << src;
        EXPECT_EQ(adapter.decodedSources[0], resolved) << src;
        EXPECT_EQ(properties->src, resolved) << "the caller's record is updated";
        // With default settings the adapter is asked for a scaled decode; the next test shows that
        // this flag follows scaleSymbols.
        EXPECT_TRUE(adapter.decodeScaleFlags[0]);
    }
}

// A null record and a record with an empty source both give null without any decode. A source that
// the adapter cannot decode also gives null, but only after one decode attempt.
TEST(XmlUtilsCreateBitmap, EmptySourceOrFailedDecode)
{
    ScopedMapSettings settings;
    MapCore::MapSettings::getInstance()->scaleSymbols = false;
    FakeGraphicAdapter adapter;
    EXPECT_EQ(XmlUtils::createBitmap(adapter, "/p/", nullptr), nullptr);
    EXPECT_EQ(XmlUtils::createBitmap(adapter, "/p/", std::make_shared<BitmapProperties>()), nullptr);
    EXPECT_TRUE(adapter.decodedSources.empty()) << "no source: the adapter is not asked";

    // The fake fails any decode whose resolved path is in missingSources, here the folder plus
    // "missing.png".
    adapter.missingSources.insert("/p/missing.png");
    auto properties = std::make_shared<BitmapProperties>();
    properties->src = "missing.png";
    EXPECT_EQ(XmlUtils::createBitmap(adapter, "/p/", properties), nullptr);
    ASSERT_EQ(adapter.decodeScaleFlags.size(), 1u);
    EXPECT_FALSE(adapter.decodeScaleFlags[0]) << "the map settings' scaleSymbols flag is passed on";
}

// Within one theme build a picture asked for again with the same source, size and scaling
// is the bitmap made the first time, a failure included; anything that changes the bitmap
// makes another. A bitmap destroyed with its instruction is made anew, and the next build
// starts afresh.
TEST(XmlUtilsCreateBitmap, ABuildMakesEachPictureOnce)
{
    ScopedMapSettings settings;
    FakeGraphicAdapter adapter;
    adapter.missingSources.insert("/p/missing.png");
    // Each row applies change to a fresh record whose source is "a.png", sets scaleSymbols, then
    // asks for a bitmap. sameAs holds the index of the row whose result must come back.
    struct Case {
        const char* what;
        void (*change)(BitmapProperties&);
        bool scaleSymbols;
        int sameAs; // the earlier case whose bitmap it gets; -1: a decode of its own
    };
    // Row 2 resolves "file:a.png" to the same /p/a.png as row 0 and gets its bitmap, so reuse goes
    // by the resolved path. Row 8 matches row 7 although NaN never equals NaN. Row 13 gets row
    // 12's null without a second decode. Row 14 shows that scaleIconSize plays no part.
    const Case cases[] = {
        {"first", [](BitmapProperties&) {}, true, -1},
        {"again", [](BitmapProperties&) {}, true, 0},
        {"source given otherwise, same path", [](BitmapProperties& p) { p.src = "file:a.png"; }, true, 0},
        {"other source", [](BitmapProperties& p) { p.src = "b.png"; }, true, -1},
        {"width", [](BitmapProperties& p) { p.width = 12.0f; }, true, -1},
        {"height", [](BitmapProperties& p) { p.height = 12.0f; }, true, -1},
        {"scale", [](BitmapProperties& p) { p.scale = 2.0f; }, true, -1},
        {"scale not a number", [](BitmapProperties& p) { p.scale = NAN; }, true, -1},
        {"scale not a number again", [](BitmapProperties& p) { p.scale = NAN; }, true, 7},
        {"scaling", [](BitmapProperties& p) { p.scaling = RenderDefs::Scaling::SIZE; }, true, -1},
        {"scaling given", [](BitmapProperties& p) { p.scalingGiven = true; }, true, -1},
        {"symbols not scaled", [](BitmapProperties&) {}, false, -1},
        {"missing", [](BitmapProperties& p) { p.src = "missing.png"; }, true, -1},
        {"missing again", [](BitmapProperties& p) { p.src = "missing.png"; }, true, 12},
        {"unused icon sizes", [](BitmapProperties& p) { p.scaleIconSize = {1.0f, 2.0f}; }, true, 0},
    };
    std::vector<std::shared_ptr<Bitmap>> made;
    std::size_t decodes = 0;
    {
        // Reuse lasts only while this object is alive; the closing brace of the block ends the
        // build.
        const ThemePictureBudget build;
        for (const Case& c : cases) {
            auto properties = std::make_shared<BitmapProperties>();
            properties->src = "a.png";
            c.change(*properties);
            MapCore::MapSettings::getInstance()->scaleSymbols = c.scaleSymbols;
            made.push_back(XmlUtils::createBitmap(adapter, "/p/", properties));
            // Only rows that make their own bitmap add a decode, so the running total must equal
            // the adapter's count after every row.
            decodes += c.sameAs < 0 ? 1 : 0;
            EXPECT_EQ(adapter.decodedSources.size(), decodes) << c.what;
            if (c.sameAs >= 0) {
                EXPECT_EQ(made.back(), made[static_cast<std::size_t>(c.sameAs)]) << c.what;
            } else if (made.back()) {
                // A newly made bitmap must differ from every one handed out before it; a failed
                // row has nothing to compare.
                EXPECT_EQ(std::count(made.begin(), made.end(), made.back()), 1) << c.what;
            }
        }
        MapCore::MapSettings::getInstance()->scaleSymbols = true;
        // After row 0's bitmap is destroyed, the next request for a.png must not return it: a new
        // decode follows, and the result has a width.
        made.front()->destroy();
        auto properties = std::make_shared<BitmapProperties>();
        properties->src = "a.png";
        const auto remade = XmlUtils::createBitmap(adapter, "/p/", properties);
        ASSERT_TRUE(remade);
        EXPECT_GT(remade->getWidth(), 0) << "a destroyed bitmap is not handed out";
        EXPECT_EQ(adapter.decodedSources.size(), ++decodes);
    }
    auto properties = std::make_shared<BitmapProperties>();
    properties->src = "b.png";
    // Once the build has ended, "b.png" is decoded again instead of returning row 3's bitmap.
    EXPECT_NE(XmlUtils::createBitmap(adapter, "/p/", properties), made[3]) << "the next build makes its own";
    EXPECT_EQ(adapter.decodedSources.size(), ++decodes);
}

// Calling initMaps twice must not add rows twice; the sizes are the fixed row counts of each
// table.
TEST(NameTables, FilledOnceWithTheirRows)
{
    RenderDefs::initMaps();
    RenderDefs::initMaps();
    RuleDefsElement::initMaps();
    RuleDefsElement::initMaps();
    RuleDefsClosed::initMaps();
    EXPECT_EQ(RenderDefs::FontFamilyMap.size(), 5u);
    EXPECT_EQ(RenderDefs::FontStyleMap.size(), 4u);
    EXPECT_EQ(RenderDefs::StyleMap.size(), 2u);
    EXPECT_EQ(RenderDefs::AlignMap.size(), 3u);
    EXPECT_EQ(RenderDefs::CapMap.size(), 3u);
    EXPECT_EQ(RenderDefs::PositionMap.size(), 4u);
    EXPECT_EQ(RenderDefs::ScalingMap.size(), 4u);
    EXPECT_EQ(RuleDefsElement::ElementMap.size(), 3u);
    EXPECT_EQ(RuleDefsClosed::ClosedMap.size(), 3u);
    EXPECT_EQ(RenderDefs::FontFamilyMap.at("SANS_SERIF"), RenderDefs::FontFamily::SANS_SERIF);
    EXPECT_EQ(RenderDefs::ScalingMap.at("PERCENT"), RenderDefs::Scaling::PERCENT);
    EXPECT_EQ(RuleDefsElement::ElementMap.at("WAY"), RuleDefsElement::WAY);
    EXPECT_EQ(RuleDefsClosed::ClosedMap.at("NO"), RuleDefsClosed::NO);
}

// lookupName upper-cases the name before looking it up, so "butt" and "Bold_Italic" match. An
// unknown name returns false and leaves the output at its prior value, which acts as the default.
TEST(NameTables, LookupUpperCasesAndKeepsDefaultForUnknownNames)
{
    RenderDefs::initMaps();
    RenderDefs::Cap cap = RenderDefs::Cap::ROUND;
    EXPECT_TRUE(XmlUtils::lookupName(RenderDefs::CapMap, "butt", cap));
    EXPECT_EQ(cap, RenderDefs::Cap::BUTT);
    cap = RenderDefs::Cap::ROUND;
    EXPECT_FALSE(XmlUtils::lookupName(RenderDefs::CapMap, "flat", cap));
    EXPECT_EQ(cap, RenderDefs::Cap::ROUND);
    RenderDefs::FontStyle style = RenderDefs::FontStyle::NORMAL;
    EXPECT_TRUE(XmlUtils::lookupName(RenderDefs::FontStyleMap, "Bold_Italic", style));
    EXPECT_EQ(style, RenderDefs::FontStyle::BOLD_ITALIC);
}

// getInstance hands back one shared object per key, the same pointer on every call, for the four
// keys here. Lookup is case-sensitive, so "Name" and the empty key give null.
TEST(TextKey, SingletonsForTheFourKeys)
{
    const auto ele = TextKey::getInstance("ele");
    ASSERT_NE(ele, nullptr);
    EXPECT_EQ(ele, TextKey::getInstance("ele"));
    EXPECT_EQ(ele, TextKey::TEXT_KEY_ELEVATION);
    EXPECT_EQ(TextKey::getInstance("addr:housenumber")->key, "addr:housenumber");
    EXPECT_EQ(TextKey::getInstance("name"), TextKey::TEXT_KEY_NAME);
    EXPECT_EQ(TextKey::getInstance("ref"), TextKey::TEXT_KEY_REF);
    EXPECT_EQ(TextKey::getInstance("Name"), nullptr);
    EXPECT_EQ(TextKey::getInstance(""), nullptr);
}

// getValue takes a list of key-value tags and returns the value of the first tag whose key matches
// exactly, or an empty string when none does.
TEST(TextKey, ValueOfTheFirstMatchingTag)
{
    const auto name = TextKey::getInstance("name");
    EXPECT_EQ(name->getValue({{"name", "A"}, {"name", "B"}}), "A");
    EXPECT_EQ(name->getValue({{"ref", "A1"}, {"name", "B"}}), "B");
    EXPECT_EQ(name->getValue({}), "");
    EXPECT_EQ(name->getValue({{"Name", "X"}}), "");
}

} // namespace
