// Blocks of 3 x 3 tiles of real map files and of a written town that holds every group
// of tags the default style draws, rendered at the overview, town, street and house
// zoom levels. The pictures go below the test output folder for a person to look at;
// the test checks that every tile is drawn, that each block shows what its place holds,
// and that rendering the same block again gives the same pixels.
#include "app/support/TownMapBuilder.h"
#include "canvas/AGGBitmap.h"
#include "canvas/QtSVGProcessor.h"
#include "core/GeoPoint.h"
#include "core/MercatorProjection.h"
#include "core/Tile.h"
#include "mapreader/MapDatabase.h"
#include "mapreader/MapReadResult.h"
#include "mapreader/Way.h"
#include "mapreader/support/MapFileWriter.h"
#include "renderer/DatabaseRenderer.h"
#include "renderer/support/RenderTestSupport.h"
#include "rendertheme/XmlRenderTheme.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using MapGenerator::AGGBitmap;
using MapGenerator::DatabaseRenderer;
using MapGeneratorTest::CanvasServices;
using MapGeneratorTest::Pixels;
using MapGeneratorTest::RenderFixtures;
using MapGeneratorTest::Rgba;
using TesselinTest::MapFileSpec;
using TesselinTest::PoiSpec;
using TesselinTest::WaySpec;

namespace {

// The path comes from the build definition TESSELIN_THEME_FILE.
const std::string kThemeFile = TESSELIN_THEME_FILE;
// Five levels in ascending order; zoom 16 is also used for the repeat render.
const std::vector<uint8_t> kZooms = {8, 12, 14, 16, 18};

// Colours of the style that a block must show.
const Rgba kLand{0xF2, 0xEF, 0xE9, 255};
const Rgba kWater{0xAA, 0xCB, 0xE8, 255};
const Rgba kRiver{0x90, 0xB8, 0xE0, 255};
const Rgba kBuilding{0xDA, 0xD1, 0xC6, 255};
const Rgba kMotorway{0xE2, 0x7D, 0x5A, 255};
const Rgba kPrimary{0xF5, 0xC5, 0x6F, 255};
const Rgba kResidentialArea{0xE8, 0xE4, 0xDE, 255};
const Rgba kForest{0xB9, 0xD9, 0xA5, 255};

// For its lifetime SvgSlot swaps the process-wide SVG processor for a QtSVGProcessor and puts back
// the one it found, so tests outside this fixture see it unchanged.
class SvgSlot {
public:
    SvgSlot() : m_previous(AGGBitmap::m_svgProcessor) { AGGBitmap::m_svgProcessor = std::make_shared<QtSVGProcessor>(); }
    ~SvgSlot() { AGGBitmap::m_svgProcessor = m_previous; }

private:
    std::shared_ptr<ImageFormatInterface> m_previous;
};

// ---------------------------------------------------------------- the written town

// Builds a town of about 2 x 1.5 km around a local origin; positions are given in
// metres east and north of it.
class TownBuilder : private AppTest::TownMapBuilder {
public:
    // The origin of the town's grid of metres east and north.
    static constexpr double kLat = 47.05;
    static constexpr double kLon = 8.30;

    TownBuilder() : TownMapBuilder(kLat, kLon) {}

    // The point 1000 m east and 750 m north of the origin; at() belongs to an instance, so a fresh
    // builder is made.
    static MapCore::GeoPoint centre() { return TownBuilder().at(1000, 750); }

    MapFileSpec build()
    {
        // The area written into the map file, 5 km wide and 3.9 km high; all features below stay
        // within it.
        cover(-1500, -1200, 3500, 2700);
        spec.startPosition = centre();
        spec.startZoomLevel = 15;

        landCover();
        water();
        buildings();
        roads();
        railwaysAndOthers();
        points();
        return spec;
    }

private:
    void landCover()
    {
        // Boxes take west, south, east and north in metres. The first five bands tile the whole
        // area: farmland below -300 m north, meadow above 1900 m, and between them wood west of
        // -400 m, forest east of 2400 m and the residential area in the middle.
        box(-1500, -1200, 3500, -300, {"landuse=farmland"});
        box(-1500, 1900, 3500, 2700, {"landuse=meadow"});
        box(2400, -300, 3500, 1900, {"landuse=forest"}).name = "Hochwald";
        box(-1500, -300, -400, 1900, {"natural=wood"});
        box(-400, -300, 2400, 1900, {"landuse=residential"});
        box(1500, -200, 2300, 300, {"landuse=industrial"});
        box(100, 1300, 500, 1700, {"leisure=park"}).name = "Stadtpark";
        box(150, 1350, 260, 1450, {"leisure=playground"});
        box(300, 1450, 450, 1650, {"leisure=pitch"});
        box(-350, 1300, -100, 1600, {"landuse=cemetery"});
        box(2450, 1200, 2800, 1500, {"natural=wetland"});
        box(-1400, -1100, -900, -700, {"landuse=vineyard"});
        box(-800, -1100, -400, -700, {"landuse=orchard"});
        box(1600, 400, 1800, 560, {"amenity=parking"});
        box(-1450, 2000, 1500, 2600, {"aeroway=aerodrome"}).name = "Flugplatz Tesselfeld";
        // Runway and taxiway lie inside the aerodrome box.
        way({at(-1300, 2300), at(1300, 2300)}, {"aeroway=runway"}).ref = "09/27";
        way({at(-1000, 2300), at(-1000, 2150), at(1000, 2150), at(1000, 2300)}, {"aeroway=taxiway"});
    }

