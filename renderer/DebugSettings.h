#pragma once

#include <cstdint>

namespace MapGenerator {

// The debug drawing of a tile job. Part of the job's identity: tiles drawn with other
// flags are cached apart.
class DebugSettings {
public:
    DebugSettings(bool drawTileCoordinates, bool drawTileFrames, bool highlightWaterTiles);

    bool operator==(const DebugSettings& other) const;
    bool operator!=(const DebugSettings& other) const { return !(*this == other); }

    // Writes the tile's X, Y and zoom level on the tile.
    bool drawTileCoordinates;
    // Outlines the tile.
    bool drawTileFrames;
    // Carried and hashed; nothing is drawn differently for it.
    bool highlightWaterTiles;
    int32_t hashCode;

private:
    int32_t calculateHashCode() const;
};

} // namespace MapGenerator
