#pragma once

#include "core/BoundingBox.h"
#include "core/MapPosition.h"
#include "core/MapSettings.h"
#include "core/MercatorProjection.h"
#include "core/Point.h"

#include <cstdint>

namespace MapGenerator {

// Overlays place themselves on the same world pixel plane as the tiles: tile size times
// the display scale, cut to whole pixels.
inline int32_t scaledTileSizeInt()
{
    return static_cast<int32_t>(MapCore::MapSettings::getTileSizeScaled());
}

// The world pixel of the top-left corner of a view of the given size centred on the
// position: the frame that tiles and overlays are both placed in. It may lie past the
// map's edge (negative, or beyond the map's size) when the view shows more than the map.
inline MapCore::Point viewOriginWorldPixel(const MapCore::MapPosition& centre, int width, int height)
{
    const int32_t tileSize = scaledTileSizeInt();
    return MapCore::Point(
        MapCore::MercatorProjection::longitudeToPixelX(centre.geoPoint.longitude, centre.zoomLevel, tileSize) -
            (width >> 1),
        MapCore::MercatorProjection::latitudeToPixelY(centre.geoPoint.latitude, centre.zoomLevel, tileSize) -
            (height >> 1));
}

// The world pixel of a box's north-west corner, for overlays drawn for a box alone.
inline MapCore::Point boxOriginWorldPixel(const MapCore::BoundingBox& box, uint8_t zoomLevel)
{
    const int32_t tileSize = scaledTileSizeInt();
    return MapCore::Point(MapCore::MercatorProjection::longitudeToPixelX(box.minLongitude, zoomLevel, tileSize),
                          MapCore::MercatorProjection::latitudeToPixelY(box.maxLatitude, zoomLevel, tileSize));
}

} // namespace MapGenerator
