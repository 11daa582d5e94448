// The way-matching cache keys ways by the tags that some rule can test, so that named
// ways share entries, while every way still gets exactly the drawing calls that
// matching it afresh gives.
#include "rendertheme/RenderTheme.h"
#include "rendertheme/RenderThemeHandler.h"
#include "rendertheme/XmlRenderTheme.h"
#include "rendertheme/support/FakeGraphicAdapter.h"
#include "rendertheme/support/RecordingRenderCallback.h"
#include "rendertheme/support/ScopedMapSettings.h"
#include "rendertheme/support/TemporaryThemeFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace MapRenderTheme;
using MapRenderThemeTest::FakeGraphicAdapter;
using MapRenderThemeTest::RecordingRenderCallback;
using MapRenderThemeTest::ScopedMapSettings;
using MapRenderThemeTest::TemporaryThemeFile;

namespace {

using Tags = std::vector<MapCore::Tag>;
using Summary = std::vector<std::string>;

// Key, value, negative and "*" conditions; a value condition holds for a tag of any key.
const char* const kTheme = R"(<?xml version="1.0" encoding="UTF-8"?>
<rendertheme xmlns="http://mapsforge.org/renderTheme" version="1">
  <rule e="way" k="highway" v="*">
    <line stroke="#FF0000" stroke-width="2"/>
    <rule e="way" k="oneway" v="yes">
      <line stroke="#00FF00" stroke-width="1"/>
    </rule>
    <rule e="way" k="tunnel" v="~|no">
      <line stroke="#0000FF" stroke-width="3"/>
    </rule>
    <pathText k="name" font-size="12"/>
  </rule>
  <rule e="way" k="*" v="special" closed="yes">
    <area fill="#123456"/>
  </rule>
</rendertheme>
)";

// As large downloaded themes do: rules that ask whether a way has a name, under any
// key and value, and whether a key is missing.
const char* const kNameTheme = R"(<?xml version="1.0" encoding="UTF-8"?>
<rendertheme xmlns="http://mapsforge.org/renderTheme" version="1">
  <rule e="way" k="*" v="*">
    <rule e="way" k="highway" v="*">
      <line stroke="#FF0000" stroke-width="2"/>
      <rule e="way" k="name" v="*">
        <pathText k="name" font-size="12"/>
      </rule>
      <rule e="way" k="*" v="yes|Street 7">
        <line stroke="#00FF00" stroke-width="1"/>
      </rule>
      <rule e="way" k="bridge" v="~">
        <line stroke="#0000FF" stroke-width="3"/>
      </rule>
    </rule>
  </rule>
</rendertheme>
)";

// Points of interest: captions, circles, "*" values, negative and zoom conditions.
const char* const kNodeTheme = R"(<?xml version="1.0" encoding="UTF-8"?>
<rendertheme xmlns="http://mapsforge.org/renderTheme" version="1">
  <rule e="node" k="amenity" v="*">
    <circle r="3" fill="#FF0000"/>
    <rule e="node" k="name" v="*" zoom-min="15">
      <caption k="name" font-size="10"/>
    </rule>
    <rule e="node" k="amenity" v="cafe|pub">
      <circle r="5" stroke="#00FF00" stroke-width="1"/>
      <rule e="node" k="cuisine" v="~">
        <caption k="amenity" font-size="8"/>
      </rule>
    </rule>
  </rule>
  <rule e="node" k="*" v="peak" zoom-max="14">
    <caption k="ele" font-size="9"/>
  </rule>
</rendertheme>
)";

class MatchingKeys : public ::testing::Test {
protected:
    std::shared_ptr<RenderTheme> load(const char* text = kTheme)
    {
        TemporaryThemeFile file(text);
        return RenderThemeHandler::getRenderTheme(adapter, XmlRenderTheme(file.path(), file.directory()));
    }

    static Summary way(RenderTheme& theme, const Tags& tags, RuleDefsClosed::Closed closed)
    {
        RecordingRenderCallback callback;
        theme.matchWay(callback, tags, 16, closed);
        return callback.summary();
    }

    static Summary node(RenderTheme& theme, const Tags& tags, uint8_t zoom)
    {
        RecordingRenderCallback callback;
        theme.matchNode(callback, tags, zoom);
        return callback.summary();
    }

    ScopedMapSettings settings;
    std::shared_ptr<FakeGraphicAdapter> adapter = std::make_shared<FakeGraphicAdapter>();
};

