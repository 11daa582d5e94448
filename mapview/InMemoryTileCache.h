#pragma once

#include "canvas/AGGMutex.h"
#include "mapview/JobMap.h"
#include "mapview/TileCache.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace MapGenerator {

// Finished tiles in memory. All tile bitmaps are allocated up front (capacity + 1 of
// them); a put copies the tile's pixels into a free one and an eviction frees one again,
// so caching a tile never allocates.
//
// A bitmap returned by get stays the cache's: draw or copy it at once. It is never
// overwritten while the caller still holds the pointer, though: an evicted bitmap that
// is still held is replaced in the pool by a new one.
class InMemoryTileCache : public TileCache {
public:
    // Upper bound for the bitmaps of one cache, unless a single full-HD view needs more.
    static const int64_t MEMORY_BUDGET_BYTES;
    // The view size that the cache always holds a screenful of tiles for.
    static const int BUDGET_VIEW_WIDTH;
    static const int BUDGET_VIEW_HEIGHT;

    // Tiles of the settings' scaled tile size, truncated to whole pixels.
    explicit InMemoryTileCache(int capacity);
    // Tiles of tileSize x tileSize pixels; the size is fixed for the cache's life.
    InMemoryTileCache(int capacity, int tileSize);
    ~InMemoryTileCache() override;
    InMemoryTileCache(const InMemoryTileCache&) = delete;
    InMemoryTileCache& operator=(const InMemoryTileCache&) = delete;

    bool containsKey(const std::shared_ptr<MapGeneratorJob>& job) override;
    void destroy() override;
    std::shared_ptr<MapRenderTheme::Bitmap> get(const std::shared_ptr<MapGeneratorJob>& job) override;
    int getCapacity() override;
    bool isPersistent() override { return false; }
    // A tile of another size than the cache's, or without pixels, is not stored.
    void put(const std::shared_ptr<MapGeneratorJob>& job, MapRenderTheme::Bitmap& tile) override;
    // The capacity is fixed when the cache is built.
    void setCapacity(int) override {}
    void setPersistent(bool) override {}
    // Drops every tile and builds the pool anew.
    void clear() override;

    int getTileSize() const { return m_tileSize; }
    // Free bitmaps; with the cached ones they number capacity + 1 until destroy.
    std::size_t getPoolSize();

    // The capacity a cache gets when asked for the requested one: no more tiles than the
    // memory budget holds, but never fewer than a full-HD view shows (or than asked for).
    static int capacityWithinBudget(int requested, int tileSize);
    // Replaces the pool's bitmaps by count new tileSize x tileSize bitmaps.
    static void createBitmapPool(int count, int tileSize, JobMap::BitmapPool& pool);

private:
    AGGMutex m_mutex;
    int m_tileSize;
    std::size_t m_bytesPerTile;
    JobMap::BitmapPool m_bitmapPool;
    int m_capacity;
    std::shared_ptr<JobMap> m_jobMap;
};

} // namespace MapGenerator
