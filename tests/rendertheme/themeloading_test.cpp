/*
 * Tests how XML render themes are loaded, refused and matched. The ThemeLoading fixture writes
 * each theme into a temporary file, loads it with a fake graphic adapter and collects every trace
 * message the loader emits. It then runs tagged ways or nodes at a zoom through the theme and
 * records the render calls as short strings such as "way:2". Expected levels follow from each
 * drawing instruction taking the next level in document order. Other tests call checkThemeFile on
 * its own, or compare XmlRenderTheme objects built from the same file.
 */
#include "rendertheme/AnyMatcher.h"
#include "rendertheme/Area.h"
#include "rendertheme/Caption.h"
#include "rendertheme/Line.h"
#include "rendertheme/PositiveRule.h"
#include "rendertheme/RenderTheme.h"
#include "rendertheme/RenderThemeHandler.h"
#include "rendertheme/RuleOptimizer.h"
#include "rendertheme/XmlRenderTheme.h"
#include "rendertheme/support/FakeGraphicAdapter.h"
#include "rendertheme/support/RecordingRenderCallback.h"
#include "rendertheme/support/ScopedMapSettings.h"
#include "rendertheme/support/TemporaryThemeFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <string>
#include <vector>

using namespace MapRenderTheme;
using MapRenderThemeTest::FakeGraphicAdapter;
using MapRenderThemeTest::FakePaint;
using MapRenderThemeTest::RecordingRenderCallback;
using MapRenderThemeTest::ScopedMapSettings;
using MapRenderThemeTest::TemporaryThemeFile;

namespace {

using Tags = std::vector<MapCore::Tag>;
using Summary = std::vector<std::string>;

// Loads theme text through a temporary file and collects the loader's diagnostics.
class ThemeLoading : public ::testing::Test {
protected:
    // The sink captures this fixture, so TearDown must clear it before the fixture is destroyed.
    void SetUp() override
    {
        RenderThemeHandler::setTraceSink([this](const std::string& message) { traces.push_back(message); });
    }
    void TearDown() override { RenderThemeHandler::setTraceSink({}); }

    // The file is deleted when load returns, so everything the loader needs has to be read during
    // getRenderTheme. The folder is passed as the prefix for relative symbol sources.
    std::shared_ptr<RenderTheme> load(const std::string& xml)
    {
        TemporaryThemeFile file(xml);
        return RenderThemeHandler::getRenderTheme(adapter, XmlRenderTheme(file.path(), file.directory()));
    }

    // A fresh callback for each match means the summary holds only this way's calls; closed
    // defaults to NO.
    static Summary way(RenderTheme& theme, const Tags& tags, uint8_t zoom,
                       RuleDefsClosed::Closed closed = RuleDefsClosed::NO)
    {
        RecordingRenderCallback callback;
        theme.matchWay(callback, tags, zoom, closed);
        return callback.summary();
    }

    static Summary node(RenderTheme& theme, const Tags& tags, uint8_t zoom)
    {
        RecordingRenderCallback callback;
        theme.matchNode(callback, tags, zoom);
        return callback.summary();
    }

    // ScopedMapSettings resets the MapSettings singleton to scale factors 1 before any theme is
    // built, and clears it again after the fixture ends.
    ScopedMapSettings settings;
    std::shared_ptr<FakeGraphicAdapter> adapter = std::make_shared<FakeGraphicAdapter>();
    std::vector<std::string> traces;
};

// Area, line and circle take levels 0, 1 and 2 in document order, while the caption takes none, so
// there are three levels. A way draws the area, caption and line, and a node draws the caption and
// circle.
TEST_F(ThemeLoading, LevelsFollowDocumentOrderOfAreasLinesAndCircles)
{
    const auto theme = load(R"(<?xml version="1.0"?>
<rendertheme xmlns="http://mapsforge.org/renderTheme" version="1">
  <rule e="any" k="*" v="*">
    <area/>
    <caption k="name"/>
    <line/>
    <circle r="3"/>
  </rule>
</rendertheme>)");
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme->getLevelCount(), 3);
    EXPECT_EQ(way(*theme, {{"name", "X"}}, 10), (Summary{"area:0", "areaCaption:X", "way:1"}));
    EXPECT_EQ(node(*theme, {{"name", "X"}}, 10), (Summary{"poiCaption:X", "circle:2"}));
    EXPECT_TRUE(traces.empty());
}

