/*
 * Support for whole-renderer tests. CanvasServices swaps the static font provider, image codecs
 * and scaler of AGGPaint and AGGBitmap for its lifetime. Pixels reads and compares bitmaps whose
 * bytes are blue, green, red, alpha per pixel. RenderFixtures opens maps written in memory or from
 * files, converts between tile pixels and positions, and builds jobs and pre-filled tile bitmaps.
 * TemporaryFolder, outputPath and solidPng provide scratch files, image output and encoded test
 * images.
 */
#include "renderer/support/RenderTestSupport.h"

#include "canvas/AGGPaint.h"
#include "canvas/QtImageProcessor.h"
#include "canvas/SimpleImageScaler.h"
#include "canvas/StandardFontProvider.h"
#include "core/FileSystemUtils.h"
#include "core/MapSettings.h"
#include "core/MercatorProjection.h"
#include "core/SimpleCFile.h"
#include "mapreader/FileOpenResult.h"
#include "mapreader/support/MemoryFile.h"

#include <lodepng.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace MapGeneratorTest {

namespace {

bool fileExists(const std::string& path)
{
    struct stat info {};
    // Only a regular file counts: a folder with the font's name does not.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

// The initialiser list saves the current statics before the body replaces them, and the destructor
// puts exactly these back.
CanvasServices::CanvasServices()
    : m_fontProvider(MapGenerator::AGGPaint::m_fontProvider), m_png(MapGenerator::AGGBitmap::m_pngProcessor),
      m_jpg(MapGenerator::AGGBitmap::m_jpgProcessor), m_scaler(MapGenerator::AGGBitmap::m_imageScaler)
{
    const std::string fonts = fontsDirectory();
    // The folder is concatenated directly with the file name, so it must end with a separator.
    // Without the font file the previous provider stays in place.
    m_hasFonts = !fonts.empty() && fileExists(fonts + "DejaVuSans.ttf");
    if (m_hasFonts) {
        MapGenerator::AGGPaint::m_fontProvider = std::make_shared<StandardFontProvider>(fonts.c_str());
    }
    // One codec instance serves both PNG and JPEG.
    auto codec = std::make_shared<QtImageProcessor>();
    MapGenerator::AGGBitmap::m_pngProcessor = codec;
    MapGenerator::AGGBitmap::m_jpgProcessor = codec;
    MapGenerator::AGGBitmap::m_imageScaler = std::make_shared<SimpleImageScaler>(SimpleImageScaler::BILINEAR);
}

CanvasServices::~CanvasServices()
{
    MapGenerator::AGGPaint::m_fontProvider = m_fontProvider;
    MapGenerator::AGGBitmap::m_pngProcessor = m_png;
    MapGenerator::AGGBitmap::m_jpgProcessor = m_jpg;
    MapGenerator::AGGBitmap::m_imageScaler = m_scaler;
}

std::string CanvasServices::fontsDirectory()
{
#ifdef TESSELIN_FONTS_DIR
    return TESSELIN_FONTS_DIR;
#else
    return std::string();
#endif
}

bool Rgba::near(const Rgba& o, int tolerance) const
{
    return std::abs(r - o.r) <= tolerance && std::abs(g - o.g) <= tolerance && std::abs(b - o.b) <= tolerance &&
           std::abs(a - o.a) <= tolerance;
}

Rgba Rgba::of(uint32_t packed)
{
    // Bytes are taken from the top down: 0x11223344 gives r 0x11, g 0x22, b 0x33 and a 0x44.
    return Rgba{int(packed >> 24), int((packed >> 16) & 0xFFu), int((packed >> 8) & 0xFFu), int(packed & 0xFFu)};
}

std::ostream& operator<<(std::ostream& os, const Rgba& c)
{
    return os << "rgba(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

std::shared_ptr<MapGenerator::AGGBitmap> Pixels::filled(int width, int height, Rgba colour)
{
    auto bitmap = std::make_shared<MapGenerator::AGGBitmap>(width, height, 4);
    // Pixels are written as blue, green, red, alpha, the order that at reads back.
    unsigned char* p = bitmap->getPixels();
    for (int i = 0; i < width * height; ++i, p += 4) {
        p[0] = static_cast<unsigned char>(colour.b);
        p[1] = static_cast<unsigned char>(colour.g);
        p[2] = static_cast<unsigned char>(colour.r);
        p[3] = static_cast<unsigned char>(colour.a);
    }
    return bitmap;
}

Rgba Pixels::at(MapGenerator::AGGBitmap& bitmap, int x, int y)
{
    // Row-major with a stride of width * 4 and no padding. Nothing checks that (x, y) lies inside
    // the bitmap.
    const unsigned char* p =
        bitmap.getPixels() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap.getWidth()) + x) * 4;
    return Rgba{p[2], p[1], p[0], p[3]};
}

bool Pixels::same(MapGenerator::AGGBitmap& a, MapGenerator::AGGBitmap& b)
{
    // Sizes are compared first, so memcmp never reads past the smaller bitmap.
    return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight() &&
           std::memcmp(a.getPixels(), b.getPixels(), static_cast<std::size_t>(a.getWidth()) * a.getHeight() * 4) == 0;
}

std::size_t Pixels::count(MapGenerator::AGGBitmap& bitmap, Rgba colour, int tolerance, int x1, int y1, int x2, int y2)
{
    std::size_t n = 0;
    // The default bounds of 1 << 20 clip to the whole bitmap, and negative starts are clamped to
    // 0.
    const int right = std::min(x2, bitmap.getWidth());
    const int bottom = std::min(y2, bitmap.getHeight());
    for (int y = std::max(0, y1); y < bottom; ++y) {
        for (int x = std::max(0, x1); x < right; ++x) {
            if (at(bitmap, x, y).near(colour, tolerance)) {
                ++n;
            }
        }
    }
    return n;
}

std::size_t Pixels::differences(MapGenerator::AGGBitmap& a, MapGenerator::AGGBitmap& b, int tolerance, int* largest)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) {
        // Different sizes return the largest size_t, so an expectation of 0 differences fails. In
        // that case *largest is left untouched.
        return static_cast<std::size_t>(-1);
    }
    std::size_t n = 0;
    int most = 0;
    const std::size_t bytes = static_cast<std::size_t>(a.getWidth()) * a.getHeight() * 4;
    const unsigned char* pa = a.getPixels();
    const unsigned char* pb = b.getPixels();
    for (std::size_t i = 0; i < bytes; i += 4) {
        int worst = 0;
        for (std::size_t c = 0; c < 4; ++c) {
            // The worst channel decides: a pixel differing by (3, 0, 7, 0) has worst 7, so it is
            // counted at tolerance 5 but not at 7.
            worst = std::max(worst, std::abs(int(pa[i + c]) - int(pb[i + c])));
        }
        most = std::max(most, worst);
        if (worst > tolerance) {
            ++n;
        }
    }
    if (largest != nullptr) {
        *largest = most;
    }
    return n;
}

