// A map may name a text many times over: a tag of the header in every object, a way's tags
// and name in each of its data blocks. What reading one tile copies is bounded; a block
// that would pass the bound is left out and the other blocks of the tile are still read.
#include "core/MercatorProjection.h"
#include "core/support/PeakMemory.h"
#include "mapreader/MapDatabase.h"
#include "mapreader/MapReadResult.h"
#include "mapreader/support/MapFileWriter.h"
#include "mapreader/support/MapReadAssertions.h"
#include "mapreader/support/MemoryFile.h"

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <functional>
#include <memory>
#include <string>
#include <vector>

using MapCore::GeoPoint;
using MapCore::MercatorProjection;
using MapCore::Tile;
using MapReader::MapDatabase;
using TesselinTest::MapFileSpec;
using TesselinTest::MapFileWriter;
using TesselinTest::MemoryFile;
using TesselinTest::PoiSpec;
using TesselinTest::WaySpec;

namespace {

constexpr size_t kTextBudget = MapDatabase::MAXIMUM_TILE_TEXT_BYTES;
// The text of the tag longTag(kTagBytes).
constexpr size_t kTagBytes = 65536;

// "amenity=rrr…" whose key and value hold `bytes` of text together.
std::string longTag(size_t bytes)
{
    return "amenity=" + std::string(bytes - 7, 'r');
}

WaySpec::CoordinateBlock twoNodes(double latitude, double longitude)
{
    return {GeoPoint(latitude, longitude), GeoPoint(latitude + 1e-4, longitude + 1e-4)};
}

// Points of interest at the position, each naming the tag.
std::vector<PoiSpec> poisNaming(size_t count, int32_t tagId, const GeoPoint& position)
{
    PoiSpec poi;
    poi.position = position;
    poi.tagIds = {tagId};
    return std::vector<PoiSpec>(count, poi);
}

// A way of `dataBlocks` data blocks of two nodes each in the eastern block.
WaySpec wayOfDataBlocks(size_t dataBlocks, std::vector<int32_t> tagIds)
{
    WaySpec way;
    way.dataBlocks.assign(dataBlocks, WaySpec::WayDataBlock{twoNodes(0.5, 1.6)});
    way.tagIds = std::move(tagIds);
    return way;
}

std::shared_ptr<MapReader::MapReadResult> read(MapDatabase& database, const MapFileSpec& spec, const Tile& tile)
{
    auto file = std::make_unique<MemoryFile>(MapFileWriter::write(spec));
    const auto opened = database.openFile(file.release());
    EXPECT_TRUE(opened->isSuccess()) << opened->errorMessage;
    return database.readMapData(tile);
}

struct BudgetCase {
    const char* name;
    // Fills the eastern of two blocks; the western one holds one way without tags.
    std::function<void(MapFileSpec&)> build;
    size_t easternPois;
    size_t easternWays;
};

class ReadBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(ReadBudget, ABlockPastItIsLeftOutAndTheOthersRead)
{
    // Two blocks of zoom 8 side by side, both within the tile of zoom 7.
    MapFileSpec spec = MapFileSpec::simple(0.1, 0.1, 0.9, 2.0, 8, 8, 9);
    spec.poiTags = {"amenity=cafe"};
    spec.wayTags = {"highway=residential"};
    const WaySpec western = WaySpec::line(twoNodes(0.5, 0.5));
    spec.ways = {western};
    GetParam().build(spec);

    MapDatabase database;
    const auto result = read(database, spec, Tile(64, 63, 7));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->pointOfInterests.size(), GetParam().easternPois);
    ASSERT_EQ(result->ways.size(), 1 + GetParam().easternWays);
    EXPECT_TRUE(TesselinTest::matches(result->ways[0], western, 0, spec.wayTags));
}

