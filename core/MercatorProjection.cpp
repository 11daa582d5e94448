/*
 * Converts between degrees, map pixels and tile numbers of the spherical Mercator projection at a
 * given zoom level and tile size. Longitude and latitude first become fractions of the map's width
 * and height. These fractions are scaled by the map size, which is tileSize times 2^zoom. Pixels
 * go back to degrees by the inverse formulas, and go to tiles by division, clamped to the map. A
 * zoom above ZOOM_LEVEL_MAX, or a pixel off the map, yields 0.
 */
#include "core/MercatorProjection.h"

#include "core/Tile.h"

#include <algorithm>
#include <cmath>

namespace MapCore {

const double MercatorProjection::EARTH_CIRCUMFERENCE = 40075016.686;

int64_t MercatorProjection::getMapSize(uint8_t zoom, int32_t tileSize)
{
    // The check also keeps the shift below the width of int64_t. Example: zoom 3 and tile size 256
    // give 256 × 8 = 2048 pixels.
    if (zoom > ZOOM_LEVEL_MAX) {
        return 0;
    }
    return static_cast<int64_t>(tileSize) * (int64_t(1) << zoom);
}

double MercatorProjection::calculateGroundResolution(double latitude, uint8_t zoom, int32_t tileSize)
{
    // Returning here keeps the division below from dividing by a map size of 0.
    if (zoom > ZOOM_LEVEL_MAX) {
        return 0.0;
    }
    // Metres per pixel: the equator's length, shrunk by cos(latitude), over the map's pixels. At
    // the equator, zoom 0 and tile size 256, this is 40075016.686 / 256 ≈ 156543.
    return std::cos(latitude * (M_PI / 180.0)) * EARTH_CIRCUMFERENCE / static_cast<double>(getMapSize(zoom, tileSize));
}

double MercatorProjection::latitudeToPixelY(double latitude, uint8_t zoom, int32_t tileSize)
{
    return mapFractionYToPixelY(latitudeToMapFractionY(latitude), static_cast<double>(getMapSize(zoom, tileSize)));
}

double MercatorProjection::longitudeToPixelX(double longitude, uint8_t zoom, int32_t tileSize)
{
    return longitudeToMapFractionX(longitude) * static_cast<double>(getMapSize(zoom, tileSize));
}

double MercatorProjection::longitudeToMapFractionX(double longitude)
{
    return (longitude + 180.0) / 360.0;
}

double MercatorProjection::latitudeToMapFractionY(double latitude)
{
    const double sinLatitude = std::sin(latitude * (M_PI / 180.0));
    // This is 0.5 at the equator. At latitude 90 the quotient divides by zero and the result is
    // -infinity; at -90 the log of 0 makes it +infinity.
    return 0.5 - std::log((1.0 + sinLatitude) / (1.0 - sinLatitude)) / (4.0 * M_PI);
}

double MercatorProjection::mapFractionYToPixelY(double fractionY, double mapSize)
{
    const double pixelY = fractionY * mapSize;
    // At the poles the logarithm is infinite; the clamp maps those to the edges.
    if (std::isnan(pixelY)) {
        return 0.0;
    }
    return std::min(std::max(0.0, pixelY), mapSize);
}

double MercatorProjection::pixelXToLongitude(double pixelX, uint8_t zoom, int32_t tileSize)
{
    const double mapSize = static_cast<double>(getMapSize(zoom, tileSize));
    // The range test is negated so that a NaN pixel also fails it. At zoom 0 and tile size 256,
    // pixel 128 gives (0.5 - 0.5) × 360 = 0 degrees.
    if (zoom > ZOOM_LEVEL_MAX || !(pixelX >= 0.0 && pixelX <= mapSize)) {
        return 0.0;
    }
    return (pixelX / mapSize - 0.5) * 360.0;
}

double MercatorProjection::pixelYToLatitude(double pixelY, uint8_t zoom, int32_t tileSize)
{
    const double mapSize = static_cast<double>(getMapSize(zoom, tileSize));
    if (zoom > ZOOM_LEVEL_MAX || !(pixelY >= 0.0 && pixelY <= mapSize)) {
        return 0.0;
    }
    const double y = 0.5 - pixelY / mapSize;
    // This inverts latitudeToMapFractionY. The middle row (y = 0) gives 90 - 360 × (π/4) / π = 0,
    // and row 0 gives about 85.05, the highest latitude on the map.
    return 90.0 - 360.0 * std::atan(std::exp(-y * 2.0 * M_PI)) / M_PI;
}

int64_t MercatorProjection::pixelToTile(double pixel, uint8_t zoom, int32_t tileSize)
{
    // getMapSize with a tile size of 1 is the number of tiles per side, so this is the last tile's
    // number.
    const int64_t maxTile = getMapSize(zoom, 1) - 1;
    const double tile = pixel / tileSize;
    if (zoom > ZOOM_LEVEL_MAX || !(tile > 0.0)) {
        return 0; // negative or NaN
    }
    // The map's right or bottom edge is a valid pixel but starts no tile. At zoom 2 and tile size
    // 256, pixel 1024 gives 4.0, which is clamped to tile 3; pixel 600 gives 2.34 and so tile 2.
    if (tile >= static_cast<double>(maxTile)) {
        return maxTile;
    }
    return static_cast<int64_t>(tile);
}

int64_t MercatorProjection::pixelXToTileX(double pixelX, uint8_t zoom, int32_t tileSize)
{
    return pixelToTile(pixelX, zoom, tileSize);
}

int64_t MercatorProjection::pixelYToTileY(double pixelY, uint8_t zoom, int32_t tileSize)
{
    return pixelToTile(pixelY, zoom, tileSize);
}

int64_t MercatorProjection::longitudeToTileX(double longitude, uint8_t zoom)
{
    return pixelXToTileX(longitudeToPixelX(longitude, zoom, Tile::TILE_SIZE), zoom, Tile::TILE_SIZE);
}

int64_t MercatorProjection::latitudeToTileY(double latitude, uint8_t zoom)
{
    return pixelYToTileY(latitudeToPixelY(latitude, zoom, Tile::TILE_SIZE), zoom, Tile::TILE_SIZE);
}

double MercatorProjection::tileXToLongitude(int64_t tileX, uint8_t zoom)
{
    // This gives the tile's left edge (tileYToLatitude gives the top edge). Tile 2^zoom gives the
    // map's far edge, and any tile past it gives 0.
    return pixelXToLongitude(static_cast<double>(tileX * Tile::TILE_SIZE), zoom, Tile::TILE_SIZE);
}

double MercatorProjection::tileYToLatitude(int64_t tileY, uint8_t zoom)
{
    return pixelYToLatitude(static_cast<double>(tileY * Tile::TILE_SIZE), zoom, Tile::TILE_SIZE);
}

} // namespace MapCore
