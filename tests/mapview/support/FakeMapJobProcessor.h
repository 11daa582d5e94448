#pragma once

#include "core/GeoPoint.h"
#include "renderer/MapJobProcessor.h"

#include <atomic>
#include <cstdint>

namespace MapCore {
class Tile;
} // namespace MapCore

namespace MapGeneratorTest {

// A tile source that paints every tile in one colour made from the tile's x, y and
// zoom level, so a test can tell from a pixel which tile landed where.
class FakeMapJobProcessor : public MapGenerator::MapJobProcessor {
public:
    explicit FakeMapJobProcessor(MapType type = MAP_TYPE_VECTOR_FILE, uint8_t zoomLevelMax = 22);

    bool executeJob(const std::shared_ptr<MapGenerator::MapGeneratorJob>& job,
                    const std::shared_ptr<MapGenerator::AGGBitmap>& bitmap) override;
    uint8_t getZoomLevelMax() override { return zoomLevelMax; }
    MapCore::GeoPoint getStartPoint() override { return startPoint; }
    uint8_t getStartZoomLevel() override { return startZoomLevel; }
    void destroy() override { ++destroyCalls; }

    // The colour of a tile, packed as alpha, red, green, blue from the high byte down.
    static uint32_t colourOf(const MapCore::Tile& tile);
    // The same colour as the four bytes of a pixel (blue, green, red, alpha).
    static void pixelOf(const MapCore::Tile& tile, unsigned char pixel[4]);

    uint8_t zoomLevelMax;
    MapCore::GeoPoint startPoint;
    uint8_t startZoomLevel = 12;
    // Tiles fail (false, bitmap untouched) while set.
    std::atomic<bool> failTiles{false};
    // Busy time per tile, in microseconds, to let other threads act meanwhile.
    std::atomic<int> delayMicroseconds{0};
    std::atomic<int> executedJobs{0};
    std::atomic<int> destroyCalls{0};
};

} // namespace MapGeneratorTest
