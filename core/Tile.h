#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace MapCore {

// One square tile of the map at one zoom level. Immutable once built.
class Tile {
public:
    static const int32_t TILE_SIZE;

    Tile(int64_t tileX, int64_t tileY, uint8_t zoomLevel);

    // Left/top pixel of the tile. Scaled: in display pixels (tile size times the
    // settings' scale factor); unscaled: in map-file pixels of TILE_SIZE.
    int64_t getPixelX(bool scaled) const;
    int64_t getPixelY(bool scaled) const;

    std::string toString() const;

    bool operator==(const Tile& other) const;
    bool operator!=(const Tile& other) const { return !(*this == other); }
    // Hash first (cheap), then the full key: the hash alone collides, e.g. for
    // (x + 1, y) and (x, y + 31) at every zoom level.
    bool operator<(const Tile& other) const;

    // Ordering for maps keyed on shared tiles.
    struct s_compare_tile {
        bool operator()(const std::shared_ptr<Tile>& a, const std::shared_ptr<Tile>& b) const;
        bool operator()(const Tile& a, const Tile& b) const { return a < b; }
    };

    int64_t tileX;
    int64_t tileY;
    uint8_t zoomLevel;
    int32_t hashCodeValue;

    // The 32-bit fold of a 64-bit number used by every hash of the engine.
    static int32_t fold(int64_t value);

private:
    int32_t calculateHashCode() const;
};

} // namespace MapCore
