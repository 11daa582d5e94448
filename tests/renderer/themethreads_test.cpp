// Two standalone renderers that load different themes on two threads at once: each
// must draw what it draws alone.

#include "canvas/AGGBitmap.h"
#include "canvas/AGGPaint.h"
#include "canvas/StandardFontProvider.h"
#include "mapreader/support/MapFileWriter.h"
#include "mapreader/support/MemoryFile.h"
#include "renderer/TesselinMapRenderer.h"
#include "renderer/support/RenderTestSupport.h"
#include "rendertheme/support/ScopedMapSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using MapGenerator::AGGBitmap;
using MapGeneratorTest::Pixels;
using MapGeneratorTest::RenderFixtures;
using MapGeneratorTest::Rgba;
using MapGeneratorTest::TemporaryFolder;

namespace {

// The one tile every renderer draws; the map below is laid out in this tile's pixel coordinates.
const MapCore::Tile kThreadsTile(8700, 5800, 14);

// Returns the variable's integer only when atoi gives a positive value; unset, "0", "-3" or "abc"
// (atoi gives 0) all return the fallback.
int envInt(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// A theme whose grass and road take the given colours, behind many rules of keys and
// values of its own, so that building it keeps the shared matcher maps busy.
std::string theme(const std::string& tag, const char* grass, const char* road, int fillerRules)
{
    // Only the last two rules match anything in the map; the filler rules come first so they must
    // all be built before them.
    std::ostringstream xml;
    xml << R"(<?xml version="1.0" encoding="UTF-8"?>)"
        << R"(<rendertheme xmlns="http://mapsforge.org/renderTheme" version="1" map-background="#F0F0E0">)";
    for (int i = 0; i < fillerRules; ++i) {
        // Every key and value carries the tag prefix, so themes "a" and "b" name disjoint keys,
        // and none of them occurs on the map's ways.
        xml << "<rule e=\"way\" k=\"" << tag << "k" << i << "|" << tag << "x" << i << "\" v=\"" << tag << "v" << i
            << "|" << tag << "w" << i << "\"><rule e=\"any\" k=\"" << tag << "n" << i
            << "\" v=\"~\"><line stroke=\"#123456\" stroke-width=\"1\"/></rule>"
            << "<caption k=\"ref\" font-size=\"9\" fill=\"#000000\"/></rule>";
    }
    xml << "<rule e=\"way\" k=\"landuse\" v=\"grass\" closed=\"yes\"><area fill=\"" << grass << "\"/></rule>"
        << "<rule e=\"way\" k=\"highway\" v=\"primary\"><line stroke=\"" << road
        << "\" stroke-width=\"6\"/><pathText k=\"name\" font-size=\"12\" fill=\"#000000\"/></rule>"
        << "</rendertheme>";
    return xml.str();
}

// The map covers the tile and its eight neighbours: from 256 pixels left and above the tile to
// 512, the far corner of the next tile. Each bound is pulled inward by the inset.
std::vector<uint8_t> map()
{
    auto at = [](double px, double py) { return RenderFixtures::geoAt(kThreadsTile, px, py); };
    const MapCore::GeoPoint topLeft = at(-256, -256);
    const MapCore::GeoPoint bottomRight = at(512, 512);
    const double inset = 0.00001;
    TesselinTest::MapFileSpec spec =
        TesselinTest::MapFileSpec::simple(bottomRight.latitude + inset, topLeft.longitude + inset,
                                          topLeft.latitude - inset, bottomRight.longitude - inset, 14, 0, 20);
    spec.wayTags = {"landuse=grass", "highway=primary"};
    // A closed ring spanning pixels 20 to 200, about 180 by 180 = 32400 pixels of grass, which is
    // why a count above 20000 marks the theme's grass colour as drawn.
    TesselinTest::WaySpec grass =
        TesselinTest::WaySpec::line({at(20, 20), at(200, 20), at(200, 200), at(20, 200), at(20, 20)}, {0});
    // Runs from 20 pixels left of the tile to 20 right of it along row 230, so the named road
    // crosses the whole tile and gets path text.
    TesselinTest::WaySpec road = TesselinTest::WaySpec::line({at(-20, 230), at(276, 230)}, {1});
    road.name = "Lange Straße";
    spec.ways = {grass, road};
    return TesselinTest::MapFileWriter::write(spec);
}

class ThemeThreads : public ::testing::Test {
protected:
    // Each renderer gets its own font provider, theme and in-memory copy of the map; EXPECT_TRUE
    // is non-fatal, so a failed map load still returns the renderer and shows up later as a
    // missing tile.
    std::unique_ptr<TesselinMapRenderer> renderer(const std::string& themePath)
    {
        auto made = std::make_unique<TesselinMapRenderer>(
            256, std::make_shared<StandardFontProvider>(MapGeneratorTest::CanvasServices::fontsDirectory().c_str()));
        made->changeRenderTheme(themePath, folder.path(), 1.0f);
        EXPECT_TRUE(made->changeMapFile(std::make_unique<TesselinTest::MemoryFile>(map()),
                                        TesselinMapRenderer::MAP_FILE));
        return made;
    }

    // The renderers change the process-wide slots; the services put them back.
    MapGeneratorTest::CanvasServices services;
    MapRenderThemeTest::ScopedMapSettings settings;
    // Holds the theme files written by the test; its path goes to every theme change.
    TemporaryFolder folder;
};

} // namespace

TEST_F(ThemeThreads, TwoRenderersLoadingDifferentThemesAtOnceDrawAsAlone)
{
    const std::string paths[2] = {folder.write("a.xml", theme("a", "#00C800", "#FF0000", 200)),
                                  folder.write("b.xml", theme("b", "#0000C8", "#FFA000", 200))};
    // The grass fill of theme a is #00C800 and of theme b #0000C8, hence these two colours.
    const Rgba grass[2] = {Rgba{0, 200, 0, 255}, Rgba{0, 0, 200, 255}};
    std::unique_ptr<TesselinMapRenderer> renderers[2] = {renderer(paths[0]), renderer(paths[1])};

    // Reference tiles drawn one renderer at a time, before any thread starts; every threaded round
    // must match them pixel for pixel.
    std::shared_ptr<AGGBitmap> alone[2];
    for (int i = 0; i < 2; ++i) {
        alone[i] = renderers[i]->getTestTile(kThreadsTile.tileX, kThreadsTile.tileY, kThreadsTile.zoomLevel);
        ASSERT_NE(alone[i], nullptr);
        ASSERT_GT(Pixels::count(*alone[i], grass[i]), 20000u) << i;
    }

    // Every round names a new theme object, so that each tile builds its theme anew.
    const int rounds = envInt("TESSELIN_THEME_THREAD_ROUNDS", 8);
    // Each thread writes only its own slot, and both are read only after the joins.
    int differing[2] = {0, 0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        // Everything is captured by reference except the index, which each thread takes by value
        // so the two loops use different renderers.
        threads.emplace_back([&, i] {
            for (int round = 0; round < rounds; ++round) {
                renderers[i]->changeRenderTheme(paths[i], folder.path(), 1.0f);
                auto tile = renderers[i]->getTestTile(kThreadsTile.tileX, kThreadsTile.tileY, kThreadsTile.zoomLevel);
                // A null tile counts as a difference, so a failed draw cannot pass unnoticed.
                if (tile == nullptr || !Pixels::same(*tile, *alone[i])) {
                    ++differing[i];
                }
            }
        });
    }
    // All threads must finish before the counters are read.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(differing[0], 0);
    EXPECT_EQ(differing[1], 0);
}
