// Ways around a tile that only their labels can reach it are first asked whether they
// can give one at all; a way told no must be one whose matching gives no caption, path
// text or area symbol.
#include "rendertheme/RenderTheme.h"
#include "rendertheme/RenderThemeHandler.h"
#include "rendertheme/XmlRenderTheme.h"
#include "rendertheme/support/FakeGraphicAdapter.h"
#include "rendertheme/support/LargeRenderTheme.h"
#include "rendertheme/support/RecordingRenderCallback.h"
#include "rendertheme/support/ScopedMapSettings.h"
#include "rendertheme/support/TemporaryThemeFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace MapRenderTheme;
using MapRenderThemeTest::RecordingRenderCallback;
using MapRenderThemeTest::RenderCall;

namespace {

using Tags = std::vector<MapCore::Tag>;

// Captions and path texts under keyed rules, symbols under keyed rules and zoom limits,
// a symbol for points only, and lines and areas that give no label.
const char* const kLabelTheme = R"(<?xml version="1.0" encoding="UTF-8"?>
<rendertheme xmlns="http://mapsforge.org/renderTheme" version="1">
  <rule e="way" k="highway" v="*">
    <line stroke="#FF0000" stroke-width="2"/>
    <rule e="way" k="*" v="*" zoom-min="15">
      <pathText k="name" font-size="12"/>
    </rule>
    <pathText k="ref" font-size="10"/>
  </rule>
  <rule e="way" k="building" v="*" closed="yes">
    <area fill="#808080"/>
    <rule e="way" k="*" v="*" zoom-min="17">
      <caption k="addr:housenumber" font-size="8"/>
    </rule>
  </rule>
  <rule e="any" k="amenity|shop" v="*" zoom-min="16">
    <symbol src="shop.png"/>
  </rule>
  <rule e="node" k="tourism" v="*">
    <symbol src="view.png"/>
    <caption k="name" font-size="9"/>
  </rule>
  <rule e="way" k="landuse" v="*">
    <area fill="#00FF00"/>
    <lineSymbol src="fence.png"/>
  </rule>
</rendertheme>
)";

// The same with a symbol under no key: every way may have one.
const char* const kKeylessSymbolTheme = R"(<?xml version="1.0" encoding="UTF-8"?>
<rendertheme xmlns="http://mapsforge.org/renderTheme" version="1">
  <rule e="way" k="*" v="*" closed="yes" zoom-min="14">
    <symbol src="dot.png"/>
  </rule>
  <rule e="way" k="highway" v="*">
    <line stroke="#FF0000" stroke-width="2"/>
  </rule>
</rendertheme>
)";

class WayLabels : public ::testing::Test {
protected:
    std::shared_ptr<RenderTheme> load(const std::string& text)
    {
        MapRenderThemeTest::TemporaryThemeFile file(text);
        return RenderThemeHandler::getRenderTheme(adapter, XmlRenderTheme(file.path(), file.directory()));
    }

    static bool labelled(RenderTheme& theme, const Tags& tags, uint8_t zoom, RuleDefsClosed::Closed closed)
    {
        RecordingRenderCallback callback;
        theme.matchWay(callback, tags, zoom, closed);
        for (const RenderCall& call : callback.calls) {
            if (call.kind == RenderCall::AREA_CAPTION || call.kind == RenderCall::AREA_SYMBOL
                || call.kind == RenderCall::WAY_TEXT)
                return true;
        }
        return false;
    }

    // Every way told no gives no label, open or closed; returns how many were told no.
    static int checkAgainstMatching(RenderTheme& theme, const std::vector<Tags>& ways, const std::vector<int>& zooms)
    {
        int refused = 0;
        for (const int zoom : zooms) {
            for (const Tags& tags : ways) {
                const auto z = static_cast<uint8_t>(zoom);
                if (theme.mayLabelWay(tags, z))
                    continue;
                ++refused;
                for (const auto closed : {RuleDefsClosed::YES, RuleDefsClosed::NO}) {
                    EXPECT_FALSE(labelled(theme, tags, z, closed))
                        << "zoom " << zoom << ", closed " << (closed == RuleDefsClosed::YES) << ", "
                        << describe(tags);
                }
            }
        }
        return refused;
    }

    static std::string describe(const Tags& tags)
    {
        std::ostringstream text;
        for (const MapCore::Tag& tag : tags)
            text << tag.key << '=' << tag.value << ' ';
        return text.str();
    }