    void water()
    {
        // The river's last vertex, (2500, 600), lies on the lake's western edge.
        box(2500, 300, 3300, 900, {"natural=water"}).name = "Tesselsee";
        // The river enters from the west, passes under the main street and feeds the lake.
        way({at(-1500, 650), at(-500, 700), at(300, 620), at(1000, 640), at(1700, 600), at(2500, 600)},
            {"waterway=river"})
            .name = "Tessel";
        way({at(-900, -1200), at(-700, -400), at(-550, 680)}, {"waterway=stream"}).name = "Mühlbach";
        way({at(2000, 620), at(2050, 1500), at(2100, 1900)}, {"waterway=canal"});
        way({at(600, 1900), at(620, 1500), at(640, 1000)}, {"waterway=stream", "tunnel=culvert"}, 4);
        way({at(2600, 700), at(3200, 500)}, {"route=ferry"}).name = "Seefähre";
        // The coastline crosses the whole width at 1950 m north.
        way({at(-1500, 1950), at(3500, 1950)}, {"natural=coastline"});
    }

    void buildings()
    {
        // Forty houses in five rows of eight, each 60 by 40 m, 140 m apart eastward and 110 m
        // northward, numbered row by row; e.g. row 1, column 1 starts at (260, 160) and gets
        // number 10.
        int number = 1;
        for (int row = 0; row < 5; ++row) {
            for (int col = 0; col < 8; ++col) {
                const double e = 120 + col * 140;
                const double n = 50 + row * 110;
                WaySpec& b = box(e, n, e + 60, n + 40, {"building=yes"});
                b.houseNumber = std::to_string(number++);
            }
        }
        box(860, 820, 940, 880, {"building=church", "amenity=place_of_worship", "religion=christian"}).name =
            "St. Martin";
        box(1100, 820, 1250, 900, {"building=school", "amenity=school"}).name = "Schulhaus";
        box(1300, 950, 1450, 1100, {"building=yes", "amenity=hospital"}).name = "Spital";
        box(1550, -150, 1750, -50, {"building=industrial"});
    }

