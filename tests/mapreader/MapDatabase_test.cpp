/*
 * Tests MapDatabase end to end: map specs are written by MapFileWriter, opened from memory or from
 * disk, and queried tile by tile. richSpec lays out a map with two sub-files over a 2 x 2 block
 * grid at zoom 14, with every position placed through at(). The round-trip test, run for debug and
 * plain encodings, checks which POIs and way data blocks each tile returns, and in what order, at
 * the base zoom and at finer and coarser zooms. The other tests cover file reads saved by reusing
 * a block, maps without data, zoom clamping and gaps between sub-files, the water flag, header
 * failures with release of the file, and the start point. Opening a new file on the same database
 * replaces the one it held.
 */
#include "core/MercatorProjection.h"
#include "core/SimpleCFile.h"
#include "mapreader/IndexCache.h"
#include "mapreader/MapDatabase.h"
#include "mapreader/MapFileInfo.h"
#include "mapreader/QueryParameters.h"
#include "mapreader/SubFileParameter.h"
#include "mapreader/SubFileParameterBuilder.h"
#include "mapreader/support/MapFileWriter.h"
#include "mapreader/support/MapReadAssertions.h"
#include "mapreader/support/MemoryFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using MapCore::GeoPoint;
using MapCore::MercatorProjection;
using MapCore::Tile;
using MapReader::MapDatabase;
using TesselinTest::MapFileLayout;
using TesselinTest::MapFileSpec;
using TesselinTest::MapFileWriter;
using TesselinTest::MemoryFile;
using TesselinTest::PoiSpec;
using TesselinTest::SubFileSpec;
using TesselinTest::WaySpec;

