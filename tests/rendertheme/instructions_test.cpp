/*
 * Builds every kind of render instruction from theme attributes through its builder, then checks
 * what the fake graphic adapter recorded on each paint and bitmap, and which callbacks renderNode
 * and renderWay make. ScopedMapSettings sets two factors for the length of a scope: the first
 * multiplies theme sizes, and the second multiplies values written with a "dp" suffix. Every
 * expected number depends on these two factors. RecordingRenderCallback summaries name each
 * callback, followed after a colon by the integer given to the builder or by the text drawn.
 */
#include "rendertheme/Area.h"
#include "rendertheme/AreaBuilder.h"
#include "rendertheme/Caption.h"
#include "rendertheme/CaptionBuilder.h"
#include "rendertheme/Circle.h"
#include "rendertheme/CircleBuilder.h"
#include "rendertheme/Line.h"
#include "rendertheme/LineBuilder.h"
#include "rendertheme/LineSymbol.h"
#include "rendertheme/LineSymbolBuilder.h"
#include "rendertheme/PathText.h"
#include "rendertheme/PathTextBuilder.h"
#include "rendertheme/RenderThemeHandler.h"
#include "rendertheme/Symbol.h"
#include "rendertheme/SymbolBuilder.h"
#include "rendertheme/TextKey.h"
#include "rendertheme/support/FakeGraphicAdapter.h"
#include "rendertheme/support/RecordingRenderCallback.h"
#include "rendertheme/support/ScopedMapSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace MapRenderTheme;
using MapRenderThemeTest::FakeGraphicAdapter;
using MapRenderThemeTest::FakePaint;
using MapRenderThemeTest::RecordingRenderCallback;
using MapRenderThemeTest::ScopedMapSettings;

