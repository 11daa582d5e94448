/*
 * Opens the sample map files found in the test-data folder and checks what the reader gets from
 * them against values listed for each known file: header fields, the placement of the one
 * sub-file, and every tile read at three zoom levels. The tile walk queries each tile covering the
 * map's box. Every point and node must lie within the blocks that answer that query, grown by a
 * small margin, and every tag must come from the file's tag tables or use a key with free values.
 * The walk's totals must match whether tiles are read forward, backward on the same database, or
 * on a freshly opened one. Tests skip when no samples are present, and a last test checks that
 * coastline nodes on the antimeridian keep a longitude of ±180.
 */
#include "core/MercatorProjection.h"
#include "core/SimpleCFile.h"
#include "mapreader/MapDatabase.h"
#include "mapreader/MapFileHeader.h"
#include "mapreader/MapFileInfo.h"
#include "mapreader/QueryCalculations.h"
#include "mapreader/QueryParameters.h"
#include "mapreader/ReadBuffer.h"
#include "mapreader/SubFileParameter.h"
#include "mapreader/support/MapTestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using MapCore::MercatorProjection;
using MapReader::MapDatabase;

namespace {

std::string baseName(const std::string& path)
{
    // find_last_of gives npos when there is no slash, and npos + 1 wraps to 0, so a bare name
    // comes back whole.
    return path.substr(path.find_last_of('/') + 1);
}

std::shared_ptr<MapReader::FileOpenResult> openMap(MapDatabase& database, const std::string& path)
{
    // A failure to open is reported as "cannot open <path>", which the coastline test matches to
    // tell an absent file from a broken one; release stops the unique_ptr from deleting the file
    // that openFile receives.
    auto file = std::make_unique<SimpleCFile>();
    if (!file->openFile(path, "rb")) {
        return std::make_shared<MapReader::FileOpenResult>("cannot open " + path);
    }
    return database.openFile(file.release());
}

// TESSELIN_TESTDATA_DIR is joined into the message by literal concatenation, so it has to expand
// to a string literal.
#define SKIP_WITHOUT_SAMPLES()                                                                     \
    if (TesselinTest::sampleMapFiles().empty()) {                                                  \
        GTEST_SKIP() << "no sample map files in " TESSELIN_TESTDATA_DIR "/maps";                  \
    }

// Header values listed with the sample files.
struct ExpectedHeader {
    int64_t fileSize;
    int64_t startAddress; // of the one sub-file; the header ends there
    double minLatitude, minLongitude, maxLatitude, maxLongitude;
    std::string createdBy;
    size_t poiTags, wayTags;
    std::string firstPoiTag, firstWayTag;
    int baseZoom, minZoom, maxZoom;
    // Together with startAddress this must reach the end of the file, for example 161 + 83603 =
    // 83764 for the coastline sample.
    int64_t subFileSize;
};

const std::map<std::string, ExpectedHeader>& expectedHeaders()
{
    // Keyed by the file name without its folder, as baseName gives it, and built once on first
    // use.
    static const std::map<std::string, ExpectedHeader> headers = {
        {"senc-world-coastline-v3.map",
         {83764, 161, -85.6, -180.0, 90.0, 180.0, "mapsforge-map-writer-0.3.1-SNAPSHOT", 0, 2, "", "senc=cstln", 4,
          0, 6, 83603}},
        {"wahoo-tile-8-134-89-liechtenstein-v3.map",
         {295541, 831, 47.040182, 8.4375, 47.989922, 9.84375, "mapsforge-map-writer-0.18.0", 4, 41, "place=village",
          "highway=service", 10, 0, 17, 294710}},
        {"wahoo-tile-8-137-100-sea-v3.map",
         {20545, 202, 35.46067, 12.65625, 36.597889, 14.0625, "mapsforge-map-writer-0.18.0", 0, 5, "",
          "boundary=administrative", 10, 0, 17, 20343}},
    };
    return headers;
}

TEST(RealMapFiles, HeadersMatchTheListedValues)
{
    SKIP_WITHOUT_SAMPLES();
    for (const std::string& path : TesselinTest::sampleMapFiles()) {
        SCOPED_TRACE(path);
        MapDatabase database;
        const auto result = openMap(database, path);
        const auto expected = expectedHeaders().find(baseName(path));
        if (expected == expectedHeaders().end()) {
            // A sample added later: it opens, or is of another version.
            EXPECT_TRUE(result->isSuccess() || result->errorMessage == "unsupported file version")
                << result->errorMessage;
            continue;
        }
        ASSERT_EQ(result, MapReader::FileOpenResult::SUCCESS) << result->errorMessage;
        const ExpectedHeader& e = expected->second;
        const auto info = database.getMapFileInfo();
        EXPECT_EQ(info->fileVersion, 3);
        EXPECT_EQ(info->fileSize, e.fileSize);
        EXPECT_GE(info->mapDate, 1200000000000LL);
        EXPECT_NEAR(info->boundingBox->minLatitude, e.minLatitude, 1e-9);
        EXPECT_NEAR(info->boundingBox->minLongitude, e.minLongitude, 1e-9);
        EXPECT_NEAR(info->boundingBox->maxLatitude, e.maxLatitude, 1e-9);
        EXPECT_NEAR(info->boundingBox->maxLongitude, e.maxLongitude, 1e-9);
        EXPECT_EQ(info->tilePixelSize, 256);
        EXPECT_EQ(info->projectionName, "Mercator");
        EXPECT_EQ(info->createdBy, e.createdBy);
        EXPECT_EQ(info->comment, "");
        EXPECT_EQ(info->languagePreference, "");
        EXPECT_FALSE(info->debugFile);
        EXPECT_EQ(info->startZoomLevel, 8); // no start zoom level stored
        EXPECT_EQ(info->startPosition, MapCore::GeoPoint());
        ASSERT_EQ(info->poiTags.size(), e.poiTags);
        ASSERT_EQ(info->wayTags.size(), e.wayTags);
        // The first POI tag is checked only when POI tags exist; every listed file has way tags,
        // so the first way tag is read unconditionally.
        if (e.poiTags > 0) {
            EXPECT_EQ(info->poiTags[0], MapCore::Tag(e.firstPoiTag));
        }
        EXPECT_EQ(info->wayTags[0], MapCore::Tag(e.firstWayTag));
        EXPECT_EQ(info->numberOfSubFiles, 1);
    }
}

TEST(RealMapFiles, SubFilesMatchTheListedValues)
{
    SKIP_WITHOUT_SAMPLES();
    for (const std::string& path : TesselinTest::sampleMapFiles()) {
        const auto expected = expectedHeaders().find(baseName(path));
        if (expected == expectedHeaders().end()) {
            continue;
        }
        SCOPED_TRACE(path);
        // The header alone, as the database reads it.
        auto file = std::make_shared<SimpleCFile>();
        ASSERT_TRUE(file->openFile(path, "rb"));
        // The header is read through a ReadBuffer on its own file object, using the file size,
        // without going through MapDatabase.
        MapReader::ReadBuffer buffer(file);
        MapReader::MapFileHeader header;
        ASSERT_TRUE(header.readHeader(buffer, file->getFileSize())->isSuccess());
        const ExpectedHeader& e = expected->second;
        EXPECT_EQ(header.zoomLevelMinimum, e.minZoom);
        EXPECT_EQ(header.zoomLevelMaximum, e.maxZoom);
        // There is one entry per zoom level from 0 to the maximum. Every entry must be the very
        // same object as the minimum zoom's, since shared_ptr equality compares pointers.
        ASSERT_EQ(header.subFileParameters.size(), static_cast<size_t>(e.maxZoom + 1));
        const auto sub = header.subFileParameters[static_cast<size_t>(e.minZoom)];
        for (const auto& entry : header.subFileParameters) {
            EXPECT_EQ(entry, sub);
        }
        EXPECT_EQ(sub->baseZoomLevel, e.baseZoom);
        EXPECT_EQ(sub->startAddress, e.startAddress);
        // In these files the index starts right at the sub-file's start.
        EXPECT_EQ(sub->indexStartAddress, e.startAddress);
        EXPECT_EQ(sub->subFileSize, e.subFileSize);
        EXPECT_EQ(sub->startAddress + sub->subFileSize, e.fileSize);
        EXPECT_TRUE(sub->hasPlausibleGrid(e.fileSize));
    }
}

// Totals of one walk over a map.
struct WalkTotals {
    int64_t tiles = 0;
    int64_t pois = 0;
    int64_t ways = 0;
    int64_t nodes = 0;
    int64_t waterTiles = 0;
    // Two walks agree only if they counted the same tiles, water tiles, points, ways and nodes.
    bool operator==(const WalkTotals& o) const
    {
        return tiles == o.tiles && pois == o.pois && ways == o.ways && nodes == o.nodes && waterTiles == o.waterTiles;
    }
};

struct Area {
    double minLatitude, maxLatitude, minLongitude, maxLongitude;
    // The bounds are inclusive, so a node exactly on an edge, such as a longitude of 180, still
    // counts as inside.
    bool contains(const MapCore::GeoPoint& p) const
    {
        return p.latitude >= minLatitude && p.latitude <= maxLatitude && p.longitude >= minLongitude
            && p.longitude <= maxLongitude;
    }
};

// The blocks that answer a tile query, grown by 1/100 of a block on each side.
Area blockArea(const MapCore::Tile& tile, const MapReader::SubFileParameter& sub)
{
    MapReader::QueryParameters parameters;
    MapReader::QueryCalculations::calculateBaseTiles(parameters, tile, sub);
    MapReader::QueryCalculations::calculateBlocks(parameters, sub);
    // Block indices are relative to the grid's top-left tile; adding boundaryTileTop and
    // boundaryTileLeft turns them back into tile numbers at the base zoom.
    const int64_t top = sub.boundaryTileTop + parameters.fromBlockY;
    const int64_t bottom = sub.boundaryTileTop + parameters.toBlockY;
    const int64_t left = sub.boundaryTileLeft + parameters.fromBlockX;
    const int64_t right = sub.boundaryTileLeft + parameters.toBlockX;
    const uint8_t z = sub.baseZoomLevel;
    const double north = MercatorProjection::tileYToLatitude(top, z);
    // The south edge is the north edge of the row below the last one, hence bottom + 1, and the
    // same holds for the east edge with right + 1.
    const double south = MercatorProjection::tileYToLatitude(bottom + 1, z);
    const double west = MercatorProjection::tileXToLongitude(left, z);
    const double east = MercatorProjection::tileXToLongitude(right + 1, z);
    // Mercator rows differ in height, so each latitude margin is a hundredth of its own edge row.
    // Columns are all 360 / 2^z degrees wide: at z = 10 that is about 0.35 degrees, giving a
    // margin of about 0.0035.
    const double northMargin = (north - MercatorProjection::tileYToLatitude(top + 1, z)) / 100.0;
    const double southMargin = (MercatorProjection::tileYToLatitude(bottom, z) - south) / 100.0;
    const double lonMargin = 360.0 / static_cast<double>(int64_t(1) << z) / 100.0;
    return {south - southMargin, north + northMargin, west - lonMargin, east + lonMargin};
}

bool tagResolves(const MapCore::Tag& tag, const std::vector<MapCore::Tag>& table, const std::set<std::string>& extraKeys)
{
    // A tag whose key is in extraKeys passes with any value; any other tag must equal an entry of
    // the file's tag table.
    return extraKeys.count(tag.key) != 0 || std::find(table.begin(), table.end(), tag) != table.end();
}

// Queries every tile of the zoom level inside the map's area and checks each object.
WalkTotals walk(MapDatabase& database, uint8_t zoom, bool reverse)
{
    const auto info = database.getMapFileInfo();
    const MapCore::BoundingBox& box = *info->boundingBox;
    const int64_t left = MercatorProjection::longitudeToTileX(box.minLongitude, zoom);
    const int64_t right = MercatorProjection::longitudeToTileX(box.maxLongitude, zoom);
    // Tile Y grows southward, so the top row comes from the maximum latitude and the bottom row
    // from the minimum.
    const int64_t top = MercatorProjection::latitudeToTileY(box.maxLatitude, zoom);
    const int64_t bottom = MercatorProjection::latitudeToTileY(box.minLatitude, zoom);
    std::vector<MapCore::Tile> tiles;
    for (int64_t y = top; y <= bottom; ++y) {
        for (int64_t x = left; x <= right; ++x) {
            tiles.emplace_back(x, y, zoom);
        }
    }
    if (reverse) {
        std::reverse(tiles.begin(), tiles.end());
    }
    static const std::set<std::string> poiExtras = {"name", "addr:housenumber", "ele"};
    static const std::set<std::string> wayExtras = {"name", "addr:housenumber", "ref"};

    WalkTotals totals;
    // Caps position failures at ten for the whole walk; because of the && short-circuit, the
    // counter only advances once a position has already failed.
    int reported = 0;
    for (const MapCore::Tile& tile : tiles) {
        const auto result = database.readMapData(tile);
        if (!result) {
            ADD_FAILURE() << "no result for " << tile.toString();
            continue;
        }
        ++totals.tiles;
        totals.waterTiles += result->isWater ? 1 : 0;
        totals.pois += static_cast<int64_t>(result->pointOfInterests.size());
        totals.ways += static_cast<int64_t>(result->ways.size());
        const Area area = blockArea(tile, *database.getSubFileParameter(zoom));
        for (const auto& poi : result->pointOfInterests) {
            // A layer above 15 is reported like a misplaced point.
            if ((!area.contains(poi.position) || poi.layer > 15) && reported++ < 10) {
                ADD_FAILURE() << "POI " << poi.position.toString() << " outside the blocks of " << tile.toString();
            }
            for (const auto& tag : poi.tags) {
                EXPECT_TRUE(tagResolves(tag, info->poiTags, poiExtras)) << tag.toString();
            }
        }
        for (const auto& way : result->ways) {
            // Each way must have at least one block of nodes, and each block at least two nodes.
            EXPECT_FALSE(way.geoPoints.empty());
            for (const auto& block : way.geoPoints) {
                EXPECT_GE(block.size(), 2u);
                for (const auto& node : block) {
                    ++totals.nodes;
                    if (!area.contains(node) && reported++ < 10) {
                        ADD_FAILURE() << "node " << node.toString() << " outside the blocks of " << tile.toString();
                    }
                }
            }
            for (const auto& tag : way.tags) {
                EXPECT_TRUE(tagResolves(tag, info->wayTags, wayExtras)) << tag.toString();
            }
        }
    }
    return totals;
}

TEST(RealMapFiles, EveryTileOfThreeZoomLevelsReadsWithinItsBlocks)
{
    SKIP_WITHOUT_SAMPLES();
    for (const std::string& path : TesselinTest::sampleMapFiles()) {
        SCOPED_TRACE(path);
        MapDatabase database;
        const auto result = openMap(database, path);
        // A sample that does not open may fail only for its version, and is then skipped.
        if (!result->isSuccess()) {
            EXPECT_EQ(result->errorMessage, "unsupported file version");
            continue;
        }
        // The sub-file for zoom 0 supplies the base zoom. The walks then use base - 2, base and
        // base + 2, for example 8, 10 and 12 for a base of 10, so both coarser and finer queries
        // are covered.
        const int base = database.getSubFileParameter(0)->baseZoomLevel;
        for (const int zoom : {base - 2, base, base + 2}) {
            SCOPED_TRACE(zoom);
            const WalkTotals first = walk(database, static_cast<uint8_t>(zoom), false);
            // Again in the other order on the same database (warm index cache), and
            // on a fresh one.
            const WalkTotals second = walk(database, static_cast<uint8_t>(zoom), true);
            MapDatabase fresh;
            ASSERT_TRUE(openMap(fresh, path)->isSuccess());
            const WalkTotals third = walk(fresh, static_cast<uint8_t>(zoom), false);
            // Equal totals across the three walks show that results depend neither on tile order
            // nor on what earlier reads left in the database.
            EXPECT_TRUE(first == second && first == third);
            EXPECT_GT(first.tiles, 0);
            EXPECT_GT(first.nodes, 0);
            std::printf("%s zoom %d: %lld tiles, %lld water, %lld POIs, %lld ways, %lld nodes\n",
                        baseName(path).c_str(), zoom, static_cast<long long>(first.tiles),
                        static_cast<long long>(first.waterTiles), static_cast<long long>(first.pois),
                        static_cast<long long>(first.ways), static_cast<long long>(first.nodes));
        }
    }
}

// The coastline runs along the antimeridian. Summed as degrees, a node exactly on 180°
// lands a rounding step beyond it and is then replaced by 0, so the coast would jump
// across the world.
TEST(RealMapFiles, CoastlineNodesOnTheAntimeridianStayThere)
{
    const std::string folder = TesselinTest::testDataFolder();
    if (folder.empty()) {
        GTEST_SKIP() << "no sample folder " TESSELIN_TESTDATA_DIR;
    }
    MapDatabase database;
    const auto result = openMap(database, folder + "/maps/senc-world-coastline-v3.map");
    // Only a failure to open the file itself means the sample is absent; any other failure still
    // fails the test.
    if (result->errorMessage == "cannot open " + folder + "/maps/senc-world-coastline-v3.map") {
        GTEST_SKIP() << "senc-world-coastline-v3.map is absent";
    }
    ASSERT_TRUE(result->isSuccess()) << result->errorMessage;
    for (const uint8_t zoom : {uint8_t(4), uint8_t(6)}) {
        int64_t onAntimeridian = 0;
        int64_t nodes = 0;
        // At zoom 4 there are 16 columns, so only columns 0 and 15, the ones touching the
        // antimeridian, are read in each of the 16 rows.
        const int64_t tiles = int64_t(1) << zoom;
        for (int64_t y = 0; y < tiles; ++y) {
            for (const int64_t x : {int64_t(0), tiles - 1}) {
                const MapCore::Tile tile(x, y, zoom);
                const auto data = database.readMapData(tile);
                ASSERT_NE(data, nullptr);
                const Area area = blockArea(tile, *database.getSubFileParameter(zoom));
                for (const auto& way : data->ways) {
                    for (const auto& block : way.geoPoints) {
                        for (const auto& node : block) {
                            ++nodes;
                            EXPECT_GE(node.longitude, -180.0);
                            EXPECT_LE(node.longitude, 180.0);
                            // ASSERT ends the test at the first node outside its query's blocks.
                            ASSERT_TRUE(area.contains(node)) << node.toString() << " in " << tile.toString();
                            // Nodes exactly on ±180 are counted, and at least one must remain at
                            // each zoom.
                            onAntimeridian += std::fabs(node.longitude) == 180.0 ? 1 : 0;
                        }
                    }
                }
            }
        }
        EXPECT_GT(nodes, 0);
        EXPECT_GT(onAntimeridian, 0) << "zoom " << int(zoom);
    }
}

} // namespace