namespace {

// The MemoryFile passes to the database through release(). The optional handle keeps a raw pointer
// for reading counters, usable only until the database closes or replaces that file.
std::shared_ptr<MapReader::FileOpenResult> openBytes(MapDatabase& database, std::vector<uint8_t> bytes,
                                                     MemoryFile** handle = nullptr)
{
    auto file = std::make_unique<MemoryFile>(std::move(bytes));
    if (handle != nullptr) {
        *handle = file.get();
    }
    return database.openFile(file.release());
}

// A 2 x 2 block grid at zoom 14 north-east of (0, 0); positions are given in blocks
// from the grid's top-left corner and rounded to whole microdegrees.
const int64_t X0 = 8292;
// X0 and Y0 are even, so X0 / 2 and Y0 / 2 name the zoom-13 tile that holds the whole grid.
const int64_t Y0 = 7992;

// Interpolates linearly between the grid's edge longitudes and latitudes, not in Mercator space,
// so whole-block positions fall on tile edges. Example: at(1, 0) gives the north edge at the
// longitude halfway between west and east, the boundary between the two columns.
GeoPoint at(double blocksEast, double blocksSouth)
{
    const double west = MercatorProjection::tileXToLongitude(X0, 14);
    const double east = MercatorProjection::tileXToLongitude(X0 + 2, 14);
    const double north = MercatorProjection::tileYToLatitude(Y0, 14);
    const double south = MercatorProjection::tileYToLatitude(Y0 + 2, 14);
    const double latitude = north - (north - south) * blocksSouth / 2.0;
    const double longitude = west + (east - west) * blocksEast / 2.0;
    return GeoPoint(std::round(latitude * 1e6) / 1e6, std::round(longitude * 1e6) / 1e6);
}

// Closed ring of nodes points on a circle of radius r around (cx, cy), in blocks as for at(); the
// first point is repeated at the end, giving nodes + 1 points.
WaySpec::CoordinateBlock ring(double cx, double cy, double r, int nodes)
{
    WaySpec::CoordinateBlock points;
    for (int i = 0; i < nodes; ++i) {
        const double angle = 2.0 * M_PI * i / nodes;
        points.push_back(at(cx + r * std::cos(angle), cy + r * std::sin(angle)));
    }
    points.push_back(points.front());
    return points;
}

// A map with every kind of object: POIs with names in several scripts, house numbers,
// elevations and layers; ways in both encodings, with several way data blocks, inner
// rings, label positions and refs; objects of finer zoom levels; a water block.
MapFileSpec richSpec(bool debug)
{
    MapFileSpec spec;
    spec.debugFile = debug;
    const GeoPoint northWest = at(0, 0);
    const GeoPoint southEast = at(2, 2);
    // Each edge is moved 1e-4 degrees inward, so the area stays strictly inside the four zoom-14
    // tiles and its edges do not reach into neighbouring blocks.
    spec.maxLatitude = northWest.latitude - 1e-4;
    spec.minLongitude = northWest.longitude + 1e-4;
    spec.minLatitude = southEast.latitude + 1e-4;
    spec.maxLongitude = southEast.longitude - 1e-4;
    spec.createdBy = "tesselin test writer";
    // Tag ids index these lists: p0's {0, 1} are amenity=restaurant and tourism=attraction, and
    // w1's {3} is highway=track.
    spec.poiTags = {"amenity=restaurant", "tourism=attraction", "place=village"};
    spec.wayTags = {"highway=primary", "building=yes", "natural=water", "highway=track"};

    // Zoom 0 to 11 are served by the coarse sub-file with blocks at zoom 8, zoom 12 to 16 by the
    // fine one at zoom 14; the whole grid lies in one zoom-8 block.
    SubFileSpec coarse;
    coarse.baseZoom = 8;
    coarse.minZoom = 0;
    coarse.maxZoom = 11;
    SubFileSpec fine;
    fine.baseZoom = 14;
    fine.minZoom = 12;
    fine.maxZoom = 16;
    // Only the south-east block is water, and only the queries that fall inside that block expect
    // isWater.
    fine.waterTiles = {{X0 + 1, Y0 + 1}};
    spec.subFiles = {coarse, fine};

    PoiSpec p0;
    p0.position = at(0.3, 0.3);
    p0.layer = 7;
    p0.tagIds = {0, 1};
    // Names in Japanese, Greek and Arabic script and with ß exercise multi-byte UTF-8 strings.
    p0.name = "東京タワー";
    p0.houseNumber = "12a";
    p0.elevation = 333;
    PoiSpec p1;
    p1.position = at(1.6, 1.7);
    p1.layer = 0;
    p1.tagIds = {2};
    p1.name = "Ζεύς";
    // p1 shows only from zoom 15, so the base-zoom query of its block returns no POIs.
    p1.minZoom = 15;
    PoiSpec p2;
    p2.position = at(1.5, 0.5);
    p2.layer = 15;
    p2.elevation = -12;
    // p2 shows from zoom 12, so the fine sub-file returns it, but the coarse sub-file's queries at
    // zoom 11 and 8 do not.
    p2.minZoom = 12;
    spec.pois = {p0, p1, p2};

    WaySpec w0 = WaySpec::line({at(0.1, 0.1), at(0.2, 0.15), at(0.4, 0.1)}, {0});
    w0.name = "Straße";
    w0.ref = "A1";
    w0.labelPosition = at(0.2, 0.12);
    w0.layer = 3;
    // w1 runs from 0.2 to 1.8 blocks east along row 0 and crosses into block (1, 0), so the
    // zoom-13 query returns it twice.
    WaySpec w1 = WaySpec::line({at(0.2, 0.8), at(0.9, 0.85), at(1.3, 0.75), at(1.8, 0.8)}, {3});
    w1.doubleDeltaEncoding = true;
    w1.name = "طريق";
    WaySpec w2;
    // Three data blocks, each an outer ring with an inner ring, centred at 1.2, 1.4 and 1.6 blocks
    // east and 1.4 south, all inside block (1, 1); each comes back as its own way, w2a to w2c.
    for (int i = 0; i < 3; ++i) {
        w2.dataBlocks.push_back({ring(1.2 + 0.2 * i, 1.4, 0.08, 12), ring(1.2 + 0.2 * i, 1.4, 0.03, 6)});
    }
    w2.tagIds = {1, 2};
    w2.houseNumber = "7b";
    w2.layer = 9;
    WaySpec w3 = WaySpec::line({at(0.5, 1.5), at(0.6, 1.6)}, {3});
    // w3 shows only from zoom 16, so only the zoom-16 query returns it.
    w3.minZoom = 16;
    WaySpec w4;
    WaySpec::CoordinateBlock wiggle;
    // 500 points from 0.05 to 0.95 blocks east, swinging 0.3 blocks around 1.5 south, all in block
    // (0, 1); with minZoom 13 the coarse sub-file's queries leave it out.
    for (int i = 0; i < 500; ++i) {
        wiggle.push_back(at(0.05 + 0.9 * i / 499.0, 1.5 + 0.3 * std::sin(i * 0.3)));
    }
    w4.dataBlocks = {{wiggle}};
    w4.doubleDeltaEncoding = true;
    w4.minZoom = 13;
    w4.tagIds = {3};
    spec.ways = {w0, w1, w2, w3, w4};
    return spec;
}

// Indices into spec.pois, and pairs of (index into spec.ways, data block), in the order the result
// must list them.
struct Expected {
    std::vector<size_t> pois;
    // (way, data block)
    std::vector<std::pair<size_t, size_t>> ways;
    bool water;
};

// Counts are checked with ASSERT first, so the index loops never run past the result. Elements are
// matched by position, so objects in another order fail.
void expectResult(const MapReader::MapReadResult& result, const MapFileSpec& spec, const Expected& expected)
{
    EXPECT_EQ(result.isWater, expected.water);
    ASSERT_EQ(result.pointOfInterests.size(), expected.pois.size());
    for (size_t i = 0; i < expected.pois.size(); ++i) {
        EXPECT_TRUE(TesselinTest::matches(result.pointOfInterests[i], spec.pois[expected.pois[i]], spec.poiTags))
            << "POI " << i;
    }
    ASSERT_EQ(result.ways.size(), expected.ways.size());
    for (size_t i = 0; i < expected.ways.size(); ++i) {
        EXPECT_TRUE(TesselinTest::matches(result.ways[i], spec.ways[expected.ways[i].first], expected.ways[i].second,
                                          spec.wayTags))
            << "way " << i;
    }
}

// The parameter selects the debug encoding, with signature strings in the file.
class MapDatabaseRoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P(MapDatabaseRoundTrip, ObjectsReadBackAtBaseFinerAndCoarserZoomLevels)
{
    const MapFileSpec spec = richSpec(GetParam());
    MapDatabase database;
    const auto opened = openBytes(database, MapFileWriter::write(spec));
    ASSERT_EQ(opened, MapReader::FileOpenResult::SUCCESS) << opened->errorMessage;
    ASSERT_EQ(database.getMapFileInfo()->debugFile, GetParam());