TEST_F(ThemeLoading, NestedRulesAndInstructionsAfterThem)
{
    const auto theme = load(R"(<rendertheme>
  <rule e="way" k="highway" v="*">
    <line stroke-width="1"/>
    <rule k="*" v="primary">
      <line stroke-width="2"/>
    </rule>
    <foo><line stroke-width="3"/></foo>
    <area/>
  </rule>
  <rule e="node" k="place" v="town"><circle/></rule>
</rendertheme>)");
    ASSERT_NE(theme, nullptr);
    ASSERT_EQ(theme->rulesList.size(), 2u);
    ASSERT_EQ(theme->rulesList[0]->subRules.size(), 1u);
    EXPECT_EQ(theme->rulesList[0]->renderInstructions.size(), 3u) << "line, the line inside foo, area";
    EXPECT_EQ(theme->getLevelCount(), 5);
    // The outer rule's instructions come first, then its sub-rules'.
    EXPECT_EQ(way(*theme, {{"highway", "primary"}}, 12), (Summary{"way:0", "way:2", "area:3", "way:1"}));
    // "track" passes the outer rule but not the sub-rule's "primary", so only the outer rule's
    // three instructions are drawn.
    EXPECT_EQ(way(*theme, {{"highway", "track"}}, 12), (Summary{"way:0", "way:2", "area:3"}));
    EXPECT_EQ(node(*theme, {{"place", "town"}}, 12), (Summary{"circle:4"}));
    // The e="way" rule never matches a node.
    EXPECT_TRUE(node(*theme, {{"highway", "primary"}}, 12).empty());
}

