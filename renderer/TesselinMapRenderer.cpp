/*
 * Sets up process-wide canvas state, opens either a vector map or an SQLite tile database, and
 * renders single tiles on request under the renderer's lock. changeMapFile builds and opens the
 * new job processor before releasing the old one, so a failed open leaves the previous map
 * drawing. changeRenderTheme replaces the shared job parameters, and each debug setter replaces
 * the shared debug settings. Each getTestTile takes the lock; renderTile then packs the tile,
 * parameters and settings into a job, clears a new RGBA bitmap and hands both to the current
 * processor. releaseMap destroys the processor before closing the map database it was built on.
 */
#include "renderer/TesselinMapRenderer.h"

#include "canvas/AGGBitmap.h"
#include "canvas/AGGPaint.h"
#include "canvas/FontProviderInterface.h"
#include "canvas/JpgFileReader.h"
#include "canvas/PngFileReader.h"
#include "canvas/SimpleImageScaler.h"
#include "canvas/SvgFileReader.h"
#include "core/CoreMutexLocker.h"
#include "core/MapSettings.h"
#include "core/MercatorProjection.h"
#include "core/TesselinFileInterface.h"
#include "core/Tile.h"
#include "mapreader/FileOpenResult.h"
#include "mapreader/MapDatabase.h"
#include "renderer/DatabaseRenderer.h"
#include "renderer/DebugSettings.h"
#include "renderer/JobParameters.h"
#include "renderer/MapGeneratorJob.h"
#include "renderer/SQLMapRenderer.h"
#include "rendertheme/XmlRenderTheme.h"

#include <cstring>
#include <utility>

using MapGenerator::AGGBitmap;

namespace {

// The map name carried by every job; nothing caches the jobs, so it only has to be fixed.
const char* const kJobMapName = "tesselin";

// A fixed tile position used only by the parameterless getTestTile, with its own zoom level and
// side.
const long kTestTileX = 29706;
const long kTestTileY = 26457;
const long kTestTileZoom = 16;
const int kTestTileSide = 256;

} // namespace

TesselinMapRenderer::TesselinMapRenderer(int tileSize, std::shared_ptr<FontProviderInterface> fontProvider)
{
    // Scale relative to a 256-pixel tile: a tileSize of 512 gives 2.0, and 128 gives 0.5.
    MapCore::MapSettings::setScaleFactor(static_cast<float>(tileSize) * (1.0f / 256.0f));
    // These are statics, so they replace whatever an earlier renderer installed and stay in force
    // after this one is gone.
    MapGenerator::AGGPaint::m_fontProvider = std::move(fontProvider);
    AGGBitmap::m_pngProcessor = std::make_shared<PngFileReader>();
    AGGBitmap::m_jpgProcessor = std::make_shared<JpgFileReader>();
    AGGBitmap::m_svgProcessor = std::make_shared<SvgFileReader>();
    AGGBitmap::m_imageScaler = std::make_shared<SimpleImageScaler>(SimpleImageScaler::BILINEAR);
    // Debug drawing starts with coordinates, frames and water highlighting all off.
    m_debugSettings = std::make_shared<MapGenerator::DebugSettings>(false, false, false);
}

TesselinMapRenderer::~TesselinMapRenderer()
{
    // Taking the lock makes the release wait for a tile being drawn on another thread.
    MapCore::CoreMutexLocker locker(m_mutex, __FILE__, __LINE__);
    releaseMap();
}

void TesselinMapRenderer::setPNGImageProvider(std::shared_ptr<ImageFormatInterface> provider)
{
    AGGBitmap::m_pngProcessor = std::move(provider);
}

void TesselinMapRenderer::setJPGImageProvider(std::shared_ptr<ImageFormatInterface> provider)
{
    AGGBitmap::m_jpgProcessor = std::move(provider);
}

void TesselinMapRenderer::setSVGImageProvider(std::shared_ptr<ImageFormatInterface> provider)
{
    AGGBitmap::m_svgProcessor = std::move(provider);
}

void TesselinMapRenderer::setImageScaler(std::shared_ptr<ImageScalerInterface> scaler)
{
    AGGBitmap::m_imageScaler = std::move(scaler);
}

void TesselinMapRenderer::setFontProvider(std::shared_ptr<FontProviderInterface> provider)
{
    MapGenerator::AGGPaint::m_fontProvider = std::move(provider);
}

void TesselinMapRenderer::setDrawTileCoordinates(bool draw)
{
    MapCore::CoreMutexLocker locker(m_mutex, __FILE__, __LINE__);
    // New settings rather than a changed flag, so that the hash keeps matching the flags.
    m_debugSettings = std::make_shared<MapGenerator::DebugSettings>(draw, m_debugSettings->drawTileFrames,
                                                                    m_debugSettings->highlightWaterTiles);
}

void TesselinMapRenderer::setDrawTileFrame(bool draw)
{
    MapCore::CoreMutexLocker locker(m_mutex, __FILE__, __LINE__);
    // The other two flags are copied from the current settings; jobs already built keep the
    // settings object they were given.
    m_debugSettings = std::make_shared<MapGenerator::DebugSettings>(m_debugSettings->drawTileCoordinates, draw,
                                                                    m_debugSettings->highlightWaterTiles);
}

