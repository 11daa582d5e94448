// Neighbouring fine tiles share one decoding of their block, and the memory of results
// that their callers dropped is filled again: every answer must stay what a fresh
// decoding gives, and no answer a caller still holds may change.
#include "core/MercatorProjection.h"
#include "core/Tile.h"
#include "mapreader/BlockCache.h"
#include "mapreader/MapDatabase.h"
#include "mapreader/MapReadResult.h"
#include "mapreader/support/DenseTownMap.h"
#include "mapreader/support/MapFileWriter.h"
#include "mapreader/support/MemoryFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

using MapCore::GeoPoint;
using MapCore::MercatorProjection;
using MapCore::Tile;
using MapReader::MapDatabase;
using MapReader::MapReadResult;
using TesselinTest::DenseTownMap;
using TesselinTest::MapFileLayout;
using TesselinTest::MapFileSpec;
using TesselinTest::MapFileWriter;
using TesselinTest::MemoryFile;
using TesselinTest::PoiSpec;
using TesselinTest::WaySpec;

namespace {

// Both maps lie in the tile of zoom 10 that holds the dense town.
const int64_t X10 = 556;
const int64_t Y10 = 401;

const std::vector<uint8_t>& denseTownBytes()
{
    static const std::vector<uint8_t> bytes = MapFileWriter::write(DenseTownMap::spec());
    return bytes;
}

// A position in the town's block, in sixteenths of the block from its top-left corner.
GeoPoint inBlock(double east, double south)
{
    const double latitude = MercatorProjection::pixelYToLatitude((Y10 * 16 + south) * 256, 14, 256);
    const double longitude = MercatorProjection::pixelXToLongitude((X10 * 16 + east) * 256, 14, 256);
    return GeoPoint(std::round(latitude * 1e6) / 1e6, std::round(longitude * 1e6) / 1e6);
}

// Two blocks of zoom 10, the eastern one all water, with what the dense town lacks:
// points with house numbers and elevations, a way of three data blocks with inner
// rings, label positions, refs, and objects that appear only at finer zoom levels.
MapFileSpec mixedSpec()
{
    const double inset = 0.00001;
    MapFileSpec spec = MapFileSpec::simple(MercatorProjection::tileYToLatitude(Y10 + 1, 10) + inset,
                                           MercatorProjection::tileXToLongitude(X10, 10) + inset,
                                           MercatorProjection::tileYToLatitude(Y10, 10) - inset,
                                           MercatorProjection::tileXToLongitude(X10 + 2, 10) - inset, 10, 0, 17);
    spec.subFiles[0].waterTiles = {{X10 + 1, Y10}};
    spec.poiTags = {"amenity=restaurant", "natural=peak"};
    spec.wayTags = {"highway=primary", "building=yes", "natural=water", "highway=residential"};
    for (int i = 0; i < 12; ++i) {
        PoiSpec poi;
        poi.position = inBlock(0.7 + 1.3 * i, 1.1 + 1.2 * i);
        poi.tagIds = {i % 2};
        poi.name = "Ort " + std::to_string(i) + (i % 3 == 0 ? " mit einem recht langen Namen" : "");
        if (i % 2 == 0) {
            poi.houseNumber = std::to_string(10 + i) + "a";
        } else {
            poi.elevation = 100 * i - 550;
        }
        poi.minZoom = static_cast<uint8_t>(12 + i % 5);
        spec.pois.push_back(poi);
    }
    WaySpec rings;
    for (int i = 0; i < 3; ++i) {
        std::vector<GeoPoint> outer;
        std::vector<GeoPoint> inner;
        for (int k = 0; k <= 16; ++k) {
            const double angle = 2.0 * M_PI * (k % 16) / 16.0;
            outer.push_back(inBlock(5.5 + 1.5 * i + 1.2 * std::cos(angle), 9.5 + 1.2 * std::sin(angle)));
            inner.push_back(inBlock(5.5 + 1.5 * i + 0.4 * std::cos(angle), 9.5 + 0.4 * std::sin(angle)));
        }
        rings.dataBlocks.push_back({outer, inner});
    }
    rings.tagIds = {1, 2};
    rings.houseNumber = "7b";
    rings.layer = 9;
    spec.ways.push_back(rings);
    for (int i = 0; i < 40; ++i) {
        std::vector<GeoPoint> line;
        for (int k = 0; k < 3 + i % 20; ++k) {
            line.push_back(inBlock(0.2 + 0.39 * i + 0.05 * k, 0.3 + 0.37 * k + 0.1 * (i % 7)));
        }
        WaySpec way = WaySpec::line(line, {i % 4 == 0 ? 0 : 3});
        way.doubleDeltaEncoding = i % 2 == 1;
        if (i % 3 == 0) {
            way.name = "Straße mit einem langen Namen Nummer " + std::to_string(i);
        }
        if (i % 5 == 0) {
            way.ref = "B" + std::to_string(i);
            way.labelPosition = line[1];
        }
        way.minZoom = static_cast<uint8_t>(10 + i % 8);
        way.layer = static_cast<uint8_t>(i % 16);
        spec.ways.push_back(way);
    }
    return spec;
}

std::string describe(const MapCore::Tag& tag)
{
    return tag.key + "=" + tag.value;
}

::testing::AssertionResult sameObjects(const MapReadResult& actual, const MapReadResult& expected)
{
    if (actual.isWater != expected.isWater) {
        return ::testing::AssertionFailure() << "water flag " << actual.isWater;
    }
    if (actual.pointOfInterests.size() != expected.pointOfInterests.size()) {
        return ::testing::AssertionFailure() << actual.pointOfInterests.size() << " points of interest, expected "
                                             << expected.pointOfInterests.size();
    }
    for (size_t i = 0; i < actual.pointOfInterests.size(); ++i) {
        const auto& a = actual.pointOfInterests[i];
        const auto& e = expected.pointOfInterests[i];
        if (a.layer != e.layer || a.position != e.position || a.tags != e.tags) {
            return ::testing::AssertionFailure() << "point of interest " << i << " differs";
        }
    }
    if (actual.ways.size() != expected.ways.size()) {
        return ::testing::AssertionFailure() << actual.ways.size() << " ways, expected " << expected.ways.size();
    }
    for (size_t i = 0; i < actual.ways.size(); ++i) {
        const auto& a = actual.ways[i];
        const auto& e = expected.ways[i];
        if (a.tags != e.tags) {
            std::ostringstream text;
            for (const auto& tag : a.tags) {
                text << describe(tag) << " ";
            }
            return ::testing::AssertionFailure() << "way " << i << " has the tags " << text.str();
        }
        if (a.layer != e.layer || a.labelPosition != e.labelPosition || a.geoPoints != e.geoPoints) {
            return ::testing::AssertionFailure() << "way " << i << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

void open(MapDatabase& database, const std::vector<uint8_t>& bytes)
{
    ASSERT_TRUE(database.openFile(std::make_unique<MemoryFile>(bytes).release())->isSuccess());
}

// Tiles of one zoom level around a point (the town's centre by default), row by row in
// alternating directions as a view fills, so that neighbours follow each other.
std::vector<Tile> windowAround(uint8_t zoom, int side, const GeoPoint& centre = DenseTownMap::centre())
{
    const int64_t x0 = MercatorProjection::longitudeToTileX(centre.longitude, zoom) - side / 2;
    const int64_t y0 = MercatorProjection::latitudeToTileY(centre.latitude, zoom) - side / 2;
    std::vector<Tile> tiles;
    for (int row = 0; row < side; ++row) {
        for (int i = 0; i < side; ++i) {
            const int column = row % 2 == 0 ? i : side - 1 - i;
            tiles.emplace_back(x0 + column, y0 + row, zoom);
        }
    }
    return tiles;
}

// The answers of a database that decodes every tile anew into fresh memory: its cache
// is off and every result is kept, so none is filled again.
class Reference {
public:
    explicit Reference(const std::vector<uint8_t>& bytes)
    {
        open(m_database, bytes);
        m_database.setBlockCacheCapacity(0);
    }
    std::shared_ptr<MapReadResult> read(const Tile& tile)
    {
        m_kept.push_back(m_database.readMapData(tile));
        return m_kept.back();
    }

private:
    MapDatabase m_database;
    std::vector<std::shared_ptr<MapReadResult>> m_kept;
};

struct MapCase {
    const char* name;
    std::vector<uint8_t> (*bytes)();
};

void PrintTo(const MapCase& mapCase, std::ostream* out)
{
    *out << mapCase.name;
}

class DecodedBlockReuse : public ::testing::TestWithParam<MapCase> {};

TEST_P(DecodedBlockReuse, EveryTileAsAFreshDecodingGivesIt)
{
    const std::vector<uint8_t> bytes = GetParam().bytes();
    Reference reference(bytes);
    MapDatabase database;
    open(database, bytes);
    // Zoom 12 first: its tiles are the block's sub-tiles, which no neighbour shares, so
    // nothing is kept for them; from 13 on, tiles share sub-tiles.
    // The town's centre, and the edge between the mixed map's land and water blocks.
    const GeoPoint edge(DenseTownMap::centre().latitude, MercatorProjection::tileXToLongitude(X10 + 1, 10));
    for (const uint8_t zoom : {12, 13, 14, 15, 16, 17, 18}) {
        std::vector<Tile> tiles = windowAround(zoom, 6);
        const std::vector<Tile> atTheEdge = windowAround(zoom, 4, edge);
        tiles.insert(tiles.end(), atTheEdge.begin(), atTheEdge.end());
        // Back to where the window started, after the others have been read.
        tiles.push_back(tiles.front());
        for (const Tile& tile : tiles) {
            SCOPED_TRACE(tile.toString());
            const auto expected = reference.read(tile);
            const auto actual = database.readMapData(tile);
            ASSERT_NE(actual, nullptr);
            ASSERT_NE(expected, nullptr);
            ASSERT_TRUE(sameObjects(*actual, *expected));
        }
        if (zoom == 12) {
            EXPECT_EQ(database.getBlockCache().size(), 0u);
        } else {
            EXPECT_GT(database.getBlockCache().size(), 0u) << "zoom " << int(zoom);
        }
    }
}

std::vector<uint8_t> denseTownCopy()
{
    return denseTownBytes();
}

std::vector<uint8_t> mixedBytes()
{
    return MapFileWriter::write(mixedSpec());
}

// The tile and half a tile around it, as a renderer asks for.
MapCore::BoundingBox aroundTile(const Tile& tile)
{
    const double reach = 128.0;
    const double left = static_cast<double>(tile.tileX) * 256 - reach;
    const double top = static_cast<double>(tile.tileY) * 256 - reach;
    return MapCore::BoundingBox(MercatorProjection::pixelYToLatitude(top + 256 + 2 * reach, tile.zoomLevel, 256),
                                MercatorProjection::pixelXToLongitude(left, tile.zoomLevel, 256),
                                MercatorProjection::pixelYToLatitude(top, tile.zoomLevel, 256),
                                MercatorProjection::pixelXToLongitude(left + 256 + 2 * reach, tile.zoomLevel, 256));
}

// A sharing query's answer with its ways copied out, in their order.
MapReadResult copiedOut(const MapReadResult& shared)
{
    MapReadResult copy;
    copy.isWater = shared.isWater;
    for (const MapReader::PointOfInterest* poi : shared.sharedPois) {
        copy.pointOfInterests.push_back(*poi);
    }
    for (const MapReader::Way* way : shared.sharedWays) {
        copy.ways.push_back(*way);
    }
    return copy;
}

// The renderer's query lists the ways of shared block parts in place instead of copying
// them: the same ways in the same order as the copying query, wherever each was decoded,
// and still there while the result is held, whatever the cache does meanwhile.
TEST_P(DecodedBlockReuse, SharedWaysAreTheCopiesInPlace)
{
    const std::vector<uint8_t> bytes = GetParam().bytes();
    MapDatabase copying;
    MapDatabase sharing;
    open(copying, bytes);
    open(sharing, bytes);
    for (const uint8_t zoom : {12, 14, 16, 18}) {
        std::vector<Tile> tiles = windowAround(zoom, 6);
        tiles.push_back(tiles.front());
        for (const Tile& tile : tiles) {
            SCOPED_TRACE(tile.toString());
            const auto expected = copying.readMapData(tile, aroundTile(tile));
            const auto actual = sharing.readSharedMapData(tile, aroundTile(tile));
            ASSERT_NE(expected, nullptr);
            ASSERT_NE(actual, nullptr);
            ASSERT_TRUE(actual->shared);
            ASSERT_TRUE(sameObjects(copiedOut(*actual), *expected));
        }
    }

    const Tile first = windowAround(15, 4).front();
    const auto held = sharing.readSharedMapData(first, aroundTile(first));
    ASSERT_NE(held, nullptr);
    ASSERT_FALSE(held->sharedBlocks.empty());
    const MapReadResult before = copiedOut(*held);
    sharing.setBlockCacheCapacity(0);
    sharing.setBlockCacheCapacity(MapReader::BlockCache::DEFAULT_CAPACITY_BYTES);
    for (const uint8_t zoom : {15, 13, 16}) {
        for (const Tile& tile : windowAround(zoom, 4)) {
            ASSERT_NE(sharing.readSharedMapData(tile, aroundTile(tile)), nullptr);
        }
    }
    EXPECT_TRUE(sameObjects(copiedOut(*held), before));
}

INSTANTIATE_TEST_SUITE_P(Maps, DecodedBlockReuse,
                         ::testing::Values(MapCase{"denseTown", &denseTownCopy}, MapCase{"mixed", &mixedBytes}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(DecodedBlockReuse, HeldResultKeepsItsObjectsWhileOthersAreRead)
{
    MapDatabase database;
    open(database, denseTownBytes());
    const std::vector<Tile> tiles = windowAround(15, 4);
    const auto held = database.readMapData(tiles.front());
    ASSERT_NE(held, nullptr);
    ASSERT_FALSE(held->ways.empty());
    const MapReadResult copy = *held;
    // Tiles that share the held one's sub-tile and tiles that do not, each dropped at
    // once, so that their memory is filled again.
    for (const uint8_t zoom : {15, 13, 16}) {
        for (const Tile& tile : windowAround(zoom, 4)) {
            ASSERT_NE(database.readMapData(tile), nullptr);
        }
    }
    EXPECT_TRUE(sameObjects(*held, copy));
}

// One tile inside each of the block's sixteen sub-tiles.
std::vector<Tile> oneTilePerSubTile(uint8_t zoom)
{
    std::vector<Tile> tiles;
    for (int sub = 0; sub < 16; ++sub) {
        const int64_t x12 = X10 * 4 + sub % 4;
        const int64_t y12 = Y10 * 4 + sub / 4;
        tiles.emplace_back(x12 << (zoom - 12), y12 << (zoom - 12), zoom);
    }
    return tiles;
}

TEST(DecodedBlockReuse, KeptBlocksStayWithinTheBoundAndGoWithTheMap)
{
    const std::vector<uint8_t> town = denseTownBytes();
    Reference reference(town);
    MapDatabase database;
    open(database, town);

    // Sixteen sub-tiles at each of five zoom levels are eighty blocks to keep: more than
    // the cache holds.
    for (uint8_t zoom = 13; zoom <= 17; ++zoom) {
        for (const Tile& tile : oneTilePerSubTile(zoom)) {
            ASSERT_NE(database.readMapData(tile), nullptr);
        }
    }
    EXPECT_EQ(database.getBlockCache().size(), MapReader::BlockCache::MAXIMUM_ENTRIES);
    EXPECT_LE(database.getBlockCache().sizeInBytes(), database.getBlockCache().getCapacity());

    // A bound of about two of the town's busiest sub-tiles: the eldest go, and what is
    // read again is decoded again, alike.
    const Tile busiest = windowAround(14, 2).front();
    const size_t busy = MapReader::BlockCache::estimateBytes(
        MapReader::PoiWayBundle(reference.read(busiest)->pointOfInterests, reference.read(busiest)->ways));
    database.setBlockCacheCapacity(busy * 5 / 2);
    EXPECT_LE(database.getBlockCache().sizeInBytes(), busy * 5 / 2);
    for (int round = 0; round < 2; ++round) {
        for (const Tile& tile : windowAround(14, 8)) {
            SCOPED_TRACE(tile.toString());
            const auto actual = database.readMapData(tile);
            ASSERT_NE(actual, nullptr);
            ASSERT_TRUE(sameObjects(*actual, *reference.read(tile)));
            ASSERT_LE(database.getBlockCache().sizeInBytes(), busy * 5 / 2);
        }
    }
    EXPECT_LE(database.getBlockCache().size(), 3u);

    database.setBlockCacheCapacity(0);
    EXPECT_EQ(database.getBlockCache().size(), 0u);
    ASSERT_NE(database.readMapData(busiest), nullptr);
    EXPECT_EQ(database.getBlockCache().size(), 0u);

    // Another map at the same place: nothing of the town is answered for it.
    database.setBlockCacheCapacity(MapReader::BlockCache::DEFAULT_CAPACITY_BYTES);
    ASSERT_NE(database.readMapData(busiest), nullptr);
    EXPECT_EQ(database.getBlockCache().size(), 1u);
    database.closeFile();
    EXPECT_EQ(database.getBlockCache().size(), 0u);
    const std::vector<uint8_t> mixed = mixedBytes();
    open(database, mixed);
    Reference mixedReference(mixed);
    for (const Tile& tile : windowAround(14, 2)) {
        const auto actual = database.readMapData(tile);
        ASSERT_NE(actual, nullptr);
        EXPECT_TRUE(sameObjects(*actual, *mixedReference.read(tile)));
    }
}

// Damaged blocks hold ways whose data does not end where their sizes say. A database
// that has read a block before answers its other sub-tiles from where its ways lay then;
// it must answer as a database that reads the tile for the first time.
TEST(DecodedBlockReuse, DamagedBlockAnswersAsOnFirstReading)
{
    MapFileLayout layout;
    const std::vector<uint8_t> intact = MapFileWriter::write(mixedSpec(), &layout);
    const MapFileLayout::Block& land = layout.subFiles.at(0).blocks.at(0);
    ASSERT_GT(land.size, 64);
    uint32_t seed = 12345;
    const auto random = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    int answered = 0;
    for (int variant = 0; variant < 40; ++variant) {
        std::vector<uint8_t> bytes = intact;
        for (int flips = 1 + variant % 3; flips > 0; --flips) {
            // Past the zoom table, into the objects.
            const int64_t at = land.offset + 16 + static_cast<int64_t>(random(static_cast<uint32_t>(land.size - 16)));
            bytes[static_cast<size_t>(at)] ^= static_cast<uint8_t>(1u << random(8));
        }
        MapDatabase database;
        open(database, bytes);
        for (const uint8_t zoom : {11, 12, 13}) {
            for (const Tile& tile : windowAround(zoom, 4)) {
                SCOPED_TRACE("variant " + std::to_string(variant) + " " + tile.toString());
                MapDatabase fresh;
                open(fresh, bytes);
                const auto expected = fresh.readMapData(tile);
                const auto actual = database.readMapData(tile);
                ASSERT_EQ(actual == nullptr, expected == nullptr);
                if (actual) {
                    ASSERT_TRUE(sameObjects(*actual, *expected));
                    answered += actual->ways.empty() ? 0 : 1;
                }
            }
        }
    }
    EXPECT_GT(answered, 100);
}

} // namespace
