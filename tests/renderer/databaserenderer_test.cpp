// The tile rendering job end to end, without a window: maps written by the test writer,
// the small test theme, real paints and bitmaps.
#include "canvas/AGGBitmap.h"
#include "core/MapSettings.h"
#include "core/MercatorProjection.h"
#include "mapreader/MapFileInfo.h"
#include "renderer/DatabaseRenderer.h"
#include "renderer/LabelPlacement.h"
#include "renderer/support/RenderTestSupport.h"
#include "renderer/support/SceneBuilder.h"
#include "rendertheme/support/ScopedMapSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>

using namespace MapGenerator;
using MapGeneratorTest::Pixels;
using MapGeneratorTest::RenderFixtures;
using MapGeneratorTest::Rgba;
using MapGeneratorTest::SceneBuilder;

namespace {

// The colours the probes compare against with exact equality unless a tolerance is passed.
const Rgba WHITE{255, 255, 255, 255};
const Rgba BLUE{0, 0, 255, 255};
const Rgba NAVY{0, 0, 128, 255};
const Rgba GREEN{0, 255, 0, 255};
const Rgba RED{255, 0, 0, 255};
const Rgba YELLOW{255, 255, 0, 255};
const Rgba TREE{0, 128, 0, 255};
const Rgba MAGENTA{255, 0, 255, 255};

// Each channel below 80 counts as dark, which is how caption ink is found.
bool isDark(const Rgba& c)
{
    return c.r < 80 && c.g < 80 && c.b < 80;
}

// Counts over the half-open rectangle [x1, x2) x [y1, y2), clipped to the bitmap; (100, 20, 200,
// 42) covers at most 100 x 22 pixels.
std::size_t darkPixels(AGGBitmap& bitmap, int x1, int y1, int x2, int y2)
{
    std::size_t n = 0;
    for (int y = std::max(0, y1); y < std::min(y2, bitmap.getHeight()); ++y) {
        for (int x = std::max(0, x1); x < std::min(x2, bitmap.getWidth()); ++x) {
            n += isDark(Pixels::at(bitmap, x, y)) ? 1 : 0;
        }
    }
    return n;
}

// Length of the run of pixels of a colour (within a tolerance) through (x, y) along the
// column.
int verticalRun(AGGBitmap& bitmap, int x, int y, Rgba colour, int tolerance)
{
    // Zero when the start pixel itself differs; otherwise it grows up and down to the first
    // differing pixel or the bitmap edge. A band on rows 146 to 153 probed at row 150 gives 153 -
    // 146 + 1 = 8.
    if (!Pixels::at(bitmap, x, y).near(colour, tolerance)) {
        return 0;
    }
    int top = y;
    while (top > 0 && Pixels::at(bitmap, x, top - 1).near(colour, tolerance)) {
        --top;
    }
    int bottom = y;
    while (bottom + 1 < bitmap.getHeight() && Pixels::at(bitmap, x, bottom + 1).near(colour, tolerance)) {
        ++bottom;
    }
    return bottom - top + 1;
}

class TileRendering : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The symbol file goes into the folder that newTheme passes as the theme's base path.
        folder.write("pub.png", MapGeneratorTest::RenderTestTheme::pubSymbol());
        themePath = folder.write("theme.xml", MapGeneratorTest::RenderTestTheme::xml());
        theme = newTheme();
    }

    // Each call gives a new theme object for the same file.
    std::shared_ptr<MapRenderTheme::XmlRenderTheme> newTheme() const
    {
        return std::make_shared<MapRenderTheme::XmlRenderTheme>(themePath, folder.path());
    }

    std::shared_ptr<AGGBitmap> render(DatabaseRenderer& renderer, const MapCore::Tile& tile, float textScale = 1.0f,
                                      bool coordinates = false, bool frames = false)
    {
        // A fresh bitmap holds UNTOUCHED pixels, so counting that colour shows what the renderer
        // did not draw.
        auto bitmap = RenderFixtures::tileBitmap();
        // EXPECT rather than ASSERT, so the bitmap is still returned and checked after a failed
        // job.
        EXPECT_TRUE(renderer.executeJob(RenderFixtures::job(tile, theme, textScale, coordinates, frames), bitmap));
        return bitmap;
    }

    MapRenderThemeTest::ScopedMapSettings settings;
    MapGeneratorTest::CanvasServices services;
    MapGeneratorTest::TemporaryFolder folder;
    std::string themePath;
    std::shared_ptr<MapRenderTheme::XmlRenderTheme> theme;
};

