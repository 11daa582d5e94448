// Absurd sizes in a theme: stroke widths, radii and text halos far beyond a tile are
// drawn at a bound where a larger value cannot change the tile, so that one value cannot
// keep the renderer busy for minutes.
#include "canvas/AGGBitmap.h"
#include "canvas/AGGGraphics.h"
#include "core/CNumbers.h"
#include "renderer/DatabaseRenderer.h"
#include "renderer/support/RenderTestSupport.h"
#include "renderer/support/SceneBuilder.h"
#include "rendertheme/Caption.h"
#include "rendertheme/DrawingLimits.h"
#include "rendertheme/PathText.h"
#include "rendertheme/RenderThemeHandler.h"
#include "rendertheme/XmlRenderTheme.h"
#include "rendertheme/support/RecordingRenderCallback.h"
#include "rendertheme/support/ScopedMapSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace MapGenerator;
using MapGeneratorTest::Pixels;
using MapGeneratorTest::RenderFixtures;
using MapGeneratorTest::SceneBuilder;
using MapRenderTheme::DrawingLimits;
using MapRenderThemeTest::RenderCall;

namespace {

struct LimitCase {
    const char* what;
    // The theme with VALUE where the size goes.
    const char* theme;
    const char* absurd;
    std::function<float()> limit;
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.what;
}

std::string themeWith(const char* body, const std::string& value)
{
    std::string xml = body;
    const std::string::size_type at = xml.find("VALUE");
    return xml.replace(at, 5, value);
}

const char* const kHead = R"(<?xml version="1.0" encoding="UTF-8"?>
<rendertheme xmlns="http://mapsforge.org/renderTheme" version="1" map-background="#FFFFFF")";

class ThemeLimits : public ::testing::TestWithParam<LimitCase> {
protected:
    std::shared_ptr<MapRenderTheme::XmlRenderTheme> write(const std::string& name, const std::string& value)
    {
        return std::make_shared<MapRenderTheme::XmlRenderTheme>(
            folder.write(name, std::string(kHead) + themeWith(GetParam().theme, value)), folder.path());
    }

    MapRenderThemeTest::ScopedMapSettings settings;
    MapGeneratorTest::CanvasServices services;
    MapGeneratorTest::TemporaryFolder folder;
};

// The largest size the theme draws with: stroke widths, radii and halos.
float largestSize(MapRenderTheme::RenderTheme& theme)
{
    MapRenderThemeTest::RecordingRenderCallback recorder;
    const uint8_t zoom = 12;
    theme.matchWay(recorder, {MapCore::Tag("highway", "primary"), MapCore::Tag("name", "Triq il-Kbira")}, zoom,
                   MapRenderTheme::RuleDefsClosed::NO);
    theme.matchWay(recorder, {MapCore::Tag("landuse", "grass")}, zoom, MapRenderTheme::RuleDefsClosed::YES);
    theme.matchNode(recorder, {MapCore::Tag("natural", "tree")}, zoom);
    theme.matchNode(recorder, {MapCore::Tag("place", "town"), MapCore::Tag("name", "Mdina")}, zoom);
    float largest = 0.0f;
    for (const RenderCall& call : recorder.calls) {
        largest = std::max(largest, call.radius);
        if (call.stroke) {
            largest = std::max(largest, call.stroke->getStrokeWidth());
        }
        if (call.kind == RenderCall::POI_CAPTION) {
            largest = std::max(largest,
                               static_cast<const MapRenderTheme::Caption*>(call.instruction)->stroke->getStrokeWidth());
        }
        if (call.kind == RenderCall::WAY_TEXT) {
            largest = std::max(largest,
                               static_cast<const MapRenderTheme::PathText*>(call.instruction)->stroke->getStrokeWidth());
        }
    }
    return largest;
}

TEST_P(ThemeLimits, AbsurdSizeIsBoundedAndDrawsLikeTheBound)
{
    const LimitCase& c = GetParam();
    const float limit = c.limit();
    const auto absurd = write("absurd.xml", c.absurd);
    const auto bounded = write("bounded.xml", MapCore::CNumbers::format("%.9g", static_cast<double>(limit)));

    auto loaded = MapRenderTheme::RenderThemeHandler::getRenderTheme(AGGGraphics::INSTANCE, *absurd);
    ASSERT_TRUE(loaded);
    // Zoom 12 widens nothing; the text keeps its size.
    loaded->scaleStrokeWidth(1.0f);
    loaded->scaleTextSize(1.0f);
    const float largest = largestSize(*loaded);
    loaded->destroy();
    ASSERT_FLOAT_EQ(largest, limit);

    if (!services.hasFonts()) {
        GTEST_SKIP() << "fonts not provided";
    }
    const MapCore::Tile tile(2200, 1342, 12);
    SceneBuilder scene(tile);
    scene.way(SceneBuilder::PRIMARY, {{-40, 100}, {120, 140}, {300, 90}}, 5, "Triq il-Kbira")
        .area(SceneBuilder::GRASS, {{150, 160}, {220, 160}, {220, 230}, {150, 230}})
        .poi(SceneBuilder::TREE, 60, 200)
        .poi(SceneBuilder::TOWN, 180, 40, "Mdina");
    std::vector<std::shared_ptr<AGGBitmap>> tiles;
    for (const auto& theme : {absurd, bounded}) {
        DatabaseRenderer renderer(RenderFixtures::openMap(scene.spec));
        tiles.push_back(RenderFixtures::tileBitmap());
        ASSERT_TRUE(renderer.executeJob(RenderFixtures::job(tile, theme), tiles.back()));
    }
    EXPECT_EQ(Pixels::differences(*tiles[0], *tiles[1], 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ThemeLimits,
    ::testing::Values(
        LimitCase{"line", R"(>
  <rule e="way" k="highway" v="primary"><line stroke="#FF0000" stroke-width="VALUE"/></rule>
</rendertheme>)",
                  "1e9", [] { return DrawingLimits::maxStrokeWidth(); }},
        LimitCase{"base stroke width", R"( base-stroke-width="VALUE">
  <rule e="way" k="highway" v="primary"><line stroke="#FF0000" stroke-width="1"/></rule>
</rendertheme>)",
                  "1e9", [] { return DrawingLimits::maxStrokeWidth(); }},
        LimitCase{"area outline", R"(>
  <rule e="way" k="landuse" v="grass" closed="yes"><area fill="#00FF00" stroke="#006600" stroke-width="VALUE"/></rule>
</rendertheme>)",
                  "1e9", [] { return DrawingLimits::maxStrokeWidth(); }},
        LimitCase{"circle", R"(>
  <rule e="node" k="natural" v="tree"><circle r="VALUE" fill="#008000"/></rule>
</rendertheme>)",
                  "1e9", [] { return DrawingLimits::maxRadius(); }},
        LimitCase{"caption halo", R"(>
  <rule e="node" k="place" v="town"><caption k="name" font-size="16" fill="#000000" stroke="#FFFF00" stroke-width="VALUE"/></rule>
</rendertheme>)",
                  "1e15", [] { return DrawingLimits::maxHaloWidth(16.0f); }},
        LimitCase{"path text halo", R"(>
  <rule e="way" k="highway" v="primary"><line stroke="#FF0000" stroke-width="2"/>
    <pathText k="name" font-size="12" fill="#000000" stroke="#FFFF00" stroke-width="VALUE"/></rule>
</rendertheme>)",
                  "1e15", [] { return DrawingLimits::maxHaloWidth(12.0f); }}));

} // namespace