namespace {

using Tags = std::vector<MapCore::Tag>;
using Summary = std::vector<std::string>;

// Looks up the fake behind a paint so the test can read what was set on it. A paint the fake
// adapter did not make fails the test, yet the function still returns a shared blank FakePaint, so
// the field checks that follow never dereference null.
FakePaint& fake(const std::shared_ptr<Paint>& paint)
{
    FakePaint* result = FakeGraphicAdapter::fake(paint);
    EXPECT_NE(result, nullptr);
    static FakePaint none;
    return result ? *result : none;
}

// What an instruction calls back for one point of interest and one way.
struct CallBacks {
    // Summary of what renderNode called back.
    Summary node;
    // Summary of what renderWay called back.
    Summary way;
};

// Each render call gets its own recorder, so node and way callbacks never mix. An instruction that
// draws only for one kind of element leaves the other summary empty.
CallBacks callBacks(RenderInstruction& instruction, const Tags& tags)
{
    RecordingRenderCallback nodeCallback;
    RecordingRenderCallback wayCallback;
    instruction.renderNode(nodeCallback, tags);
    instruction.renderWay(wayCallback, tags);
    return {nodeCallback.summary(), wayCallback.summary()};
}

TEST(Area, DefaultsAndCallBacks)
{
    ScopedMapSettings settings;
    FakeGraphicAdapter adapter;
    const auto area = AreaBuilder(adapter, "area", {}, 4, "/t/").build();
    EXPECT_EQ(fake(area->fill).color, FakeGraphicAdapter::BLACK_VALUE);
    EXPECT_EQ(fake(area->fill).style, RenderDefs::Style::FILL);
    EXPECT_EQ(fake(area->fill).cap, RenderDefs::Cap::ROUND);
    EXPECT_EQ(fake(area->stroke).color, FakeGraphicAdapter::TRANSPARENT_VALUE);
    EXPECT_EQ(fake(area->stroke).style, RenderDefs::Style::STROKE);
    EXPECT_EQ(fake(area->stroke).cap, RenderDefs::Cap::ROUND);
    EXPECT_FLOAT_EQ(area->strokeWidth, 1.0f);
    EXPECT_EQ(fake(area->fill).shader, nullptr);
    // The log is compared as an ordered list, so any extra call made at build time, such as
    // setting a stroke width, makes it differ.
    EXPECT_EQ(fake(area->stroke).log, (Summary{"setColor", "setStyle", "setStrokeCap"}))
        << "the stroke width reaches the paint only through scaling";

    // The tags play no part here: an area calls back only for ways, as "area:" followed by the
    // builder's integer 4.
    const CallBacks calls = callBacks(*area, {{"building", "yes"}});
    EXPECT_TRUE(calls.node.empty());
    EXPECT_EQ(calls.way, (Summary{"area:4"}));
    RecordingRenderCallback callback;
    // Even with no tags, the area call carries the instruction's own fill and stroke paints.
    area->renderWay(callback, {});
    EXPECT_EQ(callback.calls[0].fill, area->fill);
    EXPECT_EQ(callback.calls[0].stroke, area->stroke);
}

TEST(Area, Attributes)
{
    // With a scale factor of 2, the stroke width 1.5 becomes 3. The attribute named "unknown" is
    // ignored and does not stop the build.
    ScopedMapSettings settings(2.0f, 1.0f);
    FakeGraphicAdapter adapter;
    AreaBuilder builder(adapter, "area",
                        {{"fill", "#102030"}, {"stroke", "#405060"}, {"stroke-width", "1.5"}, {"src", "file:p.png"},
                         {"w", "-3"}, {"symbol-height", "20"}, {"symbol-scaling", "size"}, {"unknown", "1"}},
                        0, "/t/");
    const auto area = builder.build();
    // A colour given without alpha is stored as opaque, with alpha packed into the low byte:
    // "#102030" becomes 0x102030FF.
    EXPECT_EQ(fake(area->fill).color, static_cast<int>(0x102030FFu));
    EXPECT_EQ(fake(area->stroke).color, static_cast<int>(0x405060FFu));
    EXPECT_FLOAT_EQ(area->strokeWidth, 3.0f);
    ASSERT_NE(fake(area->fill).shader, nullptr);
    const BitmapProperties& properties = fake(area->fill).shader->bitmapProperties;
    // The "file:" prefix is stripped, and the rest is joined to the theme directory "/t/".
    EXPECT_EQ(properties.src, "/t/p.png");
    EXPECT_FLOAT_EQ(properties.width, 0.0f) << "a negative size counts as not given";
    // The symbol height of 20 is not multiplied by the scale factor of 2.
    EXPECT_FLOAT_EQ(properties.height, 20.0f);
    EXPECT_EQ(properties.scaling, RenderDefs::Scaling::SIZE);
}

// Without its image a pattern would be drawn as the paint's plain colour, opaque black
// unless the theme gave another: the instruction draws nothing instead, and the missing
// file is traced once however many instructions name it.
TEST(Instructions, MissingPatternDrawsNothingAndIsTracedOnce)
{
    ScopedMapSettings settings;
    FakeGraphicAdapter adapter;
    // Decoding this one path fails. The three instructions below name it in three spellings, all
    // of which the test expects to resolve to it.
    adapter.missingSources = {"/t/gone-pattern.png"};
    std::vector<std::string> traces;
    // The sink appends to a local vector by reference. It is cleared right after the builds so
    // that later traces do not reach the vector once the test has returned.
    RenderThemeHandler::setTraceSink([&traces](const std::string& message) { traces.push_back(message); });
    const std::shared_ptr<RenderInstruction> missing[] = {
        AreaBuilder(adapter, "area", {{"src", "gone-pattern.png"}}, 0, "/t/").build(),
        AreaBuilder(adapter, "area", {{"src", "file:gone-pattern.png"}, {"fill", "#102030"}, {"stroke", "#405060"}},
                    1, "/t/")
            .build(),
        LineBuilder(adapter, "line", {{"src", "file:/gone-pattern.png"}, {"stroke", "#102030"}}, 2, "/t/").build(),
    };
    RenderThemeHandler::setTraceSink({});
    for (const auto& instruction : missing) {
        EXPECT_TRUE(callBacks(*instruction, {}).way.empty());
        EXPECT_TRUE(callBacks(*instruction, {}).node.empty());
    }
    // Three builds name the missing file, yet exactly one trace is expected.
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find("/t/gone-pattern.png"), std::string::npos) << traces[0];

    // A pattern that is there is drawn.
    EXPECT_EQ(callBacks(*AreaBuilder(adapter, "area", {{"src", "here.png"}}, 3, "/t/").build(), {}).way,
              (Summary{"area:3"}));
    EXPECT_EQ(callBacks(*LineBuilder(adapter, "line", {{"src", "here.png"}}, 4, "/t/").build(), {}).way,
              (Summary{"way:4"}));
}

// Stroke width of the paint after the renderer's scaling for a zoom level:
// 1.5 to the power of the levels above 12.
float zoomFactor(int zoom)
{
    // Example: zoom 14 gives 1.5² = 2.25, while zoom 12 or lower gives 1.
    return zoom > 12 ? std::pow(1.5f, static_cast<float>(zoom - 12)) : 1.0f;
}

TEST(Line, StrokeWidthFollowsZoomScalingWithoutAccumulating)
{
    // The base width is 2 × 1.5 = 3.
    ScopedMapSettings settings(1.5f, 1.0f);
    FakeGraphicAdapter adapter;
    const auto line = LineBuilder(adapter, "line", {{"stroke-width", "2"}}, 1, "/t/").build();
    EXPECT_FLOAT_EQ(line->strokeWidth, 3.0f);
    // The zoom goes up and then back down. Each call must set the width from the base of 3, not
    // from the previous width: after zoom 17 (factor 7.59375), zoom 12 must give 3 again, not
    // 22.78.
    for (const int zoom : {10, 14, 17, 12, 14}) {
        line->scaleStrokeWidth(zoomFactor(zoom));
        EXPECT_FLOAT_EQ(fake(line->stroke).strokeWidth, 3.0f * zoomFactor(zoom)) << zoom;
    }
    const auto area = AreaBuilder(adapter, "area", {{"stroke-width", "2"}}, 0, "/t/").build();
    // Areas follow the same rule: the base is 3, factor 2 gives 6, and factor 1 returns it to 3.
    area->scaleStrokeWidth(2.0f);
    EXPECT_FLOAT_EQ(fake(area->stroke).strokeWidth, 6.0f);
    area->scaleStrokeWidth(1.0f);
    EXPECT_FLOAT_EQ(fake(area->stroke).strokeWidth, 3.0f);
}

