/*
 * Checks how QueryCalculations turns a query tile into a range of base-zoom tiles, and then into a
 * range of blocks of a sub-file's grid. The first suite uses a sub-file spanning the world, so
 * nothing is clipped. It compares the base-tile range with hand-worked values, and for tiles finer
 * than the base zoom also the 16-bit mask. The second suite runs calculateBaseTiles and then
 * calculateBlocks on the same QueryParameters against a small grid and checks the clipped block
 * range, including empty ranges far off the map.
 */
#include "core/Tile.h"
#include "mapreader/QueryCalculations.h"
#include "mapreader/QueryParameters.h"
#include "mapreader/SubFileParameter.h"
#include "mapreader/SubFileParameterBuilder.h"

#include <gtest/gtest.h>

#include <memory>

using MapReader::QueryCalculations;
using MapReader::QueryParameters;

namespace {

// Builds a sub-file with a world-wide box at the given base zoom, so every expected range below
// comes from the zoom shift alone.
std::shared_ptr<MapReader::SubFileParameter> worldSubFile(uint8_t baseZoom)
{
    MapReader::SubFileParameterBuilder builder;
    builder.baseZoomLevel = baseZoom;
    builder.boundingBox = std::make_shared<MapCore::BoundingBox>(-85, -180, 85, 180);
    builder.startAddress = 100;
    builder.indexStartAddress = 100;
    builder.subFileSize = 1000;
    return builder.build();
}

// One expectation: the sub-file's base zoom, the query tile, the base-tile range it must give, and
// whether a mask is expected; the mask is compared only when useMask is set.
struct BaseTileCase {
    uint8_t baseZoom;
    int64_t tileX, tileY;
    uint8_t zoom;
    int64_t fromX, fromY, toX, toY;
    bool useMask;
    int32_t mask;
};

class QueryCalculationsBaseTiles : public ::testing::TestWithParam<BaseTileCase> {};

TEST_P(QueryCalculationsBaseTiles, CoverTheTileAtTheBaseZoom)
{
    const BaseTileCase& c = GetParam();
    QueryParameters parameters;
    QueryCalculations::calculateBaseTiles(parameters, MapCore::Tile(c.tileX, c.tileY, c.zoom),
                                          *worldSubFile(c.baseZoom));
    EXPECT_EQ(parameters.fromBaseTileX, c.fromX);
    EXPECT_EQ(parameters.fromBaseTileY, c.fromY);
    EXPECT_EQ(parameters.toBaseTileX, c.toX);
    EXPECT_EQ(parameters.toBaseTileY, c.toY);
    EXPECT_EQ(parameters.useTileBitmask, c.useMask);
    if (c.useMask) {
        EXPECT_EQ(parameters.queryTileBitmask, c.mask);
    }
}

// Coarser tiles widen by the zoom difference: tile 8 at zoom 8 under base 12 shifts by 4 to 128
// and covers 16 tiles, 128..143, while zoom 0 covers 0..4095. Finer tiles shift right: at zoom 14,
// 16387 >> 2 and 16386 >> 2 both give 4096, and the dropped bits x = 3, y = 2 pick bit 15 - (4 * 2
// + 3) = 4, mask 0x0010. At zoom 17 only the two bits just below the base zoom count, so that case
// gives the same mask.
INSTANTIATE_TEST_SUITE_P(
    All, QueryCalculationsBaseTiles,
    ::testing::Values(
        BaseTileCase{12, 300, 400, 12, 300, 400, 300, 400, false, 0},
        BaseTileCase{12, 8, 8, 8, 128, 128, 143, 143, false, 0},
        BaseTileCase{12, 0, 0, 0, 0, 0, 4095, 4095, false, 0},
        // One level finer: a quarter of the base tile, chosen by the parities.
        BaseTileCase{12, 4096, 4096, 13, 2048, 2048, 2048, 2048, true, 0xCC00},
        BaseTileCase{12, 4097, 4096, 13, 2048, 2048, 2048, 2048, true, 0x3300},
        BaseTileCase{12, 4096, 4097, 13, 2048, 2048, 2048, 2048, true, 0x00CC},
        BaseTileCase{12, 4097, 4097, 13, 2048, 2048, 2048, 2048, true, 0x0033},
        // Two and more levels finer: one sixteenth.
        BaseTileCase{12, 16387, 16386, 14, 4096, 4096, 4096, 4096, true, 0x0010},
        BaseTileCase{12, 16384, 16384, 14, 4096, 4096, 4096, 4096, true, 0x8000},
        BaseTileCase{12, (16387LL << 3) + 5, (16386LL << 3) + 7, 17, 4096, 4096, 4096, 4096, true, 0x0010},
        // Tiles that cannot be shifted without overflow give an empty range (from > to).
        BaseTileCase{12, -1, 0, 8, 0, 0, -1, -1, false, 0},
        BaseTileCase{12, INT64_MAX, 0, 8, 0, 0, -1, -1, false, 0},
        BaseTileCase{12, INT64_MIN, INT64_MAX, 12, INT64_MIN, INT64_MAX, INT64_MIN, INT64_MAX, false, 0},
        // Zoom levels far beyond the format: shifts of 64 and more are defined.
        BaseTileCase{12, 5, 7, 200, 0, 0, 0, 0, true, 0x8000},
        BaseTileCase{0, INT64_MAX, INT64_MAX, 255, 0, 0, 0, 0, true, 0x8000}));

TEST(QueryCalculations, BlocksAreClippedToTheGrid)
{
    MapReader::SubFileParameterBuilder builder;
    builder.baseZoomLevel = 10;
    builder.boundingBox = std::make_shared<MapCore::BoundingBox>(47.040182, 8.4375, 47.989922, 9.84375);
    builder.subFileSize = 1000;
    const auto sub = builder.build(); // tiles 536..540 x 355..360
    struct Case {
        MapCore::Tile tile;
        int64_t fromX, fromY, toX, toY;
    };
    const Case cases[] = {
        {MapCore::Tile(134, 89, 8), 0, 1, 3, 4},   // the zoom-8 tile: 4 x 4 of the 5 x 6 blocks
        {MapCore::Tile(33, 22, 6), 0, 0, 4, 5},    // a coarser tile holding the whole grid
        {MapCore::Tile(538, 358, 10), 2, 3, 2, 3}, // one block
        {MapCore::Tile(541, 358, 10), 5, 3, 4, 3}, // right of the grid: empty
        {MapCore::Tile(2152, 1420, 12), 2, 0, 2, 0},
    };
    // Base tiles become blocks relative to the grid's top-left tile 536, 355. Zoom-8 tile 134, 89
    // covers 536..539 x 356..359, so blocks 0..3 x 1..4. Zoom-6 tile 33, 22 covers 528..543 x
    // 352..367, clipped to 0..4 x 0..5. Zoom-12 tile 2152, 1420 shifts by 2 to 538, 355, which is
    // block 2, 0.
    for (const Case& c : cases) {
        QueryParameters parameters;
        QueryCalculations::calculateBaseTiles(parameters, c.tile, *sub);
        QueryCalculations::calculateBlocks(parameters, *sub);
        EXPECT_EQ(parameters.fromBlockX, c.fromX) << c.tile.toString();
        EXPECT_EQ(parameters.fromBlockY, c.fromY) << c.tile.toString();
        EXPECT_EQ(parameters.toBlockX, c.toX) << c.tile.toString();
        EXPECT_EQ(parameters.toBlockY, c.toY) << c.tile.toString();
    }
    // Far off the map: no overflow, an empty range.
    for (const MapCore::Tile& tile : {MapCore::Tile(INT64_MIN, INT64_MAX, 10), MapCore::Tile(INT64_MAX, INT64_MIN, 10),
                                      MapCore::Tile(INT64_MIN, 0, 12)}) {
        QueryParameters parameters;
        QueryCalculations::calculateBaseTiles(parameters, tile, *sub);
        QueryCalculations::calculateBlocks(parameters, *sub);
        // One inverted axis is enough for the range to be empty.
        EXPECT_TRUE(parameters.fromBlockX > parameters.toBlockX || parameters.fromBlockY > parameters.toBlockY)
            << tile.toString();
    }
}

} // namespace