    void roads()
    {
        way({at(-1500, -500), at(3500, -450)}, {"highway=motorway", "oneway=yes"}).ref = "A 3";
        way({at(-1500, -540), at(3500, -490)}, {"highway=motorway", "oneway=yes"}).ref = "A 3";
        way({at(1000, -470), at(1080, -350), at(1100, -200)}, {"highway=motorway_link", "oneway=yes"});
        // The main street crosses the river on a bridge and leaves the town to the north.
        WaySpec& mainSouth = way({at(1100, -200), at(1050, 580)}, {"highway=primary"});
        mainSouth.name = "Hauptstrasse";
        mainSouth.ref = "12";
        WaySpec& bridge = way({at(1050, 580), at(1045, 700)}, {"highway=primary", "bridge=yes"}, 6);
        bridge.name = "Hauptstrasse";
        bridge.ref = "12";
        WaySpec& mainNorth = way({at(1045, 700), at(1000, 1900), at(1000, 2700)}, {"highway=primary"});
        mainNorth.name = "Hauptstrasse";
        mainNorth.ref = "12";
        way({at(-1500, 780), at(1045, 760), at(3500, 1150)}, {"highway=trunk"}).ref = "7";
        way({at(-400, 1200), at(2400, 1250)}, {"highway=secondary"}).name = "Seestrasse";
        way({at(-400, 300), at(2400, 320)}, {"highway=tertiary"}).name = "Bahnhofstrasse";
        way({at(1045, 1000), at(1600, 1020), at(1605, 1200)}, {"highway=tertiary", "tunnel=yes"}, 4);
        const std::vector<std::string> streets = {"Lindenweg", "Rosengasse", "Ahornweg", "Birkenweg"};
        // The four streets run at 110, 220, 330 and 440 m north, in the gaps between house rows,
        // which span 50–90, 160–200, 270–310, 380–420 and 490–530 m.
        for (int i = 0; i < 4; ++i) {
            const double n = 110 + i * 110;
            way({at(100, n), at(1200, n)}, {"highway=residential"}).name = streets[i];
        }
        way({at(250, 0), at(250, 1100)}, {"highway=residential"}).name = "Kirchweg";
        way({at(650, 0), at(650, 600)}, {"highway=residential", "oneway=yes"}).name = "Einbahn";
        way({at(800, 900), at(800, 1150)}, {"highway=living_street"}).name = "Spielstrasse";
        way({at(850, 960), at(1000, 960)}, {"highway=pedestrian"}).name = "Marktgasse";
        way({at(1600, 400), at(1600, 300)}, {"highway=service"});
        // First and last vertex are the same, so the roundabout is a closed ring around (1250, 0).
        way({at(1200, 0), at(1250, 20), at(1300, 0), at(1250, -20), at(1200, 0)},
            {"highway=primary", "junction=roundabout"});
        way({at(2400, 200), at(3000, 100), at(3400, 1200)}, {"highway=track", "tracktype=grade2"});
        way({at(100, 1300), at(500, 1700)}, {"highway=footway"});
        way({at(-1200, 100), at(-800, 500), at(-450, 1500)}, {"highway=path"});
        way({at(-400, 1100), at(2400, 1150)}, {"highway=cycleway"});
        way({at(950, 1150), at(980, 1200)}, {"highway=steps"});
        way({at(1000, 1000), at(1300, 1000), at(1300, 900), at(1000, 900), at(1000, 1000)},
            {"highway=pedestrian", "area=yes"});
    }

    void railwaysAndOthers()
    {
        way({at(-1500, 200), at(3500, 250)}, {"railway=rail"}).name = "Seelinie";
        way({at(200, 900), at(1900, 950)}, {"railway=tram"});
        way({at(-1500, -1200), at(-1500, 2700)}, {"boundary=administrative", "admin_level=2"});
        // This ring follows the edge of the residential box.
        way({at(-400, -300), at(2400, -300), at(2400, 1900), at(-400, 1900), at(-400, -300)},
            {"boundary=administrative", "admin_level=8"});
        way({at(100, 1300), at(500, 1300), at(500, 1700)}, {"barrier=fence"});
        way({at(100, 1700), at(100, 1300)}, {"barrier=hedge"});
        way({at(-350, 1300), at(-100, 1300)}, {"barrier=wall"});
    }