TEST(Line, Attributes)
{
    struct Case {
        AttributeList attributes;
        float scaleFactor;
        int color;
        // An empty list also means the dash setter must never have been called.
        std::vector<float> dashes; // empty: no dash call
        RenderDefs::Cap cap;
    };
    // Rows in order: defaults; dashes "4,2" at scale 2 become 8 and 4; "butt" is accepted;
    // "Square" matches regardless of case; the unknown "flat" keeps ROUND; of two stroke colours
    // the last wins; a negative dash entry is passed on as is.
    const Case cases[] = {
        {{}, 1.0f, FakeGraphicAdapter::BLACK_VALUE, {}, RenderDefs::Cap::ROUND},
        {{{"stroke-dasharray", "4,2"}}, 2.0f, FakeGraphicAdapter::BLACK_VALUE, {8.0f, 4.0f}, RenderDefs::Cap::ROUND},
        {{{"stroke-linecap", "butt"}}, 1.0f, FakeGraphicAdapter::BLACK_VALUE, {}, RenderDefs::Cap::BUTT},
        {{{"stroke-linecap", "Square"}}, 1.0f, FakeGraphicAdapter::BLACK_VALUE, {}, RenderDefs::Cap::SQUARE},
        {{{"stroke-linecap", "flat"}}, 1.0f, FakeGraphicAdapter::BLACK_VALUE, {}, RenderDefs::Cap::ROUND},
        {{{"stroke", "#ff0000"}, {"stroke", "#00ff00"}}, 1.0f, static_cast<int>(0x00FF00FFu), {},
         RenderDefs::Cap::ROUND},
        {{{"stroke-dasharray", "-1,0"}}, 1.0f, FakeGraphicAdapter::BLACK_VALUE, {-1.0f, 0.0f},
         RenderDefs::Cap::ROUND},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Settings and adapter are renewed for each case, so each case's scale factor and paint
        // list start fresh.
        ScopedMapSettings settings(c.scaleFactor, 1.0f);
        FakeGraphicAdapter adapter;
        const auto line = LineBuilder(adapter, "line", c.attributes, 3, "/t/").build();
        const FakePaint& stroke = fake(line->stroke);
        EXPECT_EQ(stroke.color, c.color) << i;
        EXPECT_EQ(stroke.style, RenderDefs::Style::STROKE) << i;
        EXPECT_EQ(stroke.dashesSet, !c.dashes.empty()) << i;
        EXPECT_EQ(stroke.dashes, c.dashes) << "dash lists pass unchanged, case " << i;
        EXPECT_EQ(stroke.cap, c.cap) << i;
        // A line draws only for ways, as "way:" followed by the builder's integer.
        EXPECT_EQ(callBacks(*line, {}).way, (Summary{"way:3"})) << i;
        EXPECT_TRUE(callBacks(*line, {}).node.empty()) << i;
    }
}

TEST(Line, PatternGoesToTheStrokePaint)
{
    ScopedMapSettings settings;
    FakeGraphicAdapter adapter;
    const auto line = LineBuilder(adapter, "line", {{"src", "qrc:/p/rail.png"}}, 0, "/t/").build();
    ASSERT_NE(fake(line->stroke).shader, nullptr);
    // A "qrc:" source is not joined to the theme directory: it is decoded as the path after the
    // scheme, prefixed with a colon.
    EXPECT_EQ(adapter.decodedSources, (Summary{":/p/rail.png"}));
}

TEST(Circle, FixedAndScaledRadius)
{
    // At scale 2, r 5 gives a radius of 10 and a stroke width of 1.5 gives 3.
    ScopedMapSettings settings(2.0f, 1.0f);
    FakeGraphicAdapter adapter;
    const auto fixed =
        CircleBuilder(adapter, "circle", {{"r", "5"}, {"stroke-width", "1.5"}, {"scale-radius", "false"}}, 2).build();
    EXPECT_FLOAT_EQ(fixed->radius, 10.0f);
    EXPECT_FLOAT_EQ(fixed->renderRadius, 10.0f);
    EXPECT_FLOAT_EQ(fake(fixed->stroke).strokeWidth, 3.0f);
    // With scale-radius false, a zoom factor of 4 changes neither the drawn radius nor the stroke
    // width.
    fixed->scaleStrokeWidth(4.0f);
    EXPECT_FLOAT_EQ(fixed->renderRadius, 10.0f);
    EXPECT_FLOAT_EQ(fake(fixed->stroke).strokeWidth, 3.0f);

    // "radius" is accepted as well as "r".
    const auto scaled =
        CircleBuilder(adapter, "circle", {{"radius", "5"}, {"stroke-width", "1.5"}, {"scale-radius", "true"}}, 2)
            .build();
    // Zoom 8 gives factor 1, 13 gives 1.5 and 15 gives 3.375. Radius and stroke are recomputed
    // from their base values each time, so returning to 13 gives 15 and 4.5 again.
    for (const int zoom : {8, 13, 15, 13}) {
        scaled->scaleStrokeWidth(zoomFactor(zoom));
        EXPECT_FLOAT_EQ(scaled->renderRadius, 10.0f * zoomFactor(zoom)) << zoom;
        EXPECT_FLOAT_EQ(fake(scaled->stroke).strokeWidth, 3.0f * zoomFactor(zoom)) << zoom;
    }
}