TEST_F(MatchingKeys, CachedMatchesGiveTheCallsOfAFreshMatch)
{
    struct Case {
        Tags tags;
        RuleDefsClosed::Closed closed;
    };
    const std::vector<Case> cases = {
        {{{"highway", "residential"}, {"name", "Main Street"}}, RuleDefsClosed::NO},
        {{{"highway", "residential"}, {"name", "High Street"}}, RuleDefsClosed::NO},
        {{{"highway", "residential"}}, RuleDefsClosed::NO},
        // The oneway rule's value "yes" holds under any key, the name's too.
        {{{"highway", "residential"}, {"oneway", "no"}, {"name", "yes"}}, RuleDefsClosed::NO},
        {{{"highway", "residential"}, {"oneway", "no"}, {"name", "Main Street"}}, RuleDefsClosed::NO},
        {{{"highway", "residential"}, {"oneway", "yes"}, {"name", "Main Street"}}, RuleDefsClosed::NO},
        {{{"highway", "residential"}, {"tunnel", "yes"}, {"name", "Main Street"}}, RuleDefsClosed::NO},
        {{{"highway", "residential"}, {"tunnel", "no"}, {"name", "Main Street"}}, RuleDefsClosed::NO},
        {{{"highway", "residential"}, {"tunnel", "yes"}, {"name", "no"}}, RuleDefsClosed::NO},
        {{{"building", "yes"}, {"name", "special"}}, RuleDefsClosed::YES},
        {{{"building", "yes"}, {"name", "Town Hall"}}, RuleDefsClosed::YES},
        {{{"building", "special"}, {"name", "Town Hall"}}, RuleDefsClosed::YES},
        {{{"name", "Main Street"}, {"highway", "residential"}}, RuleDefsClosed::NO},
    };
    const auto cached = load();
    ASSERT_TRUE(cached);
    // Twice through, so that the second round is answered from the cache.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const auto fresh = load();
            ASSERT_TRUE(fresh);
            EXPECT_EQ(way(*cached, cases[i].tags, cases[i].closed), way(*fresh, cases[i].tags, cases[i].closed))
                << "case " << i << ", round " << round;
        }
    }
}

// Points of interest are matched through a cache of their own, with the calls of a fresh
// match; those that differ only in their names share an entry.
TEST_F(MatchingKeys, CachedPointMatchesGiveTheCallsOfAFreshMatch)
{
    struct Case {
        Tags tags;
        uint8_t zoom;
    };
    const std::vector<Case> cases = {
        {{{"amenity", "cafe"}, {"name", "Blue Cup"}}, 16},
        {{{"amenity", "cafe"}, {"name", "Red Cup"}}, 16},
        {{{"amenity", "cafe"}, {"name", "Red Cup"}}, 14},
        {{{"amenity", "cafe"}, {"name", "Red Cup"}, {"cuisine", "coffee"}}, 16},
        {{{"amenity", "pub"}}, 16},
        {{{"amenity", "bank"}, {"name", "pub"}}, 16},
        {{{"natural", "peak"}, {"ele", "2103"}}, 13},
        {{{"natural", "peak"}, {"ele", "2103"}}, 15},
        {{{"amenity", "peak"}, {"ele", "850"}, {"name", "Hut"}}, 14},
    };
    const auto cached = load(kNodeTheme);
    ASSERT_TRUE(cached);
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const auto fresh = load(kNodeTheme);
            ASSERT_TRUE(fresh);
            EXPECT_EQ(node(*cached, cases[i].tags, cases[i].zoom), node(*fresh, cases[i].tags, cases[i].zoom))
                << "case " << i << ", round " << round;
        }
    }
    EXPECT_EQ(cached->nodeMatchingCache->size(), cases.size() - 1);
    EXPECT_EQ(cached->matchingCache->size(), 0u);
}

TEST_F(MatchingKeys, WaysThatDifferOnlyInUntestedTagsShareOneEntry)
{
    const auto theme = load();
    ASSERT_TRUE(theme);
    for (int i = 0; i < 100; ++i) {
        const Tags tags = {{"highway", "residential"}, {"name", "Street " + std::to_string(i)}, {"ref", "B" + std::to_string(i)}};
        const Summary calls = way(*theme, tags, RuleDefsClosed::NO);
        ASSERT_EQ(calls.size(), 3u) << "line, name and tunnel line of way " << i;
        EXPECT_NE(calls[1].find("Street " + std::to_string(i)), std::string::npos) << calls[1];
    }
    EXPECT_EQ(theme->matchingCache->size(), 1u);
}

// A rule that only asks whether a name is there does not make every name a key of its
// own; a value that a rule names still tells its way apart.
TEST_F(MatchingKeys, NamedWaysShareOneEntryWhenRulesAskOnlyWhetherANameIsThere)
{
    const auto theme = load(kNameTheme);
    const auto fresh = load(kNameTheme);
    ASSERT_TRUE(theme && fresh);
    for (int i = 0; i < 50; ++i) {
        const Tags tags = {{"highway", "residential"}, {"name", "Street " + std::to_string(i)}};
        const Summary calls = way(*theme, tags, RuleDefsClosed::NO);
        EXPECT_EQ(calls, way(*fresh, tags, RuleDefsClosed::NO)) << "way " << i;
        ASSERT_GE(calls.size(), 2u);
        EXPECT_NE(calls[1].find("Street " + std::to_string(i)), std::string::npos) << calls[1];
    }
    // "Street 7" is named by a rule; the others share one entry.
    EXPECT_EQ(theme->matchingCache->size(), 2u);
    const Tags unnamed = {{"highway", "residential"}, {"bridge", "yes"}};
    EXPECT_EQ(way(*theme, unnamed, RuleDefsClosed::NO), way(*fresh, unnamed, RuleDefsClosed::NO));
    EXPECT_EQ(theme->matchingCache->size(), 3u);
}

} // namespace
