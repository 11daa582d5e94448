/*
 * Identifies a map tile by column, row and zoom, and caches a 32-bit hash when it is built. Tile
 * numbers are turned into pixel origins, either unscaled or scaled. Tiles are ordered by that hash
 * first, for sorted containers; s_compare_tile carries the same order over to shared pointers.
 */
#include "core/Tile.h"

#include "core/CNumbers.h"
#include "core/MapSettings.h"

#include <tuple>

namespace MapCore {

const int32_t Tile::TILE_SIZE = 256;

Tile::Tile(int64_t x, int64_t y, uint8_t zoom)
    : tileX(x), tileY(y), zoomLevel(zoom), hashCodeValue(0)
{
    // Stored once; the public fields must not change afterwards, or the ordering uses a stale
    // hash.
    hashCodeValue = calculateHashCode();
}

int32_t Tile::fold(int64_t value)
{
    const uint64_t v = static_cast<uint64_t>(value);
    // XORs the high half into the low half and keeps the low 32 bits; e.g. -1 folds to 0, and 5
    // folds to 5.
    return static_cast<int32_t>(static_cast<uint32_t>(v ^ (v >> 32)));
}

int32_t Tile::calculateHashCode() const
{
    // Wrapping 32-bit arithmetic, done unsigned to stay well defined.
    uint32_t result = 7;
    result = 31u * result + static_cast<uint32_t>(fold(tileX));
    result = 31u * result + static_cast<uint32_t>(fold(tileY));
    // For tile (1, 2, 3): 31*7+1 = 218, 31*218+2 = 6760, 31*6760+3 = 209563.
    result = 31u * result + zoomLevel;
    return static_cast<int32_t>(result);
}

int64_t Tile::getPixelX(bool scaled) const
{
    if (scaled) {
        // Multiplied in float and truncated toward zero, so very large tile numbers lose
        // precision.
        return static_cast<int64_t>(static_cast<float>(tileX) * MapSettings::getTileSizeScaled());
    }
    return tileX * TILE_SIZE;
}

int64_t Tile::getPixelY(bool scaled) const
{
    if (scaled) {
        return static_cast<int64_t>(static_cast<float>(tileY) * MapSettings::getTileSizeScaled());
    }
    return tileY * TILE_SIZE;
}

std::string Tile::toString() const
{
    return CNumbers::format("tileX=%lld, tileY=%lld, zoomLevel=%d", static_cast<long long>(tileX),
                            static_cast<long long>(tileY), static_cast<int>(zoomLevel));
}

bool Tile::operator==(const Tile& other) const
{
    return tileX == other.tileX && tileY == other.tileY && zoomLevel == other.zoomLevel;
}

bool Tile::operator<(const Tile& other) const
{
    return std::tie(hashCodeValue, tileX, tileY, zoomLevel)
        < std::tie(other.hashCodeValue, other.tileX, other.tileY, other.zoomLevel);
}

bool Tile::s_compare_tile::operator()(const std::shared_ptr<Tile>& a, const std::shared_ptr<Tile>& b) const
{
    if (!a || !b) {
        // A null pointer sorts before any tile, and two nulls are equivalent.
        return !a && b;
    }
    return *a < *b;
}

} // namespace MapCore