TEST_F(ThemeLoading, MatchesNodesAndWaysThroughTheRuleTree)
{
    const auto theme = load(R"(<rendertheme map-background="#102030">
  <rule e="way" k="natural" v="water" closed="yes"><area fill="#0000ff"/></rule>
  <rule e="way" k="natural" v="water" closed="no"><line/></rule>
  <rule e="way" k="highway" v="*" zoom-min="10">
    <rule k="*" v="motorway|trunk"><line/></rule>
    <rule k="*" v="residential" zoom-min="14"><line/></rule>
    <rule k="tunnel" v="~|no"><line/></rule>
    <rule k="tunnel" v="yes" zoom-max="12"><line/></rule>
    <pathText k="name"/>
  </rule>
  <rule e="node" k="amenity" v="pub|bar">
    <symbol src="pub.png"/>
    <caption k="name" upper-case="true"/>
    <rule k="*" v="*" zoom-min="16"><circle r="2"/></rule>
  </rule>
  <rule e="any" k="name" v="~"><caption k="ref"/></rule>
</rendertheme>)");
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme->getMapBackground(), static_cast<int>(0x102030FFu));
    const auto Y = RuleDefsClosed::YES;
    const auto N = RuleDefsClosed::NO;
    struct Case {
        bool isWay;
        Tags tags;
        uint8_t zoom;
        RuleDefsClosed::Closed closed;
        Summary expected;
    };
    // Traced examples: at zoom 9 the motorway fails the outer zoom-min 10. A way with no tunnel
    // tag matches "~" and draws way:4. Residential gets way:3 only from zoom 14. A tunnel at zoom
    // 12 with no name draws way:5 and, through the e="any" rule, the ref caption as an area
    // caption. "Zum Löwen" upper-cases to "ZUM LöWEN", with the ö left as it is.
    const Case cases[] = {
        {true, {{"natural", "water"}}, 8, Y, {"area:0"}},
        {true, {{"natural", "water"}}, 8, N, {"way:1"}},
        {false, {{"natural", "water"}}, 8, N, {}},
        {true, {{"highway", "motorway"}, {"name", "A1"}}, 9, N, {}},
        {true, {{"highway", "motorway"}, {"name", "A1"}}, 10, N, {"wayText:A1", "way:2", "way:4"}},
        {true, {{"highway", "residential"}, {"name", "Elm"}}, 12, N, {"wayText:Elm", "way:4"}},
        {true, {{"highway", "residential"}, {"name", "Elm"}}, 14, N, {"wayText:Elm", "way:3", "way:4"}},
        {true, {{"highway", "residential"}, {"tunnel", "yes"}, {"ref", "R"}}, 12, N, {"way:5", "areaCaption:R"}},
        {true, {{"highway", "residential"}, {"tunnel", "yes"}, {"name", "T"}}, 13, N, {"wayText:T"}},
        {true, {{"highway", "residential"}, {"tunnel", "no"}, {"name", "T"}}, 13, N, {"wayText:T", "way:4"}},
        {false, {{"amenity", "pub"}, {"name", "Zum Löwen"}}, 15, N, {"poiSymbol", "poiCaption:ZUM LöWEN"}},
        {false, {{"amenity", "bar"}, {"name", "x"}}, 16, N, {"poiSymbol", "poiCaption:X", "circle:6"}},
        {true, {{"amenity", "pub"}, {"name", "x"}}, 16, Y, {}},
        {false, {{"ref", "B 12"}}, 5, N, {"poiCaption:B 12"}},
        {true, {{"ref", "B 12"}}, 5, Y, {"areaCaption:B 12"}},
        {false, {}, 5, N, {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        if (c.isWay) {
            EXPECT_EQ(way(*theme, c.tags, c.zoom, c.closed), c.expected) << "first match, case " << i;
            // The repeated match must come back unchanged from the theme's matching cache.
            EXPECT_EQ(way(*theme, c.tags, c.zoom, c.closed), c.expected) << "through the cache, case " << i;
        } else {
            EXPECT_EQ(node(*theme, c.tags, c.zoom), c.expected) << i;
        }
    }
    // pub.png is decoded once however often it is drawn, from a path under the theme's folder.
    ASSERT_EQ(adapter->decodedSources.size(), 1u);
    EXPECT_NE(adapter->decodedSources[0].find("/pub.png"), std::string::npos);
}

// With no attributes the background is the adapter's white, both base sizes are 1 and there are no
// levels.
TEST_F(ThemeLoading, RootAttributesAndScaling)
{
    const auto plain = load("<rendertheme/>");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getMapBackground(), FakeGraphicAdapter::WHITE_VALUE);
    EXPECT_FLOAT_EQ(plain->baseStrokeWidth, 1.0f);
    EXPECT_FLOAT_EQ(plain->baseTextSize, 1.0f);
    EXPECT_EQ(plain->getLevelCount(), 0);

    // The unknown attribute and version "2" do not stop the load.
    const auto theme = load(R"(<rendertheme version="2" base-stroke-width="1.5" base-text-size="2" unknown="x">
  <rule k="*" v="*"><line stroke-width="2"/><caption k="name" font-size="10"/></rule>
</rendertheme>)");
    ASSERT_NE(theme, nullptr);
    const auto& line = std::static_pointer_cast<Line>(theme->rulesList[0]->renderInstructions[0]);
    const auto& caption = theme->rulesList[0]->renderInstructions[1];
    // The stroke width is 2 × base 1.5 × scale 2 = 6.
    theme->scaleStrokeWidth(2.0f);
    EXPECT_FLOAT_EQ(FakeGraphicAdapter::fake(line->stroke)->strokeWidth, 6.0f);
    theme->scaleTextSize(1.5f);
    RecordingRenderCallback callback;
    // The node is rendered once before its fill's text size is read. The expected value is font
    // size 10 × base 2 × scale 1.5 = 30.
    caption->renderNode(callback, {{"name", "n"}});
    ASSERT_EQ(callback.calls.size(), 1u);
    EXPECT_FLOAT_EQ(FakeGraphicAdapter::fake(std::static_pointer_cast<Caption>(caption)->fill)->textSize, 30.0f);
}