TEST(Circle, DefaultsAttributesAndCallBacks)
{
    ScopedMapSettings settings(1.5f, 1.0f);
    FakeGraphicAdapter adapter;
    // With no attributes, both paints are transparent, no cap is set on the fill and the radius is
    // 0.
    const auto plain = CircleBuilder(adapter, "circle", {}, 7).build();
    EXPECT_EQ(fake(plain->fill).color, FakeGraphicAdapter::TRANSPARENT_VALUE);
    EXPECT_EQ(fake(plain->fill).style, RenderDefs::Style::FILL);
    EXPECT_EQ(fake(plain->stroke).color, FakeGraphicAdapter::TRANSPARENT_VALUE);
    EXPECT_EQ(fake(plain->stroke).style, RenderDefs::Style::STROKE);
    EXPECT_FALSE(fake(plain->fill).capSet);
    EXPECT_FLOAT_EQ(plain->radius, 0.0f);

    const auto negative = CircleBuilder(adapter, "circle", {{"radius", "-4"}, {"fill", "#00ff00"}}, 7).build();
    // A radius of -4 comes out as 1.5, equal to the scale factor here, rather than as a negative
    // or zero radius.
    EXPECT_FLOAT_EQ(negative->radius, 1.5f);
    EXPECT_EQ(fake(negative->fill).color, static_cast<int>(0x00FF00FFu));

    RecordingRenderCallback callback;
    negative->renderNode(callback, {});
    // A circle calls back only for nodes, as "circle:" followed by the builder's integer.
    ASSERT_EQ(callback.summary(), (Summary{"circle:7"}));
    EXPECT_FLOAT_EQ(callback.calls[0].radius, 1.5f);
    EXPECT_EQ(callback.calls[0].fill, negative->fill);
    EXPECT_TRUE(callBacks(*negative, {}).way.empty());
}

TEST(Circle, ReleasesItsPaintsWhenDestroyed)
{
    ScopedMapSettings settings;
    FakeGraphicAdapter adapter;
    { const auto circle = CircleBuilder(adapter, "circle", {}, 0).build(); }
    ASSERT_EQ(adapter.paints.size(), 2u);
    EXPECT_EQ(adapter.paints[0]->destroyCount, 1);
    EXPECT_EQ(adapter.paints[1]->destroyCount, 1);
}

TEST(Symbol, Attributes)
{
    struct Case {
        AttributeList attributes;
        float dpFactor;
        float width, height, scale;
        std::vector<float> iconSizes;
        int priority;
        bool forceDraw;
        RenderDefs::Scaling scaling;
    };
    // The scale factor is 3 in every row and has no effect on these fields. Rows in order:
    // defaults; a negative w and a zero h count as not given; "5dp" at dp factor 2 gives 10 while
    // a plain 7 stays 7; the scale list is parsed in order; a negative scale falls back to 1 and
    // the unknown "huge" to DEFAULT; priority "5dp" at dp factor 2 gives 10.
    const Case cases[] = {
        {{}, 1.0f, 0, 0, 1.0f, {}, -1, false, RenderDefs::Scaling::DEFAULT},
        {{{"w", "-3"}, {"h", "0"}}, 1.0f, 0, 0, 1.0f, {}, -1, false, RenderDefs::Scaling::DEFAULT},
        {{{"symbol-width", "5dp"}, {"symbol-height", "7"}}, 2.0f, 10, 7, 1.0f, {}, -1, false,
         RenderDefs::Scaling::DEFAULT},
        {{{"scale", "0.5"}, {"scale-icon-size", "1,2.5"}, {"symbol-scaling", "percent"}}, 1.0f, 0, 0, 0.5f,
         {1.0f, 2.5f}, -1, false, RenderDefs::Scaling::PERCENT},
        {{{"scale", "-2"}, {"symbol-scaling", "huge"}}, 1.0f, 0, 0, 1.0f, {}, -1, false,
         RenderDefs::Scaling::DEFAULT},
        {{{"priority", "5dp"}, {"force-draw", "true"}}, 2.0f, 0, 0, 1.0f, {}, 10, true, RenderDefs::Scaling::DEFAULT},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ScopedMapSettings settings(3.0f, c.dpFactor);
        FakeGraphicAdapter adapter;
        const auto symbol = SymbolBuilder(adapter, "symbol", c.attributes, "/t/").build();
        // Without a src there is neither a bitmap nor any decoding, but the properties object
        // still exists.
        EXPECT_EQ(symbol->bitmap, nullptr) << i;
        EXPECT_TRUE(adapter.decodedSources.empty()) << "no source, no decoding: case " << i;
        ASSERT_NE(symbol->bitmapProperties, nullptr);
        EXPECT_FLOAT_EQ(symbol->bitmapProperties->width, c.width) << i;
        EXPECT_FLOAT_EQ(symbol->bitmapProperties->height, c.height) << i;
        EXPECT_FLOAT_EQ(symbol->bitmapProperties->scale, c.scale) << "never times the display scale, case " << i;
        EXPECT_EQ(symbol->bitmapProperties->scaleIconSize, c.iconSizes) << i;
        EXPECT_EQ(symbol->bitmapProperties->scaling, c.scaling) << i;
        EXPECT_EQ(symbol->priority, c.priority) << i;
        EXPECT_EQ(symbol->forceDraw, c.forceDraw) << i;
    }
}

