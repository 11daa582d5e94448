#include "core/MercatorProjection.h"
#include "mapreader/MapDatabase.h"
#include "mapreader/support/MapFileWriter.h"
#include "mapreader/support/MapReadAssertions.h"
#include "mapreader/support/MemoryFile.h"

#include <gtest/gtest.h>

#include <cmath>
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

std::shared_ptr<MapReader::MapReadResult> query(const MapFileSpec& spec, const Tile& tile)
{
    MapDatabase database;
    auto file = std::make_unique<MemoryFile>(MapFileWriter::write(spec));
    const auto opened = database.openFile(file.release());
    EXPECT_TRUE(opened->isSuccess()) << opened->errorMessage;
    return database.readMapData(tile);
}

// One block at zoom 8 (tile 128, 127, north-east of (0, 0)) serving zoom 8 and 9.
MapFileSpec oneBlock()
{
    MapFileSpec spec = MapFileSpec::simple(0.1, 0.1, 0.9, 0.9, 8, 8, 9);
    spec.poiTags = {"amenity=cafe", "place=village"};
    spec.wayTags = {"highway=residential", "building=yes"};
    return spec;
}

WaySpec::CoordinateBlock nodes(int count, double latitude = 0.5)
{
    WaySpec::CoordinateBlock points;
    for (int i = 0; i < count; ++i) {
        points.emplace_back(latitude + 1e-4 * (i % 7), 0.15 + 1e-4 * i);
    }
    return points;
}

// Replaces the zoom table of a plain (non-debug) block whose rows are all one-byte
// numbers.
std::function<void(size_t, int64_t, int64_t, std::vector<uint8_t>&)> zoomTable(
    std::vector<std::pair<uint32_t, uint32_t>> rows)
{
    return [rows](size_t, int64_t, int64_t, std::vector<uint8_t>& block) {
        std::vector<uint8_t> table;
        for (const auto& row : rows) {
            MapFileWriter::appendUnsignedVarint(table, row.first);
            MapFileWriter::appendUnsignedVarint(table, row.second);
        }
        block.erase(block.begin(), block.begin() + static_cast<long>(2 * rows.size()));
        block.insert(block.begin(), table.begin(), table.end());
    };
}

struct BlockCase {
    const char* name;
    std::function<void(MapFileSpec&)> build;
    size_t pois;
    size_t ways;
    Tile tile = Tile(128, 127, 8);
};

class BlockDecoding : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockDecoding, DecodesOrRejectsTheWholeBlock)
{
    MapFileSpec spec = oneBlock();
    GetParam().build(spec);
    const auto result = query(spec, GetParam().tile);
    // A rejected block costs its objects, never the query.
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->pointOfInterests.size(), GetParam().pois);
    EXPECT_EQ(result->ways.size(), GetParam().ways);
}

PoiSpec poi(std::vector<int32_t> tags = {0})
{
    PoiSpec p;
    p.position = GeoPoint(0.5, 0.5);
    p.tagIds = std::move(tags);
    return p;
}

WaySpec withCoordinateBlocks(int count)
{
    WaySpec way;
    way.dataBlocks = {WaySpec::WayDataBlock(static_cast<size_t>(count), nodes(2))};
    return way;
}