TEST_F(ThemeLoading, BrokenFileKeepsTheRulesFinishedBeforeTheError)
{
    const auto theme = load("<rendertheme>\n"
                            "<rule k=\"a\" v=\"*\"><line/></rule>\n"
                            "<rule k=\"b\" v=\"*\"><line/>\n"
                            "<area></rule>\n");
    ASSERT_NE(theme, nullptr);
    ASSERT_EQ(theme->rulesList.size(), 1u);
    EXPECT_EQ(way(*theme, {{"a", "1"}}, 10), (Summary{"way:0"}));
    EXPECT_TRUE(way(*theme, {{"b", "1"}}, 10).empty());
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find(":4: XML error"), std::string::npos) << traces[0];
    // The shared matcher cache must be empty after a failed load, just as after a successful one.
    EXPECT_TRUE(Rule::MATCHERS_CACHE_KEY.empty()) << "shared matchers are forgotten after a failed load too";
}

// A missing file, an empty file, a folder, non-XML text, a wrong root element and a null adapter
// all produce no theme.
TEST_F(ThemeLoading, NoTheme)
{
    EXPECT_EQ(RenderThemeHandler::getRenderTheme(adapter, XmlRenderTheme("/nonexistent/theme.xml", "/nonexistent/")),
              nullptr);
    EXPECT_EQ(load(""), nullptr);
    EXPECT_EQ(RenderThemeHandler::getRenderTheme(adapter, XmlRenderTheme("/tmp", "/")), nullptr) << "a folder";
    EXPECT_EQ(load("not xml at all"), nullptr);
    // Traces are cleared first so that back() holds the wrong-root message.
    traces.clear();
    EXPECT_EQ(load("<root><rule k=\"a\" v=\"b\"><line/></rule></root>"), nullptr);
    ASSERT_FALSE(traces.empty());
    EXPECT_NE(traces.back().find("outside any \"rendertheme\""), std::string::npos) << traces.back();
    EXPECT_EQ(RenderThemeHandler::getRenderTheme(nullptr, XmlRenderTheme("/nonexistent", "/")), nullptr);
}

// The check that comes before a theme is taken: why a file is no theme, in words a box
// can show; nothing for a theme, whatever its content.
TEST(ThemeFileCheck, NamesWhyAFileIsNoTheme)
{
    // An empty problem string means a theme, even one with unknown elements. Each XML error names
    // its line, and a folder reads the same as a missing file.
    const struct {
        const char* content;
        const char* problem;
    } cases[] = {
        {"<rendertheme version=\"2\"/>", ""},
        {"<?xml version=\"1.0\"?>\n<rendertheme><unknown/><rule k=\"a\" v=\"*\"/></rendertheme>\n", ""},
        {"", "The file is not valid XML: no element found at line 1."},
        {"<rendertheme>\n<rule k=\"a\" v=\"*\">\n</rendertheme>\n",
         "The file is not valid XML: mismatched tag at line 3."},
        {"<gpx><trk/></gpx>", "The file is XML but no render theme: its root element is \"gpx\", not \"rendertheme\"."},
    };
    for (const auto& c : cases) {
        const TemporaryThemeFile file(c.content);
        EXPECT_EQ(RenderThemeHandler::checkThemeFile(file.path()), c.problem) << c.content;
    }
    const TemporaryThemeFile folder("<rendertheme/>");
    EXPECT_EQ(RenderThemeHandler::checkThemeFile(folder.directory()), "The file does not exist or cannot be read.");
    EXPECT_EQ(RenderThemeHandler::checkThemeFile(folder.directory() + "none.xml"),
              "The file does not exist or cannot be read.");
}

