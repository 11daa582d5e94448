#pragma once

#include "core/SqliteDatabase.h"
#include "core/SqliteStatement.h"
#include "renderer/MapJobProcessor.h"

#include <cstdint>
#include <memory>
#include <string>

namespace MapGenerator {

// The tile source of raster maps kept in an SQLite database: a table "tiles" with one
// PNG or JPEG image per tile (columns x, y, z, image). Databases of map type 2 store the
// zoom level z as 17 - zoom; others store the zoom level itself.
//
// The file is only ever read: opening never creates or changes it. Used by the tile
// worker thread only, after setDatabase on the GUI thread.
class SQLMapRenderer : public MapJobProcessor {
public:
    static constexpr uint8_t ZOOM_LEVEL_LIMIT = 22;
    static constexpr uint8_t MIN_START_ZOOM_LEVEL = 2;

    // The most bytes any one value of the database may have, a tile's image above all:
    // as many as a tile server's reply may hold. Real tiles hold 1 to 100 KB. Without a
    // bound SQLite makes and copies whatever value a row gives, up to a gigabyte, and a
    // column that is computed rather than stored can give that from a file of a few KB.
    static constexpr int MAX_VALUE_BYTES = 16 * 1024 * 1024;

    // The most steps of SQLite's machine one statement may take (SqliteStepBudget): this
    // many whatever the file's size, some seconds of work ...
    static constexpr uint64_t BASE_STATEMENT_STEPS = 200 * 1000 * 1000;
    // ... and this many more for each byte of the file. Reading the zoom range takes 7
    // steps a row (10.5 million for 1.5 million tiles, 0.15 s), finding a tile in a table
    // without an index 3 a row; a row takes at least some 15 bytes of the file, so that a
    // database of any size opens. A broken file is not bounded by its rows: one
    // of 7.5 MB whose pages of the table's tree each name one page below a thousand times
    // gives 540 million rows (some 40 s to open), and larger pages or more levels of the
    // tree multiply that without end. Past the bound the statement fails: the file does
    // not open, or the tile is not drawn.
    static constexpr uint64_t STATEMENT_STEPS_PER_FILE_BYTE = 2;

    // Why setDatabase refused a file: it is no tile database, or it is a damaged one, and
    // then what SQLite or the step bound said follows the prefix.
    static const char* const NO_TILE_DATABASE;
    static const char* const DAMAGED_TILE_DATABASE;

    explicit SQLMapRenderer(MapType type);
    ~SQLMapRenderer() override;

    // Opens the database read-only as a file from outside (SqliteDatabase::OutsideFile)
    // and takes its zoom range. False, with the renderer unchanged and whyNot (when
    // given) set, when the file is missing, is not an SQLite database or has no "tiles"
    // table of stored columns alone: a column computed from an expression costs what the
    // expression asks each time a row is read, and opening reads every row; the step
    // bound does not see inside one expression. A file damaged on the way to some of its
    // tiles opens with the zoom range of the tiles that can be read, and serves those; one
    // of which none can be read, or whose tree of pages yields rows past the step bound,
    // is refused as damaged.
    bool setDatabase(const std::string& path, std::string* whyNot = nullptr);

    // Decodes the tile's image into the bitmap, resized to it when the sizes differ;
    // false when the tile has no image or it cannot be decoded.
    bool executeJob(const std::shared_ptr<MapGeneratorJob>& job, const std::shared_ptr<AGGBitmap>& bitmap) override;
    uint8_t getZoomLevelMax() override;
    MapCore::GeoPoint getStartPoint() override;
    uint8_t getStartZoomLevel() override;
    // Closes the database.
    void destroy() override;

    bool isOpen() const { return m_database.isOpen(); }
    // The value stored in column z for a zoom level.
    int storedZoom(uint8_t zoomLevel) const;

private:
    MapCore::SqliteDatabase m_database;
    MapCore::SqliteStatement m_selectImage;
    uint8_t m_startZoomLevel = 0;
    uint8_t m_maxZoomLevel = 8;
};

} // namespace MapGenerator
