// Names of crossing streets rendered through the whole renderer: a dense town drawn with
// the default style gives the same picture in any tile order.
#include "canvas/AGGBitmap.h"
#include "renderer/DatabaseRenderer.h"
#include "renderer/support/RenderTestSupport.h"
#include "renderer/support/SceneBuilder.h"
#include "rendertheme/XmlRenderTheme.h"
#include "rendertheme/support/ScopedMapSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#ifndef TESSELIN_THEME_FILE
#define TESSELIN_THEME_FILE ""
#endif

using namespace MapGenerator;
using MapGeneratorTest::Pixels;
using MapGeneratorTest::RenderFixtures;
using MapGeneratorTest::SceneBuilder;

namespace {


// Fixture for whole-renderer tests: each test gets its own scoped map settings and canvas
// services, and the test body is skipped when no fonts were found, because street names would then
// draw nothing and the comparison would prove nothing.
class WayTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!services.hasFonts()) {
            GTEST_SKIP() << "fonts not provided";
        }
    }

    // Renders the tiles of a grid in the given order with one renderer, so anything the renderer
    // carries from one job to the next can change the picture. Each bitmap is stored at its
    // row-major grid index, not at its rendering position, so the result is always in grid order.
    // For example, with 3 columns, index 5 is the tile (origin.tileX + 2, origin.tileY + 1).
    std::vector<std::shared_ptr<AGGBitmap>> render(DatabaseRenderer& renderer,
                                                   const std::shared_ptr<MapRenderTheme::XmlRenderTheme>& theme,
                                                   const MapCore::Tile& origin, int columns,
                                                   const std::vector<int>& order)
    {
        // The vector is sized by the order, so the order must be a permutation of 0 .. n-1. An
        // index outside that range writes past the vector, and a missing index leaves a null slot
        // for stitch to dereference.
        std::vector<std::shared_ptr<AGGBitmap>> tiles(order.size());
        for (int index : order) {
            const MapCore::Tile tile(origin.tileX + index % columns, origin.tileY + index / columns,
                                     origin.zoomLevel);
            tiles[static_cast<size_t>(index)] = RenderFixtures::tileBitmap();
            // EXPECT rather than ASSERT, so a failed job still leaves the remaining tiles rendered
            // and written out.
            EXPECT_TRUE(renderer.executeJob(RenderFixtures::job(tile, theme), tiles[static_cast<size_t>(index)]));
        }
        return tiles;
    }

    MapRenderThemeTest::ScopedMapSettings settings;
    MapGeneratorTest::CanvasServices services;
    MapGeneratorTest::TemporaryFolder folder;
};