    void points()
    {
        poi(1000, 760, {"place=town"}, "Tesselfeld");
        poi(2800, 1600, {"place=village"}, "Seedorf");
        poi(200, 400, {"place=suburb"}, "Unterdorf");
        poi(-1000, 1600, {"place=hamlet"}, "Waldhof");
        poi(3000, 2200, {"place=locality"}, "Riedmatt");
        // The peak also carries an elevation.
        poi(3100, 1600, {"natural=peak"}, "Hoher Kasten").elevation = 1794;
        const struct {
            double e, n;
            const char* tag;
            const char* name;
        } items[] = {
            {1070, 820, "amenity=restaurant", "Adler"}, {960, 820, "amenity=cafe", "Café Rössli"},
            {1070, 700, "amenity=pub", "Bierhaus"},       {1150, 560, "amenity=fast_food", "Imbiss"},
            {1150, 640, "tourism=hotel", "Hotel See"},    {820, 560, "shop=supermarket", "Markt"},
            {760, 460, "shop=bakery", "Beck"},            {720, 360, "shop=books", "Bücher"},
            {1080, 330, "highway=bus_stop", "Post"},      {1000, 225, "railway=station", "Tesselfeld"},
            {1700, 480, "amenity=fuel", "Tankstelle"},    {1380, 1030, "amenity=hospital", "Spital"},
            {1160, 1100, "amenity=pharmacy", "Apotheke"}, {1180, 860, "amenity=school", "Schulhaus"},
            {1110, 980, "amenity=post_office", "Post"},   {920, 1030, "amenity=police", "Polizei"},
            {980, 1080, "amenity=bank", "Bank"},          {1020, 1040, "amenity=atm", ""},
            {900, 1100, "amenity=toilets", ""},           {950, 1010, "tourism=information", "Info"},
            {2900, 1000, "tourism=viewpoint", "Aussicht"}, {800, 1040, "tourism=museum", "Museum"},
            {2500, 1000, "tourism=camp_site", "Camping"}, {3150, 1650, "tourism=alpine_hut", "Kastenhütte"},
            {300, 1500, "leisure=playground", ""},        {1210, 960, "amenity=townhall", "Rathaus"},
            {880, 1160, "amenity=post_box", ""},          {-200, 1450, "historic=memorial", "Denkmal"},
        };
        // An item with an empty name is written with an empty name.
        for (const auto& item : items) {
            poi(item.e, item.n, {item.tag}, item.name);
        }
        // The doctor's point sits at (260, 160), the corner of house 10, but carries house number
        // 14.
        poi(120 + 140, 50 + 110, {"amenity=doctors"}, "Dr. Muster").houseNumber = "14";
    }
};

// ---------------------------------------------------------------- rendering

struct MapCase {
    std::string name;
    // A file below the test data folder, or empty for the written town.
    std::string file;
    MapCore::GeoPoint centre;
    // Closer in, the blocks centre on the way with this tag nearest to the centre, so
    // that a coastline stays in view.
    std::string focusTag;
    // Colours the block of each zoom level must show somewhere.
    std::map<uint8_t, std::vector<Rgba>> mustShow;
};

std::vector<MapCase> mapCases()
{
    // The coastline case lists no colours, so only coverage and the repeat render are checked for
    // it.
    return {
        {"town", "", TownBuilder::centre(), "",
         {{8, {kLand}},
          {12, {kResidentialArea, kForest, kWater}},
          {14, {kWater, kBuilding, kPrimary}},
          {16, {kBuilding, kPrimary, kRiver}},
          {18, {kBuilding}}}},
        {"liechtenstein", "maps/wahoo-tile-8-134-89-liechtenstein-v3.map", MapCore::GeoPoint(47.1395, 9.5215), "",
         {{8, {kLand}}, {12, {kLand}}, {14, {kLand}}}},
        {"sea", "maps/wahoo-tile-8-137-100-sea-v3.map", MapCore::GeoPoint(35.866, 12.866), "natural=nosea",
         {{8, {kWater}}, {12, {kWater, kLand}}, {14, {kWater, kLand}}}},
        {"coastline", "maps/senc-world-coastline-v3.map", MapCore::GeoPoint(55.4, 10.6), "natural=coastline", {}},
    };
}

std::string outputFolder()
{
    // Each call makes sure the folder exists; mkpath also succeeds when it is already there.
    const std::string folder = std::string(TESSELIN_TEST_OUTPUT_DIR) + "/osmarender";
    QDir().mkpath(QString::fromStdString(folder));
    return folder;
}

// The vertex of a way with the tag nearest to the point, among the ways read for its
// zoom-12 tile; the point itself when there is none.
MapCore::GeoPoint focusOn(MapReader::MapDatabase& database, const MapCore::GeoPoint& point, const std::string& tag)
{
    if (tag.empty()) {
        return point;
    }
    // The tag is built from the "key=value" text of the case.
    const MapCore::Tag wanted(tag);
    // Only ways read for the zoom-12 tile that contains the point are searched.
    const MapCore::Tile tile(MapCore::MercatorProjection::longitudeToTileX(point.longitude, 12),
                             MapCore::MercatorProjection::latitudeToTileY(point.latitude, 12), 12);
    auto result = database.readMapData(tile);
    MapCore::GeoPoint best = point;
    double bestDistance = std::numeric_limits<double>::max();
    if (!result) {
        return best;
    }
    // Distance is measured in plain degrees, which is enough to pick the nearest vertex near the
    // point.
    for (const MapReader::Way& way : result->ways) {
        bool tagged = false;
        for (const MapCore::Tag& t : way.tags) {
            tagged = tagged || (t.key == wanted.key && t.value == wanted.value);
        }
        if (!tagged) {
            continue;
        }
        for (const auto& ring : way.geoPoints) {
            for (const MapCore::GeoPoint& p : ring) {
                const double d = std::hypot(p.latitude - point.latitude, p.longitude - point.longitude);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = p;
                }
            }
        }
    }
    return best;
}

