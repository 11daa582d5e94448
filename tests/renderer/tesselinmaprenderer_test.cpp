// The standalone map renderer: its process-wide setup, the map and theme it is given,
// and tiles equal to those of the tile sources driven directly with the same codecs.
#include "canvas/AGGBitmap.h"
#include "canvas/AGGPaint.h"
#include "canvas/JpgFileReader.h"
#include "canvas/PngFileReader.h"
#include "canvas/SimpleImageScaler.h"
#include "canvas/StandardFontProvider.h"
#include "canvas/SvgFileReader.h"
#include "core/MapSettings.h"
#include "core/MercatorProjection.h"
#include "core/SimpleCFile.h"
#include "mapreader/support/MapFileWriter.h"
#include "mapreader/support/MemoryFile.h"
#include "renderer/DatabaseRenderer.h"
#include "renderer/MapGeneratorJob.h"
#include "renderer/SQLMapRenderer.h"
#include "renderer/TesselinMapRenderer.h"
#include "renderer/support/RenderTestSupport.h"
#include "renderer/support/TileDatabaseWriter.h"
#include "rendertheme/support/ScopedMapSettings.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <lodepng.h>

#include <climits>
#include <cstring>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <thread>

using MapGenerator::AGGBitmap;
using MapGenerator::DatabaseRenderer;
using MapGenerator::SQLMapRenderer;
using MapGeneratorTest::Pixels;
using MapGeneratorTest::RenderFixtures;
using MapGeneratorTest::Rgba;
using MapGeneratorTest::TemporaryFolder;

namespace {

// Each colour is one the renderer theme below paints: the map background #F0F0E0, the grass fill
// #00C800, the water fill, the primary road stroke, the magenta PNG written by the fixture, the
// SVG's #FF8000 square and the tree circle's #006400.
const Rgba BACKGROUND{0xF0, 0xF0, 0xE0, 255};
const Rgba GRASS{0, 200, 0, 255};
const Rgba WATER{0, 0, 255, 255};
const Rgba ROAD{255, 0, 0, 255};
const Rgba PUB{255, 0, 255, 255};
const Rgba VIEWPOINT{255, 128, 0, 255};
const Rgba RENDERER_TREE{0, 100, 0, 255};

// A small theme of every kind of instruction, with one PNG and one SVG symbol.
const char* const kRendererTheme = R"(<?xml version="1.0" encoding="UTF-8"?>
<rendertheme xmlns="http://mapsforge.org/renderTheme" version="1" map-background="#F0F0E0">
  <rule e="way" k="natural" v="water" closed="yes">
    <area fill="#0000FF" stroke="#000080" stroke-width="2"/>
  </rule>
  <rule e="way" k="landuse" v="grass" closed="yes">
    <area fill="#00C800"/>
    <caption k="name" font-size="11" fill="#004000"/>
  </rule>
  <rule e="way" k="highway" v="primary">
    <line stroke="#FF0000" stroke-width="5" stroke-linecap="round"/>
    <pathText k="name" font-size="12" fill="#000000" stroke="#FFFFFF" stroke-width="2"/>
  </rule>
  <rule e="way" k="highway" v="track">
    <line stroke="#806040" stroke-width="2" stroke-dasharray="6,3"/>
  </rule>
  <rule e="node" k="place" v="town">
    <caption k="name" font-size="16" fill="#000000" stroke="#FFFFFF" stroke-width="2"/>
  </rule>
  <rule e="node" k="amenity" v="pub">
    <symbol src="file:/symbols/pub.png"/>
  </rule>
  <rule e="node" k="tourism" v="viewpoint">
    <symbol src="symbols/viewpoint.svg"/>
  </rule>
  <rule e="node" k="natural" v="tree">
    <circle radius="6" fill="#006400"/>
  </rule>
</rendertheme>
)";

// A 16 x 16 square filled with the VIEWPOINT colour, so the drawn symbol can be counted by its
// colour.
const char* const kViewpointSvg = R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
  <rect x="0" y="0" width="16" height="16" fill="#FF8000"/>
</svg>
)";

// Zoom level 14 tiles of the scene: the scene spans this tile and its right, lower and
// lower right neighbours, given in pixels from this tile's top-left corner.
const MapCore::Tile kOrigin(8700, 5800, 14);

// The enumerators are used as tag ids. Their order must follow spec.wayTags and spec.poiTags in
// sceneMap: TAG_TRACK = 3 is highway=track, TAG_VIEWPOINT = 2 is tourism=viewpoint.
enum WayTag { TAG_WATER, TAG_GRASS, TAG_PRIMARY, TAG_TRACK };
enum PoiTag { TAG_TOWN, TAG_PUB, TAG_VIEWPOINT, TAG_TREE };

// Pixel offsets from kOrigin's top-left corner at zoom 14. Values below 0 or above 256 fall in
// neighbouring tiles.
MapCore::GeoPoint at(double px, double py)
{
    return RenderFixtures::geoAt(kOrigin, px, py);
}

// For a closed way the first point is appended, so the line returns to its start.
TesselinTest::WaySpec way(WayTag tag, std::vector<std::pair<double, double>> points, bool closed,
                          const char* name = nullptr)
{
    if (closed) {
        points.push_back(points.front());
    }
    std::vector<MapCore::GeoPoint> line;
    for (const auto& p : points) {
        line.push_back(at(p.first, p.second));
    }
    TesselinTest::WaySpec w = TesselinTest::WaySpec::line(line, {static_cast<int32_t>(tag)});
    if (name != nullptr) {
        w.name = name;
    }
    return w;
}

TesselinTest::PoiSpec poi(PoiTag tag, double px, double py, const char* name = nullptr)
{
    TesselinTest::PoiSpec p;
    p.position = at(px, py);
    p.tagIds = {static_cast<int32_t>(tag)};
    if (name != nullptr) {
        p.name = name;
    }
    return p;
}

