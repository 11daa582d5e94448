#pragma once

#include <cstdint>

namespace MapCore {

// Conversions of the spherical ("Web") Mercator projection with square tiles.
class MercatorProjection {
public:
    static const double EARTH_CIRCUMFERENCE;

    // The highest zoom level that any conversion accepts. At this level the world of the
    // largest tile size an int32_t can give, 2^31 x 2^22 = 2^53 pixels, is still a whole
    // number that a double holds exactly, and so is every whole pixel and tile edge in it;
    // it is also the highest level a map file can describe. Above it the world has no
    // size and every conversion gives 0, the value of a position off the map.
    static constexpr uint8_t ZOOM_LEVEL_MAX = 22;

    // 0 for a zoom level above ZOOM_LEVEL_MAX.
    static int64_t getMapSize(uint8_t zoom, int32_t tileSize);
    static double calculateGroundResolution(double latitude, uint8_t zoom, int32_t tileSize);
    static double latitudeToPixelY(double latitude, uint8_t zoom, int32_t tileSize);
    // A point's place as a fraction of the map's size, the same at every zoom level, and
    // the pixel row of such a fraction on a map of the given size (clamped to the map):
    // the pixel functions are these, so a fraction kept across zoom steps gives their
    // very pixels.
    static double longitudeToMapFractionX(double longitude);
    static double latitudeToMapFractionY(double latitude);
    static double mapFractionYToPixelY(double fractionY, double mapSize);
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
