// The renderer's shortcuts (reading only what can reach a tile, the fitted projection,
// one path for a run of ways) draw the same tiles as the plain way of drawing them, over
// the dense city, the dense town and the Liechtenstein sample, with the default style
// and the generated large theme.
#include "canvas/AGGBitmap.h"
#include "core/MercatorProjection.h"
#include "mapreader/support/DenseCityMap.h"
#include "mapreader/support/DenseTownMap.h"
#include "mapreader/MapDatabase.h"
#include "mapreader/support/MapTestData.h"
#include "mapreader/support/MemoryFile.h"
#include "renderer/DatabaseRenderer.h"
#include "renderer/support/RenderTestSupport.h"
#include "rendertheme/XmlRenderTheme.h"
#include "rendertheme/support/LargeRenderTheme.h"
#include "rendertheme/support/ScopedMapSettings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>

#ifndef TESSELIN_THEME_FILE
#define TESSELIN_THEME_FILE ""
#endif

namespace {

using MapGenerator::AGGBitmap;
using MapGenerator::DatabaseRenderer;
using MapGeneratorTest::Pixels;
using MapGeneratorTest::RenderFixtures;

// As in the tests of tiles that meet at their edges.
const int kAntiAliasingTolerance = 2;

class FastPaths : public ::testing::Test {
protected:
    std::shared_ptr<MapRenderTheme::XmlRenderTheme> defaultTheme() const
    {
        const std::string file = TESSELIN_THEME_FILE;
        return std::make_shared<MapRenderTheme::XmlRenderTheme>(file, file.substr(0, file.rfind('/') + 1));
    }

    std::shared_ptr<MapRenderTheme::XmlRenderTheme> largeTheme() const
    {
        ::mkdir((folder.path() + "symbols").c_str(), 0755);
        for (const std::string& symbol : TesselinTest::LargeRenderTheme::symbolFiles()) {
            folder.write(symbol, MapGeneratorTest::solidPng(12, 12, {200, 60, 40, 255}));
        }
        return std::make_shared<MapRenderTheme::XmlRenderTheme>(
            folder.write("large.xml", TesselinTest::LargeRenderTheme::xml()), folder.path());
    }

    // Renders side x side tiles around the point at each zoom level, the same tiles in the
    // same order on a plain and on a normal renderer, and compares each pair.
    void expectSamePictures(const std::function<std::shared_ptr<MapReader::MapDatabase>()>& open,
                            const std::shared_ptr<MapRenderTheme::XmlRenderTheme>& theme,
                            const MapCore::GeoPoint& centre, const std::string& what)
    {
        DatabaseRenderer plain(open());
        plain.setReferenceDrawing(true);
        DatabaseRenderer fast(open());
        for (const uint8_t zoom : {uint8_t(12), uint8_t(14), uint8_t(16)}) {
            const int side = zoom == 12 ? 2 : 3;
            const int64_t x0 = MapCore::MercatorProjection::longitudeToTileX(centre.longitude, zoom) - side / 2;
            const int64_t y0 = MapCore::MercatorProjection::latitudeToTileY(centre.latitude, zoom) - side / 2;
            for (int i = 0; i < side * side; ++i) {
                const MapCore::Tile tile(x0 + i % side, y0 + i / side, zoom);
                auto expected = RenderFixtures::tileBitmap();
                auto drawn = RenderFixtures::tileBitmap();
                ASSERT_TRUE(plain.executeJob(RenderFixtures::job(tile, theme), expected));
                ASSERT_TRUE(fast.executeJob(RenderFixtures::job(tile, theme), drawn));
                // The fitted projection moves a point by a billionth of a pixel, which once
                // in many tiles tips an edge pixel's anti-aliasing by a level; anything
                // else is a real change.
                int largest = 0;
                const std::size_t differing = Pixels::differences(*drawn, *expected, kAntiAliasingTolerance, &largest);
                EXPECT_EQ(differing, 0u) << what << ", tile " << tile.tileX << ", " << tile.tileY << ", zoom "
                                         << int(zoom) << ": largest difference " << largest;
                if (differing != 0) {
                    const std::string stem = MapGeneratorTest::outputPath("fastpaths-" + what);
                    Pixels::writePng(stem + "-drawn.png", *drawn);
                    Pixels::writePng(stem + "-expected.png", *expected);
                    return;
                }
            }
        }
    }

    MapRenderThemeTest::ScopedMapSettings settings;
    MapGeneratorTest::CanvasServices services;
    MapGeneratorTest::TemporaryFolder folder;
};

TEST_F(FastPaths, DenseCityAndTownDrawAsThePlainRenderer)
{
    std::ifstream probe(TESSELIN_THEME_FILE);
    if (!probe) {
        GTEST_SKIP() << "default style not built: " << TESSELIN_THEME_FILE;
    }
    const std::vector<uint8_t> city = TesselinTest::MapFileWriter::write(TesselinTest::DenseCityMap::spec());
    const auto openCity = [&city] {
        auto database = std::make_shared<MapReader::MapDatabase>();
        database->openFile(new TesselinTest::MemoryFile(city));
        return database;
    };
    expectSamePictures(openCity, defaultTheme(), TesselinTest::DenseCityMap::centre(), "city-default");
    expectSamePictures(openCity, largeTheme(), TesselinTest::DenseCityMap::centre(), "city-large");
    const TesselinTest::MapFileSpec town = TesselinTest::DenseTownMap::spec();
    expectSamePictures([&town] { return RenderFixtures::openMap(town); }, defaultTheme(),
                       TesselinTest::DenseTownMap::centre(), "town-default");
}

TEST_F(FastPaths, LiechtensteinDrawsAsThePlainRenderer)
{
    std::string map;
    for (const std::string& path : TesselinTest::sampleMapFiles()) {
        if (path.find("liechtenstein") != std::string::npos) {
            map = path;
        }
    }
    std::ifstream probe(TESSELIN_THEME_FILE);
    if (map.empty() || !probe) {
        GTEST_SKIP() << "Liechtenstein sample in " TESSELIN_TESTDATA_DIR "/maps or the default style not found";
    }
    expectSamePictures([&map] { return RenderFixtures::openMapFile(map); }, defaultTheme(),
                       MapCore::GeoPoint(47.1410, 9.5215), "liechtenstein-default");
}

} // namespace