INSTANTIATE_TEST_SUITE_P(
    All, BlockDecoding,
    ::testing::Values(
        BlockCase{"valid", [](MapFileSpec& s) { s.pois = {poi()}; s.ways = {WaySpec::line(nodes(3), {0})}; }, 1, 1},
        BlockCase{"nodes_8192", [](MapFileSpec& s) { s.ways = {WaySpec::line(nodes(8192))}; }, 0, 1},
        BlockCase{"nodes_8193", [](MapFileSpec& s) { s.pois = {poi()}; s.ways = {WaySpec::line(nodes(8193))}; }, 0, 0},
        BlockCase{"nodes_1", [](MapFileSpec& s) { s.ways = {WaySpec::line(nodes(1))}; }, 0, 0},
        BlockCase{"coordinate_blocks_32767", [](MapFileSpec& s) { s.ways = {withCoordinateBlocks(32767)}; }, 0, 1},
        BlockCase{"coordinate_blocks_32768", [](MapFileSpec& s) { s.ways = {withCoordinateBlocks(32768)}; }, 0, 0},
        BlockCase{"coordinate_blocks_0", [](MapFileSpec& s) { s.ways = {withCoordinateBlocks(0)}; }, 0, 0},
        BlockCase{"way_data_blocks_0", [](MapFileSpec& s) {
                      s.ways = {WaySpec::line(nodes(3))};
                      s.ways[0].wayDataBlocksField = 0;
                  }, 0, 0},
        BlockCase{"way_data_blocks_3", [](MapFileSpec& s) {
                      WaySpec way = WaySpec::line(nodes(3));
                      way.dataBlocks = {{nodes(3)}, {nodes(4)}, {nodes(2)}};
                      s.ways = {way};
                  }, 0, 3},
        BlockCase{"poi_tag_equal_to_table_size", [](MapFileSpec& s) {
                      s.pois = {poi({2})};
                      s.ways = {WaySpec::line(nodes(3))};
                  }, 0, 0},
        BlockCase{"poi_tag_negative", [](MapFileSpec& s) { s.pois = {poi({-1})}; }, 0, 0},
        BlockCase{"poi_tag_last", [](MapFileSpec& s) { s.pois = {poi({1})}; }, 1, 0},
        BlockCase{"way_tag_equal_to_table_size", [](MapFileSpec& s) {
                      s.pois = {poi()};
                      s.ways = {WaySpec::line(nodes(3), {2})};
                  }, 0, 0},
        // Zoom table sums: 65,536 objects are allowed, one more rejects the block.
        BlockCase{"zoom_table_65536_pois", [](MapFileSpec& s) {
                      s.ways = {WaySpec::line(nodes(3))};
                      s.blockHook = zoomTable({{0, 1}, {65536, 0}});
                  }, 0, 1},
        BlockCase{"zoom_table_65537_pois", [](MapFileSpec& s) {
                      s.ways = {WaySpec::line(nodes(3))};
                      s.blockHook = zoomTable({{0, 1}, {65537, 0}});
                  }, 0, 0},
        BlockCase{"zoom_table_65536_ways", [](MapFileSpec& s) {
                      s.ways = {WaySpec::line(nodes(3))};
                      s.blockHook = zoomTable({{0, 1}, {0, 65535}});
                  }, 0, 1},
        BlockCase{"zoom_table_65537_ways", [](MapFileSpec& s) {
                      s.ways = {WaySpec::line(nodes(3))};
                      s.blockHook = zoomTable({{0, 1}, {0, 65536}});
                  }, 0, 0},
        // A huge count must not wrap the sum back below the limit.
        BlockCase{"zoom_table_wrapping", [](MapFileSpec& s) {
                      s.ways = {WaySpec::line(nodes(3))};
                      s.blockHook = zoomTable({{0, 1}, {0xFFFFFFFFu, 0}});
                  }, 0, 0},
        // Sub-tile masks: the top-left sixteenth of the block asks for 0x8000.
        BlockCase{"mask_misses", [](MapFileSpec& s) {
                      s.ways = {WaySpec::line(nodes(3))};
                      s.ways[0].subTileMask = 0x0001;
                  }, 0, 0, Tile(512, 508, 10)},
        BlockCase{"mask_hits", [](MapFileSpec& s) {
                      s.ways = {WaySpec::line(nodes(3))};
                      s.ways[0].subTileMask = 0x8001;
                  }, 0, 1, Tile(512, 508, 10)},
        BlockCase{"mask_unused_at_base_zoom", [](MapFileSpec& s) {
                      s.ways = {WaySpec::line(nodes(3))};
                      s.ways[0].subTileMask = 0x0001;
                  }, 0, 1},
        BlockCase{"first_way_offset_beyond_block", [](MapFileSpec& s) {
                      s.ways = {WaySpec::line(nodes(3))};
                      s.blockHook = [](size_t, int64_t, int64_t, std::vector<uint8_t>& block) {
                          block[4] = 0x7F; // the offset after the two rows
                      };
                  }, 0, 0},
        BlockCase{"pois_run_into_the_ways", [](MapFileSpec& s) {
                      s.pois = {poi()};
                      s.ways = {WaySpec::line(nodes(3))};
                      s.blockHook = [](size_t, int64_t, int64_t, std::vector<uint8_t>& block) { block[4] -= 1; };
                  }, 0, 0},
        BlockCase{"block_cut_short", [](MapFileSpec& s) {
                      s.pois = {poi()};
                      s.ways = {WaySpec::line(nodes(30))};
                      s.blockHook = [](size_t, int64_t, int64_t, std::vector<uint8_t>& block) {
                          // The same size, but the last way's nodes end early.
                          std::fill(block.end() - 20, block.end(), 0x80);
                      };
                  }, 0, 0},
        BlockCase{"text_beyond_the_block", [](MapFileSpec& s) {
                      s.ways = {WaySpec::line(nodes(2))};
                      s.ways[0].ref = std::string(100, 'x');
                      s.blockHook = [](size_t, int64_t, int64_t, std::vector<uint8_t>& block) { block.resize(60); };
                  }, 0, 0}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(BlockDecoding, DamagedBlockDoesNotCostTheOtherBlocks)
{
    // Two blocks side by side at zoom 8; the eastern one holds a bad tag number.
    MapFileSpec spec = MapFileSpec::simple(0.1, 0.1, 0.9, 2.0, 8, 8, 9);
    spec.wayTags = {"highway=residential"};
    spec.ways = {WaySpec::line(nodes(3), {0}), WaySpec::line({GeoPoint(0.5, 1.6), GeoPoint(0.6, 1.7)}, {1})};
    const auto result = query(spec, Tile(64, 63, 7));
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->ways.size(), 1u);
    EXPECT_TRUE(TesselinTest::matches(result->ways[0], spec.ways[0], 0, spec.wayTags));
}

TEST(BlockDecoding, DoubleDeltaNodesFromABlockCornerAtTheOrigin)
{
    // The block (128, 128) at zoom 8 has its top-left corner at (0, 0).
    MapFileSpec spec = MapFileSpec::simple(-0.9, 0.1, -0.1, 0.9, 8, 8, 9);
    WaySpec way = WaySpec::line({GeoPoint(0, 0), GeoPoint(0, 0.1), GeoPoint(-0.1, 0.1), GeoPoint(-0.1, 0), GeoPoint(0, 0)});
    way.doubleDeltaEncoding = true;
    spec.ways = {way};
    std::vector<uint8_t> written;
    spec.blockHook = [&written](size_t, int64_t, int64_t, std::vector<uint8_t>& block) { written = block; };
    const auto result = query(spec, Tile(128, 128, 8));
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->ways.size(), 1u);
    const std::vector<GeoPoint> expected = {GeoPoint(0, 0), GeoPoint(0, 0.1), GeoPoint(-0.1, 0.1), GeoPoint(-0.1, 0),
                                            GeoPoint(0, 0)};
    ASSERT_EQ(result->ways[0].geoPoints.size(), 1u);
    EXPECT_EQ(result->ways[0].geoPoints[0], expected); // whole microdegrees: exact

    // The nodes as stored: first offset, then changes of the step, in microdegrees.
    std::vector<uint8_t> stored;
    for (const int32_t value : {0, 0, 0, 100000, -100000, -100000, 100000, -100000, 100000, 100000}) {
        MapFileWriter::appendSignedVarint(stored, value);
    }
    EXPECT_TRUE(std::search(written.begin(), written.end(), stored.begin(), stored.end()) != written.end());
}