TEST_F(TileRendering, DrawsWhatTheDataSays)
{
    const MapCore::Tile tile(2200, 1342, 12);
    SceneBuilder scene(tile);
    scene.area(SceneBuilder::GRASS, {{20, 20}, {100, 20}, {100, 100}, {20, 100}})
        .way(SceneBuilder::GRASS, {{20, 230}, {200, 230}}) // not closed: no rule applies
        .way(SceneBuilder::PRIMARY, {{-20, 150}, {276, 150}})
        .way(SceneBuilder::TRACK, {{130, 120}, {130, 180}})             // same layer, higher level: over the road
        .way(SceneBuilder::PRIMARY, {{240, -20}, {240, 276}}, 15)       // layer 15 counts as the top layer 10
        .way(SceneBuilder::TRACK, {{150, 100}, {276, 100}}, 10)
        .way(SceneBuilder::TRACK, {{150, 60}, {276, 60}}, 4)            // a lower layer stays under
        .poi(SceneBuilder::TOWN, 150, 40, "Vienna")
        .poi(SceneBuilder::TREE, 60, 200)
        .poi(SceneBuilder::PUB, 190, 200);
    // The map is written from scene.spec and opened for this renderer.
    DatabaseRenderer renderer(RenderFixtures::openMap(scene.spec));
    auto bitmap = render(renderer, tile);
    AGGBitmap& b = *bitmap;

    struct Probe {
        const char* what;
        int x, y;
        Rgba colour;
    };
    // A 4-pixel road centred on y = 150 reaches row 148 but not row 145.
    const Probe probes[] = {
        {"background", 250, 250, WHITE},
        {"grass inside", 60, 60, GREEN},
        {"open grass way draws nothing", 150, 230, WHITE},
        {"road", 60, 150, RED},
        {"road edge (4 wide)", 60, 148, RED},
        {"beside the road", 60, 145, WHITE},
        {"track over road of the same layer", 130, 150, YELLOW},
        {"track alone", 130, 125, YELLOW},
        {"layer 15 shares layer 10: the track's higher level is on top", 240, 100, YELLOW},
        {"layer 15 road over layer 4 track", 240, 60, RED},
        {"tree circle", 60, 200, TREE},
        {"pub symbol", 190, 200, MAGENTA},
        {"pub symbol corner", 185, 195, MAGENTA},
        {"beside the symbol", 197, 200, WHITE},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(Pixels::at(b, p.x, p.y), p.colour) << p.what;
    }
    // The outline is drawn over the fill.
    const Rgba edge = Pixels::at(b, 20, 60);
    // At the grass area's left edge the pixel is a darker green than the fill, which shows the
    // outline lies on top.
    EXPECT_TRUE(edge.g < 240 && edge.r < 40 && edge.b < 40) << edge;
    // Nothing is left as it was.
    EXPECT_EQ(Pixels::count(b, RenderFixtures::UNTOUCHED), 0u);

    // The checks above have already run when fonts are missing; only the text checks are skipped.
    if (!services.hasFonts()) {
        GTEST_SKIP() << "fonts not provided: " << MapGeneratorTest::CanvasServices::fontsDirectory();
    }
    // The town's caption stands centred above its point.
    EXPECT_GT(darkPixels(b, 100, 20, 200, 42), 30u);
    // All dark pixels in the tile lie in that band, so no other text was drawn.
    EXPECT_EQ(darkPixels(b, 0, 0, 256, 256), darkPixels(b, 100, 20, 200, 42));
}

