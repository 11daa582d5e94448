/*
 * Ranks a tile by the degree distance from its centre to the view centre, scaled up for finer zoom
 * levels and down for coarser ones.
 */
#include "mapview/TileScheduler.h"

#include "core/MapSettings.h"
#include "core/MercatorProjection.h"

#include <cmath>
#include <cstdlib>

namespace MapGenerator {

double TileScheduler::getPriority(const MapCore::Tile& tile, const MapCore::MapPosition& position)
{
    const int tileSize = static_cast<int>(MapCore::MapSettings::getTileSizeScaled());
    // Adding half a tile gives the tile's centre pixel: a tile at pixel 512 with a 256 tile has
    // its centre at 640.
    const double centreX = static_cast<double>(tile.getPixelX(true) + (tileSize >> 1));
    const double centreY = static_cast<double>(tile.getPixelY(true) + (tileSize >> 1));
    const double tileLongitude = MapCore::MercatorProjection::pixelXToLongitude(centreX, tile.zoomLevel, tileSize);
    const double tileLatitude = MapCore::MercatorProjection::pixelYToLatitude(centreY, tile.zoomLevel, tileSize);

    const double dLongitude = position.geoPoint.longitude - tileLongitude;
    const double dLatitude = position.geoPoint.latitude - tileLatitude;
    // A flat distance in degrees, not along the ground: a degree of longitude weighs as much as
    // one of latitude.
    const double distance = std::sqrt(dLongitude * dLongitude + dLatitude * dLatitude);

    if (tile.zoomLevel == position.zoomLevel)
        return distance;

    const int levels = std::abs(static_cast<int>(position.zoomLevel) - static_cast<int>(tile.zoomLevel));
    // ldexp(d, k) is d times 2^k. At distance 0.1, a tile two levels finer gives 5 * 2 * 0.4 =
    // 4.0, and one two levels coarser gives 5 * 2 * 0.025 = 0.25.
    const double weighted = tile.zoomLevel > position.zoomLevel ? std::ldexp(distance, levels)
                                                                 : std::ldexp(distance, -levels);
    return 5.0 * levels * weighted;
}

} // namespace MapGenerator