std::shared_ptr<MapGenerator::AGGBitmap> Pixels::stitch(
    const std::vector<std::shared_ptr<MapGenerator::AGGBitmap>>& tiles, int columns, int rows)
{
    // Returns null when the count does not match the grid. Every tile is assumed to have the size
    // of the first.
    if (tiles.empty() || static_cast<int>(tiles.size()) != columns * rows) {
        return nullptr;
    }
    const int w = tiles.front()->getWidth();
    const int h = tiles.front()->getHeight();
    auto result = std::make_shared<MapGenerator::AGGBitmap>(w * columns, h * rows, 4);
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
    const std::size_t resultRow = rowBytes * columns;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const auto& tile = tiles[static_cast<std::size_t>(row * columns + column)];
            for (int y = 0; y < h; ++y) {
                // Row y of a tile goes to result row row * h + y, at byte offset column *
                // rowBytes. With 256-pixel tiles, row 1, column 2, y 0 lands in result row 256 at
                // byte 2048.
                std::memcpy(result->getPixels() + (static_cast<std::size_t>(row) * h + y) * resultRow + column * rowBytes,
                            tile->getPixels() + static_cast<std::size_t>(y) * rowBytes, rowBytes);
            }
        }
    }
    return result;
}

bool Pixels::writePng(const std::string& path, MapGenerator::AGGBitmap& bitmap)
{
    std::vector<unsigned char> rgba(static_cast<std::size_t>(bitmap.getWidth()) * bitmap.getHeight() * 4);
    const unsigned char* p = bitmap.getPixels();
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        // Red and blue are swapped, because lodepng expects red, green, blue, alpha.
        rgba[i] = p[i + 2];
        rgba[i + 1] = p[i + 1];
        rgba[i + 2] = p[i];
        rgba[i + 3] = p[i + 3];
    }
    // lodepng returns 0 on success.
    return lodepng::encode(path, rgba, static_cast<unsigned>(bitmap.getWidth()),
                           static_cast<unsigned>(bitmap.getHeight())) == 0;
}

// Unusual small values so that untouched pixels stand out from anything drawn.
const Rgba RenderFixtures::UNTOUCHED{1, 2, 3, 4};

std::shared_ptr<MapReader::MapDatabase> RenderFixtures::openMap(const TesselinTest::MapFileSpec& spec)
{
    auto database = std::make_shared<MapReader::MapDatabase>();
    auto file = std::make_unique<TesselinTest::MemoryFile>(TesselinTest::MapFileWriter::write(spec));
    if (!database->openFile(file.release())->isSuccess()) {
        return nullptr;
    }
    return database;
}