TEST_F(TileRendering, ElementsOutsideTheTileDrawWhatReachesIt)
{
    // Zoom 18: the 4-pixel road is 45.6 pixels wide.
    // In the middle of its zoom-16 sub-tile, so that the reader hands it the elements
    // of the neighbouring tiles as well.
    const MapCore::Tile tile(140801, 85921, 18);
    // The pixel coordinates below are relative to this tile, so negative values and values past
    // 256 lie in the neighbours.
    SceneBuilder scene(tile, 3);
    scene.area(SceneBuilder::GRASS, {{-300, -300}, {600, -300}, {600, 600}, {-300, 600}})
        .way(SceneBuilder::PRIMARY, {{-100, -20}, {400, -20}})   // centre line above the tile
        .way(SceneBuilder::PRIMARY, {{270, -100}, {270, 400}})   // right of it
        .way(SceneBuilder::TRACK, {{-400, 500}, {700, 520}})     // far below: nothing
        .poi(SceneBuilder::TREE, 128, 259);                      // circle reaching in from below
    DatabaseRenderer renderer(RenderFixtures::openMap(scene.spec));
    auto bitmap = render(renderer, tile);
    EXPECT_EQ(Pixels::at(*bitmap, 128, 128), GREEN);
    EXPECT_EQ(Pixels::at(*bitmap, 128, 1), RED);
    // The road centred 20 pixels above the tile is 45.6 wide and so reaches down 22.8 - 20 = 2.8
    // pixels: rows 0 to 2, a run of 3.
    EXPECT_EQ(verticalRun(*bitmap, 128, 0, RED, 100), 3);
    EXPECT_EQ(Pixels::at(*bitmap, 255, 128), RED);
    // The right road at x = 270 reaches left to 270 - 22.8 = 247.2, so column 255 is red and
    // column 245 is still grass.
    EXPECT_EQ(Pixels::at(*bitmap, 245, 128), GREEN);
    EXPECT_EQ(Pixels::at(*bitmap, 128, 255), TREE);
    EXPECT_EQ(Pixels::count(*bitmap, YELLOW, 100), 0u);
}

TEST_F(TileRendering, WaterTilesAreFilledUnderEverythingOfLayerZero)
{
    const MapCore::Tile tile(8800, 5370, 14);
    SceneBuilder scene(tile);
    scene.waterAt(128, 128)
        .way(SceneBuilder::TRACK, {{-10, 128}, {266, 128}}, 0)
        // A lake of layer 0 shares the rectangle's level: its outline must stay visible.
        .area(SceneBuilder::WATER, {{40, 40}, {100, 40}, {100, 100}, {40, 100}}, 0);
    DatabaseRenderer renderer(RenderFixtures::openMap(scene.spec));

    auto bitmap = render(renderer, tile);
    // The track on row 128 is drawn over the water.
    EXPECT_EQ(Pixels::at(*bitmap, 100, 128), YELLOW);
    // Column 40 lies on the lake's outline, while the lake's inside shows the water colour.
    EXPECT_EQ(Pixels::at(*bitmap, 40, 70), NAVY);
    EXPECT_EQ(Pixels::at(*bitmap, 70, 70), BLUE);
    // Blue everywhere but on the track (4.5 pixels wide at zoom 14), the lake's outline
    // and the rectangle's own outline along the tile's edges.
    EXPECT_EQ(Pixels::count(*bitmap, BLUE, 0, 110, 4, 252, 122), 142u * 118u);
    // Columns 4 to 252 and rows 134 to 252 give 248 x 118 pixels below the track.
    EXPECT_EQ(Pixels::count(*bitmap, BLUE, 0, 4, 134, 252, 252), 248u * 118u);
    // Rows 126 to 130 are covered by the 4.5-pixel track centred on row 128.
    EXPECT_EQ(Pixels::count(*bitmap, BLUE, 0, 0, 126, 256, 130), 0u);
    EXPECT_EQ(Pixels::at(*bitmap, 0, 60), NAVY);
    EXPECT_EQ(Pixels::at(*bitmap, 255, 60), NAVY);

    // A neighbour without the water flag shows the background.
    auto land = render(renderer, MapCore::Tile(tile.tileX + 1, tile.tileY, 14));
    EXPECT_EQ(Pixels::count(*land, BLUE), 0u);

    // The rectangle follows the scaled tile size of each job, not of the first one.
    for (float scale : {1.5f, 2.0f, 1.0f}) {
        MapCore::MapSettings::setScaleFactor(scale);
        auto scaled = render(renderer, tile);
        const int size = scaled->getWidth();
        ASSERT_EQ(size, static_cast<int>(256 * scale));
        EXPECT_EQ(Pixels::at(*scaled, size / 2, size / 8), BLUE) << "scale " << scale;
        EXPECT_EQ(Pixels::at(*scaled, size - 1, size / 8), NAVY) << "scale " << scale;
        EXPECT_EQ(Pixels::at(*scaled, size / 2, size - 1), NAVY) << "scale " << scale;
    }
}