TEST(Symbol, DecodesItsSourceAndCallsBackWithItself)
{
    ScopedMapSettings settings;
    // The adapter made with 12 and 8 gives decoded bitmaps a width of 12, which is checked below.
    FakeGraphicAdapter adapter(12, 8);
    const auto symbol = SymbolBuilder(adapter, "symbol", {{"src", "file:/icons/a.svg"}}, "/t/").build();
    ASSERT_NE(symbol->bitmap, nullptr);
    EXPECT_EQ(symbol->bitmap->getWidth(), 12);
    // After "file:", the path still resolves under the theme directory even though it starts with
    // a slash.
    EXPECT_EQ(symbol->bitmapProperties->src, "/t/icons/a.svg");
    EXPECT_TRUE(symbol->bitmapProperties->isSvg);

    RecordingRenderCallback node;
    RecordingRenderCallback way;
    symbol->renderNode(node, {});
    symbol->renderWay(way, {});
    ASSERT_EQ(node.summary(), (Summary{"poiSymbol"}));
    ASSERT_EQ(way.summary(), (Summary{"areaSymbol"}));
    // Both callbacks pass the symbol itself, so the receiver can read its bitmap and properties.
    EXPECT_EQ(node.calls[0].instruction, symbol.get());
    EXPECT_EQ(way.calls[0].instruction, symbol.get());
}

TEST(LineSymbol, Attributes)
{
    struct Case {
        AttributeList attributes;
        bool alignCenter, repeat;
        float repeatGap, width;
    };
    // align-center takes "TRUE" regardless of case but rejects "1", while repeat takes "1".
    // repeat-gap is multiplied by the scale factor of 2, sign kept: 100 gives 200 and -5 gives
    // -10. A negative w counts as not given, and symbol-width 9 stays 9 at scale 2.
    const Case cases[] = {
        {{}, false, false, 0.0f, 0.0f},
        {{{"align-center", "TRUE"}}, true, false, 0.0f, 0.0f},
        {{{"align-center", "1"}, {"repeat", "1"}}, false, true, 0.0f, 0.0f},
        {{{"repeat-gap", "100"}}, false, false, 200.0f, 0.0f},
        {{{"repeat-gap", "-5"}}, false, false, -10.0f, 0.0f},
        {{{"w", "-3"}}, false, false, 0.0f, 0.0f},
        {{{"symbol-width", "9"}}, false, false, 0.0f, 9.0f},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ScopedMapSettings settings(2.0f, 1.0f);
        FakeGraphicAdapter adapter;
        const auto symbol = LineSymbolBuilder(adapter, "lineSymbol", c.attributes, "/t/").build();
        EXPECT_EQ(symbol->alignCenter, c.alignCenter) << i;
        EXPECT_EQ(symbol->repeat, c.repeat) << i;
        EXPECT_FLOAT_EQ(symbol->repeatGap, c.repeatGap) << i;
        EXPECT_FLOAT_EQ(symbol->bitmapProperties->width, c.width) << i;
        // A line symbol calls back only for ways, as "waySymbol".
        const CallBacks calls = callBacks(*symbol, {});
        EXPECT_TRUE(calls.node.empty()) << i;
        EXPECT_EQ(calls.way, (Summary{"waySymbol"})) << i;
    }
}

