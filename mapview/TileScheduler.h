#pragma once

#include "core/MapPosition.h"
#include "core/Tile.h"

namespace MapGenerator {

// How urgent a tile is for a view position.
class TileScheduler {
public:
    // The distance in degrees from the view centre to the tile centre; for a tile k
    // levels finer it counts 5k * 2^k times, for one k levels coarser 5k / 2^k times.
    // Smaller is more urgent.
    static double getPriority(const MapCore::Tile& tile, const MapCore::MapPosition& position);
};

} // namespace MapGenerator