// The scene as a map file: areas, roads with names and labels that cross tile borders.
std::vector<uint8_t> sceneMap()
{
    // Kept a little inside the outer tile edges, so that rounding to microdegrees cannot
    // move the block grid.
    const double inset = 0.00001;
    // -256 and 768 pixels add one tile on every side of the 2 x 2 scene. The box covers tiles
    // 8699..8702 by 5799..5802 at zoom 14, and at(768, 768) is the far corner of tile 8702, 5802.
    const MapCore::GeoPoint topLeft = at(-256, -256);
    const MapCore::GeoPoint bottomRight = at(768, 768);
    TesselinTest::MapFileSpec spec =
        TesselinTest::MapFileSpec::simple(bottomRight.latitude + inset, topLeft.longitude + inset,
                                          topLeft.latitude - inset, bottomRight.longitude - inset, 14, 0, 20);
    spec.wayTags = {"natural=water", "landuse=grass", "highway=primary", "highway=track"};
    spec.poiTags = {"place=town", "amenity=pub", "tourism=viewpoint", "natural=tree"};
    // Grass fills a square in the origin tile, and water a square in the lower right one. The
    // primary road runs at y = 276, in the lower row, from the left neighbour into the right
    // column. The track crosses the scene diagonally through three of its four tiles.
    spec.ways = {
        way(TAG_GRASS, {{30, 30}, {200, 30}, {200, 200}, {30, 200}}, true, "Wiese"),
        way(TAG_WATER, {{300, 300}, {480, 300}, {480, 480}, {300, 480}}, true),
        way(TAG_PRIMARY, {{-40, 276}, {560, 276}}, false, "Hauptstraße"),
        way(TAG_TRACK, {{20, 500}, {500, 20}}, false),
    };
    // The town at 250, 250 lies 6 pixels from the corner shared by the four scene tiles, so its
    // caption crosses tile borders.
    spec.pois = {
        poi(TAG_TOWN, 250, 250, "Grenzdorf"),
        poi(TAG_PUB, 100, 400),
        poi(TAG_VIEWPOINT, 400, 100),
        poi(TAG_TREE, 60, 300),
    };
    return TesselinTest::MapFileWriter::write(spec);
}

// The scene's tiles in the order both renderers draw them; the order matters, because
// labels crossing tile borders are remembered from one tile to the next.
const MapCore::Tile kSceneTiles[] = {
    MapCore::Tile(8700, 5800, 14), MapCore::Tile(8701, 5800, 14), MapCore::Tile(8700, 5801, 14),
    MapCore::Tile(8701, 5801, 14), MapCore::Tile(4350, 2900, 13), MapCore::Tile(17401, 11601, 15),
};

// The flag is handed to the MemoryFile so that a test can see when the renderer has destroyed the
// file it was given.
std::unique_ptr<TesselinFileInterface> memoryFile(std::vector<uint8_t> bytes, bool* destroyed = nullptr)
{
    auto file = std::make_unique<TesselinTest::MemoryFile>(std::move(bytes));
    file->destroyedFlag = destroyed;
    return file;
}

// A file that fails to open is recorded as a test failure, but it is still returned, so the
// caller's own check decides what happens next.
std::unique_ptr<TesselinFileInterface> diskFile(const std::string& path)
{
    auto file = std::make_unique<SimpleCFile>();
    EXPECT_TRUE(file->openFile(path, "rb")) << path;
    return file;
}

// Returns the shared data folder with a trailing slash only when it exists as a directory.
// Otherwise it returns an empty string, which the real-map tests take as their cue to skip.
std::string sharedTestData()
{
    const std::string folder = TESSELIN_TESTDATA_DIR;
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? folder + "/" : std::string();
}

// A path below the tests' output folder, for tiles a person may want to look at.
std::string outputFile(const std::string& name)
{
    // The results of mkdir are not checked, so a folder that already exists is simply used.
    std::string folder = TESSELIN_TEST_OUTPUT_DIR;
    ::mkdir(folder.c_str(), 0755);
    folder += "/renderer";
    ::mkdir(folder.c_str(), 0755);
    return folder + "/" + name;
}

// Pixels of a colour, within a small tolerance, anywhere in the bitmap.
std::size_t countOf(AGGBitmap& bitmap, Rgba colour)
{
    // The 8 is the tolerance passed to Pixels::count, so slightly blended pixels still count as
    // the colour.
    return Pixels::count(bitmap, colour, 8);
}

// Saves and restores the process-wide state that the renderer changes.
class StandaloneRenderer : public ::testing::Test {
protected:
    // The five process-wide slots are copied before any renderer in the test replaces them. The
    // destructor writes them back, so later tests start from the same codecs and fonts.
    StandaloneRenderer()
        : m_font(MapGenerator::AGGPaint::m_fontProvider), m_png(AGGBitmap::m_pngProcessor),
          m_jpg(AGGBitmap::m_jpgProcessor), m_svg(AGGBitmap::m_svgProcessor), m_scaler(AGGBitmap::m_imageScaler)
    {
        const std::string symbols = folder.path() + "symbols";
        ::mkdir(symbols.c_str(), 0755);
        // Both symbols go below symbols/ in the temporary folder, where the theme's two symbol
        // rules name them. themePath is the theme file's full path.
        folder.write("symbols/pub.png", MapGeneratorTest::solidPng(12, 12, PUB));
        folder.write("symbols/viewpoint.svg", std::string(kViewpointSvg));
        themePath = folder.write("theme.xml", std::string(kRendererTheme));
    }

    ~StandaloneRenderer() override
    {
        // Restored in the destructor, after every renderer of the test is gone.
        MapGenerator::AGGPaint::m_fontProvider = m_font;
        AGGBitmap::m_pngProcessor = m_png;
        AGGBitmap::m_jpgProcessor = m_jpg;
        AGGBitmap::m_svgProcessor = m_svg;
        AGGBitmap::m_imageScaler = m_scaler;
    }

    static std::shared_ptr<FontProviderInterface> fonts()
    {
        // A new provider on each call, so a test can tell its own provider apart from one
        // installed earlier.
        return std::make_shared<StandardFontProvider>(MapGeneratorTest::CanvasServices::fontsDirectory().c_str());
    }

    std::unique_ptr<TesselinMapRenderer> makeRenderer(int tileSize = 256)
    {
        return std::make_unique<TesselinMapRenderer>(tileSize, fonts());
    }

    // A renderer with the scene map and the small theme.
    std::unique_ptr<TesselinMapRenderer> sceneRenderer(int tileSize = 256)
    {
        auto renderer = makeRenderer(tileSize);
        // The theme is set first and the map second, with text scale 1.0. A map change that fails
        // is recorded, but the renderer is still returned.
        renderer->changeRenderTheme(themePath, folder.path(), 1.0f);
        EXPECT_TRUE(renderer->changeMapFile(memoryFile(sceneMap()), TesselinMapRenderer::MAP_FILE));
        return renderer;
    }