INSTANTIATE_TEST_SUITE_P(
    All, ReadBudget,
    ::testing::Values(
        // Each point names a tag of 64 KiB: 256 of them copy the budget exactly.
        BudgetCase{"tag_copies_at_the_budget",
                   [](MapFileSpec& s) {
                       s.poiTags.push_back(longTag(kTagBytes));
                       s.pois = poisNaming(kTextBudget / kTagBytes, 1, GeoPoint(0.5, 1.6));
                   },
                   kTextBudget / kTagBytes, 0},
        BudgetCase{"tag_copies_past_the_budget",
                   [](MapFileSpec& s) {
                       s.poiTags.push_back(longTag(kTagBytes));
                       s.pois = poisNaming(kTextBudget / kTagBytes + 1, 1, GeoPoint(0.5, 1.6));
                   },
                   0, 0},
        // Fifteen references each, as many as an object may hold.
        BudgetCase{"way_tag_copies_past_the_budget",
                   [](MapFileSpec& s) {
                       s.wayTags.push_back(longTag(kTagBytes));
                       const std::vector<int32_t> fifteen(15, 1);
                       for (size_t i = 0; i < kTextBudget / (15 * kTagBytes) + 1; ++i) {
                           s.ways.push_back(WaySpec::line(twoNodes(0.5, 1.6), fifteen));
                       }
                   },
                   0, 0},
        // Each data block copies the way's tags and its name of 100,000 bytes.
        BudgetCase{"name_copies_within_the_budget",
                   [](MapFileSpec& s) {
                       s.ways.push_back(wayOfDataBlocks(100, {0}));
                       s.ways.back().name = std::string(100000, 'n');
                   },
                   0, 100},
        BudgetCase{"name_copies_past_the_budget",
                   [](MapFileSpec& s) {
                       s.ways.push_back(wayOfDataBlocks(kTextBudget / 100000 + 1, {0}));
                       s.ways.back().name = std::string(100000, 'n');
                   },
                   0, 0},
        // The data blocks of a block's ways make at most as many ways as its zoom table
        // may hold.
        BudgetCase{"data_block_ways_at_the_limit",
                   [](MapFileSpec& s) {
                       s.ways.push_back(wayOfDataBlocks(MapDatabase::MAXIMUM_ZOOM_TABLE_OBJECTS - 1, {}));
                       s.ways.push_back(wayOfDataBlocks(1, {}));
                   },
                   0, MapDatabase::MAXIMUM_ZOOM_TABLE_OBJECTS},
        BudgetCase{"data_block_ways_past_the_limit",
                   [](MapFileSpec& s) {
                       s.ways.push_back(wayOfDataBlocks(MapDatabase::MAXIMUM_ZOOM_TABLE_OBJECTS - 1, {}));
                       s.ways.push_back(wayOfDataBlocks(2, {}));
                   },
                   0, 0}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ReadBudget, TheBlocksOfOneTileShareIt)
{
    // Four blocks of zoom 8 within the tile of zoom 7, read row by row from the north-west;
    // each names the long tag from points worth 3/8 of the budget: the two northern
    // blocks fit, the southern ones would pass it.
    MapFileSpec spec = MapFileSpec::simple(0.1, 0.1, 2.5, 2.0, 8, 8, 9);
    spec.poiTags = {longTag(kTagBytes)};
    const size_t perBlock = 3 * kTextBudget / 8 / kTagBytes;
    for (const GeoPoint& position : {GeoPoint(2.0, 0.5), GeoPoint(2.0, 1.6), GeoPoint(0.5, 0.5), GeoPoint(0.5, 1.6)}) {
        const auto pois = poisNaming(perBlock, 0, position);
        spec.pois.insert(spec.pois.end(), pois.begin(), pois.end());
    }
    MapDatabase database;
    const auto result = read(database, spec, Tile(64, 63, 7));
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->pointOfInterests.size(), 2 * perBlock);
    for (const auto& poi : result->pointOfInterests) {
        ASSERT_EQ(poi.position.latitude, 2.0);
    }
    // A tile of one southern block has a budget of its own.
    const auto south = database.readMapData(Tile(128, 127, 8));
    ASSERT_NE(south, nullptr);
    ASSERT_EQ(south->pointOfInterests.size(), perBlock);
    EXPECT_EQ(south->pointOfInterests.front().position, GeoPoint(0.5, 0.5));
}

TEST(ReadBudget, ABlockTooLargeForTheCacheIsNotCopiedForIt)
{
    // One block whose points copy 12 MiB of text, read by a tile three levels finer than
    // the block grid, whose decoded blocks go to the cache for its neighbours. The cache
    // here holds 1 MiB.
    MapFileSpec spec = MapFileSpec::simple(0.1, 0.1, 0.9, 0.9, 8, 8, 11);
    spec.poiTags = {longTag(kTagBytes)};
    spec.pois = poisNaming(192, 0, GeoPoint(0.5, 0.5));
    MapDatabase database;
    database.setBlockCacheCapacity(1 << 20);
    const Tile tile(MercatorProjection::longitudeToTileX(0.5, 11), MercatorProjection::latitudeToTileY(0.5, 11), 11);

    // Memory that earlier tests freed would otherwise be filled again unseen.
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    TestSupport::PeakMemory peak;
    ASSERT_TRUE(peak.start()) << peak.error();
    const auto result = read(database, spec, tile);
    const long long growth = peak.growth();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->pointOfInterests.size(), 192u);
    EXPECT_EQ(database.getBlockCache().size(), 0u);
    // The decoded points take 12 MiB; a copy of them would take as much again.
    EXPECT_LT(growth, 18LL << 20);
}

} // namespace