// The 3 x 3 tiles around the point, each rendered by the renderer, side by side.
std::shared_ptr<AGGBitmap> renderBlock(DatabaseRenderer& renderer,
                                       const std::shared_ptr<MapRenderTheme::XmlRenderTheme>& theme,
                                       const MapCore::GeoPoint& centre, uint8_t zoom)
{
    // The tile containing the centre at this zoom.
    const int64_t cx = MapCore::MercatorProjection::longitudeToTileX(centre.longitude, zoom);
    const int64_t cy = MapCore::MercatorProjection::latitudeToTileY(centre.latitude, zoom);
    std::vector<std::shared_ptr<AGGBitmap>> tiles;
    // Rows run north to south and tiles west to east within a row, which is the order stitch lays
    // the 3 x 3 grid out in.
    for (int64_t dy = -1; dy <= 1; ++dy) {
        for (int64_t dx = -1; dx <= 1; ++dx) {
            const MapCore::Tile tile(cx + dx, cy + dy, zoom);
            auto bitmap = RenderFixtures::tileBitmap();
            // EXPECT rather than ASSERT, so a failed tile is still stitched and the other tiles
            // are rendered.
            EXPECT_TRUE(renderer.executeJob(RenderFixtures::job(tile, theme), bitmap))
                << "tile " << tile.tileX << "/" << tile.tileY << "/" << int(zoom);
            tiles.push_back(bitmap);
        }
    }
    return Pixels::stitch(tiles, 3, 3);
}

std::string describe(const Rgba& c)
{
    std::ostringstream os;
    os << c;
    return os.str();
}

class OsmarenderBlocks : public ::testing::TestWithParam<MapCase> {
protected:
    // Both members are built anew for every test, and the SVG processor is restored at its end.
    CanvasServices services;
    SvgSlot svg;
};

} // namespace

TEST_P(OsmarenderBlocks, RenderAtEveryZoomLevel)
{
    const MapCase& c = GetParam();
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(kThemeFile))) << kThemeFile;
    // Missing fonts only lose labels, so the test goes on.
    if (!services.hasFonts()) {
        std::cerr << "fonts next to the program are missing: labels will not show\n";
    }
    std::shared_ptr<MapReader::MapDatabase> database;
    if (c.file.empty()) {
        database = RenderFixtures::openMap(TownBuilder().build());
    } else {
        const std::string path = std::string(TESSELIN_TESTDATA_DIR) + "/" + c.file;
        if (!QFileInfo::exists(QString::fromStdString(path))) {
            // GTEST_SKIP ends this test without failing it.
            GTEST_SKIP() << "test data folder not found: " << path;
        }
        database = RenderFixtures::openMapFile(path);
    }
    ASSERT_TRUE(database) << c.name;
    // The focus is found once, from the zoom-12 tile, and serves every level from 12 up.
    const MapCore::GeoPoint focus = focusOn(*database, c.centre, c.focusTag);

    auto theme = std::make_shared<MapRenderTheme::XmlRenderTheme>(
        kThemeFile, QFileInfo(QString::fromStdString(kThemeFile)).absolutePath().toStdString() + "/");
    DatabaseRenderer renderer(database);
    for (uint8_t zoom : kZooms) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        // The overview level keeps the case's own centre.
        const MapCore::GeoPoint centre = zoom >= 12 ? focus : c.centre;
        auto block = renderBlock(renderer, theme, centre, zoom);
        ASSERT_TRUE(block);
        // e.g. "town-z14.png" in the output folder.
        EXPECT_TRUE(Pixels::writePng(outputFolder() + "/" + c.name + "-z" + std::to_string(zoom) + ".png", *block));

        // Every pixel drawn over, and opaque.
        EXPECT_EQ(Pixels::count(*block, RenderFixtures::UNTOUCHED), 0u);
        // No pixel may match transparent black within 254.
        EXPECT_EQ(Pixels::count(*block, Rgba{0, 0, 0, 0}, 254), 0u);
        const auto wanted = c.mustShow.find(zoom);
        if (wanted != c.mustShow.end()) {
            for (const Rgba& colour : wanted->second) {
                // More than 20 pixels of each required colour must appear within a tolerance of 2.
                EXPECT_GT(Pixels::count(*block, colour, 2), 20u) << describe(colour);
            }
        }
    }

    // The same block once more, by a renderer of its own: the same pixels.
    DatabaseRenderer again(database);
    const MapCore::GeoPoint centre = focus;
    auto first = renderBlock(again, theme, centre, 16);
    DatabaseRenderer third(database);
    auto second = renderBlock(third, theme, centre, 16);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(Pixels::same(*first, *second));
}

// Test names come from the case names, which must be valid test name characters.
INSTANTIATE_TEST_SUITE_P(EveryMap, OsmarenderBlocks, ::testing::ValuesIn(mapCases()),
                         [](const ::testing::TestParamInfo<MapCase>& testInfo) { return testInfo.param.name; });