// A dense writer-made town: named streets crossing at many angles, buildings and named
// places. Rendered with the default style as 3 x 3 tiles in two orders at zoom 16 and
// 18, it gives the same picture both ways, written for a person to look at.
TEST_F(WayTexts, DenseTownWithTheDefaultStyleLooksTheSameInAnyTileOrder)
{
    // Only checks that the style file can be opened, so a style that was not built skips the test
    // instead of failing it.
    std::ifstream probe(TESSELIN_THEME_FILE);
    if (!probe) {
        GTEST_SKIP() << "default style not built: " << TESSELIN_THEME_FILE;
    }
    // The second argument is the style's folder with its trailing '/': "a/b/style.xml" gives
    // "a/b/". With no '/' at all, rfind returns npos, npos + 1 wraps to 0, and the folder is
    // empty.
    const auto theme = std::make_shared<MapRenderTheme::XmlRenderTheme>(
        TESSELIN_THEME_FILE, std::string(TESSELIN_THEME_FILE).substr(0, std::string(TESSELIN_THEME_FILE).rfind('/') + 1));
    const char* names[] = {"Triq San Gwann",       "Triq ir-Repubblika", "Triq il-Merkanti", "Triq Santa Lucija",
                           "Triq l-Ifran",         "Triq San Pawl",      "Triq id-Dejqa",    "Triq Zekka",
                           "Triq il-Batterija",    "Triq Sant'Orsla",    "Triq San Kristofru", "Triq l-Arcisqof",
                           "Triq San Duminku",     "Triq Melita",        "Triq Nofsinhar",   "Triq it-Teatru l-Antik"};
    for (uint8_t zoom : {uint8_t(16), uint8_t(18)}) {
        const int shift = zoom - 16;
        // Each zoom step doubles the tile numbers, so both zooms start at the same ground corner:
        // at zoom 18, shift 2 makes tileX 35200 * 4 = 140800.
        const MapCore::Tile origin(35200LL << shift, 21480LL << shift, zoom);
        SceneBuilder scene(origin, 4);
        // The casts below pick tags by their position in these lists: tag(2) is the building tag
        // and tag(3) the park tag.
        scene.spec.wayTags = {"highway=residential", "highway=secondary", "building=yes", "leisure=park",
                              "highway=tertiary"};
        scene.spec.poiTags = {"place=suburb", "amenity=cafe", "shop=bakery"};
        const auto tag = [](int i) { return static_cast<SceneBuilder::WayTag>(i); };
        // Long streets through the block at many angles, crossing each other.
        for (int i = 0; i < 16; ++i) {
            // The angles step by 23 degrees from 7: street 0 lies at 7 degrees and street 15 at
            // 352, so no two streets are parallel.
            const double angle = (i * 23.0 + 7.0) * M_PI / 180.0;
            // Street centres lie on a 4 x 4 grid 170 apart starting at 120. Street 5, for example,
            // is centred at (290, 290).
            const double cx = 120.0 + (i % 4) * 170.0;
            const double cy = 120.0 + (i / 4) * 170.0;
            const double dx = std::cos(angle) * 700.0;
            const double dy = std::sin(angle) * 700.0;
            // Nine points from -700 to +700 around the centre, 175 apart, so each name has several
            // segments to follow.
            std::vector<std::pair<double, double>> points;
            for (int k = -4; k <= 4; ++k) {
                points.emplace_back(cx + dx * k / 4.0, cy + dy * k / 4.0);
            }
            // The kind cycles with i % 3: 0 gives tag 1, 1 gives tag 0, and 2 gives tag 4. This
            // mixes secondary, residential and tertiary streets with their different text styles.
            scene.way(tag(i % 3 == 0 ? 1 : (i % 3 == 1 ? 0 : 4)), points, 5, names[i]);
        }
        // Blocks of houses and a park with its name.
        for (int i = 0; i < 24; ++i) {
            // A 6 x 4 grid of 22 x 16 houses, spaced 125 across and 180 down.
            const double x = 30.0 + (i % 6) * 125.0;
            const double y = 40.0 + (i / 6) * 180.0;
            scene.area(tag(2), {{x, y}, {x + 22, y}, {x + 22, y + 16}, {x, y + 16}});
        }
        scene.area(tag(3), {{300, 300}, {460, 300}, {460, 420}, {300, 420}}, 5, "Gnien Upper Barrakka");
        // Nine points on a 3 x 3 grid 260 apart, with the kind and the name prefix both chosen by
        // i % 3. For example, i = 4 gives kind 1 at (340, 350) named "Kafe 4".
        for (int i = 0; i < 9; ++i) {
            scene.poi(static_cast<SceneBuilder::PoiTag>(i % 3), 80.0 + (i % 3) * 260.0, 90.0 + (i / 3) * 260.0,
                      std::string(i % 3 == 0 ? "Il-Belt " : (i % 3 == 1 ? "Kafe " : "Forn ")) + std::to_string(i));
        }
        std::vector<std::shared_ptr<AGGBitmap>> stitched;
        // The second order starts with the centre tile and then jumps around, so placement
        // decisions made in neighbouring tiles happen in a different sequence.
        for (const std::vector<int>& order : {std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8},
                                              std::vector<int>{4, 8, 0, 6, 2, 7, 1, 5, 3}}) {
            // A fresh renderer over a fresh in-memory map for each order, so nothing is shared
            // between the two runs except the theme.
            DatabaseRenderer renderer(RenderFixtures::openMap(scene.spec));
            stitched.push_back(Pixels::stitch(render(renderer, theme, origin, 3, order), 3, 3));
        }
        const std::string file = "crossing-streets-z" + std::to_string(zoom);
        // Both images are written before the comparison, so they are available for inspection even
        // when the comparison fails.
        Pixels::writePng(MapGeneratorTest::outputPath(file + ".png"), *stitched[0]);
        Pixels::writePng(MapGeneratorTest::outputPath(file + "-centre-first.png"), *stitched[1]);
        // Tolerance 0: every channel of every pixel must match exactly.
        EXPECT_EQ(Pixels::differences(*stitched[0], *stitched[1], 0), 0u) << "zoom " << int(zoom);
    }
}

} // namespace