// Three elements are out of place here: two instructions before any rule and an area outside every
// rule, so at least three traces are expected.
TEST_F(ThemeLoading, MisplacedElementsAreTracedNotFatal)
{
    const auto theme = load(R"(<rendertheme>
  <line/>
  <caption k="name"/>
  <rule k="a" v="*"><line/></rule>
  <area/>
  <rule k="b" v="*"><rule k="c" v="*"/></rule>
</rendertheme>)");
    ASSERT_NE(theme, nullptr);
    // The two instructions before any rule are dropped without taking a level; the
    // area after the first rule joins that rule, as the current one.
    EXPECT_EQ(theme->getLevelCount(), 2);
    // The area after rule "a" is given to that rule, with level 1, after its own line.
    EXPECT_EQ(way(*theme, {{"a", "1"}}, 10), (Summary{"way:0", "area:1"}));
    EXPECT_GE(traces.size(), 3u);
}

// Only MAX_RULE_DEPTH nested rules are kept, and each of their lines takes a level, 0 up to
// MAX_RULE_DEPTH − 1. The closing rule "x" becomes the second top-level rule, and its area takes
// level MAX_RULE_DEPTH.
TEST_F(ThemeLoading, DeepNestingIsCutOffWithoutExhaustingTheStack)
{
    std::string xml = "<rendertheme>";
    const int depth = 100000;
    for (int i = 0; i < depth; ++i)
        xml += "<rule k=\"*\" v=\"*\"><line/>";
    for (int i = 0; i < depth; ++i)
        xml += "</rule>";
    xml += "<rule k=\"x\" v=\"*\"><area/></rule></rendertheme>";
    EXPECT_EQ(RenderThemeHandler::checkThemeFile(TemporaryThemeFile(xml).path()), "")
        << "the skipped rules' instructions count for neither the check nor the build";
    const auto theme = load(xml);
    ASSERT_NE(theme, nullptr);
    ASSERT_EQ(theme->rulesList.size(), 2u);
    EXPECT_EQ(theme->getLevelCount(), static_cast<int>(RenderThemeHandler::MAX_RULE_DEPTH) + 1);
    ASSERT_EQ(theme->rulesList[1]->renderInstructions.size(), 1u);
    EXPECT_EQ(std::static_pointer_cast<Area>(theme->rulesList[1]->renderInstructions[0])->level,
              static_cast<int>(RenderThemeHandler::MAX_RULE_DEPTH));
    // The walk goes as deep as the kept rules; what it draws stops at the bound for one element.
    const Summary drawn = way(*theme, {{"x", "1"}}, 10);
    EXPECT_EQ(drawn.size(), RenderTheme::MAX_INSTRUCTIONS_PER_ELEMENT);
    theme->destroy();
}

// Builds count copies of text back to back; a count of 0 gives an empty string.
std::string repeated(const std::string& text, size_t count)
{
    std::string result;
    result.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i)
        result += text;
    return result;
}