std::shared_ptr<MapReader::MapDatabase> RenderFixtures::openMapFile(const std::string& path)
{
    auto database = std::make_shared<MapReader::MapDatabase>();
    auto file = std::make_unique<SimpleCFile>();
    // Short-circuit: when the C file does not open, the database never receives it, and the
    // unique_ptr frees it.
    if (!file->openFile(path, "rb") || !database->openFile(file.release())->isSuccess()) {
        return nullptr;
    }
    return database;
}

MapCore::GeoPoint RenderFixtures::geoAt(const MapCore::Tile& tile, double px, double py)
{
    // Uses the unscaled tile size, so geoAt takes unscaled pixels while pixelOf returns pixels
    // multiplied by the scale factor. The two round-trip only at scale 1.
    const int32_t size = MapCore::Tile::TILE_SIZE;
    const double x = static_cast<double>(tile.tileX) * size + px;
    const double y = static_cast<double>(tile.tileY) * size + py;
    return MapCore::GeoPoint(MapCore::MercatorProjection::pixelYToLatitude(y, tile.zoomLevel, size),
                             MapCore::MercatorProjection::pixelXToLongitude(x, tile.zoomLevel, size));
}

void RenderFixtures::pixelOf(const MapCore::Tile& tile, const MapCore::GeoPoint& point, double& px, double& py)
{
    const int32_t size = MapCore::Tile::TILE_SIZE;
    const double scale = MapCore::MapSettings::getScaleFactor();
    // The float cast rounds to float precision before storing in the double.
    px = static_cast<float>(
        (MapCore::MercatorProjection::longitudeToPixelX(point.longitude, tile.zoomLevel, size) -
         static_cast<double>(tile.tileX) * size) *
        scale);
    py = static_cast<float>(
        (MapCore::MercatorProjection::latitudeToPixelY(point.latitude, tile.zoomLevel, size) -
         static_cast<double>(tile.tileY) * size) *
        scale);
}

std::shared_ptr<MapGenerator::MapGeneratorJob> RenderFixtures::job(
    const MapCore::Tile& tile, const std::shared_ptr<MapRenderTheme::XmlRenderTheme>& theme, float textScale,
    bool coordinates, bool frames)
{
    // The map name is always "test.map", and the third debug flag is always off.
    return std::make_shared<MapGenerator::MapGeneratorJob>(
        std::make_shared<MapCore::Tile>(tile), "test.map", std::make_shared<MapGenerator::JobParameters>(theme, textScale),
        std::make_shared<MapGenerator::DebugSettings>(coordinates, frames, false));
}

std::shared_ptr<MapGenerator::AGGBitmap> RenderFixtures::tileBitmap()
{
    // The scaled size matches what the renderer draws at the current scale factor.
    const int size = static_cast<int>(MapCore::MapSettings::getTileSizeScaled());
    return Pixels::filled(size, size, UNTOUCHED);
}

TemporaryFolder::TemporaryFolder()
{
    std::string pattern = "/tmp/tesselin-render-XXXXXX";
    // mkdtemp replaces the X's in place. On failure m_path stays empty, so write uses the bare
    // name relative to the working folder and the destructor removes nothing.
    if (::mkdtemp(pattern.data()) != nullptr) {
        m_path = pattern + "/";
    }
}

TemporaryFolder::~TemporaryFolder()
{
    if (!m_path.empty()) {
        FileSystemUtils::remove_directory(m_path.c_str());
    }
}

std::string TemporaryFolder::write(const std::string& name, const std::string& content) const
{
    return write(name, std::vector<unsigned char>(content.begin(), content.end()));
}

std::string TemporaryFolder::write(const std::string& name, const std::vector<unsigned char>& content) const
{
    const std::string path = m_path + name;
    // Truncates any existing file. Write errors are not reported, and the path is returned either
    // way.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    return path;
}

std::string outputPath(const std::string& name)
{
    // mkdir results are ignored, so an existing folder is fine. Only these two levels are created,
    // so the parent of the output folder must already exist.
    const std::string folder = TESSELIN_TEST_OUTPUT_DIR;
    ::mkdir(folder.c_str(), 0755);
    const std::string renderer = folder + "/renderer";
    ::mkdir(renderer.c_str(), 0755);
    return renderer + "/" + name;
}

std::vector<unsigned char> solidPng(int width, int height, Rgba colour)
{
    std::vector<unsigned char> rgba;
    for (int i = 0; i < width * height; ++i) {
        // Bytes are red, green, blue, alpha as lodepng expects, unlike the bitmaps' blue-first
        // order.
        rgba.insert(rgba.end(), {static_cast<unsigned char>(colour.r), static_cast<unsigned char>(colour.g),
                                 static_cast<unsigned char>(colour.b), static_cast<unsigned char>(colour.a)});
    }
    std::vector<unsigned char> encoded;
    lodepng::encode(encoded, rgba, static_cast<unsigned>(width), static_cast<unsigned>(height));
    return encoded;
}

} // namespace MapGeneratorTest
