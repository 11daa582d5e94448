#pragma once

#include "canvas/AGGBitmap.h"
#include "renderer/MapGeneratorJob.h"

#include <cstdint>
#include <memory>
#include <string>

namespace MapGeneratorTest {

// Jobs and tile bitmaps for the tile cache tests.
class TileCacheFixtures {
public:
    // A job for the tile with one shared theme; the text scale and the source name make
    // jobs of one tile that are different keys.
    static std::shared_ptr<MapGenerator::MapGeneratorJob> job(int64_t x, int64_t y, uint8_t zoom,
                                                              float textScale = 1.0f,
                                                              const std::string& mapFile = "test.map");
    // An opaque size x size tile whose pixels all hold one colour made from the seed.
    static std::shared_ptr<MapGenerator::AGGBitmap> tile(int size, uint32_t seed);
    // The seed a tile made by tile() was painted with, read from its pixel (x, y);
    // -1 when the pixel holds no such colour.
    static int64_t seedAt(MapRenderTheme::Bitmap& bitmap, int x = 0, int y = 0);
    // Whether every pixel of the bitmap holds the seed's colour.
    static bool isUniform(MapRenderTheme::Bitmap& bitmap, uint32_t seed);
};

} // namespace MapGeneratorTest