// A theme that passes a limit is refused whole, by the check that comes before a theme is
// taken and by the build, with the same reason.
TEST_F(ThemeLoading, ThemesPastALimitAreRefusedWhole)
{
    const size_t most = RenderThemeHandler::MAX_INSTRUCTIONS;
    const std::string tooMany = "The theme holds more than " + std::to_string(most) +
                                " drawing instructions, more than a render theme may hold.";
    const std::string entities = "The file declares XML entities, which render themes do not use.";
    const struct {
        std::string content;
        std::string reason;
    } cases[] = {
        {"<!DOCTYPE rendertheme [<!ENTITY l \"&#60;line/&#62;\">]>\n"
         "<rendertheme><rule k=\"*\" v=\"*\">&l;&l;</rule></rendertheme>",
         entities},
        {"<!DOCTYPE rendertheme [<!ENTITY % p \"\">]><rendertheme/>", entities},
        // The last instruction comes after a finished rule, which is not kept either.
        {"<rendertheme><rule k=\"*\" v=\"*\">" + repeated("<line/>", most) +
             "</rule><rule k=\"a\" v=\"*\"><caption k=\"name\"/></rule></rendertheme>",
         tooMany},
        {"<rendertheme><rule k=\"*\" v=\"*\">" + repeated("<line/>", most + 1), tooMany},
        {"<rendertheme/>" + std::string(RenderThemeHandler::MAX_FILE_BYTES, ' '),
         "The file is larger than 16 MiB, more than a render theme may be."},
    };
    for (const auto& c : cases) {
        const TemporaryThemeFile file(c.content);
        EXPECT_EQ(RenderThemeHandler::checkThemeFile(file.path()), c.reason) << c.content.substr(0, 80);
        traces.clear();
        EXPECT_EQ(RenderThemeHandler::getRenderTheme(adapter, XmlRenderTheme(file.path(), file.directory())), nullptr)
            << c.content.substr(0, 80);
        ASSERT_EQ(traces.size(), 1u) << c.content.substr(0, 80);
        EXPECT_NE(traces[0].find(c.reason), std::string::npos) << traces[0];
    }
    EXPECT_TRUE(Rule::MATCHERS_CACHE_KEY.empty());

    // At the limits a theme loads.
    const TemporaryThemeFile full("<rendertheme><rule k=\"*\" v=\"*\">" + repeated("<line/>", most) +
                                  "</rule></rendertheme>");
    EXPECT_EQ(RenderThemeHandler::checkThemeFile(full.path()), "");
    const auto theme = RenderThemeHandler::getRenderTheme(adapter, XmlRenderTheme(full.path(), full.directory()));
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme->rulesList.at(0)->renderInstructions.size(), most);
    // Each of the most lines takes its own level.
    EXPECT_EQ(theme->getLevelCount(), static_cast<int>(most));
    theme->destroy();
    const std::string frame = "<rendertheme/>";
    // Padding to exactly MAX_FILE_BYTES still loads.
    const TemporaryThemeFile largest(frame + std::string(RenderThemeHandler::MAX_FILE_BYTES - frame.size(), '\n'));
    EXPECT_EQ(RenderThemeHandler::checkThemeFile(largest.path()), "");
    EXPECT_NE(RenderThemeHandler::getRenderTheme(adapter, XmlRenderTheme(largest.path(), largest.directory())), nullptr);
}

// One element is drawn with at most so many instructions, the first in drawing order,
// fresh and from the matching caches alike; the log names the bound once.
TEST_F(ThemeLoading, AnElementIsDrawnWithTheFirstInstructionsUpToTheBound)
{
    // With the bound at 64, half is 32 lines.
    const size_t most = RenderTheme::MAX_INSTRUCTIONS_PER_ELEMENT;
    const std::string half = repeated("<line/>", most / 2);
    // Levels: the way rule 0 to 31, its sub-rules "a" 32 to 63 and "c" 64 to 95, "b" 96;
    // the point rule's circles 97 on.
    const auto theme = load("<rendertheme><rule e=\"way\" k=\"*\" v=\"*\">" + half + "<rule k=\"a\" v=\"*\">" +
                            half + "</rule><rule k=\"c\" v=\"*\">" + half +
                            "</rule></rule><rule k=\"b\" v=\"*\"><area/></rule><rule e=\"node\" k=\"*\" v=\"*\">" +
                            repeated("<circle r=\"1\"/>", most + 1) + "</rule></rendertheme>");
    ASSERT_NE(theme, nullptr);
    ASSERT_TRUE(traces.empty());
    // Reads the number after ':' in each call, so "circle:97" gives 97.
    const auto levels = [](const Summary& drawn) {
        std::vector<int> result;
        for (const std::string& call : drawn)
            result.push_back(std::stoi(call.substr(call.find(':') + 1)));
        return result;
    };
    // range(97, 64) gives 97, 98, …, 160.
    const auto range = [](int from, int count) {
        std::vector<int> result(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            result[static_cast<size_t>(i)] = from + i;
        return result;
    };
    const int bound = static_cast<int>(most);
    EXPECT_EQ(levels(way(*theme, {{"x", "1"}}, 10)), range(0, bound / 2));
    EXPECT_EQ(levels(way(*theme, {{"a", "1"}}, 10)), range(0, bound)) << "exactly the bound: all drawn";
    EXPECT_TRUE(traces.empty()) << "nothing left out";
    // "c"'s lines and "b"'s area would follow the first 64.
    const Summary cut = way(*theme, {{"a", "1"}, {"b", "1"}, {"c", "1"}}, 10);
    EXPECT_EQ(levels(cut), range(0, bound));
    EXPECT_EQ(way(*theme, {{"a", "1"}, {"b", "1"}, {"c", "1"}}, 10), cut) << "through the cache";
    // Only the node rule matches a node. Its 65 circles start at 3×64/2+1 = 97, and the first 64
    // are drawn.
    EXPECT_EQ(levels(node(*theme, {{"x", "1"}}, 10)), range(3 * bound / 2 + 1, bound));
    // Several cut draws leave a single trace.
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find("more than " + std::to_string(most) + " instructions"), std::string::npos) << traces[0];
    theme->destroy();
}