    struct Query {
        Tile tile;
        Expected expected;
    };
    // The three data blocks of w2, read back as separate ways.
    const std::pair<size_t, size_t> w2a{2, 0}, w2b{2, 1}, w2c{2, 2};
    // Tile numbers double per zoom level: at zoom 15, 2 * X0 + 3 lies in column X0 + 1 and 2 * Y0
    // + 2 in row Y0 + 1; at zoom 16, 4 * X0 + 2 and 4 * Y0 + 6 cover 0.5 to 0.75 blocks east and
    // 1.5 to 1.75 south in block (X0, Y0 + 1), where w3 and w4 both run.
    const Query queries[] = {
        // At the base zoom: one block each.
        {Tile(X0, Y0, 14), {{0}, {{0, 0}, {1, 0}}, false}},
        {Tile(X0 + 1, Y0, 14), {{2}, {{1, 0}}, false}},
        {Tile(X0 + 1, Y0 + 1, 14), {{}, {w2a, w2b, w2c}, true}},
        {Tile(X0, Y0 + 1, 14), {{}, {{4, 0}}, false}},
        // Finer: the block's POIs, and only the ways that touch the quarter.
        {Tile(2 * X0, 2 * Y0, 15), {{0}, {{0, 0}}, false}},
        {Tile(2 * X0 + 3, 2 * Y0 + 2, 15), {{1}, {w2a, w2b, w2c}, true}},
        {Tile(2 * X0 + 1, 2 * Y0 + 1, 15), {{0}, {{1, 0}}, false}},
        // Within a block objects come in zoom-table order: w4 (from zoom 13) before
        // w3 (from zoom 16).
        {Tile(4 * X0 + 2, 4 * Y0 + 6, 16), {{}, {{4, 0}, {3, 0}}, false}},
        // Coarser: four blocks in row order; a way in two blocks comes twice.
        {Tile(X0 / 2, Y0 / 2, 13), {{0, 2}, {{0, 0}, {1, 0}, {1, 0}, {4, 0}, w2a, w2b, w2c}, false}},
        // The coarse sub-file: one block holds everything of zoom 11 and below.
        {Tile(X0 / 8, Y0 / 8, 11), {{0}, {{0, 0}, {1, 0}, w2a, w2b, w2c}, false}},
        {Tile(X0 / 64, Y0 / 64, 8), {{0}, {{0, 0}, {1, 0}, w2a, w2b, w2c}, false}},
    };
    for (const Query& query : queries) {
        SCOPED_TRACE(query.tile.toString());
        const auto result = database.readMapData(query.tile);
        ASSERT_NE(result, nullptr);
        expectResult(*result, spec, query.expected);
    }
    // Only the fixed leading marker of each signature is compared.
    if (GetParam()) {
        EXPECT_EQ(database.getSignatureBlock().compare(0, 12, "###TileStart"), 0);
        EXPECT_EQ(database.getSignaturePoi().compare(0, 11, "***POIStart"), 0);
        EXPECT_EQ(database.getSignatureWay().compare(0, 11, "---WayStart"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(DebugAndPlain, MapDatabaseRoundTrip, ::testing::Bool(),
                         [](const auto& testInfo) { return testInfo.param ? "debug" : "plain"; });

TEST(MapDatabase, FinerTilesOfOneBlockReadItOnce)
{
    const MapFileSpec spec = richSpec(false);
    MapDatabase database;
    MemoryFile* file = nullptr;
    ASSERT_TRUE(openBytes(database, MapFileWriter::write(spec), &file)->isSuccess());
    ASSERT_NE(database.readMapData(Tile(X0, Y0, 14)), nullptr);
    // Read count once block (X0, Y0) has been loaded; the zoom-15 tiles inside it must not raise
    // it.
    const int reads = file->readCount;
    // The four quarters of the same block, twice: no further reads, same answers.
    for (int round = 0; round < 2; ++round) {
        for (int quarter = 0; quarter < 4; ++quarter) {
            // quarter % 2 and quarter / 2 walk the four zoom-15 tiles of block (X0, Y0) row by
            // row; each returns p0, since a finer tile gets all of its block's POIs.
            const auto result = database.readMapData(Tile(2 * X0 + quarter % 2, 2 * Y0 + quarter / 2, 15));
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(result->pointOfInterests.size(), 1u);
        }
    }
    EXPECT_EQ(file->readCount, reads);
    // Another block is read from the file.
    ASSERT_NE(database.readMapData(Tile(X0 + 1, Y0, 14)), nullptr);
    // A block not read before costs exactly one read.
    EXPECT_EQ(file->readCount, reads + 1);
}

TEST(MapDatabase, TheSameMapThroughAFileOnDisk)
{
    const MapFileSpec spec = richSpec(false);
    const std::string path = TesselinTest::testOutputPath("rich.map");
    ASSERT_TRUE(MapFileWriter::writeToFile(spec, path));
    MapDatabase database;
    // SimpleCFile reads the same bytes from disk, and its ownership passes to the database as a
    // MemoryFile's does.
    auto file = std::make_unique<SimpleCFile>();
    ASSERT_TRUE(file->openFile(path, "rb"));
    ASSERT_TRUE(database.openFile(file.release())->isSuccess());
    const auto result = database.readMapData(Tile(X0, Y0, 14));
    ASSERT_NE(result, nullptr);
    expectResult(*result, spec, {{0}, {{0, 0}, {1, 0}}, false});
}

TEST(MapDatabase, MapWithoutDataAnswersEveryZoomLevelWithAnEmptyResult)
{
    // Three sub-files cover zoom 0 to 7, 8 to 11 and 12 to 21, and the map holds no POIs or ways;
    // the loop goes up to 25 to include zooms above the highest level.
    MapFileSpec spec = MapFileSpec::simple(0.5, 0.5, 1.5, 1.5, 5, 0, 7);
    SubFileSpec middle;
    middle.baseZoom = 10;
    middle.minZoom = 8;
    middle.maxZoom = 11;
    SubFileSpec fine;
    fine.baseZoom = 14;
    fine.minZoom = 12;
    fine.maxZoom = 21;
    spec.subFiles.push_back(middle);
    spec.subFiles.push_back(fine);
    MapDatabase database;
    ASSERT_TRUE(openBytes(database, MapFileWriter::write(spec))->isSuccess());
    EXPECT_TRUE(database.hasOpenFile());
    for (int zoom = 0; zoom <= 25; ++zoom) {
        const auto z = static_cast<uint8_t>(zoom);
        // The tile that holds (1.0, 1.0) at each zoom, inside the 0.5 to 1.5 area.
        const Tile tile(MercatorProjection::longitudeToTileX(1.0, z), MercatorProjection::latitudeToTileY(1.0, z), z);
        const auto result = database.readMapData(tile);
        ASSERT_NE(result, nullptr) << zoom;
        EXPECT_TRUE(result->pointOfInterests.empty());
        EXPECT_TRUE(result->ways.empty());
        EXPECT_FALSE(result->isWater);
    }
    database.closeFile();
    EXPECT_FALSE(database.hasOpenFile());
    // Once the file is closed, a query returns null instead of an empty result.
    EXPECT_EQ(database.readMapData(Tile(0, 0, 0)), nullptr);
    database.closeFile(); // nothing open: nothing happens
}

TEST(MapDatabase, DebugFileWithOnePointAndOneWay)
{
    MapFileSpec spec = MapFileSpec::simple(0.0, 0.0, 0.1, 0.1, 6, 0, 10);
    spec.debugFile = true;
    // The three tag ids plus the elevation, which comes back as an extra ele tag, give the four
    // tags checked below.
    spec.poiTags = {"place=country", "name:en=Test", "population=1000"};
    spec.wayTags = {"highway=primary"};
    PoiSpec poi;
    poi.layer = 7;
    poi.position = GeoPoint(0.04, 0.08);
    poi.tagIds = {0, 1, 2};
    poi.elevation = 25;
    spec.pois = {poi};
    WaySpec way = WaySpec::line({GeoPoint(0.04, 0.04), GeoPoint(0.05, 0.06)}, {0});
    way.layer = 4;
    spec.ways = {way};
    MapDatabase database;
    ASSERT_TRUE(openBytes(database, MapFileWriter::write(spec))->isSuccess());
    // At zoom 6, tile (32, 31) lies just north-east of (0, 0) and covers the whole 0.1-degree
    // area.
    const auto result = database.readMapData(Tile(32, 31, 6));
    ASSERT_NE(result, nullptr);
    expectResult(*result, spec, {{0}, {{0, 0}}, false});
    EXPECT_EQ(result->pointOfInterests[0].tags.size(), 4u);
    EXPECT_EQ(result->pointOfInterests[0].tags[3], MapCore::Tag("ele", "25"));
    // No label position was set, so it reads back as the default GeoPoint.
    EXPECT_EQ(result->ways[0].labelPosition, GeoPoint());

    // A block whose signature is damaged is skipped; the query still succeeds.
    spec.blockHook = [](size_t, int64_t, int64_t, std::vector<uint8_t>& block) {
        if (!block.empty()) {
            block[0] = '#' + 1;
        }
    };
    ASSERT_TRUE(openBytes(database, MapFileWriter::write(spec))->isSuccess());
    const auto damaged = database.readMapData(Tile(32, 31, 6));
    ASSERT_NE(damaged, nullptr);
    EXPECT_TRUE(damaged->pointOfInterests.empty());
    EXPECT_TRUE(damaged->ways.empty());
}

TEST(MapDatabase, ZoomLevelsAreClampedAndGapsHaveNoData)
{
    // The coarse sub-file serves zoom 0 to 5 and the fine one zoom 10 to 14, leaving zoom 6 to 9
    // uncovered.
    MapFileSpec spec = MapFileSpec::simple(0.0, 0.0, 0.1, 0.1, 3, 0, 5);
    SubFileSpec fine;
    fine.baseZoom = 12;
    fine.minZoom = 10;
    fine.maxZoom = 14;
    spec.subFiles.push_back(fine);
    spec.ways = {WaySpec::line({GeoPoint(0.01, 0.01), GeoPoint(0.02, 0.02)})};
    MapDatabase database;
    ASSERT_TRUE(openBytes(database, MapFileWriter::write(spec))->isSuccess());
    auto tileAt = [](uint8_t z) {
        return Tile(MercatorProjection::longitudeToTileX(0.015, z), MercatorProjection::latitudeToTileY(0.015, z), z);
    };
    // Above the highest level: answered by the sub-file of zoom 14.
    const auto above = database.readMapData(tileAt(18));
    ASSERT_NE(above, nullptr);
    EXPECT_EQ(above->ways.size(), 1u);
    // Zoom 18 is served by the sub-file of base zoom 12, the one for zoom 10 to 14.
    EXPECT_EQ(database.getSubFileParameter(18)->baseZoomLevel, 12);
    // Zoom 6 to 9 lie between the sub-files.
    EXPECT_EQ(database.readMapData(tileAt(7)), nullptr);
    EXPECT_EQ(database.getSubFileParameter(7), nullptr);
    // Zoom 5, the top of the coarse sub-file, is still answered.
    EXPECT_NE(database.readMapData(tileAt(5)), nullptr);
}

TEST(MapDatabase, WaterFlagNeedsEveryBlockOfTheTile)
{
    // A 2 x 2 grid at zoom 10.
    MapFileSpec spec = MapFileSpec::simple(0.01, 0.01, 0.6, 0.6, 10, 8, 12);
    // left and top are the grid's north-west block at zoom 10; halving them gives the zoom-9 tile
    // checked below.
    const int64_t left = MercatorProjection::longitudeToTileX(0.01, 10);
    const int64_t top = MercatorProjection::latitudeToTileY(0.6, 10);
    spec.subFiles[0].allWater = true;
    MapDatabase database;
    ASSERT_TRUE(openBytes(database, MapFileWriter::write(spec))->isSuccess());
    EXPECT_TRUE(database.readMapData(Tile(left / 2, top / 2, 9))->isWater);
    // At zoom 11, (left * 2 + 1, top * 2) lies inside block (left, top).
    EXPECT_TRUE(database.readMapData(Tile(left * 2 + 1, top * 2, 11))->isWater);
    // A tile beside the grid reads no entry at all.
    EXPECT_FALSE(database.readMapData(Tile(left + 5, top, 10))->isWater);

    spec.subFiles[0].allWater = false;
    // With three of the four blocks water, the zoom-9 tile that covers all four is not water,
    // while each single block keeps its own flag.
    spec.subFiles[0].waterTiles = {{left, top}, {left + 1, top}, {left, top + 1}};
    ASSERT_TRUE(openBytes(database, MapFileWriter::write(spec))->isSuccess());
    EXPECT_FALSE(database.readMapData(Tile(left / 2, top / 2, 9))->isWater);
    EXPECT_TRUE(database.readMapData(Tile(left, top, 10))->isWater);
    EXPECT_FALSE(database.readMapData(Tile(left + 1, top + 1, 10))->isWater);
}

TEST(MapDatabase, OpeningReportsHeaderFailuresAndReleasesTheFile)
{
    MapDatabase database;
    MapFileSpec spec = MapFileSpec::simple(0.1, 0.2, 0.3, 0.4, 8, 0, 12);
    // Version 5 is refused by the header check; version 3 is accepted further down.
    spec.fileVersion = 5;
    bool destroyed = false;
    MemoryFile* handle = nullptr;
    auto file = std::make_unique<MemoryFile>(MapFileWriter::write(spec));
    handle = file.get();
    // The flag shows whether the database destroyed the MemoryFile it failed to open.
    handle->destroyedFlag = &destroyed;
    const auto result = database.openFile(file.release());
    EXPECT_EQ(result->errorMessage, "unsupported file version");
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(database.hasOpenFile());
    EXPECT_EQ(database.getMapFileInfo(), nullptr);
    EXPECT_EQ(database.readMapData(Tile(0, 0, 0)), nullptr);

    // A null file fails at the first header read.
    EXPECT_EQ(database.openFile(nullptr)->errorMessage, "reading magic byte has failed");
    // The decoding steps refuse to run without a file.
    MapReader::QueryParameters parameters;
    std::vector<MapReader::Way> ways;
    std::vector<GeoPoint> points(3);
    EXPECT_EQ(database.processBlock(parameters, nullptr), nullptr);
    EXPECT_FALSE(database.processWays(parameters, 5, ways));
    EXPECT_FALSE(database.decodeWayNodesSingleDelta(points));

    // Opening another file closes the first.
    spec.fileVersion = 3;
    bool firstDestroyed = false;
    auto first = std::make_unique<MemoryFile>(MapFileWriter::write(spec));
    first->destroyedFlag = &firstDestroyed;
    // The database holds the first file until the next successful open destroys it.
    ASSERT_TRUE(database.openFile(first.release())->isSuccess());
    ASSERT_TRUE(openBytes(database, MapFileWriter::write(spec))->isSuccess());
    EXPECT_TRUE(firstDestroyed);
}

TEST(MapDatabase, StartPointIsTheStoredPositionOrTheCentreOfTheArea)
{
    MapFileSpec spec = MapFileSpec::simple(10.0, 20.0, 12.0, 24.0, 8, 0, 12);
    MapDatabase database;
    // With no file open, the start point is the default GeoPoint.
    EXPECT_EQ(database.getStartPoint(), GeoPoint());
    ASSERT_TRUE(openBytes(database, MapFileWriter::write(spec))->isSuccess());
    // Without a stored start position, the centre of the area spanning latitude 10 to 12 and
    // longitude 20 to 24 is used: (11, 22).
    EXPECT_EQ(database.getStartPoint(), GeoPoint(11.0, 22.0));
    EXPECT_EQ(database.getStartZoomLevel(), 8);
    // A stored position is returned as given, even though it lies outside the area.
    spec.startPosition = GeoPoint(0.0, 0.0);
    spec.startZoomLevel = 14;
    ASSERT_TRUE(openBytes(database, MapFileWriter::write(spec))->isSuccess());
    EXPECT_EQ(database.getStartPoint(), GeoPoint(0.0, 0.0));
    EXPECT_EQ(database.getStartZoomLevel(), 14);
}

} // namespace