TEST(Caption, Defaults)
{
    ScopedMapSettings settings;
    FakeGraphicAdapter adapter;
    const auto caption = CaptionBuilder(adapter, "caption", {}).build();
    // The defaults are font size 10, priority -1, no text key and no background box.
    EXPECT_FLOAT_EQ(caption->fontSize, 10.0f);
    EXPECT_EQ(caption->priority, -1);
    EXPECT_FALSE(caption->forceDraw);
    EXPECT_EQ(caption->textKey, nullptr);
    EXPECT_EQ(caption->bgRectFill, nullptr);
    EXPECT_EQ(caption->bgRectStroke, nullptr);
    for (const auto* paint : {&fake(caption->fill), &fake(caption->stroke)}) {
        EXPECT_TRUE(paint->typefaceSet);
        EXPECT_EQ(paint->family, RenderDefs::FontFamily::DEFAULT);
        EXPECT_EQ(paint->fontStyle, RenderDefs::FontStyle::NORMAL);
        EXPECT_FALSE(paint->keepFamily);
        EXPECT_EQ(paint->align, RenderDefs::Align::LEFT);
        EXPECT_EQ(paint->color, FakeGraphicAdapter::BLACK_VALUE);
    }
    EXPECT_EQ(fake(caption->fill).style, RenderDefs::Style::FILL);
    EXPECT_EQ(fake(caption->stroke).style, RenderDefs::Style::STROKE);
    // Without a "k" attribute there is no text key, so even a tag named "name" gives no callbacks.
    const CallBacks calls = callBacks(*caption, {{"name", "X"}});
    EXPECT_TRUE(calls.node.empty());
    EXPECT_TRUE(calls.way.empty());
}

TEST(Caption, Attributes)
{
    // Scale factor 2 and dp factor 2. A plain size is multiplied by 2, and a "dp" offset by both
    // factors: dx "1dp" gives 4 and dy -2.2 gives -4.4.
    ScopedMapSettings settings(2.0f, 2.0f);
    FakeGraphicAdapter adapter;
    const auto caption =
        CaptionBuilder(adapter, "caption",
                       {{"k", "ele"}, {"dy", "-2.200000"}, {"dx", "1dp"}, {"font-size", "3.300000"},
                        {"font-family", "serif"}, {"font-style", "bold_italic"}, {"stroke-width", "1.5"},
                        {"fill", "#112233"}, {"stroke", "#445566"}, {"priority", "5dp"}, {"force-draw", "1"},
                        {"scale-font-size", "1,2"}, {"bg-rect-over", "3"}, {"bg-rect-rounded", "-1"},
                        {"upper-case", "TRUE"}})
            .build();
    // Key objects are compared as pointers: getInstance must return the same object for the same
    // key.
    EXPECT_EQ(caption->textKey, TextKey::getInstance("ele"));
    // A near match is used because -2.2 × 2 in float need not equal the float nearest -4.4.
    EXPECT_NEAR(caption->dy, -4.4f, 1e-6);
    EXPECT_FLOAT_EQ(caption->dx, 4.0f);
    EXPECT_NEAR(caption->fontSize, 6.6f, 1e-6);
    EXPECT_EQ(fake(caption->fill).family, RenderDefs::FontFamily::SERIF);
    EXPECT_EQ(fake(caption->stroke).fontStyle, RenderDefs::FontStyle::BOLD_ITALIC);
    EXPECT_FLOAT_EQ(fake(caption->stroke).strokeWidth, 3.0f);
    EXPECT_EQ(fake(caption->fill).color, static_cast<int>(0x112233FFu));
    EXPECT_EQ(fake(caption->stroke).color, static_cast<int>(0x445566FFu));
    // Priority "5dp" gives 10: it uses the dp factor only, not the scale factor.
    EXPECT_EQ(caption->priority, 10);
    EXPECT_TRUE(caption->forceDraw);
    EXPECT_TRUE(caption->upperCase);
    // The font-size scaling list is stored unscaled.
    EXPECT_EQ(caption->scaleFontSize, (std::vector<float>{1.0f, 2.0f}));
    EXPECT_FLOAT_EQ(caption->bgRectOver, 6.0f);
    // bg-rect-over 3 gives 6 at scale 2, and a bg-rect-rounded of -1 comes out as 2.
    EXPECT_FLOAT_EQ(caption->bgRectRounded, 2.0f);
}

TEST(Caption, UnknownFontNamesKeepTheDefaults)
{
    ScopedMapSettings settings;
    FakeGraphicAdapter adapter;
    // An unknown family and an unknown style both keep their defaults.
    const auto caption =
        CaptionBuilder(adapter, "caption", {{"font-family", "fantasy"}, {"font-style", "oblique"}}).build();
    EXPECT_EQ(fake(caption->fill).family, RenderDefs::FontFamily::DEFAULT);
    EXPECT_EQ(fake(caption->fill).fontStyle, RenderDefs::FontStyle::NORMAL);
}

