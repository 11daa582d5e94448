#include "mapview/JobMap.h"

#include "canvas/AGGBitmap.h"

#include <utility>

namespace MapGenerator {

JobMap::JobMap(int capacity, BitmapPool* bitmapPool, int tileSize)
    : LruCacheTemplate(capacity), m_bitmapPool(bitmapPool), m_tileSize(tileSize)
{
}

bool JobMap::removeEldestEntry()
{
    if (static_cast<long long>(entries.size()) <= capacity) {
        return false;
    }
    // Putting a second job equal to an indexed one leaves two queue entries for one key;
    // the one left over after the key went is stale and skipped here.
    while (!insertionQueue.empty() && entries.find(insertionQueue.front()) == entries.end()) {
        insertionQueue.pop_front();
    }
    if (insertionQueue.empty()) {
        return false;
    }
    const auto eldest = entries.find(insertionQueue.front());
    std::shared_ptr<MapRenderTheme::Bitmap> bitmap = std::move(eldest->second);
    entries.erase(eldest);
    insertionQueue.pop_front();
    recycle(std::move(bitmap));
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
