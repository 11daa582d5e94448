#include "renderer/SQLMapRenderer.h"

#include "canvas/AGGBitmap.h"
#include "core/CoordinatesUtil.h"
#include "renderer/MapGeneratorJob.h"

#include <algorithm>

namespace MapGenerator {

namespace {

// Zoom levels of type-2 databases are stored counted down from this one.
const int kInvertedZoomBase = 17;
// Far beyond every zoom level, far within 64 bits.
const int64_t kZoomBound = 1 << 20;
const double kStartLatitude = 48.8;
const double kStartLongitude = 16.2;

uint8_t clampZoom(int64_t zoom)
{
    return static_cast<uint8_t>(std::min<int64_t>(std::max<int64_t>(zoom, 0), SQLMapRenderer::ZOOM_LEVEL_LIMIT));
}

// Whether every column of the tiles table holds what the file stores: none is generated
// from an expression, and none is the hidden column of a virtual table.
bool hasStoredColumnsOnly(const MapCore::SqliteDatabase& database)
{
    MapCore::SqliteStatement columns = database.prepare("PRAGMA table_xinfo(tiles)");
    if (!columns.isValid()) {
        return false;
    }
    constexpr int kHidden = 6;
    for (;;) {
        const MapCore::SqliteStatus status = columns.step();
        if (!status.isRow()) {
            return status.isDone();
        }
        if (columns.columnInt64(kHidden, 1) != 0) {
            return false;
        }
    }
}

} // namespace

SQLMapRenderer::SQLMapRenderer(MapType type) : MapJobProcessor(type) {}

SQLMapRenderer::~SQLMapRenderer()
{
    destroy();
}

int SQLMapRenderer::storedZoom(uint8_t zoomLevel) const
{
    return mapType == MAP_TYPE_SQLITE_TILES ? kInvertedZoomBase - zoomLevel : zoomLevel;
}

bool SQLMapRenderer::setDatabase(const std::string& path)
{
    // An empty path would open a private temporary database.
    if (path.empty()) {
        return false;
    }
    MapCore::SqliteDatabase database;
    const MapCore::SqliteDatabase::OutsideFile outside = {MAX_VALUE_BYTES, BASE_STATEMENT_STEPS,
                                                          STATEMENT_STEPS_PER_FILE_BYTE};
    if (!database.open(path, MapCore::SqliteDatabase::OpenMode::ReadOnly,
                       MapCore::SqliteDatabase::DEFAULT_BUSY_TIMEOUT_MS, outside)) {
        return false;
    }
    if (!database.tableExists("tiles") || !hasStoredColumnsOnly(database)) {
        return false;
    }
    MapCore::SqliteStatement select = database.prepare("SELECT image FROM tiles WHERE x=?1 AND y=?2 AND z=?3");
    if (!select.isValid()) {
        return false;
    }

    // A table that cannot be read to its end (broken, or past the step bound) is no tile
    // source.
    MapCore::SqliteStatement range = database.prepare("SELECT max(z), min(z) FROM tiles");
    if (!range.isValid() || !range.step().isRow()) {
        return false;
    }
    // An empty table gives NULLs, read as 0 like any stored zoom.
    // Any 64-bit value may be stored (a REAL reads as its nearest one); bounded first,
    // so that turning the inverted convention round cannot overflow.
    const auto bounded = [](int64_t z) { return std::min<int64_t>(std::max<int64_t>(z, -kZoomBound), kZoomBound); };
    const int64_t highest = bounded(range.columnInt64(0, 0));
    const int64_t lowest = bounded(range.columnInt64(1, 0));
    const bool inverted = mapType == MAP_TYPE_SQLITE_TILES;
    const uint8_t maxZoom = clampZoom(inverted ? kInvertedZoomBase - lowest : highest);
    const uint8_t startZoom = clampZoom(inverted ? kInvertedZoomBase - highest : lowest);
    range.finalize();

    m_selectImage.finalize();
    m_database.close();
    m_database = std::move(database);
    m_selectImage = std::move(select);
    m_maxZoomLevel = maxZoom;
    m_startZoomLevel = std::max(startZoom, MIN_START_ZOOM_LEVEL);
    return true;
}

bool SQLMapRenderer::executeJob(const std::shared_ptr<MapGeneratorJob>& job, const std::shared_ptr<AGGBitmap>& bitmap)
{
    if (!job || !job->tile || !bitmap || !m_selectImage.isValid()) {
        return false;
    }
    const MapCore::Tile& tile = *job->tile;
    m_selectImage.reset();
    if (!m_selectImage.bindInt64(1, tile.tileX) || !m_selectImage.bindInt64(2, tile.tileY) ||
        !m_selectImage.bindInt64(3, storedZoom(tile.zoomLevel))) {
        return false;
    }
    bool drawn = false;
    if (m_selectImage.step().isRow()) {
        const std::vector<unsigned char> image = m_selectImage.columnBlob(0);
        if (!image.empty()) {
            drawn = AGGBitmap::getBitmapFromCompressedData(image.data(), image.size(), "png", bitmap) != nullptr;
        }
    }
    // Ends the read so that no lock on the file is held between tiles.
    m_selectImage.reset();
    return drawn;
}

uint8_t SQLMapRenderer::getZoomLevelMax()
{
    return m_maxZoomLevel;
}

MapCore::GeoPoint SQLMapRenderer::getStartPoint()
{
    return MapCore::GeoPoint(kStartLatitude, kStartLongitude);
}

uint8_t SQLMapRenderer::getStartZoomLevel()
{
    return m_startZoomLevel;
}

void SQLMapRenderer::destroy()
{
    m_selectImage.finalize();
    m_database.close();
}

} // namespace MapGenerator
