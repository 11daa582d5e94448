/*
 * Maps a tile of any zoom level onto the block grid of one sub-file. calculateBaseTiles turns the
 * tile into a range of tiles at the sub-file's base zoom, plus a sixteen-bit sub-tile mask when
 * the tile is finer. calculateBlocks then shifts that range by the grid's top-left tile and clips
 * it. Both write into the caller's QueryParameters, so calculateBaseTiles must run first; the
 * helpers keep shifts and subtractions defined for extreme tile numbers.
 */
#include "mapreader/QueryCalculations.h"

#include "core/Tile.h"
#include "mapreader/QueryParameters.h"
#include "mapreader/SubFileParameter.h"

#include <algorithm>

namespace MapReader {

namespace {

// Logical right shift that yields 0 for shifts of 64 or more.
int64_t shiftRight(int64_t value, int shift)
{
    if (shift >= 64) {
        return 0;
    }
    // Shifting as unsigned fills with zeros, so a negative value becomes a large positive one
    // rather than staying negative.
    return static_cast<int64_t>(static_cast<uint64_t>(value) >> shift);
}

// a - b, held at the limits of 64 bits instead of overflowing.
int64_t saturatedDifference(int64_t a, int64_t b)
{
    int64_t difference;
    if (__builtin_sub_overflow(a, b, &difference)) {
        // Overflow happens only when the signs differ: a positive b pushes below the minimum, a
        // negative b above the maximum.
        return b > 0 ? INT64_MIN : INT64_MAX;
    }
    return difference;
}

} // namespace

void QueryCalculations::calculateBaseTiles(QueryParameters& parameters, const MapCore::Tile& tile,
                                           const SubFileParameter& subFileParameter)
{
    const int zoom = tile.zoomLevel;
    const int baseZoom = subFileParameter.baseZoomLevel;
    parameters.useTileBitmask = false;
    if (zoom < baseZoom) {
        const int difference = baseZoom - zoom;
        // The largest tile number whose range end, (x << d) + 2^d - 1, still fits in 64 bits.
        // Example: zoom 12 against base 14 gives d = 2, and tile x 5 covers base tiles 20 to 23.
        const int64_t largest = difference >= 63 ? 0 : (INT64_MAX >> difference) - ((int64_t(1) << difference) - 1);
        if (tile.tileX < 0 || tile.tileY < 0 || tile.tileX > largest || tile.tileY > largest) {
            // No tile of the map is this far out, and shifting it would overflow:
            // an empty range.
            parameters.fromBaseTileX = parameters.fromBaseTileY = 0;
            parameters.toBaseTileX = parameters.toBaseTileY = -1;
            return;
        }
        parameters.fromBaseTileX = tile.tileX << difference;
        parameters.fromBaseTileY = tile.tileY << difference;
        parameters.toBaseTileX = parameters.fromBaseTileX + (int64_t(1) << difference) - 1;
        parameters.toBaseTileY = parameters.fromBaseTileY + (int64_t(1) << difference) - 1;
    } else if (zoom > baseZoom) {
        const int difference = zoom - baseZoom;
        // Example: zoom 16 against base 14, tile x 21 lies in base tile 21 >> 2 = 5.
        parameters.fromBaseTileX = shiftRight(tile.tileX, difference);
        parameters.fromBaseTileY = shiftRight(tile.tileY, difference);
        parameters.toBaseTileX = parameters.fromBaseTileX;
        parameters.toBaseTileY = parameters.fromBaseTileY;
        parameters.useTileBitmask = true;
        parameters.queryTileBitmask = calculateTileBitmask(tile, difference);
    } else {
        parameters.fromBaseTileX = tile.tileX;
        parameters.fromBaseTileY = tile.tileY;
        parameters.toBaseTileX = tile.tileX;
        parameters.toBaseTileY = tile.tileY;
    }
}

void QueryCalculations::calculateBlocks(QueryParameters& parameters, const SubFileParameter& subFileParameter)
{
    // Example: base tiles 100 to 103 with boundaryTileLeft 102 and blocksWidth 5 give from max(-2,
    // 0) = 0 and to min(1, 4) = 1. The empty range 0 to -1 becomes 0 to a negative value and stays
    // empty.
    parameters.fromBlockX =
        std::max<int64_t>(saturatedDifference(parameters.fromBaseTileX, subFileParameter.boundaryTileLeft), 0);
    parameters.fromBlockY =
        std::max<int64_t>(saturatedDifference(parameters.fromBaseTileY, subFileParameter.boundaryTileTop), 0);
    parameters.toBlockX = std::min<int64_t>(saturatedDifference(parameters.toBaseTileX, subFileParameter.boundaryTileLeft),
                                            subFileParameter.blocksWidth - 1);
    parameters.toBlockY = std::min<int64_t>(saturatedDifference(parameters.toBaseTileY, subFileParameter.boundaryTileTop),
                                            subFileParameter.blocksHeight - 1);
}

int32_t QueryCalculations::calculateTileBitmask(const MapCore::Tile& tile, int zoomLevelDifference)
{
    // One zoom step finer, the tile is a quarter of the base tile. Even x and y pick the top-left
    // 2x2 bits, 0xCC00; odd x picks the right half, odd y the bottom half.
    if (zoomLevelDifference == 1) {
        const bool oddX = (tile.tileX & 1) != 0;
        const bool oddY = (tile.tileY & 1) != 0;
        if (!oddX && !oddY) {
            return 0xCC00;
        }
        if (oddX && !oddY) {
            return 0x3300;
        }
        if (!oddX) {
            return 0x00CC;
        }
        return 0x0033;
    }
    // Two or more steps finer, the two bits below the top d - 2 select a column and a row, so
    // exactly one bit is set. Example: d = 2, x 21, y 10 gives column 1, row 2, and bit 0x8000 >>
    // 9.
    const int64_t subX = shiftRight(tile.tileX, zoomLevelDifference - 2);
    const int64_t subY = shiftRight(tile.tileY, zoomLevelDifference - 2);
    return 0x8000 >> (4 * (subY & 3) + (subX & 3));
}

} // namespace MapReader