TEST_F(TileRendering, DebugFrameAndCoordinatesLieOverTheMap)
{
    const MapCore::Tile tile(8800, 5370, 14);
    SceneBuilder scene(tile);
    scene.area(SceneBuilder::GRASS, {{-10, -10}, {266, -10}, {266, 266}, {-10, 266}});
    DatabaseRenderer renderer(RenderFixtures::openMap(scene.spec));

    auto plain = render(renderer, tile);
    // Frame only, then frame and coordinates together.
    auto framed = render(renderer, tile, 1.0f, false, true);
    auto both = render(renderer, tile, 1.0f, true, true);
    EXPECT_EQ(Pixels::count(*plain, GREEN), 256u * 256u);
    for (const auto& debug : {framed, both}) {
        for (const auto& p : {std::make_pair(0, 128), std::make_pair(128, 0), std::make_pair(255, 200),
                              std::make_pair(200, 255)}) {
            // The frame covers a point on each of the four edges.
            EXPECT_NE(Pixels::at(*debug, p.first, p.second), GREEN) << p.first << "," << p.second;
        }
        // Columns 2 to 254 and rows 110 to 254 give 252 x 144 pixels that stay grass, so the frame
        // lies inside the 2-pixel border and the coordinates are above row 110.
        EXPECT_EQ(Pixels::count(*debug, GREEN, 0, 2, 110, 254, 254), 252u * 144u);
    }
    // The coordinates only add to the frame, in the top-left corner.
    if (services.hasFonts()) {
        // The coordinate text in the top-left corner covers more than 300 grass pixels that the
        // frame alone leaves.
        EXPECT_GT(Pixels::count(*framed, GREEN, 0, 10, 5, 150, 100) - Pixels::count(*both, GREEN, 0, 10, 5, 150, 100),
                  300u);
    }
}

TEST_F(TileRendering, JobsWithoutUsableThemeFailAndLeaveTheBitmap)
{
    const MapCore::Tile tile(8800, 5370, 14);
    SceneBuilder scene(tile);
    scene.waterAt(128, 128);
    DatabaseRenderer renderer(RenderFixtures::openMap(scene.spec));
    const auto missing = std::make_shared<MapRenderTheme::XmlRenderTheme>(folder.path() + "missing.xml", folder.path());
    const std::string brokenPath = folder.write("broken.xml", std::string("<rule/>"));
    const auto broken = std::make_shared<MapRenderTheme::XmlRenderTheme>(brokenPath, folder.path());
    auto tileOf = std::make_shared<MapCore::Tile>(tile);

    struct Case {
        const char* what;
        std::shared_ptr<MapGeneratorJob> job;
    };
    // The case for the missing file runs twice, so a second attempt must fail as well and not
    // reuse an earlier result.
    const Case cases[] = {
        {"no job parameters", std::make_shared<MapGeneratorJob>(tileOf, "m", nullptr, nullptr)},
        {"no theme", std::make_shared<MapGeneratorJob>(tileOf, "m", std::make_shared<JobParameters>(nullptr, 1.0f),
                                                       nullptr)},
        {"missing theme file", RenderFixtures::job(tile, missing)},
        {"missing theme file again", RenderFixtures::job(tile, missing)},
        {"no rendertheme element", RenderFixtures::job(tile, broken)},
        {"no tile", std::make_shared<MapGeneratorJob>(nullptr, "m", std::make_shared<JobParameters>(theme, 1.0f),
                                                      nullptr)},
    };
    for (const Case& c : cases) {
        auto bitmap = RenderFixtures::tileBitmap();
        EXPECT_FALSE(renderer.executeJob(c.job, bitmap)) << c.what;
        // A failed job must leave every pixel as it was.
        EXPECT_EQ(Pixels::count(*bitmap, RenderFixtures::UNTOUCHED), 256u * 256u) << c.what;
    }
    EXPECT_FALSE(renderer.getLoadedRenderTheme());
    // A null bitmap and an empty default bitmap are refused.
    EXPECT_FALSE(renderer.executeJob(RenderFixtures::job(tile, theme), nullptr));
    EXPECT_FALSE(renderer.executeJob(RenderFixtures::job(tile, theme), std::make_shared<AGGBitmap>()));

    // A readable theme afterwards renders again, and a failure after it drops it.
    auto bitmap = render(renderer, tile);
    EXPECT_EQ(Pixels::at(*bitmap, 128, 128), BLUE);
    auto untouched = RenderFixtures::tileBitmap();
    // A failure after a good theme drops the loaded theme, and the following render must still
    // give the same bytes.
    EXPECT_FALSE(renderer.executeJob(RenderFixtures::job(tile, missing), untouched));
    EXPECT_FALSE(renderer.getLoadedRenderTheme());
    EXPECT_TRUE(Pixels::same(*render(renderer, tile), *bitmap));
}

