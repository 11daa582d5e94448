#pragma once

#include "core/LruCacheTemplate.h"
#include "renderer/MapGeneratorJob.h"
#include "rendertheme/Bitmap.h"

#include <memory>
#include <vector>

namespace MapGenerator {

// The memory cache's index: tile bitmaps by job, oldest insertion evicted first. An
// evicted bitmap goes back to the cache's pool, so tiles never allocate once the pool
// is built.
class JobMap : public MapCore::LruCacheTemplate<std::shared_ptr<MapGeneratorJob>,
                                                std::shared_ptr<MapRenderTheme::Bitmap>,
                                                MapGeneratorJob::KeyLess> {
public:
    using BitmapPool = std::vector<std::shared_ptr<MapRenderTheme::Bitmap>>;

    // The pool belongs to the cache and outlives the index; tileSize is the side of its
    // bitmaps.
    JobMap(int capacity, BitmapPool* bitmapPool, int tileSize);
    ~JobMap() override = default;
    JobMap(const JobMap&) = delete;
    JobMap& operator=(const JobMap&) = delete;

    // At most one eviction per call; false when the index is within its capacity.
    bool removeEldestEntry() override;

    // Puts a bitmap that left the index back into the pool. One that a caller still
    // holds is left to the caller and a fresh bitmap takes its place.
    void recycle(std::shared_ptr<MapRenderTheme::Bitmap> bitmap);

    // Diagnostic hook; prints nothing.
    void printMap() const {}

private:
    BitmapPool* m_bitmapPool;
    int m_tileSize;
};

} // namespace MapGenerator