    // Tags as the test maps and real cities have them, in random combinations.
    static std::vector<Tags> randomWays(std::size_t count)
    {
        const std::vector<std::pair<std::string, std::vector<std::string>>> vocabulary = {
            {"highway", {"residential", "primary", "footway", "service", "bus_stop", "pedestrian"}},
            {"building", {"yes", "house", "church", "apartments"}},
            {"amenity", {"parking", "restaurant", "school", "place_of_worship", "hospital", "fuel"}},
            {"shop", {"supermarket", "bakery"}},
            {"tourism", {"hotel", "museum", "viewpoint", "attraction"}},
            {"leisure", {"park", "pitch", "playground"}},
            {"landuse", {"residential", "grass", "forest", "retail"}},
            {"natural", {"water", "wood", "peak"}},
            {"waterway", {"river", "stream", "canal"}},
            {"railway", {"rail", "tram", "station"}},
            {"historic", {"castle", "monument"}},
            {"place", {"square", "island"}},
            {"aeroway", {"aerodrome", "runway"}},
            {"boundary", {"administrative"}},
            {"bridge", {"yes"}},
            {"tunnel", {"yes"}},
            {"oneway", {"yes", "-1"}},
            {"layer", {"1", "-1"}},
            {"name", {"Main Street", "yes", "Town Hall", "\xD0\x9C\xD0\xB8\xD1\x80"}},
            {"ref", {"B 7", "A1"}},
            {"addr:housenumber", {"12", "3a"}},
            {"ele", {"2103"}},
        };
        std::mt19937 random(20261214u);
        std::vector<Tags> ways;
        ways.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            Tags tags;
            const int n = 1 + static_cast<int>(random() % 4);
            for (int j = 0; j < n; ++j) {
                const auto& entry = vocabulary[random() % vocabulary.size()];
                tags.emplace_back(entry.first, entry.second[random() % entry.second.size()]);
            }
            ways.push_back(std::move(tags));
        }
        return ways;
    }

    MapRenderThemeTest::ScopedMapSettings settings;
    std::shared_ptr<MapRenderThemeTest::FakeGraphicAdapter> adapter =
        std::make_shared<MapRenderThemeTest::FakeGraphicAdapter>();
};

TEST_F(WayLabels, ToldByTheKeysThatLabelInstructionsAndTheirRulesNeed)
{
    struct Case {
        Tags tags;
        int zoom;
        bool mayLabel;
    };
    const std::vector<Case> cases = {
        {{{"highway", "residential"}}, 16, false},
        {{{"highway", "residential"}, {"name", "Main Street"}}, 14, false}, // names from 15 on
        {{{"highway", "residential"}, {"name", "Main Street"}}, 15, true},
        {{{"highway", "primary"}, {"ref", "B 7"}}, 10, true},
        {{{"building", "yes"}, {"name", "Town Hall"}}, 18, false},            // buildings show numbers only
        {{{"building", "yes"}, {"addr:housenumber", "12"}}, 16, false},
        {{{"building", "yes"}, {"addr:housenumber", "12"}}, 17, true},
        {{{"landuse", "grass"}, {"name", "Green"}}, 18, false},               // areas and line symbols only
        {{{"amenity", "parking"}}, 15, false},
        {{{"amenity", "parking"}}, 16, true},
        {{{"shop", "bakery"}, {"building", "yes"}}, 18, true},
        {{{"tourism", "museum"}, {"name", "Museum"}}, 18, false},             // points only
        {{}, 18, false},
    };
    const auto theme = load(kLabelTheme);
    ASSERT_TRUE(theme);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(theme->mayLabelWay(cases[i].tags, static_cast<uint8_t>(cases[i].zoom)), cases[i].mayLabel)
            << "case " << i << ": " << describe(cases[i].tags);
    }
    // The answers follow the zoom level asked about, also back and forth.
    EXPECT_TRUE(theme->mayLabelWay(cases[2].tags, 15));
    EXPECT_FALSE(theme->mayLabelWay(cases[1].tags, 14));

    const auto keyless = load(kKeylessSymbolTheme);
    ASSERT_TRUE(keyless);
    EXPECT_FALSE(keyless->mayLabelWay({{"highway", "residential"}}, 13));
    EXPECT_TRUE(keyless->mayLabelWay({{"highway", "residential"}}, 14));
}

// Differential: over thousands of random ways at every zoom level a map view shows
// labels in, each theme's no is matched against what matching the way really gives.
TEST_F(WayLabels, AWayToldNoGivesNoLabelInAnyTheme)
{
    const std::vector<Tags> ways = randomWays(3000);
    const std::vector<int> zooms = {8, 12, 14, 15, 16, 17, 18, 20};

    const auto small = load(kLabelTheme);
    ASSERT_TRUE(small);
    EXPECT_GT(checkAgainstMatching(*small, ways, zooms), 1000);

    std::ifstream defaultStyle(std::string(TESSELIN_SOURCE_DIR) + "/app/osmarender/osmarender.xml");
    ASSERT_TRUE(defaultStyle.good());
    std::stringstream text;
    text << defaultStyle.rdbuf();
    const auto osmarender = load(text.str());
    ASSERT_TRUE(osmarender);
    // Most unnamed ways of a city give no label at the zoom levels of a town view.
    EXPECT_FALSE(osmarender->mayLabelWay({{"building", "yes"}}, 14));
    EXPECT_FALSE(osmarender->mayLabelWay({{"highway", "residential"}}, 14));
    EXPECT_TRUE(osmarender->mayLabelWay({{"highway", "residential"}, {"name", "Main Street"}}, 16));
    EXPECT_GT(checkAgainstMatching(*osmarender, ways, zooms), 1000);

    const auto large = load(TesselinTest::LargeRenderTheme::xml());
    ASSERT_TRUE(large);
    checkAgainstMatching(*large, ways, zooms);
    large->destroy();
}

} // namespace