TEST_F(TileRendering, ZoomLevelsAboveTheLargestAreRefused)
{
    const MapCore::Tile tile(8800, 5370, 14);
    SceneBuilder scene(tile);
    scene.waterAt(128, 128);
    DatabaseRenderer renderer(RenderFixtures::openMap(scene.spec));
    EXPECT_EQ(renderer.getZoomLevelMax(), MapCore::MercatorProjection::ZOOM_LEVEL_MAX);
    const uint8_t largest = MapCore::MercatorProjection::ZOOM_LEVEL_MAX;
    EXPECT_TRUE(renderer.executeJob(RenderFixtures::job(MapCore::Tile(0, 0, largest), theme),
                                    RenderFixtures::tileBitmap()));
    // Any value up to 255 fits in the tile's uint8_t zoom; each one above the largest must be
    // refused and leave the bitmap untouched.
    for (const int zoom : {largest + 1, 231, 255}) {
        auto bitmap = RenderFixtures::tileBitmap();
        EXPECT_FALSE(renderer.executeJob(RenderFixtures::job(MapCore::Tile(0, 0, static_cast<uint8_t>(zoom)), theme),
                                         bitmap))
            << zoom;
        EXPECT_EQ(Pixels::count(*bitmap, RenderFixtures::UNTOUCHED), 256u * 256u) << zoom;
    }
}

TEST_F(TileRendering, ThemeIsBuiltOncePerThemeObject)
{
    const MapCore::Tile tile(8800, 5370, 14);
    SceneBuilder scene(tile);
    DatabaseRenderer renderer(RenderFixtures::openMap(scene.spec));

    // A second tile with the same theme object keeps both the built theme and the label placement.
    render(renderer, tile);
    const auto built = renderer.getLoadedRenderTheme();
    const auto placement = renderer.getLabelPlacement();
    ASSERT_TRUE(built);
    render(renderer, MapCore::Tile(tile.tileX + 1, tile.tileY, 14));
    EXPECT_EQ(renderer.getLoadedRenderTheme(), built);
    EXPECT_EQ(renderer.getLabelPlacement(), placement);

    // Another object for the same file builds anew, with an empty cross-tile memory.
    theme = newTheme();
    render(renderer, tile);
    EXPECT_NE(renderer.getLoadedRenderTheme(), built);
    EXPECT_NE(renderer.getLabelPlacement(), placement);
    // After one rendered tile the new placement memory holds one record.
    EXPECT_EQ(renderer.getLabelPlacement()->getDependencyCache()->getRecordCount(), 1u);
}