TEST(BlockDecoding, PointOutsideTheLatitudeRangeIsStoredAtZero)
{
    MapFileSpec spec = oneBlock();
    spec.pois = {poi()};
    // Hand-made block: one row (zoom 8 and 9 rows), one POI whose offset reaches 95°.
    spec.blockHook = [](size_t, int64_t tileX, int64_t tileY, std::vector<uint8_t>& block) {
        const int32_t cornerLatitude = MapFileWriter::toMicrodegrees(MercatorProjection::tileYToLatitude(tileY, 8));
        const int32_t cornerLongitude = MapFileWriter::toMicrodegrees(MercatorProjection::tileXToLongitude(tileX, 8));
        std::vector<uint8_t> poiBytes;
        MapFileWriter::appendSignedVarint(poiBytes, 95000000 - cornerLatitude);
        MapFileWriter::appendSignedVarint(poiBytes, 500000 - cornerLongitude);
        poiBytes.push_back(0x30); // layer 3, no tags
        poiBytes.push_back(0x00); // no features
        block.clear();
        for (const uint32_t count : {1u, 0u, 0u, 0u}) {
            MapFileWriter::appendUnsignedVarint(block, count);
        }
        MapFileWriter::appendUnsignedVarint(block, static_cast<uint32_t>(poiBytes.size()));
        block.insert(block.end(), poiBytes.begin(), poiBytes.end());
    };
    const auto result = query(spec, Tile(128, 127, 8));
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->pointOfInterests.size(), 1u);
    EXPECT_EQ(result->pointOfInterests[0].position, GeoPoint(0.0, 0.5));
    EXPECT_EQ(result->pointOfInterests[0].layer, 3);
}

} // namespace
