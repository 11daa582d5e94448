#pragma once

#include "canvas/AGGMutex.h"

#include <memory>
#include <string>

class FontProviderInterface;
class ImageFormatInterface;
class ImageScalerInterface;
class TesselinFileInterface;

namespace MapGenerator {
class AGGBitmap;
class DebugSettings;
class JobParameters;
class MapJobProcessor;
}

namespace MapReader {
class MapDatabase;
}

// The map engine for programs without the viewer's windows and threads: given a map
// (a vector map file or an SQLite tile database) and a render theme, it renders single
// tiles into bitmaps on request, one request at a time.
//
// Making one sets up what the viewer otherwise sets up at start, for the whole process:
// the map settings' scale factor, the font provider and the GUI-free image readers and
// scaler of the canvas. Those stay in force after the renderer is gone.
//
// Every instance operation holds the renderer's own lock, so tiles asked for from
// several threads are drawn one after another. The constructor and the static setters
// change process-wide state without a lock and must not run while tiles are drawn.
class TesselinMapRenderer {
public:
    enum MapFileType : int {
        // A vector map file in the mapsforge binary format.
        MAP_FILE = 1,
        // An SQLite database of raster tiles (zoom stored as 17 - zoom).
        SQLITE_TILE_DATABASE = 2,
    };

    // Tiles are tileSize pixels square (256 gives the map file's own scale). The font
    // provider serves the theme's text; the renderer passes it on to the canvas.
    TesselinMapRenderer(int tileSize, std::shared_ptr<FontProviderInterface> fontProvider);
    ~TesselinMapRenderer();
    TesselinMapRenderer(const TesselinMapRenderer&) = delete;
    TesselinMapRenderer& operator=(const TesselinMapRenderer&) = delete;

    // Process-wide codecs, scaler and font provider; each replaces (and releases) the one
    // installed before, including the ones the constructor installed.
    static void setPNGImageProvider(std::shared_ptr<ImageFormatInterface> provider);
    static void setJPGImageProvider(std::shared_ptr<ImageFormatInterface> provider);
    static void setSVGImageProvider(std::shared_ptr<ImageFormatInterface> provider);
    static void setImageScaler(std::shared_ptr<ImageScalerInterface> scaler);
    static void setFontProvider(std::shared_ptr<FontProviderInterface> provider);

    // Debug drawing of the tiles rendered from now on.
    void setDrawTileCoordinates(bool draw);
    void setDrawTileFrame(bool draw);

    // Opens the map in the file, which the renderer takes over whatever the outcome. The
    // new map replaces the current one only when it opens; otherwise the current map
    // stays in use and false is returned. For a tile database only the file's name is
    // used.
    bool changeMapFile(std::unique_ptr<TesselinFileInterface> file, MapFileType type);

    // Tiles are drawn with this theme from now on. The file is read (and its errors
    // found) when the next tile of a vector map is drawn; its relative symbol sources
    // are resolved against relativePathPrefix.
    void changeRenderTheme(const std::string& themePath, const std::string& relativePathPrefix,
                           float textScale);

    // A fixed 256-pixel tile at zoom level 16 (x 29706, y 26457), whatever the tile size.
    std::shared_ptr<MapGenerator::AGGBitmap> getTestTile();
    // The tile (x, y) at the zoom level, tileSize pixels square.
    //
    // Empty when no map or no theme has been set yet, when the zoom level lies outside
    // 0..MercatorProjection::ZOOM_LEVEL_MAX (22), or when the tile cannot be drawn (a theme that does not load, a tile that
    // a tile database lacks or cannot decode). A returned tile is wholly drawn; pixels
    // that the map leaves uncovered are transparent.
    std::shared_ptr<MapGenerator::AGGBitmap> getTestTile(long x, long y, long zoom);

private:
    std::shared_ptr<MapGenerator::AGGBitmap> renderTile(long x, long y, long zoom, int side);
    // Releases the current map's processor and database.
    void releaseMap();

    MapGenerator::AGGMutex m_mutex;
    std::shared_ptr<MapGenerator::MapJobProcessor> m_jobProcessor;
    std::shared_ptr<MapGenerator::DebugSettings> m_debugSettings;
    std::shared_ptr<MapGenerator::JobParameters> m_jobParameters;
    std::shared_ptr<MapReader::MapDatabase> m_mapDatabase;
};