    // What the tile job renders for the tile with the facade's codecs and settings.
    static std::shared_ptr<AGGBitmap> direct(MapGenerator::MapJobProcessor& processor, const MapCore::Tile& tile,
                                             const std::shared_ptr<MapRenderTheme::XmlRenderTheme>& theme,
                                             float textScale = 1.0f, bool coordinates = false, bool frames = false)
    {
        // The side is read from the settings that constructing the renderer set, so the reference
        // bitmap has the renderer's size. A failed job yields nullptr, so present and missing
        // tiles can both be compared.
        const int side = static_cast<int>(MapCore::MapSettings::getTileSizeScaled());
        auto bitmap = Pixels::filled(side, side, Rgba{0, 0, 0, 0});
        if (!processor.executeJob(RenderFixtures::job(tile, theme, textScale, coordinates, frames), bitmap)) {
            return nullptr;
        }
        return bitmap;
    }

    MapRenderThemeTest::ScopedMapSettings settings;
    TemporaryFolder folder;
    std::string themePath;

private:
    std::shared_ptr<FontProviderInterface> m_font;
    std::shared_ptr<ImageFormatInterface> m_png;
    std::shared_ptr<ImageFormatInterface> m_jpg;
    std::shared_ptr<ImageFormatInterface> m_svg;
    std::shared_ptr<ImageScalerInterface> m_scaler;
};

// ---------------------------------------------------------------------------------------
// Process-wide setup

TEST_F(StandaloneRenderer, ConstructionSetsScaleFactorCodecsAndFonts)
{
    struct Case {
        int tileSize;
        float scaleFactor;
    };
    // The scale factor is the tile size over 256: 384 gives 1.5 and 128 gives 0.5.
    for (const Case& c : {Case{256, 1.0f}, Case{384, 1.5f}, Case{512, 2.0f}, Case{128, 0.5f}}) {
        SCOPED_TRACE(c.tileSize);
        auto fontProvider = fonts();
        FontProviderInterface* given = fontProvider.get();
        TesselinMapRenderer renderer(c.tileSize, std::move(fontProvider));
        EXPECT_FLOAT_EQ(MapCore::MapSettings::getScaleFactor(), c.scaleFactor);
        EXPECT_FLOAT_EQ(MapCore::MapSettings::getTileSizeScaled(), static_cast<float>(c.tileSize));
        // The renderer installs exactly the provider it was given, not a copy.
        EXPECT_EQ(MapGenerator::AGGPaint::m_fontProvider.get(), given);
        EXPECT_NE(dynamic_cast<PngFileReader*>(AGGBitmap::m_pngProcessor.get()), nullptr);
        EXPECT_NE(dynamic_cast<JpgFileReader*>(AGGBitmap::m_jpgProcessor.get()), nullptr);
        EXPECT_NE(dynamic_cast<SvgFileReader*>(AGGBitmap::m_svgProcessor.get()), nullptr);
        EXPECT_NE(dynamic_cast<SimpleImageScaler*>(AGGBitmap::m_imageScaler.get()), nullptr);
    }
}

TEST_F(StandaloneRenderer, StaticSettersReplaceTheSlots)
{
    auto renderer = makeRenderer();
    auto png = std::make_shared<PngFileReader>();
    auto jpg = std::make_shared<JpgFileReader>();
    auto svg = std::make_shared<SvgFileReader>();
    auto scaler = std::make_shared<SimpleImageScaler>(SimpleImageScaler::NEAREST);
    auto fontProvider = fonts();
    // The reader in the slot now was installed by makeRenderer just above, and the fixture keeps
    // the one from before it. Once the setter replaces this reader, the slot was its only owner,
    // so the weak pointer should expire.
    std::weak_ptr<ImageFormatInterface> previousPng = AGGBitmap::m_pngProcessor;
    TesselinMapRenderer::setPNGImageProvider(png);
    TesselinMapRenderer::setJPGImageProvider(jpg);
    TesselinMapRenderer::setSVGImageProvider(svg);
    TesselinMapRenderer::setImageScaler(scaler);
    TesselinMapRenderer::setFontProvider(fontProvider);
    EXPECT_EQ(AGGBitmap::m_pngProcessor, png);
    EXPECT_EQ(AGGBitmap::m_jpgProcessor, jpg);
    EXPECT_EQ(AGGBitmap::m_svgProcessor, svg);
    EXPECT_EQ(AGGBitmap::m_imageScaler, scaler);
    EXPECT_EQ(MapGenerator::AGGPaint::m_fontProvider, fontProvider);
    // The replaced reader is released by the slot.
    EXPECT_TRUE(previousPng.expired());
}

// ---------------------------------------------------------------------------------------
// Calling order

TEST_F(StandaloneRenderer, TilesAreRefusedUntilMapAndThemeAreSet)
{
    struct Case {
        const char* what;
        bool theme;
        bool map;
    };
    // Each case leaves out the theme, the map or both. Debug drawing is switched on to show that
    // the frame and coordinate setters alone do not produce a tile.
    for (const Case& c : {Case{"neither", false, false}, Case{"theme only", true, false},
                          Case{"map only", false, true}}) {
        SCOPED_TRACE(c.what);
        auto renderer = makeRenderer();
        if (c.theme) {
            renderer->changeRenderTheme(themePath, folder.path(), 1.0f);
        }
        if (c.map) {
            ASSERT_TRUE(renderer->changeMapFile(memoryFile(sceneMap()), TesselinMapRenderer::MAP_FILE));
        }
        renderer->setDrawTileFrame(true);
        renderer->setDrawTileCoordinates(true);
        // Both the fixed test tile and a tile given by coordinates are refused.
        EXPECT_EQ(renderer->getTestTile(), nullptr);
        EXPECT_EQ(renderer->getTestTile(8700, 5800, 14), nullptr);
    }
}

