#pragma once

#include <cstdint>

namespace MapCore {
class Tile;
}

namespace MapReader {

class QueryParameters;
class SubFileParameter;

// The steps that turn a tile into a range of blocks of a sub-file.
class QueryCalculations {
public:
    // The base tiles (tiles at the sub-file's base zoom) covered by the tile, and the
    // sub-tile mask when the tile is finer than the base zoom.
    static void calculateBaseTiles(QueryParameters& parameters, const MapCore::Tile& tile,
                                   const SubFileParameter& subFileParameter);
    // Clips the base tile range to the sub-file's grid; an empty range has from > to.
    static void calculateBlocks(QueryParameters& parameters, const SubFileParameter& subFileParameter);
    // One bit per sixteenth of the base tile that the tile touches (bit 15 top left,
    // row by row); `zoomLevelDifference` is the tile's zoom minus the base zoom (>= 1).
    static int32_t calculateTileBitmask(const MapCore::Tile& tile, int zoomLevelDifference);
};

} // namespace MapReader
