/*
 * Caches finished tiles in a fixed set of bitmaps made at construction. put copies a tile's pixels
 * into a bitmap taken from the pool and hands that bitmap to the JobMap, which is given a pointer
 * to the same pool. The public methods work under m_mutex, apart from put's first checks. clear
 * rebuilds the map and the pool, while destroy empties both, so that later puts return at once.
 */
#include "mapview/InMemoryTileCache.h"

#include "canvas/AGGBitmap.h"
#include "core/CoreMutexLocker.h"
#include "core/MapSettings.h"

#include <algorithm>
#include <cstring>

namespace MapGenerator {

const int64_t InMemoryTileCache::MEMORY_BUDGET_BYTES = int64_t(256) * 1024 * 1024;
const int InMemoryTileCache::BUDGET_VIEW_WIDTH = 1920;
const int InMemoryTileCache::BUDGET_VIEW_HEIGHT = 1080;

InMemoryTileCache::InMemoryTileCache(int capacity)
    : InMemoryTileCache(capacity, static_cast<int>(MapCore::MapSettings::getTileSizeScaled()))
{
}

InMemoryTileCache::InMemoryTileCache(int capacity, int tileSize)
    : m_tileSize(std::max(tileSize, 0)),
      m_bytesPerTile(static_cast<std::size_t>(m_tileSize) * static_cast<std::size_t>(m_tileSize) * 4u),
      m_capacity(capacityWithinBudget(capacity, m_tileSize))
{
    if (m_capacity > 0) {
        // One bitmap more than the capacity, so that a put into a full cache still finds a free
        // one before the eviction frees another.
        createBitmapPool(m_capacity + 1, m_tileSize, m_bitmapPool);
        if (m_bitmapPool.empty()) {
            // Tiles too large for a bitmap: the cache stays disabled.
            m_capacity = 0;
        }
    }
    m_jobMap = std::make_shared<JobMap>(m_capacity, &m_bitmapPool, m_tileSize);
}

InMemoryTileCache::~InMemoryTileCache() = default;

int InMemoryTileCache::capacityWithinBudget(int requested, int tileSize)
{
    if (requested <= 0 || tileSize <= 0) {
        return 0;
    }
    const int64_t bytesPerTile = int64_t(tileSize) * tileSize * 4;
    // With tileSize 256 there are 9 columns and 6 rows, or 54 tiles, against 268435456 / 262144 -
    // 1 = 1023 affordable, so the limit is 1023; the extra column and row cover a view that
    // straddles tile edges.
    const int64_t columns = (BUDGET_VIEW_WIDTH + tileSize - 1) / tileSize + 1;
    const int64_t rows = (BUDGET_VIEW_HEIGHT + tileSize - 1) / tileSize + 1;
    // The pool holds one bitmap more than the capacity.
    const int64_t affordable = MEMORY_BUDGET_BYTES / bytesPerTile - 1;
    // Taking the larger lets one screenful win over the budget when tiles are very large.
    const int64_t limit = std::max(columns * rows, affordable);
    return static_cast<int>(std::min<int64_t>(requested, limit));
}

void InMemoryTileCache::createBitmapPool(int count, int tileSize, JobMap::BitmapPool& pool)
{
    // Bitmaps still held by callers live on with them; the cache only lets go.
    pool.clear();
    if (count <= 0) {
        pool.shrink_to_fit();
        return;
    }
    pool.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto bitmap = std::make_shared<AGGBitmap>(tileSize, tileSize, 4);
        // One failed bitmap leaves the pool empty rather than partly filled, and the constructor
        // reads that as a disabled cache.
        if (!isTileBitmap(*bitmap, tileSize)) {
            pool.clear();
            return;
        }
        pool.push_back(std::move(bitmap));
    }
}

bool InMemoryTileCache::containsKey(const std::shared_ptr<MapGeneratorJob>& job)
{
    MapCore::CoreMutexLocker lock(m_mutex, __FILE__, __LINE__);
    return m_jobMap->get(job) != nullptr;
}

void InMemoryTileCache::destroy()
{
    MapCore::CoreMutexLocker lock(m_mutex, __FILE__, __LINE__);
    m_jobMap->clear();
    m_bitmapPool.clear();
    m_bitmapPool.shrink_to_fit();
}

std::shared_ptr<MapRenderTheme::Bitmap> InMemoryTileCache::get(const std::shared_ptr<MapGeneratorJob>& job)
{
    MapCore::CoreMutexLocker lock(m_mutex, __FILE__, __LINE__);
    const auto* bitmap = m_jobMap->get(job);
    return bitmap ? *bitmap : std::shared_ptr<MapRenderTheme::Bitmap>();
}

int InMemoryTileCache::getCapacity()
{
    MapCore::CoreMutexLocker lock(m_mutex, __FILE__, __LINE__);
    return m_capacity;
}

void InMemoryTileCache::put(const std::shared_ptr<MapGeneratorJob>& job, MapRenderTheme::Bitmap& tile)
{
    if (m_capacity == 0 || !job || !isTileBitmap(tile, m_tileSize)) {
        return;
    }
    MapCore::CoreMutexLocker lock(m_mutex, __FILE__, __LINE__);
    if (m_bitmapPool.empty()) {
        return;
    }
    if (const auto* cached = m_jobMap->get(job)) {
        // The cached pixels stay; only the job's place in the insertion order changes.
        const std::shared_ptr<MapRenderTheme::Bitmap> kept = *cached;
        m_jobMap->put(job, kept);
        return;
    }
    // The last free bitmap is taken; the check below covers one whose pixels were destroyed.
    std::shared_ptr<MapRenderTheme::Bitmap> bitmap = std::move(m_bitmapPool.back());
    m_bitmapPool.pop_back();
    if (!isTileBitmap(*bitmap, m_tileSize)) {
        // Somebody destroyed a cached bitmap that came back to the pool.
        bitmap = std::make_shared<AGGBitmap>(m_tileSize, m_tileSize, 4);
        if (!isTileBitmap(*bitmap, m_tileSize)) {
            return;
        }
    }
    // Both bitmaps were checked with isTileBitmap against m_tileSize before this copy of tileSize
    // x tileSize x 4 bytes.
    std::memcpy(bitmap->getPixels(), tile.getPixels(), m_bytesPerTile);
    m_jobMap->put(job, bitmap);
}

void InMemoryTileCache::clear()
{
    MapCore::CoreMutexLocker lock(m_mutex, __FILE__, __LINE__);
    // The old map is dropped first and the pool is then rebuilt; bitmaps that callers still hold
    // live on with them.
    m_jobMap = std::make_shared<JobMap>(m_capacity, &m_bitmapPool, m_tileSize);
    createBitmapPool(m_capacity > 0 ? m_capacity + 1 : 0, m_tileSize, m_bitmapPool);
}

std::size_t InMemoryTileCache::getPoolSize()
{
    MapCore::CoreMutexLocker lock(m_mutex, __FILE__, __LINE__);
    return m_bitmapPool.size();
}

} // namespace MapGenerator
