#include "renderer/SQLMapRenderer.h"

#include "canvas/AGGBitmap.h"
#include "core/CoordinatesUtil.h"
#include "renderer/MapGeneratorJob.h"

#include <sqlite3.h>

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

// The stored zooms a reading has seen.
struct ZoomRange {
    int64_t highest = 0;
    int64_t lowest = 0;
    int64_t rows = 0;

    void add(int64_t z)
    {
        highest = rows == 0 ? z : std::max(highest, z);
        lowest = rows == 0 ? z : std::min(lowest, z);
        ++rows;
    }
};

// Reads z row by row until the end, or until a damaged page stops the reading; the status
// says which.
MapCore::SqliteStatus readZooms(const MapCore::SqliteDatabase& database, const char* sql, ZoomRange& range)
{
    MapCore::SqliteStatement query = database.prepare(sql);
    MapCore::SqliteStatus status = query.status();
    while (status.ok() && (status = query.step()).isRow()) {
        // As max() and min() do, NULLs are passed over.
        if (!query.isNull(0)) {
            range.add(query.columnInt64(0));
        }
    }
    return status;
}

// Whether the tiles table has an index that begins with x, y and z, such as the key of
// the usual layout: it reads the table's zooms from its end without sorting first.
bool hasKeyIndex(const MapCore::SqliteDatabase& database)
{
    MapCore::SqliteStatement query = database.prepare(
        "SELECT 1 FROM pragma_index_list('tiles') AS list WHERE "
        "(SELECT name FROM pragma_index_info(list.name) WHERE seqno = 0) = 'x' COLLATE NOCASE AND "
        "(SELECT name FROM pragma_index_info(list.name) WHERE seqno = 1) = 'y' COLLATE NOCASE AND "
        "(SELECT name FROM pragma_index_info(list.name) WHERE seqno = 2) = 'z' COLLATE NOCASE");
    return query.step().isRow();
}

bool refuse(std::string* whyNot, const std::string& reason)
{
    if (whyNot) {
        *whyNot = reason;
    }
    return false;
}

// A status that tells a damaged file: a page SQLite found broken, or a tree of pages that
// yields more rows than the step bound lets a file of its size give.
bool isDamage(const MapCore::SqliteStatus& status)
{
    return status.code() == SQLITE_CORRUPT || status.code() == SQLITE_INTERRUPT;
}

} // namespace

const char* const SQLMapRenderer::NO_TILE_DATABASE = "no SQLite tile database";
const char* const SQLMapRenderer::DAMAGED_TILE_DATABASE = "damaged SQLite tile database: ";

SQLMapRenderer::SQLMapRenderer(MapType type) : MapJobProcessor(type) {}

SQLMapRenderer::~SQLMapRenderer()
{
    destroy();
}

int SQLMapRenderer::storedZoom(uint8_t zoomLevel) const
{
    return mapType == MAP_TYPE_SQLITE_TILES ? kInvertedZoomBase - zoomLevel : zoomLevel;
}

bool SQLMapRenderer::setDatabase(const std::string& path, std::string* whyNot)
{
    // An empty path would open a private temporary database.
    if (path.empty()) {
        return refuse(whyNot, NO_TILE_DATABASE);
    }
    MapCore::SqliteDatabase database;
    const MapCore::SqliteDatabase::OutsideFile outside = {MAX_VALUE_BYTES, BASE_STATEMENT_STEPS,
                                                          STATEMENT_STEPS_PER_FILE_BYTE};
    const MapCore::SqliteStatus opened = database.open(path, MapCore::SqliteDatabase::OpenMode::ReadOnly,
                                                       MapCore::SqliteDatabase::DEFAULT_BUSY_TIMEOUT_MS, outside);
    if (!opened.ok()) {
        return refuse(whyNot, isDamage(opened) ? DAMAGED_TILE_DATABASE + opened.message() : NO_TILE_DATABASE);
    }
    if (!database.tableExists("tiles") || !hasStoredColumnsOnly(database)) {
        return refuse(whyNot, NO_TILE_DATABASE);
    }
    MapCore::SqliteStatement select = database.prepare("SELECT image FROM tiles WHERE x=?1 AND y=?2 AND z=?3");
    if (!select.isValid()) {
        return refuse(whyNot, NO_TILE_DATABASE);
    }

    ZoomRange zooms;
    MapCore::SqliteStatement range = database.prepare("SELECT max(z), min(z) FROM tiles");
    MapCore::SqliteStatus status = range.isValid() ? range.step() : range.status();
    if (status.isRow()) {
        // An empty table gives NULLs, read as 0 like any stored zoom.
        zooms.highest = range.columnInt64(0, 0);
        zooms.lowest = range.columnInt64(1, 0);
    } else if (status.code() == SQLITE_CORRUPT) {
        // A damaged page on the way: the zooms of the rows before it, and of those after
        // it read from the end, in the order of the usual key (x, y, z) where an index
        // keeps it, or else of the table. Each reading stops at the damage, or at the step
        // bound, which refuses the file.
        ZoomRange readable;
        ZoomRange fromEnd;
        status = readZooms(database, "SELECT z FROM tiles", readable);
        if (status.code() != SQLITE_INTERRUPT && hasKeyIndex(database)) {
            status = readZooms(database, "SELECT z FROM tiles ORDER BY x DESC, y DESC, z DESC", fromEnd);
        }
        if (status.code() != SQLITE_INTERRUPT && fromEnd.rows == 0) {
            status = readZooms(database, "SELECT z FROM tiles ORDER BY rowid DESC", fromEnd);
        }
        if (status.code() == SQLITE_INTERRUPT) {
            return refuse(whyNot, DAMAGED_TILE_DATABASE + status.message());
        }
        for (const ZoomRange& part : {readable, fromEnd}) {
            if (part.rows > 0) {
                zooms.add(part.highest);
                zooms.add(part.lowest);
            }
        }
        if (zooms.rows == 0) {
            return refuse(whyNot, DAMAGED_TILE_DATABASE + range.status().message());
        }
        status = MapCore::SqliteStatus::success();
    }
    // A table that cannot be read to its end for another reason (past the step bound
    // above all) is no tile source.
    if (!status.ok()) {
        return refuse(whyNot, isDamage(status) ? DAMAGED_TILE_DATABASE + status.message() : NO_TILE_DATABASE);
    }
    // Any 64-bit value may be stored (a REAL reads as its nearest one); bounded first,
    // so that turning the inverted convention round cannot overflow.
    const auto bounded = [](int64_t z) { return std::min<int64_t>(std::max<int64_t>(z, -kZoomBound), kZoomBound); };
    const int64_t highest = bounded(zooms.highest);
    const int64_t lowest = bounded(zooms.lowest);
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
