#pragma once

#include "core/GeoPoint.h"

#include <cstdint>
#include <memory>

namespace MapGenerator {

class AGGBitmap;
class MapGeneratorJob;

// A source of tiles: fills a tile bitmap for one tile job at a time. The tile worker
// holds one of these and calls it from its own thread only.
class MapJobProcessor {
public:
    // The kind of source, chosen by the constructor of each implementation.
    enum MapType : int32_t { MAP_TYPE_VECTOR_FILE = 1, MAP_TYPE_SQLITE_TILES = 2, MAP_TYPE_ONLINE = 3 };

    explicit MapJobProcessor(MapType type) : mapType(type) {}
    // Processors are shared through pointers of this type, so their own destructors
    // must run when the last owner lets go.
    virtual ~MapJobProcessor() = default;
    MapJobProcessor(const MapJobProcessor&) = delete;
    MapJobProcessor& operator=(const MapJobProcessor&) = delete;

    // True when the bitmap now holds the job's tile.
    virtual bool executeJob(const std::shared_ptr<MapGeneratorJob>& job, const std::shared_ptr<AGGBitmap>& bitmap) = 0;
    virtual uint8_t getZoomLevelMax() = 0;
    // Where a newly opened source is centred.
    virtual MapCore::GeoPoint getStartPoint() = 0;
    virtual uint8_t getStartZoomLevel() = 0;
    // Releases what the source holds; it stays usable and serves nothing more.
    virtual void destroy() = 0;

    MapType mapType;
};

} // namespace MapGenerator
