// The generated large theme loads and has the shape of the large downloaded themes it
// stands in for in the benchmarks.
#include "rendertheme/RenderTheme.h"
#include "rendertheme/RenderThemeHandler.h"
#include "rendertheme/XmlRenderTheme.h"
#include "rendertheme/support/FakeGraphicAdapter.h"
#include "rendertheme/support/LargeRenderTheme.h"
#include "rendertheme/support/ScopedMapSettings.h"
#include "rendertheme/support/TemporaryThemeFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace MapRenderTheme;

namespace {

// Counts the matches of part in text that do not overlap, because each search starts again just
// past the end of the previous match: in "aaaa", "aa" is counted twice, not three times.
int occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// Walks the rule tree depth first. It adds one to count for every rule at any depth and keeps in
// deepest the largest depth it visits. With an empty list, neither value changes.
void measure(const std::vector<std::shared_ptr<Rule>>& rules, int depth, std::size_t& count, int& deepest)
{
    for (const auto& rule : rules) {
        ++count;
        deepest = std::max(deepest, depth);
        measure(rule->subRules, depth + 1, count, deepest);
    }
}

TEST(LargeRenderTheme, LoadsWithTheShapeOfALargeDownloadedTheme)
{
    // The counts below are read from the raw XML before any parsing. A shortfall therefore points
    // at the generator, not at the loader.
    const std::string xml = TesselinTest::LargeRenderTheme::xml();
    // Rules with any key, any value, value lists, missing keys and zoom limits.
    EXPECT_GE(occurrences(xml, "<rule "), 1200);
    EXPECT_GE(occurrences(xml, "k=\"*\""), 280);
    EXPECT_GE(occurrences(xml, "v=\"*\""), 400);
    EXPECT_GE(occurrences(xml, "v=\"~"), 100);
    EXPECT_GE(occurrences(xml, "zoom-min="), 375);
    EXPECT_GE(occurrences(xml, "<line "), 540);
    EXPECT_GE(occurrences(xml, "<caption "), 370);
    EXPECT_GE(occurrences(xml, "<symbol "), 360);
    EXPECT_GE(occurrences(xml, "<area "), 105);
    EXPECT_GE(occurrences(xml, "<pathText "), 30);
    // These two counts are exact rather than lower bounds, so any change in how layers or
    // categories are generated shows up here.
    EXPECT_EQ(occurrences(xml, "<layer "), 131);
    EXPECT_EQ(occurrences(xml, "<cat "), 157);

    MapRenderThemeTest::ScopedMapSettings settings;
    MapRenderThemeTest::TemporaryThemeFile file(xml);
    // The theme is written to a temporary file and loaded from it through the fake adapter. The
    // file's directory is passed so that relative sources resolve against it.
    const auto theme = RenderThemeHandler::getRenderTheme(std::make_shared<MapRenderThemeTest::FakeGraphicAdapter>(),
                                                          XmlRenderTheme(file.path(), file.directory()));
    ASSERT_NE(theme, nullptr);
    std::size_t rules = 0;
    int deepest = 0;
    // The top-level rules count as depth 1, so a deepest value of 9 means eight levels of nesting
    // below them.
    measure(theme->rulesList, 1, rules, deepest);
    // The parsed tree must hold exactly one rule per "<rule " tag, so loading neither drops nor
    // duplicates a rule.
    EXPECT_EQ(static_cast<int>(rules), occurrences(xml, "<rule "));
    EXPECT_EQ(deepest, 9);
    EXPECT_GE(theme->getLevelCount(), 700);
    theme->destroy();
}

} // namespace
