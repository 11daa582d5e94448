/*
 * Builds the inputs of the tile cache tests: jobs for a tile and square bitmaps painted in one
 * colour derived from a 24-bit seed. seedAt and isUniform read that colour back, and because tile
 * and both checks share pixelOf, a bitmap made with seed s reads back as s.
 */
#include "mapview/support/TileCacheFixtures.h"

#include "renderer/DebugSettings.h"
#include "renderer/JobParameters.h"

#include <cstring>

namespace MapGeneratorTest {

namespace {

// Blue, green and red from the seed's low 24 bits, alpha opaque (PNG files keep it).
void pixelOf(uint32_t seed, unsigned char pixel[4])
{
    // Seed 0x123456 gives the bytes 0x56, 0x34, 0x12, 0xFF; bits above 24 are lost.
    pixel[0] = static_cast<unsigned char>(seed & 0xFFu);
    pixel[1] = static_cast<unsigned char>((seed >> 8) & 0xFFu);
    pixel[2] = static_cast<unsigned char>((seed >> 16) & 0xFFu);
    pixel[3] = 0xFF;
}

} // namespace

std::shared_ptr<MapGenerator::MapGeneratorJob> TileCacheFixtures::job(int64_t x, int64_t y, uint8_t zoom,
                                                                      float textScale, const std::string& mapFile)
{
    // One theme object serves every job, so jobs differ only in tile, text scale and map file.
    static const auto theme = std::make_shared<MapRenderTheme::XmlRenderTheme>("/nonexistent/theme.xml", "");
    return std::make_shared<MapGenerator::MapGeneratorJob>(
        std::make_shared<MapCore::Tile>(x, y, zoom), mapFile,
        std::make_shared<MapGenerator::JobParameters>(theme, textScale),
        std::make_shared<MapGenerator::DebugSettings>(false, false, false));
}

std::shared_ptr<MapGenerator::AGGBitmap> TileCacheFixtures::tile(int size, uint32_t seed)
{
    // Four bytes per pixel, which the loops here and in seedAt and isUniform rely on.
    auto bitmap = std::make_shared<MapGenerator::AGGBitmap>(size, size, 4);
    unsigned char pixel[4];
    pixelOf(seed, pixel);
    unsigned char* data = bitmap->getPixels();
    for (int i = 0; i < size * size; ++i) {
        std::memcpy(data + 4 * i, pixel, 4);
    }
    return bitmap;
}

int64_t TileCacheFixtures::seedAt(MapRenderTheme::Bitmap& bitmap, int x, int y)
{
    // Rows are laid out one after another, 4 bytes per pixel; the pixel must lie inside the
    // bitmap.
    const unsigned char* p = bitmap.getPixels() + 4 * (static_cast<std::size_t>(y) * bitmap.getWidth() + x);
    // tile() always paints alpha 0xFF, so any other alpha marks a pixel it did not paint.
    if (p[3] != 0xFF) {
        return -1;
    }
    // Reverses pixelOf: bytes 0x56, 0x34, 0x12 give 0x123456.
    return static_cast<int64_t>(p[0]) | (static_cast<int64_t>(p[1]) << 8) | (static_cast<int64_t>(p[2]) << 16);
}

bool TileCacheFixtures::isUniform(MapRenderTheme::Bitmap& bitmap, uint32_t seed)
{
    unsigned char pixel[4];
    pixelOf(seed, pixel);
    const unsigned char* data = bitmap.getPixels();
    const std::size_t count = static_cast<std::size_t>(bitmap.getWidth()) * bitmap.getHeight();
    for (std::size_t i = 0; i < count; ++i) {
        if (std::memcmp(data + 4 * i, pixel, 4) != 0) {
            return false;
        }
    }
    // An empty bitmap counts as not uniform.
    return count > 0;
}

} // namespace MapGeneratorTest