bool TesselinMapRenderer::changeMapFile(std::unique_ptr<TesselinFileInterface> file, MapFileType type)
{
    MapCore::CoreMutexLocker locker(m_mutex, __FILE__, __LINE__);
    // A null file changes nothing, and the current map stays in use.
    if (!file) {
        return false;
    }
    switch (type) {
    case MAP_FILE: {
        // The new map is opened beside the current one, which stays in use when it fails.
        auto database = std::make_shared<MapReader::MapDatabase>();
        // release hands the raw file to openFile, so the unique_ptr no longer owns it whether or
        // not the open succeeds.
        const std::shared_ptr<MapReader::FileOpenResult> opened = database->openFile(file.release());
        // A null result and an unsuccessful one both count as failure, and both are caught before
        // anything of the current map is touched.
        if (!opened || !opened->isSuccess()) {
            return false;
        }
        // Only now, with the new map open, is the old processor destroyed and its database closed.
        releaseMap();
        m_mapDatabase = database;
        // The renderer shares this database with m_mapDatabase, and releaseMap closes it only
        // after destroying the renderer.
        m_jobProcessor = std::make_shared<MapGenerator::DatabaseRenderer>(database);
        return true;
    }
    case SQLITE_TILE_DATABASE: {
        auto renderer =
            std::make_shared<MapGenerator::SQLMapRenderer>(MapGenerator::MapJobProcessor::MAP_TYPE_SQLITE_TILES);
        // The name is copied out before the file object is closed and freed.
        const std::string path = file->getFilename();
        // SQLite opens the database by its name on its own.
        file->closeFile();
        file.reset();
        // On failure the current processor stays in place; no whyNot is passed, so SQLite's reason
        // is not kept.
        if (!renderer->setDatabase(path)) {
            return false;
        }
        // No m_mapDatabase is set for a tile database, so releaseMap later only destroys the
        // processor, whose destroy closes the SQLite file.
        releaseMap();
        m_jobProcessor = renderer;
        return true;
    }
    }
    // Reached for a MapFileType value outside the two cases, such as one cast from another
    // integer.
    return false;
}

void TesselinMapRenderer::changeRenderTheme(const std::string& themePath, const std::string& relativePathPrefix,
                                            float textScale)
{
    MapCore::CoreMutexLocker locker(m_mutex, __FILE__, __LINE__);
    // Nothing here checks the theme path; jobs already made keep the parameters they were given.
    auto theme = std::make_shared<MapRenderTheme::XmlRenderTheme>(themePath, relativePathPrefix);
    m_jobParameters = std::make_shared<MapGenerator::JobParameters>(theme, textScale);
}

std::shared_ptr<AGGBitmap> TesselinMapRenderer::getTestTile()
{
    MapCore::CoreMutexLocker locker(m_mutex, __FILE__, __LINE__);
    return renderTile(kTestTileX, kTestTileY, kTestTileZoom, kTestTileSide);
}

std::shared_ptr<AGGBitmap> TesselinMapRenderer::getTestTile(long x, long y, long zoom)
{
    MapCore::CoreMutexLocker locker(m_mutex, __FILE__, __LINE__);
    // The side comes from the map settings, so it follows the scale factor the constructor set.
    return renderTile(x, y, zoom, static_cast<int>(MapCore::MapSettings::getTileSizeScaled()));
}

std::shared_ptr<AGGBitmap> TesselinMapRenderer::renderTile(long x, long y, long zoom, int side)
{
    // Both a map and a theme are needed. The callers hold m_mutex, which renderTile does not take
    // itself.
    if (!m_jobProcessor || !m_jobParameters) {
        return nullptr;
    }
    // Above the projection's highest level tile positions are no longer exact (and a level
    // cut to 8 bits would silently draw another tile than the one asked for).
    if (zoom < 0 || zoom > MapCore::MercatorProjection::ZOOM_LEVEL_MAX) {
        return nullptr;
    }
    auto tile = std::make_shared<MapCore::Tile>(x, y, static_cast<uint8_t>(zoom));
    // The job holds its own shared pointers, so a later theme or debug change does not alter it.
    auto job = std::make_shared<MapGenerator::MapGeneratorJob>(tile, kJobMapName, m_jobParameters, m_debugSettings);

    // Four bytes per pixel, side by side pixels.
    auto bitmap = std::make_shared<AGGBitmap>(side, side, 4);
    // A bitmap without pixels or with another width is treated as a failed allocation and not
    // drawn into.
    if (bitmap->getWidth() != side || bitmap->getPixels() == nullptr) {
        return nullptr;
    }
    // A new bitmap holds whatever its memory held; what the map leaves uncovered (or a
    // translucent background blended over it) must not show that.
    std::memset(bitmap->getPixels(), 0, static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 4);
    // A failed job, such as a tile the database lacks or cannot decode, gives an empty result
    // instead of a partly drawn bitmap.
    if (!m_jobProcessor->executeJob(job, bitmap)) {
        return nullptr;
    }
    return bitmap;
}

void TesselinMapRenderer::releaseMap()
{
    // The processor is destroyed before the database it draws from is closed.
    if (m_jobProcessor) {
        m_jobProcessor->destroy();
        m_jobProcessor.reset();
    }
    if (m_mapDatabase) {
        // By this point no processor built on this database remains.
        m_mapDatabase->closeFile();
        m_mapDatabase.reset();
    }
}