TEST(Caption, BackgroundBox)
{
    struct Case {
        AttributeList attributes;
        bool fill, stroke;
        float strokeWidth;
    };
    // Rows in order: a stroke width alone creates no box paint; a fill alone creates only the
    // fill; a stroke with width 2 creates a stroke paint of width 2; fill and stroke without a
    // width give a stroke width of 0.
    const Case cases[] = {
        {{{"bg-rect-stroke-width", "2"}}, false, false, 0.0f},
        {{{"bg-rect-fill", "#ffffff"}}, true, false, 0.0f},
        {{{"bg-rect-stroke", "#ff0000"}, {"bg-rect-stroke-width", "2"}}, false, true, 2.0f},
        {{{"bg-rect-fill", "#ffffff"}, {"bg-rect-stroke", "#000000"}}, true, true, 0.0f},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ScopedMapSettings settings;
        FakeGraphicAdapter adapter;
        const auto caption = CaptionBuilder(adapter, "caption", c.attributes).build();
        EXPECT_EQ(caption->bgRectFill != nullptr, c.fill) << i;
        EXPECT_EQ(caption->bgRectStroke != nullptr, c.stroke) << i;
        if (caption->bgRectStroke) {
            EXPECT_FLOAT_EQ(fake(caption->bgRectStroke).strokeWidth, c.strokeWidth) << i;
            EXPECT_EQ(fake(caption->bgRectStroke).cap, RenderDefs::Cap::ROUND) << i;
        }
        if (caption->bgRectFill) {
            EXPECT_EQ(fake(caption->bgRectFill).color, FakeGraphicAdapter::WHITE_VALUE) << i;
        }
    }
}

