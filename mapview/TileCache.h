#pragma once

#include "renderer/MapGeneratorJob.h"
#include "rendertheme/Bitmap.h"

#include <memory>

namespace MapGenerator {

// A store of finished tiles keyed on their jobs: the memory cache and the disk cache
// answer the same questions, so the redraw and the workers treat them alike.
class TileCache {
public:
    virtual ~TileCache() = default;

    virtual bool containsKey(const std::shared_ptr<MapGeneratorJob>& job) = 0;
    virtual void destroy() = 0;
    // The tile, or an empty pointer on a miss.
    virtual std::shared_ptr<MapRenderTheme::Bitmap> get(const std::shared_ptr<MapGeneratorJob>& job) = 0;
    virtual int getCapacity() = 0;
    virtual bool isPersistent() = 0;
    // Copies or writes the tile; the bitmap stays the caller's.
    virtual void put(const std::shared_ptr<MapGeneratorJob>& job, MapRenderTheme::Bitmap& tile) = 0;
    virtual void setCapacity(int capacity) = 0;
    virtual void setPersistent(bool persistent) = 0;
    virtual void clear() = 0;
    virtual void printJobQueue() {}

    // Whether the bitmap can be a tile of the cache: tileSize square, four bytes a pixel,
    // with pixels. Anything else would be read or written past its end.
    static bool isTileBitmap(MapRenderTheme::Bitmap& bitmap, int tileSize);
};

} // namespace MapGenerator