TEST_F(StandaloneRenderer, ZoomLevelsAboveTheProjectionsHighestAreRefused)
{
    auto renderer = sceneRenderer();
    const long top = MapCore::MercatorProjection::ZOOM_LEVEL_MAX;
    // A negative zoom and a zoom 256 above the scene's are refused, while the ordinary zoom 14
    // tile is drawn.
    EXPECT_EQ(renderer->getTestTile(0, 0, -1), nullptr);
    EXPECT_EQ(renderer->getTestTile(8700, 5800, 14 + 256), nullptr);
    EXPECT_NE(renderer->getTestTile(8700, 5800, 14), nullptr);

    // The scene's tile seen at the highest level still draws the grass it lies in; one
    // level higher, or at a level whose stroke scaling no longer fits a float, nothing.
    const long shift = top - 14;
    // The origin tile's corner shifted up to the top level, plus 60 tiles, is a point the test
    // expects inside the grass square. The whole tile is then grass.
    auto highest = renderer->getTestTile((8700L << shift) + 60, (5800L << shift) + 60, top);
    ASSERT_NE(highest, nullptr);
    EXPECT_EQ(countOf(*highest, GRASS), 256u * 256u);
    // The same point one level deeper, with coordinates doubled, is refused.
    EXPECT_EQ(renderer->getTestTile((8700L << (shift + 1)) + 120, (5800L << (shift + 1)) + 120, top + 1), nullptr);
    EXPECT_EQ(renderer->getTestTile(0, 0, top + 1), nullptr);
    EXPECT_EQ(renderer->getTestTile(5, 5, 231), nullptr);
}

TEST_F(StandaloneRenderer, TileSizes)
{
    for (int tileSize : {256, 384}) {
        SCOPED_TRACE(tileSize);
        auto renderer = sceneRenderer(tileSize);
        auto tile = renderer->getTestTile(8700, 5800, 14);
        ASSERT_NE(tile, nullptr);
        // A coordinate tile follows the size the renderer was built with.
        EXPECT_EQ(tile->getWidth(), tileSize);
        EXPECT_EQ(tile->getHeight(), tileSize);
        // The fixed test tile keeps the map file's own size.
        auto test = renderer->getTestTile();
        ASSERT_NE(test, nullptr);
        EXPECT_EQ(test->getWidth(), 256);
        EXPECT_EQ(test->getHeight(), 256);
        // It lies far outside the scene: background only.
        EXPECT_EQ(Pixels::count(*test, BACKGROUND), 256u * 256u);
    }
}

// ---------------------------------------------------------------------------------------
// Vector maps: the same tiles as the tile job

class StandaloneSceneTiles : public StandaloneRenderer, public ::testing::WithParamInterface<int> {};

TEST_P(StandaloneSceneTiles, WriterMadeMapEqualsTheTileJob)
{
    const int tileSize = GetParam();
    auto renderer = sceneRenderer(tileSize);
    std::vector<std::shared_ptr<AGGBitmap>> tiles;
    // The tiles are drawn in kSceneTiles order, so labels carried across tile borders build up as
    // they will in the reference run.
    for (const MapCore::Tile& tile : kSceneTiles) {
        tiles.push_back(renderer->getTestTile(static_cast<long>(tile.tileX), static_cast<long>(tile.tileY),
                                              tile.zoomLevel));
        ASSERT_NE(tiles.back(), nullptr) << tile.toString();
        ASSERT_EQ(tiles.back()->getWidth(), tileSize);
    }

    // The tile job over the same map, theme and codecs, drawn in the same order.
    auto database = std::make_shared<MapReader::MapDatabase>();
    // A fresh copy of the scene map for the tile job, so the renderer and the reference never
    // share a file.
    ASSERT_TRUE(database->openFile(memoryFile(sceneMap()).release())->isSuccess());
    DatabaseRenderer processor(database);
    auto theme = std::make_shared<MapRenderTheme::XmlRenderTheme>(themePath, folder.path());
    // Same order as the renderer above; otherwise the remembered border labels would differ and
    // the pixels with them.
    for (std::size_t i = 0; i < std::size(kSceneTiles); ++i) {
        SCOPED_TRACE(kSceneTiles[i].toString());
        auto expected = direct(processor, kSceneTiles[i], theme);
        ASSERT_NE(expected, nullptr);
        EXPECT_TRUE(Pixels::same(*tiles[i], *expected));
    }

    // The tiles hold the scene: each kind of instruction left its colour.
    auto scene = Pixels::stitch({tiles[0], tiles[1], tiles[2], tiles[3]}, 2, 2);
    Pixels::writePng(outputFile("standalone-scene-" + std::to_string(tileSize) + ".png"), *scene);
    // The thresholds are given for 256-pixel tiles and scaled by area. At 384 the factor is 2.25,
    // so grass needs 45000 pixels.
    const double area = double(tileSize) * tileSize / (256.0 * 256.0);
    struct Probe {
        const char* what;
        Rgba colour;
        double atLeast; // pixels at tile size 256
    };
    for (const Probe& p : {Probe{"background", BACKGROUND, 50000}, Probe{"grass", GRASS, 20000},
                           Probe{"water", WATER, 20000}, Probe{"road", ROAD, 1500}, Probe{"PNG symbol", PUB, 100},
                           Probe{"SVG symbol", VIEWPOINT, 150}, Probe{"circle", RENDERER_TREE, 60}}) {
        EXPECT_GE(static_cast<double>(countOf(*scene, p.colour)), p.atLeast * area) << p.what;
    }
}

// Each test of the suite runs at tile sizes 256, 384 and 512.
INSTANTIATE_TEST_SUITE_P(, StandaloneSceneTiles, ::testing::Values(256, 384, 512));