// Each nested rule looks its ancestors' lists up; one theme's load makes a bounded number
// of such lookups, past which the nested rules keep their conditions (and still match).
TEST_F(ThemeLoading, DroppingGuaranteedConditionsHasABudgetPerLoad)
{
    // An outer list repeating one value, and nested rules each naming it among others:
    // each of them looks up the whole outer list.
    const size_t repeats = 5000;
    // Each nested rule looks up the whole 5000-value outer list, so the budget lets
    // MAX_COVERAGE_LOOKUPS / 5000 rules drop their value condition. The remaining 10 keep theirs.
    const size_t nested = RuleOptimizer::MAX_COVERAGE_LOOKUPS / repeats + 10;
    std::string xml = "<rendertheme><rule k=\"*\" v=\"a" + repeated("|a", repeats - 1) + "\">";
    for (size_t i = 0; i < nested; ++i)
        xml += "<rule k=\"*\" v=\"a|" + std::to_string(i) + "\"><circle/></rule>";
    const auto theme = load(xml + "</rule></rendertheme>");
    ASSERT_NE(theme, nullptr);
    const auto& rules = theme->rulesList.at(0)->subRules;
    ASSERT_EQ(rules.size(), nested);
    size_t dropped = 0;
    for (const auto& rule : rules)
        dropped += std::static_pointer_cast<PositiveRule>(rule)->valueMatcher == AnyMatcher::INSTANCE ? 1 : 0;
    EXPECT_EQ(dropped, RuleOptimizer::MAX_COVERAGE_LOOKUPS / repeats);
    // The last rule kept "a|i" and so still tells a from b.
    EXPECT_TRUE(rules.back()->matchesNode({{"k", "a"}}, 10)) << "a kept condition";
    EXPECT_FALSE(rules.back()->matchesNode({{"k", "b"}}, 10));
    theme->destroy();
}

