#pragma once

#include "canvas/AGGBitmap.h"
#include "core/GeoPoint.h"
#include "core/Tile.h"
#include "mapreader/MapDatabase.h"
#include "mapreader/support/MapFileWriter.h"
#include "renderer/MapGeneratorJob.h"
#include "rendertheme/XmlRenderTheme.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class FontProviderInterface;
class ImageFormatInterface;
class ImageScalerInterface;

namespace MapGeneratorTest {

// Fills the canvas's font provider, PNG and JPEG decoders and image scaler as the map
// widget does, and puts the previous ones back when it goes.
class CanvasServices {
public:
    CanvasServices();
    ~CanvasServices();
    CanvasServices(const CanvasServices&) = delete;
    CanvasServices& operator=(const CanvasServices&) = delete;

    // Whether the fonts next to the program were found; text draws nothing without them.
    bool hasFonts() const { return m_hasFonts; }
    static std::string fontsDirectory();

private:
    bool m_hasFonts = false;
    std::shared_ptr<FontProviderInterface> m_fontProvider;
    std::shared_ptr<ImageFormatInterface> m_png;
    std::shared_ptr<ImageFormatInterface> m_jpg;
    std::shared_ptr<ImageScalerInterface> m_scaler;
};

// One pixel, unpacked from the canvas's blue, green, red, alpha bytes.
struct Rgba {
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 0;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Rgba& o) const { return !(*this == o); }
    // Every channel within the tolerance.
    bool near(const Rgba& o, int tolerance) const;
    // From a packed 0xRRGGBBAA colour.
    static Rgba of(uint32_t packed);
};
std::ostream& operator<<(std::ostream& os, const Rgba& c);

// Pixel access and comparisons of 4-byte bitmaps.
class Pixels {
public:
    // A bitmap of the given size filled with one colour.
    static std::shared_ptr<MapGenerator::AGGBitmap> filled(int width, int height, Rgba colour);
    static Rgba at(MapGenerator::AGGBitmap& bitmap, int x, int y);
    static bool same(MapGenerator::AGGBitmap& a, MapGenerator::AGGBitmap& b);
    // Pixels of the rectangle [x1, x2) x [y1, y2) (clipped) within the tolerance of the colour.
    static std::size_t count(MapGenerator::AGGBitmap& bitmap, Rgba colour, int tolerance = 0, int x1 = 0, int y1 = 0,
                             int x2 = 1 << 20, int y2 = 1 << 20);
    // Pixels that differ by more than the tolerance in any channel, and the largest
    // difference seen.
    static std::size_t differences(MapGenerator::AGGBitmap& a, MapGenerator::AGGBitmap& b, int tolerance,
                                   int* largest = nullptr);
    // Tiles in row order, columns x rows of them, side by side in one bitmap.
    static std::shared_ptr<MapGenerator::AGGBitmap> stitch(
        const std::vector<std::shared_ptr<MapGenerator::AGGBitmap>>& tiles, int columns, int rows);
    // Writes a PNG file; true on success.
    static bool writePng(const std::string& path, MapGenerator::AGGBitmap& bitmap);
};

// Map files and tile jobs for the renderer's tests.
class RenderFixtures {
public:
    // A map database over a map written in memory; empty when it does not open.
    static std::shared_ptr<MapReader::MapDatabase> openMap(const TesselinTest::MapFileSpec& spec);
    static std::shared_ptr<MapReader::MapDatabase> openMapFile(const std::string& path);

    // The position of a pixel of a tile (256-pixel tiles): (0, 0) its top-left corner.
    static MapCore::GeoPoint geoAt(const MapCore::Tile& tile, double px, double py);
    // The tile-pixel position of a point as the renderer computes it.
    static void pixelOf(const MapCore::Tile& tile, const MapCore::GeoPoint& point, double& px, double& py);

    static std::shared_ptr<MapGenerator::MapGeneratorJob> job(
        const MapCore::Tile& tile, const std::shared_ptr<MapRenderTheme::XmlRenderTheme>& theme,
        float textScale = 1.0f, bool coordinates = false, bool frames = false);
    // A fresh 4-byte tile bitmap of the scaled tile size, filled with a colour that no
    // test theme uses, so that untouched pixels show.
    static std::shared_ptr<MapGenerator::AGGBitmap> tileBitmap();
    static const Rgba UNTOUCHED;
};

// A temporary folder that is removed with everything in it when it goes.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // The folder with a trailing '/'.
    const std::string& path() const { return m_path; }
    // Writes a file into the folder and returns its path.
    std::string write(const std::string& name, const std::string& content) const;
    std::string write(const std::string& name, const std::vector<unsigned char>& content) const;

private:
    std::string m_path;
};

// A path below the tests' output folder (created when missing), for images a person
// may want to look at.
std::string outputPath(const std::string& name);

// A square PNG image of one colour, encoded in memory.
std::vector<unsigned char> solidPng(int width, int height, Rgba colour);

} // namespace MapGeneratorTest