TEST_F(StandaloneRenderer, DebugDrawingFollowsTheSetters)
{
    struct Case {
        const char* what;
        bool coordinates;
        bool frames;
    };
    const MapCore::Tile tile(8700, 5800, 14);
    for (const Case& c : {Case{"frame", false, true}, Case{"coordinates", true, false}, Case{"both", true, true},
                          Case{"none", false, false}}) {
        SCOPED_TRACE(c.what);
        auto renderer = sceneRenderer();
        // Switched on and back off first: only the last setting counts.
        renderer->setDrawTileFrame(!c.frames);
        renderer->setDrawTileCoordinates(!c.coordinates);
        renderer->setDrawTileFrame(c.frames);
        renderer->setDrawTileCoordinates(c.coordinates);
        auto drawn = renderer->getTestTile(static_cast<long>(tile.tileX), static_cast<long>(tile.tileY),
                                           tile.zoomLevel);
        ASSERT_NE(drawn, nullptr);

        auto database = std::make_shared<MapReader::MapDatabase>();
        ASSERT_TRUE(database->openFile(memoryFile(sceneMap()).release())->isSuccess());
        DatabaseRenderer processor(database);
        auto theme = std::make_shared<MapRenderTheme::XmlRenderTheme>(themePath, folder.path());
        // The tile job gets the same coordinate and frame flags, so the debug drawing must match
        // pixel for pixel.
        auto expected = direct(processor, tile, theme, 1.0f, c.coordinates, c.frames);
        ASSERT_NE(expected, nullptr);
        EXPECT_TRUE(Pixels::same(*drawn, *expected));
        if (c.frames) {
            // The frame runs along the tile's edges, over the map.
            EXPECT_NE(Pixels::at(*drawn, 128, 0), BACKGROUND);
            EXPECT_NE(Pixels::at(*drawn, 0, 240), BACKGROUND);
        } else {
            // Without a frame, the pixel at (128, 0) lies above the grass square and clear of the
            // other objects, so it shows the background.
            EXPECT_EQ(Pixels::at(*drawn, 128, 0), BACKGROUND);
        }
    }
}

TEST_F(StandaloneRenderer, TextScaleReachesTheTheme)
{
    const MapCore::Tile tile(8700, 5800, 14);
    auto renderer = sceneRenderer();
    // A second theme change, with text scale 2.0, replaces the one sceneRenderer made at 1.0.
    renderer->changeRenderTheme(themePath, folder.path(), 2.0f);
    auto drawn = renderer->getTestTile(static_cast<long>(tile.tileX), static_cast<long>(tile.tileY), tile.zoomLevel);
    ASSERT_NE(drawn, nullptr);

    auto database = std::make_shared<MapReader::MapDatabase>();
    ASSERT_TRUE(database->openFile(memoryFile(sceneMap()).release())->isSuccess());
    DatabaseRenderer processor(database);
    auto theme = std::make_shared<MapRenderTheme::XmlRenderTheme>(themePath, folder.path());
    // The reference job gets the same text scale of 2.0.
    auto expected = direct(processor, tile, theme, 2.0f);
    ASSERT_NE(expected, nullptr);
    EXPECT_TRUE(Pixels::same(*drawn, *expected));
}

// ---------------------------------------------------------------------------------------
// Real maps and themes

struct RealCase {
    const char* map;
    const char* theme; // below themes/
    Rgba background;   // the theme's map background
    // Tiles drawn in order; the first ones stitched into a picture.
    std::vector<MapCore::Tile> tiles;
};

class StandaloneRealMaps : public StandaloneRenderer, public ::testing::WithParamInterface<RealCase> {};

TEST_P(StandaloneRealMaps, EqualTheTileJob)
{
    // Without the shared maps and themes the test is skipped rather than failed.
    const std::string data = sharedTestData();
    if (data.empty()) {
        GTEST_SKIP() << "no shared test data at " << TESSELIN_TESTDATA_DIR;
    }
    const RealCase& c = GetParam();
    const std::string mapPath = data + "maps/" + c.map;
    const std::string theme = data + "themes/" + c.theme;
    // The theme's folder is its path up to and including the last slash, where the theme's own
    // resources are looked up.
    const std::string themeFolder = theme.substr(0, theme.rfind('/') + 1);

    auto renderer = makeRenderer();
    renderer->changeRenderTheme(theme, themeFolder, 1.0f);
    ASSERT_TRUE(renderer->changeMapFile(diskFile(mapPath), TesselinMapRenderer::MAP_FILE));
    std::vector<std::shared_ptr<AGGBitmap>> drawn;
    for (const MapCore::Tile& tile : c.tiles) {
        drawn.push_back(
            renderer->getTestTile(static_cast<long>(tile.tileX), static_cast<long>(tile.tileY), tile.zoomLevel));
        ASSERT_NE(drawn.back(), nullptr) << tile.toString();
    }

    auto database = RenderFixtures::openMapFile(mapPath);
    ASSERT_NE(database, nullptr);
    DatabaseRenderer processor(database);
    auto xmlTheme = std::make_shared<MapRenderTheme::XmlRenderTheme>(theme, themeFolder);
    std::size_t drawnData = 0;
    for (std::size_t i = 0; i < c.tiles.size(); ++i) {
        SCOPED_TRACE(c.tiles[i].toString());
        auto expected = direct(processor, c.tiles[i], xmlTheme);
        ASSERT_NE(expected, nullptr);
        EXPECT_TRUE(Pixels::same(*drawn[i], *expected));
        // Counts the pixels that are not the theme's background. 256 x 256 holds because
        // makeRenderer defaults to 256-pixel tiles.
        drawnData += 256u * 256u - Pixels::count(*drawn[i], c.background);
    }
    // The map's data shows, not just its background.
    EXPECT_GT(drawnData, 10000u);

    std::string name = c.map;
    // The picture is named after the map without its extension. Every case lists at least four
    // tiles, so the stitch can read drawn[0] to drawn[3].
    name = "standalone-" + name.substr(0, name.rfind('.')) + ".png";
    auto picture = Pixels::stitch({drawn[0], drawn[1], drawn[2], drawn[3]}, 2, 2);
    Pixels::writePng(outputFile(name), *picture);
}

// Vaduz and the Rhine at zoom 13 to 15, open sea south of Sicily, the coasts of Europe.
INSTANTIATE_TEST_SUITE_P(
    , StandaloneRealMaps,
    ::testing::Values(
        RealCase{"wahoo-tile-8-134-89-liechtenstein-v3.map",
                 "sellrik-hikingmap-v1/HikingMap.xml",
                 Rgba{0xF8, 0xF8, 0xF8, 255},
                 {MapCore::Tile(8624, 5752, 14), MapCore::Tile(8625, 5752, 14), MapCore::Tile(8624, 5753, 14),
                  MapCore::Tile(8625, 5753, 14), MapCore::Tile(17250, 11506, 15), MapCore::Tile(4312, 2876, 13)}},
        RealCase{"wahoo-tile-8-137-100-sea-v3.map",
                 "openmaps-LE-v1.xml",
                 Rgba{0xFF, 0xFF, 0xEA, 255},
                 {MapCore::Tile(1099, 804, 11), MapCore::Tile(1100, 804, 11), MapCore::Tile(1099, 805, 11),
                  MapCore::Tile(1100, 805, 11)}},
        RealCase{"senc-world-coastline-v3.map",
                 "senc-sencday-v1.xml",
                 Rgba{0xC9, 0xB9, 0x7A, 255},
                 {MapCore::Tile(8, 5, 4), MapCore::Tile(9, 5, 4), MapCore::Tile(8, 6, 4), MapCore::Tile(9, 6, 4)}}),
    [](const ::testing::TestParamInfo<RealCase>& testInfo) {
        // The map name up to its first hyphen plus the case index, for example "wahoo0" and
        // "senc2".
        std::string name = testInfo.param.map;
        return name.substr(0, name.find('-')) + std::to_string(testInfo.index);
    });

