// Real map files and themes written by other programs: 3 x 3 blocks of tiles around each
// map's start position at three zoom levels, stitched into PNG files for a person to
// look at.
#include "canvas/AGGBitmap.h"
#include "core/MercatorProjection.h"
#include "mapreader/MapDatabase.h"
#include "mapreader/SubFileParameter.h"
#include "mapreader/support/MapTestData.h"
#include "renderer/DatabaseRenderer.h"
#include "renderer/support/RenderTestSupport.h"
#include "rendertheme/RenderThemeHandler.h"
#include "rendertheme/support/ScopedMapSettings.h"

#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <sys/stat.h>

using namespace MapGenerator;
using MapGeneratorTest::Pixels;
using MapGeneratorTest::RenderFixtures;

namespace {

std::string stem(const std::string& path)
{
    std::string name = path.substr(path.find_last_of('/') + 1);
    return name.substr(0, name.find_last_of('.'));
}

bool exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

struct ThemeFile {
    std::string path;
    std::string prefix;
};

// The themes each map is drawn with: the hiking theme with its symbols, the nautical
// day theme made for the coastline map, and a large theme whose symbols are missing.
std::vector<ThemeFile> themesFor(const std::string& map)
{
    const std::string themes = TesselinTest::testDataFolder() + "/themes/";
    std::vector<ThemeFile> list{{themes + "sellrik-hikingmap-v1/HikingMap.xml", themes + "sellrik-hikingmap-v1/"}};
    if (map.find("coastline") != std::string::npos) {
        list.push_back({themes + "senc-sencday-v1.xml", themes});
    } else {
        list.push_back({themes + "openmaps-LE-v1.xml", themes});
    }
    return list;
}

// Where the map shows something: the first place named in the map's data near its start
// position, else the middle of the way with the most nodes there, else the start
// position itself.
MapCore::GeoPoint interestingPoint(MapReader::MapDatabase& database)
{
    const MapCore::GeoPoint start = database.getStartPoint();
    const uint8_t zoom = 8;
    const auto data = database.readMapData(MapCore::Tile(MapCore::MercatorProjection::longitudeToTileX(start.longitude, zoom),
                                                         MapCore::MercatorProjection::latitudeToTileY(start.latitude, zoom),
                                                         zoom));
    if (!data) {
        return start;
    }
    for (const auto& poi : data->pointOfInterests) {
        for (const auto& tag : poi.tags) {
            if (tag.key == "place") {
                return poi.position;
            }
        }
    }
    const MapReader::Way* longest = nullptr;
    for (const auto& way : data->ways) {
        if (!way.geoPoints.empty() &&
            (longest == nullptr || way.geoPoints.front().size() > longest->geoPoints.front().size())) {
            longest = &way;
        }
    }
    if (longest == nullptr || longest->geoPoints.front().empty()) {
        return start;
    }
    const auto& nodes = longest->geoPoints.front();
    return nodes[nodes.size() / 2];
}

// Three zoom levels the map's data serves well.
std::vector<uint8_t> zoomsFor(MapReader::MapDatabase& database)
{
    const auto sub = database.getSubFileParameter(22);
    if (sub && sub->zoomLevelMax <= 8) {
        return {3, 5, 7};
    }
    return {12, 14, 16};
}

TEST(RealMaps, BlocksOfTilesRenderAtThreeZoomLevels)
{
    const std::vector<std::string> maps = TesselinTest::sampleMapFiles();
    if (maps.empty()) {
        GTEST_SKIP() << "no sample map files in " TESSELIN_TESTDATA_DIR "/maps";
    }
    const MapRenderThemeTest::ScopedMapSettings settings;
    const MapGeneratorTest::CanvasServices services;
    MapRenderTheme::RenderThemeHandler::setTraceSink([](const std::string&) {});

    for (const std::string& mapPath : maps) {
        for (const ThemeFile& themeFile : themesFor(mapPath)) {
            SCOPED_TRACE(stem(mapPath) + " with " + stem(themeFile.path));
            ASSERT_TRUE(exists(themeFile.path)) << themeFile.path;
            auto database = RenderFixtures::openMapFile(mapPath);
            ASSERT_TRUE(database);
            const MapCore::GeoPoint centre = interestingPoint(*database);
            const std::vector<uint8_t> zooms = zoomsFor(*database);
            DatabaseRenderer renderer(database);
            const auto theme = std::make_shared<MapRenderTheme::XmlRenderTheme>(themeFile.path, themeFile.prefix);

            for (uint8_t zoom : zooms) {
                const int64_t cx = MapCore::MercatorProjection::longitudeToTileX(centre.longitude, zoom);
                const int64_t cy = MapCore::MercatorProjection::latitudeToTileY(centre.latitude, zoom);
                std::vector<std::shared_ptr<AGGBitmap>> tiles;
                for (int64_t y = cy - 1; y <= cy + 1; ++y) {
                    for (int64_t x = cx - 1; x <= cx + 1; ++x) {
                        tiles.push_back(RenderFixtures::tileBitmap());
                        ASSERT_TRUE(renderer.executeJob(RenderFixtures::job(MapCore::Tile(x, y, zoom), theme),
                                                        tiles.back()))
                            << "tile " << x << "," << y << "," << int(zoom);
                        EXPECT_EQ(Pixels::count(*tiles.back(), RenderFixtures::UNTOUCHED), 0u);
                    }
                }
                auto block = Pixels::stitch(tiles, 3, 3);
                const std::string path = MapGeneratorTest::outputPath(stem(mapPath) + "-" + stem(themeFile.path) +
                                                                      "-z" + std::to_string(zoom) + ".png");
                EXPECT_TRUE(Pixels::writePng(path, *block));
                std::cout << "rendered block: " << path << "\n";
            }
        }
    }
    MapRenderTheme::RenderThemeHandler::setTraceSink(nullptr);
}

// Map data that shows: the Liechtenstein tile has roads and water of every kind, so its
// blocks at town zoom levels must show many colours of the theme, and the same tile
// rendered twice by fresh renderers gives the same bytes.
TEST(RealMaps, RealDataShowsAndRepeats)
{
    std::string mapPath;
    for (const std::string& path : TesselinTest::sampleMapFiles()) {
        if (path.find("liechtenstein") != std::string::npos) {
            mapPath = path;
        }
    }
    if (mapPath.empty()) {
        GTEST_SKIP() << "Liechtenstein sample map not in " TESSELIN_TESTDATA_DIR "/maps";
    }
    const MapRenderThemeTest::ScopedMapSettings settings;
    const MapGeneratorTest::CanvasServices services;
    MapRenderTheme::RenderThemeHandler::setTraceSink([](const std::string&) {});
    const ThemeFile themeFile = themesFor(mapPath).front();
    const auto theme = std::make_shared<MapRenderTheme::XmlRenderTheme>(themeFile.path, themeFile.prefix);

    std::vector<std::shared_ptr<AGGBitmap>> runs;
    for (int run = 0; run < 2; ++run) {
        auto database = RenderFixtures::openMapFile(mapPath);
        ASSERT_TRUE(database);
        const MapCore::GeoPoint centre = interestingPoint(*database);
        DatabaseRenderer renderer(database);
        const MapCore::Tile tile(MapCore::MercatorProjection::longitudeToTileX(centre.longitude, 14),
                                 MapCore::MercatorProjection::latitudeToTileY(centre.latitude, 14), 14);
        runs.push_back(RenderFixtures::tileBitmap());
        ASSERT_TRUE(renderer.executeJob(RenderFixtures::job(tile, theme), runs.back()));
    }
    EXPECT_TRUE(Pixels::same(*runs[0], *runs[1]));

    std::set<uint32_t> colours;
    AGGBitmap& b = *runs[0];
    for (int y = 0; y < b.getHeight(); ++y) {
        for (int x = 0; x < b.getWidth(); ++x) {
            const MapGeneratorTest::Rgba c = Pixels::at(b, x, y);
            colours.insert(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b));
        }
    }
    EXPECT_GT(colours.size(), 20u);
    MapRenderTheme::RenderThemeHandler::setTraceSink(nullptr);
}

} // namespace