TEST_F(ThemeLoading, LoadsWithAnAdapterThatGivesNothing)
{
    // Paints that ignore everything and measure nothing, empty bitmaps, colour 0.
    class NullPaint : public Paint {
    public:
        int getColor() const override { return 0; }
        float getTextHeight(const std::string&) override { return 0; }
        float getTextWidth(const std::string&) override { return 0; }
        float getStrokeWidth() const override { return 0; }
        void setBitmapShader(const std::shared_ptr<Bitmap>& bitmap) override { m_shader = bitmap; }
        const std::shared_ptr<Bitmap>& getBitmapShader() const override { return m_shader; }
        void setColor(int) override {}
        void setDashPathEffect(const std::vector<float>&) override {}
        void setStrokeCap(RenderDefs::Cap) override {}
        void setStrokeWidth(float) override {}
        void setStyle(RenderDefs::Style) override {}
        void setTextAlign(RenderDefs::Align) override {}
        void setTextSize(float) override {}
        void setTypeface(RenderDefs::FontFamily, RenderDefs::FontStyle, bool) override {}
        void destroy() override {}

    private:
        std::shared_ptr<Bitmap> m_shader;
    };
    // Every colour is 0, every paint is a NullPaint and every decoded image is 0 by 0, whatever
    // source is asked for.
    class NullAdapter : public GraphicAdapter {
    public:
        std::shared_ptr<Bitmap> decodeStream(const std::shared_ptr<BitmapProperties>&, bool) override
        {
            return std::make_shared<MapRenderThemeTest::FakeBitmap>(0, 0);
        }
        int getColor(Color) override { return 0; }
        std::shared_ptr<Paint> getPaint() override { return std::make_shared<NullPaint>(); }
        int parseColor(const std::string&) override { return 0; }
    };
    TemporaryThemeFile file(R"(<rendertheme map-background="#ffffff">
  <rule e="way" k="highway" v="*"><line src="a.png" stroke-dasharray="1,2"/><pathText k="name"/>
    <rule k="*" v="primary"><area src="b.png"/><lineSymbol src="c.png"/></rule></rule>
  <rule e="node" k="*" v="*"><symbol src="d.png"/><circle r="1"/><caption k="name"/></rule>
</rendertheme>)");
    // The folder "/x/" does not matter here, since decodeStream ignores its properties.
    const auto theme =
        RenderThemeHandler::getRenderTheme(std::make_shared<NullAdapter>(), XmlRenderTheme(file.path(), "/x/"));
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme->getMapBackground(), 0);
    theme->scaleStrokeWidth(1.0f);
    theme->scaleTextSize(1.0f);
    // The line takes level 0, the area 1 and the circle 2. The outer rule's line and pathText are
    // drawn before the sub-rule's area and line symbol.
    EXPECT_EQ(way(*theme, {{"highway", "primary"}, {"name", "n"}}, 10),
              (Summary{"way:0", "wayText:n", "area:1", "waySymbol"}));
    EXPECT_EQ(node(*theme, {{"name", "n"}}, 10), (Summary{"poiSymbol", "circle:2", "poiCaption:n"}));
}

// The hash of a fixed path with lastModified 0 is pinned to a known value.
TEST(XmlRenderTheme, HashAndEquality)
{
    XmlRenderTheme ab("ab", "/x/");
    ab.lastModified = 0;
    EXPECT_EQ(ab.hashCode(), 4066);

    TemporaryThemeFile file("<rendertheme/>");
    const XmlRenderTheme first(file.path(), "/a/");
    const XmlRenderTheme second(file.path(), "/b/");
    EXPECT_NE(first.lastModified, 0);
    // Equality ignores the relative prefix; only the path and the modification time count.
    EXPECT_TRUE(first == second);
    EXPECT_EQ(first.hashCode(), second.hashCode());

    utimbuf times{};
    times.actime = first.lastModified + 100;
    times.modtime = first.lastModified + 100;
    // Moving the modification time 100 seconds later must change both equality and the hash.
    ASSERT_EQ(::utime(file.path().c_str(), &times), 0);
    const XmlRenderTheme touched(file.path(), "/a/");
    EXPECT_FALSE(first == touched);
    EXPECT_NE(first.hashCode(), touched.hashCode());
    EXPECT_FALSE(first == XmlRenderTheme(file.path() + "x", "/a/"));
    EXPECT_EQ(XmlRenderTheme("/nonexistent/theme.xml", "/").lastModified, 0);
}

} // namespace

// The child rules' values are narrower than or equal to the parent's list, so peak matches the
// first and third rules (circles 0 and 2), and volcano the second and third.
TEST_F(ThemeLoading, ChildRulesNarrowerThanTheirParentKeepTheirConditions)
{
    const auto theme = load(R"(<rendertheme>
  <rule e="node" k="natural" v="peak|volcano">
    <rule k="natural" v="peak"><circle r="1"/></rule>
    <rule k="natural" v="volcano"><circle r="2"/></rule>
    <rule k="natural|place" v="peak|volcano"><circle r="3"/></rule>
  </rule>
</rendertheme>)");
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(node(*theme, {{"natural", "peak"}}, 14), (Summary{"circle:0", "circle:2"}));
    EXPECT_EQ(node(*theme, {{"natural", "volcano"}}, 14), (Summary{"circle:1", "circle:2"}));
}