// ---------------------------------------------------------------------------------------
// SQLite tile databases

// A picture whose pixels tell where they lie: red grows to the right, green downwards.
std::vector<unsigned char> gradientPng(int size, int blue)
{
    // Red is x * 255 / (size - 1) and green is y * 255 / (size - 1), so both run from 0 to 255
    // across the picture: at size 128, x = 127 gives 255. size must be above 1.
    std::vector<unsigned char> rgba;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            rgba.insert(rgba.end(), {static_cast<unsigned char>(x * 255 / (size - 1)),
                                     static_cast<unsigned char>(y * 255 / (size - 1)),
                                     static_cast<unsigned char>(blue), 255});
        }
    }
    std::vector<unsigned char> encoded;
    // lodepng encodes the buffer as 8-bit RGBA by default.
    lodepng::encode(encoded, rgba, static_cast<unsigned>(size), static_cast<unsigned>(size));
    return encoded;
}

std::vector<unsigned char> solidJpeg(int size, Rgba colour)
{
    // Encoded through Qt at quality 95. The colour then comes back only close to the original,
    // which the later check allows for.
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(QColor(colour.r, colour.g, colour.b));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

struct StoredTile {
    int64_t x;
    int64_t y;
    int zoom; // stored as 17 - zoom
    std::vector<unsigned char> image;
};

// Writes a tile database in the layout of the viewer's tile databases.
std::string tileDatabase(const TemporaryFolder& folder, const std::string& name, const std::vector<StoredTile>& tiles)
{
    const std::string path = folder.path() + name;
    std::vector<MapGeneratorTest::TileRow> rows;
    for (const StoredTile& tile : tiles)
        rows.push_back({tile.x, tile.y, MapGeneratorTest::TileDatabaseWriter::storedZoom(tile.zoom), tile.image});
    EXPECT_TRUE(MapGeneratorTest::TileDatabaseWriter::write(path, rows));
    return path;
}

std::vector<StoredTile> sampleTiles()
{
    // Two 256 gradients at zoom 6 that differ only in blue, a 128 gradient at zoom 3 that must be
    // resized, a JPEG, and a row whose bytes decode as no image.
    return {
        {10, 20, 6, gradientPng(256, 40)},
        {11, 20, 6, gradientPng(256, 200)},
        {3, 4, 3, gradientPng(128, 90)}, // smaller than a tile: resized
        {5, 5, 3, solidJpeg(256, Rgba{200, 30, 30, 255})},
        {6, 5, 3, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}},
    };
}

class StandaloneTileDatabases : public StandaloneRenderer, public ::testing::WithParamInterface<int> {};

TEST_P(StandaloneTileDatabases, EqualTheTileSourceAndReportMissingTiles)
{
    const int tileSize = GetParam();
    const std::string path = tileDatabase(folder, "tiles.db", sampleTiles());
    auto renderer = makeRenderer(tileSize);
    renderer->changeRenderTheme(themePath, folder.path(), 1.0f);
    // The database is passed as a file opened from disk, of type SQLITE_TILE_DATABASE.
    ASSERT_TRUE(renderer->changeMapFile(diskFile(path), TesselinMapRenderer::SQLITE_TILE_DATABASE));

    // The tile source reads the same database path directly and serves as the reference. It gets
    // no theme.
    SQLMapRenderer source(SQLMapRenderer::MAP_TYPE_SQLITE_TILES);
    ASSERT_TRUE(source.setDatabase(path));
    struct Case {
        const char* what;
        long x, y, zoom;
        bool present;
    };
    // "missing" has no row at all. "other zoom" asks for zoom 7, whose stored z of 10 holds
    // nothing. "undecodable" has a row whose bytes fail to decode. Both paths must return nullptr
    // for all three.
    for (const Case& c : {Case{"gradient", 10, 20, 6, true}, Case{"other blue", 11, 20, 6, true},
                          Case{"resized", 3, 4, 3, true}, Case{"JPEG", 5, 5, 3, true},
                          Case{"missing", 12, 20, 6, false}, Case{"other zoom", 10, 20, 7, false},
                          Case{"undecodable", 6, 5, 3, false}}) {
        SCOPED_TRACE(c.what);
        auto drawn = renderer->getTestTile(c.x, c.y, c.zoom);
        auto expected = direct(source, MapCore::Tile(c.x, c.y, static_cast<uint8_t>(c.zoom)), nullptr);
        if (!c.present) {
            EXPECT_EQ(drawn, nullptr);
            EXPECT_EQ(expected, nullptr);
            continue;
        }
        ASSERT_NE(drawn, nullptr);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(drawn->getWidth(), tileSize);
        EXPECT_TRUE(Pixels::same(*drawn, *expected));
    }

    auto gradient = renderer->getTestTile(10, 20, 6);
    ASSERT_NE(gradient, nullptr);
    const int last = tileSize - 1;
    // The corners show the gradient was neither flipped nor cropped: top-left has no red or green,
    // bottom-right is full red and green, and top-right is red only. The blue is 40 throughout,
    // and the tolerance of 2 allows for scaling to 384.
    EXPECT_TRUE(Pixels::at(*gradient, 0, 0).near(Rgba{0, 0, 40, 255}, 2));
    EXPECT_TRUE(Pixels::at(*gradient, last, last).near(Rgba{255, 255, 40, 255}, 2));
    EXPECT_TRUE(Pixels::at(*gradient, last, 0).near(Rgba{255, 0, 40, 255}, 2));
    auto jpeg = renderer->getTestTile(5, 5, 3);
    ASSERT_NE(jpeg, nullptr);
    // The JPEG's centre is near its solid colour. The wider tolerance of 6 allows for compression.
    EXPECT_TRUE(Pixels::at(*jpeg, tileSize / 2, tileSize / 2).near(Rgba{200, 30, 30, 255}, 6));
}