TEST_F(TileRendering, StrokesWidenAboveZoomTwelve)
{
    // One renderer over a sequence of zoom levels: 4 pixels times 1.5 per level above
    // 12, computed from the base width each time (back at 12 the width is 4 again).
    const uint8_t zooms[] = {12, 13, 14, 16, 11, 12, 15, 14};
    std::vector<MapCore::Tile> tiles;
    SceneBuilder scene(MapCore::Tile(549, 335, 10), 8, 10);
    for (std::size_t i = 0; i < std::size(zooms); ++i) {
        // Each tile in a place of its own, so that no other tile's road reaches it.
        const MapCore::GeoPoint centre(46.0 + 0.7 * static_cast<double>(i), 16.35);
        tiles.emplace_back(MapCore::MercatorProjection::longitudeToTileX(centre.longitude, zooms[i]),
                           MapCore::MercatorProjection::latitudeToTileY(centre.latitude, zooms[i]), zooms[i]);
        // A builder for the tile just added, so the road runs across that tile's own row 128.
        const SceneBuilder local(tiles.back(), 0);
        scene.spec.ways.push_back(
            TesselinTest::WaySpec::line({local.at(-20, 128), local.at(276, 128)}, {SceneBuilder::PRIMARY}));
    }
    scene.spec.minLatitude = 45.0;
    scene.spec.maxLatitude = 52.0;
    scene.spec.minLongitude = 15.0;
    scene.spec.maxLongitude = 17.0;
    DatabaseRenderer renderer(RenderFixtures::openMap(scene.spec));
    for (const MapCore::Tile& tile : tiles) {
        auto bitmap = render(renderer, tile);
        const double expected = 4 * std::pow(1.5, std::max(0, tile.zoomLevel - 12));
        // The tolerance of a little over one pixel absorbs rounding of the fractional widths.
        EXPECT_NEAR(verticalRun(*bitmap, 100, 128, RED, 100), expected, 1.01) << "zoom " << int(tile.zoomLevel);
    }
}

