#pragma once

#include <cstdint>

namespace MapReader {

// Which part of a sub-file's block grid one tile query covers.
class QueryParameters {
public:
    int64_t fromBaseTileX = 0;
    int64_t fromBaseTileY = 0;
    int64_t fromBlockX = 0;
    int64_t fromBlockY = 0;
    int32_t queryTileBitmask = 0;
    int32_t queryZoomLevel = 0;
    int64_t toBaseTileX = 0;
    int64_t toBaseTileY = 0;
    int64_t toBlockX = 0;
    int64_t toBlockY = 0;
    bool useTileBitmask = false;
};

} // namespace MapReader