INSTANTIATE_TEST_SUITE_P(, StandaloneTileDatabases, ::testing::Values(256, 384));

// ---------------------------------------------------------------------------------------
// Changing the map

class StandaloneMapChanges : public StandaloneRenderer {
protected:
    // The scene's origin tile, which only a vector map draws.
    std::shared_ptr<AGGBitmap> vectorTile(TesselinMapRenderer& renderer)
    {
        return renderer.getTestTile(8700, 5800, 14);
    }
    // The gradient tile stored at 10, 20, zoom 6 in sampleTiles.
    std::shared_ptr<AGGBitmap> databaseTile(TesselinMapRenderer& renderer) { return renderer.getTestTile(10, 20, 6); }

    // The scene map with its first byte replaced. The tests expect changeMapFile to reject it.
    std::vector<uint8_t> brokenHeader()
    {
        std::vector<uint8_t> bytes = sceneMap();
        bytes[0] = 'X';
        return bytes;
    }
};

TEST_F(StandaloneMapChanges, AFailedChangeKeepsTheCurrentMap)
{
    const std::string databasePath = tileDatabase(folder, "tiles.db", sampleTiles());
    const std::string notADatabase = folder.write("plain.txt", std::string("no database here"));
    const std::string missing = folder.path() + "missing.db";

    enum Current { VECTOR, DATABASE };
    struct Case {
        const char* what;
        Current current;
        std::function<std::unique_ptr<TesselinFileInterface>(bool*)> file;
        TesselinMapRenderer::MapFileType type;
    };
    // Each case builds a new file on each call and hands it the flag, so the test can see whether
    // the renderer destroyed it.
    const Case cases[] = {
        {"map with a broken header over a map", VECTOR,
         [&](bool* gone) { return memoryFile(brokenHeader(), gone); }, TesselinMapRenderer::MAP_FILE},
        {"empty map file over a map", VECTOR, [&](bool* gone) { return memoryFile({}, gone); },
         TesselinMapRenderer::MAP_FILE},
        {"text file as tile database over a map", VECTOR,
         [&](bool* gone) {
             // A MemoryFile with no bytes, built with the plain text file's path.
             auto f = std::make_unique<TesselinTest::MemoryFile>(std::vector<uint8_t>{}, notADatabase);
             f->destroyedFlag = gone;
             return std::unique_ptr<TesselinFileInterface>(std::move(f));
         },
         TesselinMapRenderer::SQLITE_TILE_DATABASE},
        {"missing tile database over a tile database", DATABASE,
         [&](bool* gone) {
             // Built in the same way with the path of a file that does not exist.
             auto f = std::make_unique<TesselinTest::MemoryFile>(std::vector<uint8_t>{}, missing);
             f->destroyedFlag = gone;
             return std::unique_ptr<TesselinFileInterface>(std::move(f));
         },
         TesselinMapRenderer::SQLITE_TILE_DATABASE},
        {"broken map over a tile database", DATABASE, [&](bool* gone) { return memoryFile(brokenHeader(), gone); },
         TesselinMapRenderer::MAP_FILE},
        {"unknown type over a map", VECTOR, [&](bool* gone) { return memoryFile(sceneMap(), gone); },
         static_cast<TesselinMapRenderer::MapFileType>(3)},
        {"unknown type over a tile database", DATABASE,
         [&](bool* gone) { return memoryFile(sceneMap(), gone); }, static_cast<TesselinMapRenderer::MapFileType>(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto renderer = makeRenderer();
        renderer->changeRenderTheme(themePath, folder.path(), 1.0f);
        if (c.current == VECTOR) {
            ASSERT_TRUE(renderer->changeMapFile(memoryFile(sceneMap()), TesselinMapRenderer::MAP_FILE));
        } else {
            ASSERT_TRUE(renderer->changeMapFile(diskFile(databasePath), TesselinMapRenderer::SQLITE_TILE_DATABASE));
        }
        // The tile is drawn before the change that fails, to be compared with the tile drawn after
        // it.
        auto before = c.current == VECTOR ? vectorTile(*renderer) : databaseTile(*renderer);
        ASSERT_NE(before, nullptr);

        bool gone = false;
        EXPECT_FALSE(renderer->changeMapFile(c.file(&gone), c.type));
        // The renderer took the file over and let it go.
        EXPECT_TRUE(gone);

        auto after = c.current == VECTOR ? vectorTile(*renderer) : databaseTile(*renderer);
        ASSERT_NE(after, nullptr);
        // The renderer still draws the same tile from its earlier map.
        EXPECT_TRUE(Pixels::same(*before, *after));
    }
}

TEST_F(StandaloneMapChanges, NoFileIsRefused)
{
    auto renderer = sceneRenderer();
    // A null file is refused for both types, and the scene map stays in place.
    EXPECT_FALSE(renderer->changeMapFile(nullptr, TesselinMapRenderer::MAP_FILE));
    EXPECT_FALSE(renderer->changeMapFile(nullptr, TesselinMapRenderer::SQLITE_TILE_DATABASE));
    EXPECT_NE(vectorTile(*renderer), nullptr);
}

TEST_F(StandaloneMapChanges, ASuccessfulChangeReleasesThePreviousMap)
{
    const std::string databasePath = tileDatabase(folder, "tiles.db", sampleTiles());
    auto renderer = makeRenderer();
    renderer->changeRenderTheme(themePath, folder.path(), 1.0f);

    bool firstGone = false;
    ASSERT_TRUE(renderer->changeMapFile(memoryFile(sceneMap(), &firstGone), TesselinMapRenderer::MAP_FILE));
    auto first = vectorTile(*renderer);
    ASSERT_NE(first, nullptr);
    // The map has no data where the tile database has its tiles: background only.
    auto plain = databaseTile(*renderer);
    ASSERT_NE(plain, nullptr);
    // Tile 10, 20 at zoom 6 lies far from the scene, so the map file draws only the theme's
    // background there.
    EXPECT_EQ(Pixels::count(*plain, BACKGROUND), 256u * 256u);

    // Map to tile database: the map file is closed and released.
    ASSERT_TRUE(renderer->changeMapFile(diskFile(databasePath), TesselinMapRenderer::SQLITE_TILE_DATABASE));
    EXPECT_TRUE(firstGone);
    auto stored = databaseTile(*renderer);
    ASSERT_NE(stored, nullptr);
    // Every pixel comes from the stored gradient, so none is background. The database has no row
    // for the zoom 14 tile, so that tile is refused.
    EXPECT_EQ(Pixels::count(*stored, BACKGROUND), 0u);
    EXPECT_EQ(vectorTile(*renderer), nullptr);

    // Tile database to map, and map to map.
    bool secondGone = false;
    ASSERT_TRUE(renderer->changeMapFile(memoryFile(sceneMap(), &secondGone), TesselinMapRenderer::MAP_FILE));
    auto plainAgain = databaseTile(*renderer);
    ASSERT_NE(plainAgain, nullptr);
    // Back on the map, the same two tiles are drawn as before the database was loaded.
    EXPECT_TRUE(Pixels::same(*plain, *plainAgain));
    auto second = vectorTile(*renderer);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(Pixels::same(*first, *second));
    // A third map replaces the second and must release it.
    ASSERT_TRUE(renderer->changeMapFile(memoryFile(sceneMap()), TesselinMapRenderer::MAP_FILE));
    EXPECT_TRUE(secondGone);
}

// ---------------------------------------------------------------------------------------
// Failed tiles and themes

TEST_F(StandaloneRenderer, AThemeThatDoesNotLoadFailsTilesUntilAGoodOneIsSet)
{
    auto renderer = sceneRenderer();
    struct Case {
        const char* what;
        std::string path;
    };
    // An XML file that is not a render theme.
    const std::string broken = folder.write("broken.xml", std::string("<html><body>no theme</body></html>"));
    // A path that does not exist, a file of the wrong content, and a folder are each set in turn.
    // After every one of them both kinds of tile are refused.
    for (const Case& c : {Case{"missing file", folder.path() + "absent.xml"}, Case{"not a theme", broken},
                          Case{"folder", folder.path()}}) {
        SCOPED_TRACE(c.what);
        renderer->changeRenderTheme(c.path, folder.path(), 1.0f);
        EXPECT_EQ(renderer->getTestTile(8700, 5800, 14), nullptr);
        EXPECT_EQ(renderer->getTestTile(), nullptr);
    }
    // A good theme set afterwards makes tiles work again.
    renderer->changeRenderTheme(themePath, folder.path(), 1.0f);
    auto tile = renderer->getTestTile(8700, 5800, 14);
    ASSERT_NE(tile, nullptr);
    EXPECT_GT(countOf(*tile, GRASS), 10000u);
}

TEST_F(StandaloneRenderer, MissingSymbolsLeaveTheRestOfTheTile)
{
    ::unlink((folder.path() + "symbols/pub.png").c_str());
    ::unlink((folder.path() + "symbols/viewpoint.svg").c_str());
    // The renderer is built after both symbol files were removed, so its theme names images that
    // are absent.
    auto renderer = sceneRenderer();
    auto tile = renderer->getTestTile(8700, 5800, 14);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(countOf(*tile, PUB), 0u);
    EXPECT_EQ(countOf(*tile, VIEWPOINT), 0u);
    EXPECT_GT(countOf(*tile, GRASS), 10000u);
}

TEST_F(StandaloneRenderer, TilesOutsideTheWorldComeBackEmptyOrPlain)
{
    const std::string databasePath = tileDatabase(folder, "tiles.db", sampleTiles());
    struct Tile {
        long x, y, zoom;
    };
    // Negative indices, indices past the world at zoom 14, very large and out-of-range zooms, and
    // the extremes of long.
    const Tile outside[] = {{-1, -1, 14}, {1L << 20, 0, 14},          {5, 5, 63},
                            {0, 0, 64},   {1L << 62, 1L << 62, 200}, {-(1L << 62), 3, 255},
                            {LONG_MAX, LONG_MIN, 22}};
    for (bool database : {false, true}) {
        SCOPED_TRACE(database ? "tile database" : "map file");
        auto renderer = makeRenderer();
        renderer->changeRenderTheme(themePath, folder.path(), 1.0f);
        if (database) {
            ASSERT_TRUE(renderer->changeMapFile(diskFile(databasePath), TesselinMapRenderer::SQLITE_TILE_DATABASE));
        } else {
            ASSERT_TRUE(renderer->changeMapFile(memoryFile(sceneMap()), TesselinMapRenderer::MAP_FILE));
        }
        for (const Tile& t : outside) {
            SCOPED_TRACE(std::to_string(t.x) + "," + std::to_string(t.y) + "," + std::to_string(t.zoom));
            auto tile = renderer->getTestTile(t.x, t.y, t.zoom);
            // The tile database refuses each of these. The map file may refuse a tile, but a tile
            // it does return must be plain background.
            if (database) {
                EXPECT_EQ(tile, nullptr);
            } else if (tile != nullptr) {
                EXPECT_EQ(Pixels::count(*tile, BACKGROUND), 256u * 256u);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Requests from several threads

TEST_F(StandaloneRenderer, RequestsFromSeveralThreadsAreDrawnOneAfterAnother)
{
    auto renderer = sceneRenderer();
    auto reference = renderer->getTestTile(8700, 5800, 14);
    ASSERT_NE(reference, nullptr);
    auto again = renderer->getTestTile(8700, 5800, 14);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(Pixels::same(*reference, *again)) << "a repeated tile must not change";

    // Four threads of four rounds each make 16 requests, all for the origin tile.
    const int threads = 4;
    const int rounds = 4;
    std::vector<std::vector<std::shared_ptr<AGGBitmap>>> results(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                results[static_cast<std::size_t>(t)].push_back(renderer->getTestTile(8700, 5800, 14));
                // Settings changed in between by other threads wait for the lock as well.
                renderer->setDrawTileFrame(false);
                renderer->changeRenderTheme(themePath, folder.path(), 1.0f);
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    // Each result must be present and equal to the single-threaded tile.
    for (const auto& list : results) {
        for (const auto& tile : list) {
            ASSERT_NE(tile, nullptr);
            EXPECT_TRUE(Pixels::same(*reference, *tile));
        }
    }
}

} // namespace
