#include "mapview/JobMap.h"

#include "canvas/AGGBitmap.h"
#include "mapview/EldestEntry.h"

#include <utility>

namespace MapGenerator {

JobMap::JobMap(int maxEntries, BitmapPool* bitmapPool, int tileSize)
    : LruCacheTemplate(maxEntries), m_bitmapPool(bitmapPool), m_tileSize(tileSize)
{
}

bool JobMap::removeEldestEntry()
{
    auto eldest = EldestEntry::takeOverCapacity(*this);
    if (!eldest) {
        return false;
    }
    recycle(std::move(eldest->second));
    return true;
}

void JobMap::recycle(std::shared_ptr<MapRenderTheme::Bitmap> bitmap)
{
    if (!m_bitmapPool || !bitmap) {
        return;
    }
    if (bitmap.use_count() == 1) {
        m_bitmapPool->push_back(std::move(bitmap));
        return;
    }
    // A caller still draws from it: overwriting its pixels with the next tile would show
    // the wrong tile there.
    m_bitmapPool->push_back(std::make_shared<AGGBitmap>(m_tileSize, m_tileSize, 4));
}

} // namespace MapGenerator
