/*
 * A MapJobProcessor for tests that fills each job's bitmap with one opaque colour derived from its
 * tile. It counts every call in executedJobs, can sleep for delayMicroseconds first, and fails
 * every job while failTiles is set. Tests can recompute a tile's colour with colourOf or pixelOf.
 */
#include "mapview/support/FakeMapJobProcessor.h"

#include "canvas/AGGBitmap.h"
#include "core/Tile.h"
#include "renderer/MapGeneratorJob.h"

#include <QThread>

namespace MapGeneratorTest {

FakeMapJobProcessor::FakeMapJobProcessor(MapType type, uint8_t maxZoom) : MapJobProcessor(type), zoomLevelMax(maxZoom)
{
}

// Each channel is an affine function of one tile field cut to 8 bits, with full alpha; tile (0, 0,
// 0) gives red 17, green 29, blue 41, that is 0xFF111D29.
uint32_t FakeMapJobProcessor::colourOf(const MapCore::Tile& tile)
{
    const uint32_t red = static_cast<uint32_t>(tile.tileX * 53 + 17) & 0xFFu;
    const uint32_t green = static_cast<uint32_t>(tile.tileY * 71 + 29) & 0xFFu;
    const uint32_t blue = static_cast<uint32_t>(tile.zoomLevel * 11 + 41) & 0xFFu;
    return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

// Writes the colour as blue, green, red, alpha, the byte order of the bitmaps.
void FakeMapJobProcessor::pixelOf(const MapCore::Tile& tile, unsigned char pixel[4])
{
    const uint32_t colour = colourOf(tile);
    pixel[0] = static_cast<unsigned char>(colour & 0xFFu);
    pixel[1] = static_cast<unsigned char>((colour >> 8) & 0xFFu);
    pixel[2] = static_cast<unsigned char>((colour >> 16) & 0xFFu);
    pixel[3] = static_cast<unsigned char>(colour >> 24);
}

bool FakeMapJobProcessor::executeJob(const std::shared_ptr<MapGenerator::MapGeneratorJob>& job,
                                     const std::shared_ptr<MapGenerator::AGGBitmap>& bitmap)
{
    // Counted before any checks, so delayed and failed calls are counted too.
    ++executedJobs;
    if (const int delay = delayMicroseconds.load(); delay > 0)
        QThread::usleep(static_cast<unsigned long>(delay));
    // Fails on the switch or on any missing job, tile, bitmap or pixel buffer, leaving the bitmap
    // untouched.
    if (failTiles.load() || !job || !job->tile || !bitmap || !bitmap->getPixels())
        return false;
    unsigned char pixel[4];
    pixelOf(*job->tile, pixel);
    unsigned char* pixels = bitmap->getPixels();
    // Counted in long, so width × height does not overflow int.
    const long count = static_cast<long>(bitmap->getWidth()) * bitmap->getHeight();
    for (long i = 0; i < count; ++i) {
        for (int c = 0; c < 4; ++c)
            pixels[i * 4 + c] = pixel[c];
    }
    return true;
}

} // namespace MapGeneratorTest
