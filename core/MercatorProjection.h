#pragma once

#include <cstdint>

namespace MapCore {

// Conversions of the spherical ("Web") Mercator projection with square tiles.
class MercatorProjection {
public:
    static const double EARTH_CIRCUMFERENCE;

    static int64_t getMapSize(uint8_t zoom, int32_t tileSize);
    static double calculateGroundResolution(double latitude, uint8_t zoom, int32_t tileSize);
    static double latitudeToPixelY(double latitude, uint8_t zoom, int32_t tileSize);
    static double longitudeToPixelX(double longitude, uint8_t zoom, int32_t tileSize);
    static double pixelXToLongitude(double pixelX, uint8_t zoom, int32_t tileSize);
    static double pixelYToLatitude(double pixelY, uint8_t zoom, int32_t tileSize);
    static int64_t pixelXToTileX(double pixelX, uint8_t zoom, int32_t tileSize);
    static int64_t pixelYToTileY(double pixelY, uint8_t zoom, int32_t tileSize);

    // These four always use Tile::TILE_SIZE, whatever the display scale.
    static int64_t longitudeToTileX(double longitude, uint8_t zoom);
    static int64_t latitudeToTileY(double latitude, uint8_t zoom);
    static double tileXToLongitude(int64_t tileX, uint8_t zoom);
    static double tileYToLatitude(int64_t tileY, uint8_t zoom);

private:
    static int64_t pixelToTile(double pixel, uint8_t zoom, int32_t tileSize);
};

} // namespace MapCore