TEST(TextInstructions, TextLookupAndCallBacks)
{
    ScopedMapSettings settings;
    FakeGraphicAdapter adapter;
    const auto upper = CaptionBuilder(adapter, "caption", {{"k", "name"}, {"upper-case", "true"}}).build();
    const auto ref = CaptionBuilder(adapter, "caption", {{"k", "ref"}}).build();
    const auto unknownKey = CaptionBuilder(adapter, "caption", {{"k", "highway"}}).build();
    const auto pathText = PathTextBuilder(adapter, "pathText", {{"k", "name"}}).build();
    struct Case {
        RenderInstruction* instruction;
        Tags tags;
        Summary node, way;
    };
    // Upper-casing leaves ß as it is. A missing key or an empty value gives no call. With "ref"
    // given twice, the first value is drawn. A caption keyed on "highway" draws nothing even when
    // that tag is present. Captions call back as poiCaption for nodes and areaCaption for ways,
    // while path text calls back only for ways.
    const Case cases[] = {
        {upper.get(), {{"name", "Main Street"}}, {"poiCaption:MAIN STREET"}, {"areaCaption:MAIN STREET"}},
        {upper.get(), {{"name", "Straße"}}, {"poiCaption:STRAßE"}, {"areaCaption:STRAßE"}},
        {upper.get(), {{"ref", "A1"}}, {}, {}},
        {upper.get(), {{"name", ""}}, {}, {}},
        {ref.get(), {{"name", "x"}, {"ref", "A1"}, {"ref", "B2"}}, {"poiCaption:A1"}, {"areaCaption:A1"}},
        {unknownKey.get(), {{"highway", "primary"}}, {}, {}},
        {pathText.get(), {{"name", "Main Street"}}, {}, {"wayText:Main Street"}},
        {pathText.get(), {}, {}, {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const CallBacks calls = callBacks(*cases[i].instruction, cases[i].tags);
        EXPECT_EQ(calls.node, cases[i].node) << i;
        EXPECT_EQ(calls.way, cases[i].way) << i;
    }
    RecordingRenderCallback callback;
    pathText->renderWay(callback, {{"name", "N"}});
    // Like a symbol, a path text passes itself to the callback.
    EXPECT_EQ(callback.calls.at(0).instruction, pathText.get());
}

TEST(TextInstructions, PathTextIsCentredAndTextSizeScales)
{
    ScopedMapSettings settings;
    FakeGraphicAdapter adapter;
    const auto pathText = PathTextBuilder(adapter, "pathText", {{"font-size", "12"}, {"dy", "3"}}).build();
    // Path text is centred on both paints, while a caption keeps the default LEFT alignment.
    EXPECT_EQ(fake(pathText->fill).align, RenderDefs::Align::CENTER);
    EXPECT_EQ(fake(pathText->stroke).align, RenderDefs::Align::CENTER);
    EXPECT_FLOAT_EQ(pathText->dy, 3.0f);
    const auto caption = CaptionBuilder(adapter, "caption", {{"font-size", "12"}}).build();
    // Both text instructions are checked alike, with their paints picked by comparing the pointer
    // against the path text.
    for (RenderInstruction* instruction : {static_cast<RenderInstruction*>(pathText.get()),
                                           static_cast<RenderInstruction*>(caption.get())}) {
        const auto& fillPaint = instruction == pathText.get() ? pathText->fill : caption->fill;
        const auto& strokePaint = instruction == pathText.get() ? pathText->stroke : caption->stroke;
        EXPECT_FLOAT_EQ(fake(fillPaint).textSize, 0.0f) << "sizes reach the paints only through scaling";
        // Each factor sets the size from the base of 12 rather than from the previous size, so
        // going 2, then 1, then 1.5 gives 24, 12, 18.
        for (const float factor : {2.0f, 1.0f, 1.5f}) {
            instruction->scaleTextSize(factor);
            EXPECT_FLOAT_EQ(fake(fillPaint).textSize, 12.0f * factor);
            EXPECT_FLOAT_EQ(fake(strokePaint).textSize, 12.0f * factor);
        }
        instruction->scaleStrokeWidth(3.0f);
        EXPECT_FLOAT_EQ(fake(strokePaint).strokeWidth, 0.0f) << "text outlines do not follow the zoom";
    }
}

TEST(Instructions, DestroyReleasesOnceAndDestructorsDestroy)
{
    ScopedMapSettings settings;
    FakeGraphicAdapter adapter;
    std::vector<std::shared_ptr<RenderInstruction>> instructions = {
        AreaBuilder(adapter, "area", {{"src", "a.png"}}, 0, "/t/").build(),
        LineBuilder(adapter, "line", {}, 1, "/t/").build(),
        CircleBuilder(adapter, "circle", {}, 2).build(),
        SymbolBuilder(adapter, "symbol", {{"src", "s.png"}}, "/t/").build(),
        LineSymbolBuilder(adapter, "lineSymbol", {{"src", "l.png"}}, "/t/").build(),
        CaptionBuilder(adapter, "caption", {{"bg-rect-fill", "#ffffff"}, {"bg-rect-stroke", "#000000"}}).build(),
        PathTextBuilder(adapter, "pathText", {}).build(),
    };
    // Indexes 3 and 4 match the order of the list above.
    const auto symbol = std::static_pointer_cast<Symbol>(instructions[3]);
    const auto lineSymbol = std::static_pointer_cast<LineSymbol>(instructions[4]);
    auto* symbolBitmap = FakeGraphicAdapter::fake(symbol->bitmap);
    auto* lineBitmap = FakeGraphicAdapter::fake(lineSymbol->bitmap);
    ASSERT_NE(symbolBitmap, nullptr);
    ASSERT_NE(lineBitmap, nullptr);
    // These shared pointers keep the two fake bitmaps alive after the instructions are cleared, so
    // the raw pointers above remain valid for the last check.
    const std::shared_ptr<Bitmap> keepSymbolBitmap = symbol->bitmap;
    const std::shared_ptr<Bitmap> keepLineBitmap = lineSymbol->bitmap;

    // destroy runs twice on each instruction, yet each bitmap must be released only once.
    for (const auto& instruction : instructions) {
        instruction->destroy();
        instruction->destroy();
    }
    EXPECT_EQ(symbolBitmap->destroyCount, 1);
    EXPECT_EQ(lineBitmap->destroyCount, 1);
    EXPECT_EQ(std::static_pointer_cast<Caption>(instructions[5])->textKey, nullptr);
    instructions.clear();
    int destroyed = 0;
    // Across both destroy calls and the destructors run by clear, no paint may be released twice.
    for (size_t i = 0; i < adapter.paints.size(); ++i) {
        EXPECT_LE(adapter.paints[i]->destroyCount, 1) << i;
        destroyed += adapter.paints[i]->destroyCount;
    }
    // Every paint an instruction holds, once; the path text's two unused box paints
    // were dropped at build time.
    EXPECT_EQ(destroyed, static_cast<int>(adapter.paints.size()) - 2);
    EXPECT_EQ(symbolBitmap->destroyCount, 1);

    // Dropped without destroy: the destructors release paints and bitmaps themselves.
    FakeGraphicAdapter other;
    {
        // These three are never destroyed explicitly. Leaving the block runs their destructors,
        // and the first three paints the other adapter made must each be released once.
        const auto line = LineBuilder(other, "line", {}, 0, "/t/").build();
        const auto caption = CaptionBuilder(other, "caption", {}).build();
        const auto lone = SymbolBuilder(other, "symbol", {{"src", "x.png"}}, "/t/").build();
    }
    EXPECT_EQ(other.paints[0]->destroyCount, 1);
    EXPECT_EQ(other.paints[1]->destroyCount, 1);
    EXPECT_EQ(other.paints[2]->destroyCount, 1);
}

} // namespace

// Outside the anonymous namespace, yet still able to use fake() from the same file.
TEST(TextInstructions, TypefacesAreChosenUnderTheFontLock)
{
    ScopedMapSettings settings;
    FakeGraphicAdapter adapter;
    const auto pathText = PathTextBuilder(adapter, "pathText", {{"font-style", "italic"}}).build();
    const auto caption = CaptionBuilder(adapter, "caption", {{"font-style", "bold"}}).build();
    // Each of the four text paints must have had its typeface chosen while the font lock was held.
    for (const auto& paint : {pathText->fill, pathText->stroke, caption->fill, caption->stroke}) {
        EXPECT_TRUE(fake(paint).typefaceSet);
        EXPECT_TRUE(fake(paint).typefaceSetUnderFontLock);
    }
    // Building leaves no font lock held, so a later build cannot block on it.
    EXPECT_EQ(FakePaint::s_fontLockDepth, 0) << "every lock is released";
}