TEST_F(TileRendering, TextFollowsTheJobsTextScale)
{
    if (!services.hasFonts()) {
        GTEST_SKIP() << "fonts not provided";
    }
    const MapCore::Tile tile(8800, 5370, 14);
    SceneBuilder scene(tile);
    scene.poi(SceneBuilder::TOWN, 128, 140, "Wien");
    DatabaseRenderer renderer(RenderFixtures::openMap(scene.spec));

    // The distance between the leftmost and rightmost dark columns; with no dark pixel the result
    // is width minus one below zero, well under the checks.
    auto inkWidth = [](AGGBitmap& b) {
        int left = b.getWidth();
        int right = -1;
        for (int y = 0; y < b.getHeight(); ++y) {
            for (int x = 0; x < b.getWidth(); ++x) {
                if (isDark(Pixels::at(b, x, y))) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        return right - left + 1;
    };
    const int normal = inkWidth(*render(renderer, tile, 1.0f));
    const int doubled = inkWidth(*render(renderer, tile, 2.0f));
    const int tiny = inkWidth(*render(renderer, tile, 2.000001f));
    const int back = inkWidth(*render(renderer, tile, 1.0f));
    EXPECT_GT(normal, 20);
    // Doubling the scale roughly doubles the ink width, within 0.25 of the ratio.
    EXPECT_NEAR(static_cast<double>(doubled) / normal, 2.0, 0.25);
    // A change in the sixth decimal place of the scale must not change the drawn text.
    EXPECT_EQ(tiny, doubled);
    // Returning to 1.0 must give the first width again, with nothing carried over from the larger
    // scales.
    EXPECT_EQ(back, normal);
}

TEST_F(TileRendering, SameJobGivesTheSameBytes)
{
    // A busy block: labels, symbols and roads that cross the tile borders.
    const MapCore::Tile tile(8800, 5370, 14);
    SceneBuilder scene(tile);
    const char* names[] = {"Alser Grund", "Josefstadt", "Neubau", "Mariahilf", "Wieden", "Landstrasse"};
    for (int i = 0; i < 24; ++i) {
        // x and y run over -120 to 379, so many points and roads lie partly or wholly in
        // neighbouring tiles. For i = 3, x = -120 + 291 = 171.
        const double x = -120 + (i * 97) % 500;
        const double y = -120 + (i * 61) % 500;
        scene.poi(i % 3 == 0 ? SceneBuilder::PUB : SceneBuilder::TOWN, x, y, names[i % 6]);
        scene.way(SceneBuilder::PRIMARY, {{x, y}, {x + 300, y + 40}}, 5, names[(i + 1) % 6]);
    }
    scene.area(SceneBuilder::GRASS, {{-50, 200}, {200, 180}, {300, 400}, {-30, 380}});
    auto neighbours = [&](int dx, int dy) { return MapCore::Tile(tile.tileX + dx, tile.tileY + dy, 14); };

    DatabaseRenderer first(RenderFixtures::openMap(scene.spec));
    auto once = render(first, tile);
    // Rendering the neighbours in between must not change the tile's bytes once it has been drawn.
    for (auto n : {neighbours(1, 0), neighbours(0, 1), neighbours(-1, -1), neighbours(1, 1)}) {
        render(first, n);
    }
    auto again = render(first, tile);
    EXPECT_TRUE(Pixels::same(*once, *again)) << Pixels::differences(*once, *again, 0) << " pixels differ";

    DatabaseRenderer fresh(RenderFixtures::openMap(scene.spec));
    // A new renderer over the same map gives the same bytes as the first.
    EXPECT_TRUE(Pixels::same(*once, *render(fresh, tile)));

    // A neighbour rendered first changes what crosses into the tile, consistently.
    DatabaseRenderer otherOrder(RenderFixtures::openMap(scene.spec));
    render(otherOrder, neighbours(1, 0));
    auto afterNeighbour = render(otherOrder, tile);
    DatabaseRenderer otherOrder2(RenderFixtures::openMap(scene.spec));
    render(otherOrder2, neighbours(1, 0));
    EXPECT_TRUE(Pixels::same(*afterNeighbour, *render(otherOrder2, tile)));
}

TEST_F(TileRendering, TilesWithCollidingHashesRenderTheirOwnData)
{
    // (x + 1, y) and (x, y + 31) of one zoom level have the same tile hash and so the
    // same job hash.
    const MapCore::Tile a(8801, 5370, 14);
    const MapCore::Tile b(8800, 5401, 14);
    SceneBuilder scene(a, 32);
    scene.area(SceneBuilder::GRASS, {{-10, -10}, {266, -10}, {266, 266}, {-10, 266}});
    // The road is placed in tile b's own pixel coordinates, while the grass belongs to tile a.
    SceneBuilder inB(b, 0);
    TesselinTest::WaySpec road =
        TesselinTest::WaySpec::line({inB.at(-20, 128), inB.at(276, 128)}, {SceneBuilder::PRIMARY});
    scene.spec.ways.push_back(road);
    DatabaseRenderer renderer(RenderFixtures::openMap(scene.spec));

    const auto jobA = RenderFixtures::job(a, theme);
    const auto jobB = RenderFixtures::job(b, theme);
    ASSERT_EQ(jobA->hashCodeValue, jobB->hashCodeValue);
    // Two map entries despite equal hashes show that KeyLess compares more than the hash.
    std::map<std::shared_ptr<MapGeneratorJob>, std::shared_ptr<AGGBitmap>, MapGeneratorJob::KeyLess> cache;
    for (const auto& job : {jobA, jobB, jobA}) {
        auto bitmap = RenderFixtures::tileBitmap();
        ASSERT_TRUE(renderer.executeJob(job, bitmap));
        cache[job] = bitmap;
    }
    ASSERT_EQ(cache.size(), 2u);
    AGGBitmap& tileA = *cache[jobA];
    AGGBitmap& tileB = *cache[jobB];
    EXPECT_EQ(Pixels::at(tileA, 128, 128), GREEN);
    EXPECT_EQ(Pixels::count(tileA, RED), 0u);
    EXPECT_EQ(Pixels::at(tileB, 128, 128), RED);
    EXPECT_EQ(Pixels::count(tileB, GREEN), 0u);
}

TEST_F(TileRendering, StartPositionAndZoomOfTheMap)
{
    const MapCore::Tile tile(8800, 5370, 14);
    struct Case {
        const char* what;
        std::optional<MapCore::GeoPoint> start;
        std::optional<uint8_t> zoom;
        bool centre;
        uint8_t expectedZoom;
    };
    const Case cases[] = {
        {"start position and zoom 14", MapCore::GeoPoint(48.21, 16.37), 14, false, 14},
        {"nothing given: centre of the area", std::nullopt, std::nullopt, true, 8},
        {"start zoom 0", std::nullopt, 0, true, 12},
    };
    for (const Case& c : cases) {
        SceneBuilder scene(tile);
        scene.spec.startPosition = c.start;
        scene.spec.startZoomLevel = c.zoom;
        DatabaseRenderer renderer(RenderFixtures::openMap(scene.spec));
        EXPECT_EQ(renderer.mapType, MapJobProcessor::MAP_TYPE_VECTOR_FILE);
        EXPECT_EQ(renderer.getZoomLevelMax(), 22);
        EXPECT_EQ(renderer.getStartZoomLevel(), c.expectedZoom) << c.what;
        const MapCore::GeoPoint start = renderer.getStartPoint();
        const MapCore::GeoPoint expected =
            c.centre ? MapCore::GeoPoint((scene.spec.minLatitude + scene.spec.maxLatitude) / 2,
                                         (scene.spec.minLongitude + scene.spec.maxLongitude) / 2)
                     : *c.start;
        EXPECT_NEAR(start.latitude, expected.latitude, 1e-6) << c.what;
        EXPECT_NEAR(start.longitude, expected.longitude, 1e-6) << c.what;
        // After destroy the renderer reports the same defaults as one without a map.
        renderer.destroy();
        EXPECT_EQ(renderer.getStartPoint(), MapCore::GeoPoint()) << c.what;
        EXPECT_EQ(renderer.getStartZoomLevel(), 12) << c.what;
    }
    // A null database and one that never opened a file give the same defaults.
    DatabaseRenderer none(nullptr);
    EXPECT_EQ(none.getStartPoint(), MapCore::GeoPoint());
    EXPECT_EQ(none.getStartZoomLevel(), 12);
    DatabaseRenderer closed(std::make_shared<MapReader::MapDatabase>());
    EXPECT_EQ(closed.getStartPoint(), MapCore::GeoPoint());
    EXPECT_EQ(closed.getStartZoomLevel(), 12);
}

TEST_F(TileRendering, WithoutMapDataOnlyTheBackground)
{
    const MapCore::Tile tile(8800, 5370, 14);
    SceneBuilder scene(tile);
    scene.waterAt(128, 128);
    DatabaseRenderer renderer(RenderFixtures::openMap(scene.spec));
    // Columns and rows 4 to 252 give 248 x 248 pixels inside the water's outline.
    EXPECT_EQ(Pixels::count(*render(renderer, tile), BLUE, 0, 4, 4, 252, 252), 248u * 248u);

    // After destroy the renderer has no map; the next job builds the theme again.
    renderer.destroy();
    EXPECT_FALSE(renderer.getLoadedRenderTheme());
    // After destroy the whole tile is background white and the theme has been built again.
    EXPECT_EQ(Pixels::count(*render(renderer, tile), WHITE), 256u * 256u);
    EXPECT_TRUE(renderer.getLoadedRenderTheme());

    // A map with a damaged block, and one without any file: background only.
    SceneBuilder damaged(tile);
    damaged.area(SceneBuilder::GRASS, {{-10, -10}, {266, -10}, {266, 266}, {-10, 266}});
    // Every byte of every block becomes 0xFF, so the grass area cannot be read.
    damaged.spec.blockHook = [](size_t, int64_t, int64_t, std::vector<uint8_t>& block) {
        std::fill(block.begin(), block.end(), 0xFF);
    };
    for (auto database : {RenderFixtures::openMap(damaged.spec), std::make_shared<MapReader::MapDatabase>()}) {
        ASSERT_TRUE(database);
        DatabaseRenderer other(database);
        auto bitmap = render(other, tile);
        // No grass, yet every pixel was drawn: the background fills the tile for both the damaged
        // map and the database without a file.
        EXPECT_EQ(Pixels::count(*bitmap, GREEN), 0u);
        EXPECT_EQ(Pixels::count(*bitmap, RenderFixtures::UNTOUCHED), 0u);
    }
}

} // namespace
