// Labels of elements that lie farther from a tile than their shapes can reach: a long
// caption of a small area and a long street name that a name of a far street crosses.
// Every tile the label reaches must know the element, so that the label is drawn whole
// or not at all, whatever the order in which the tiles are rendered.
#include "canvas/AGGBitmap.h"
#include "renderer/DatabaseRenderer.h"
#include "renderer/support/RenderTestSupport.h"
#include "renderer/support/SceneBuilder.h"
#include "rendertheme/RenderThemeHandler.h"
#include "rendertheme/XmlRenderTheme.h"
#include "rendertheme/support/ScopedMapSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace MapGenerator;
using MapGeneratorTest::Pixels;
using MapGeneratorTest::RenderFixtures;
using MapGeneratorTest::Rgba;
using MapGeneratorTest::SceneBuilder;

namespace {

// Water areas with a caption, roads with their names along them; black text on white,
// blue and red.
const char* const kTheme = R"(<?xml version="1.0" encoding="UTF-8"?>
<rendertheme xmlns="http://mapsforge.org/renderTheme" version="1" map-background="#FFFFFF">
  <rule e="way" k="natural" v="water" closed="yes">
    <area fill="#8080FF"/>
    <caption k="name" font-size="16" fill="#000000"/>
  </rule>
  <rule e="way" k="highway" v="primary">
    <line stroke="#FF8080" stroke-width="4" stroke-linecap="butt"/>
    <pathText k="name" font-size="12" fill="#000000"/>
  </rule>
</rendertheme>
)";

const Rgba BLACK{0, 0, 0, 255};
// Zoom 16 on a map of base zoom 12: a query answers the whole tile of zoom 14 around
// the block, so the reader hands every tile the elements of its neighbours.
const MapCore::Tile ORIGIN(35200, 21480, 16);

class LabelReach : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!services.hasFonts()) {
            GTEST_SKIP() << "fonts not provided";
        }
        MapRenderTheme::RenderThemeHandler::setTraceSink([](const std::string&) {});
        theme = std::make_shared<MapRenderTheme::XmlRenderTheme>(folder.write("theme.xml", std::string(kTheme)),
                                                                 folder.path());
    }

    // The 3 x 3 block from ORIGIN rendered in the given order by one renderer, stitched.
    std::shared_ptr<AGGBitmap> render(const TesselinTest::MapFileSpec& spec, const std::vector<int>& order)
    {
        DatabaseRenderer renderer(RenderFixtures::openMap(spec));
        std::vector<std::shared_ptr<AGGBitmap>> tiles(9);
        for (int index : order) {
            const MapCore::Tile tile(ORIGIN.tileX + index % 3, ORIGIN.tileY + index / 3, ORIGIN.zoomLevel);
            tiles[static_cast<size_t>(index)] = RenderFixtures::tileBitmap();
            EXPECT_TRUE(renderer.executeJob(RenderFixtures::job(tile, theme), tiles[static_cast<size_t>(index)]));
        }
        return Pixels::stitch(tiles, 3, 3);
    }

    static std::size_t text(AGGBitmap& block, int x1, int y1, int x2, int y2)
    {
        return Pixels::count(block, BLACK, 60, x1, y1, x2, y2);
    }

    MapRenderThemeTest::ScopedMapSettings settings;
    MapGeneratorTest::CanvasServices services;
    MapGeneratorTest::TemporaryFolder folder;
    std::shared_ptr<MapRenderTheme::XmlRenderTheme> theme;
};

const std::vector<std::vector<int>> kOrders = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1, 0}, {4, 7, 1, 3, 5, 0, 2, 6, 8}};

// A small pond in the right column whose caption is wider than the pond and reaches
// back into the bottom middle tile, although the pond lies farther than half a tile
// from it: the caption is drawn across the border in every order.
TEST_F(LabelReach, LongCaptionOfAFarAreaIsDrawnInAnyTileOrder)
{
    SceneBuilder scene(ORIGIN, 4, 12);
    scene.area(SceneBuilder::WATER, {{660, 620}, {700, 620}, {700, 660}, {660, 660}}, 5,
               "Il-Port il-Kbir ta' Marsamxett u l-Belt Valletta");
    std::vector<std::shared_ptr<AGGBitmap>> blocks;
    for (const auto& order : kOrders) {
        blocks.push_back(render(scene.spec, order));
        AGGBitmap& block = *blocks.back();
        // Both halves: in the bottom middle tile and in the pond's own tile.
        EXPECT_GT(text(block, 440, 600, 512, 680), 20u) << "order starting " << order.front();
        EXPECT_GT(text(block, 560, 600, 768, 680), 100u) << "order starting " << order.front();
    }
    Pixels::writePng(MapGeneratorTest::outputPath("label-reach-far-area-caption.png"), *blocks[1]);
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        EXPECT_EQ(Pixels::differences(*blocks[0], *blocks[i], 2), 0u) << "order " << i;
    }
}

// A long street name reaches from the right column into the centre tile; a longer street
// farther than half a tile from the centre crosses it there, and its name outranks it.
// The centre tile must know that street too, or it keeps a piece of the name that the
// right tile drops.
TEST_F(LabelReach, LongStreetNameCrossedByAFarStreetIsWholeOrGone)
{
    SceneBuilder scene(ORIGIN, 4, 12);
    scene.way(SceneBuilder::PRIMARY, {{440, 300}, {760, 300}}, 5, "Triq il-Kbira ta' San Gwann tal-Gharghar");
    scene.way(SceneBuilder::PRIMARY, {{690, 0}, {690, 600}}, 5, "Triq ir-Repubblika ta' Malta u Ghawdex");
    for (const auto& order : kOrders) {
        auto block = render(scene.spec, order);
        Pixels::writePng(MapGeneratorTest::outputPath("label-reach-crossed-name-" + std::to_string(order.front()) +
                                                      ".png"),
                         *block);
        // The long street's name lies on y 300, left and right of the tile border at
        // x 512 (away from the crossing street's name at x 690).
        const std::size_t left = text(*block, 440, 290, 512, 310);
        const std::size_t right = text(*block, 512, 290, 680, 310);
        EXPECT_EQ(left > 0, right > 0) << "left " << left << " right " << right << ", order starting "
                                       << order.front();
        // The crossing street's name is drawn.
        EXPECT_GT(text(*block, 680, 150, 700, 450), 50u);
    }
}

} // namespace
