/*
 * Implements the one shared check of whether a bitmap has the shape of a cache tile.
 */
#include "mapview/TileCache.h"

namespace MapGenerator {

bool TileCache::isTileBitmap(MapRenderTheme::Bitmap& bitmap, int tileSize)
{
    return tileSize > 0 && bitmap.getWidth() == tileSize && bitmap.getHeight() == tileSize && bitmap.getBpp() == 4
        && bitmap.getPixels() != nullptr;
}

} // namespace MapGenerator
