#pragma once

#include "canvas/AGGMutex.h"
#include "mapview/JobFileMap.h"
#include "mapview/TileCache.h"

#include <cstddef>
#include <memory>
#include <string>

namespace MapGenerator {

class AGGBitmap;

// Finished tiles as PNG files, one directory per map below the settings' cache root
// (the root followed by the cache id), each file named from the tile's position. When
// the cache is persistent its index is kept in "cache.ser" for the next run; otherwise
// the cache deletes its files when it goes.
//
// Only this cache's own files are ever deleted: "*.tile" files and "cache.ser" in its
// directory, and the directory itself once empty.
class FileSystemTileCache : public TileCache {
public:
    static const std::string SERIALIZATION_FILE_NAME;   // "cache.ser"
    static const std::string IMAGE_FILE_NAME_EXTENSION; // ".tile"
    // Limits of the index file: longer paths or deeper zoom levels mean a damaged file.
    static const int MAX_PATH_LENGTH;
    static const int MAX_ZOOM_LEVEL;
    // Consecutive failed writes after which the next failure disables the cache.
    static const int MAX_FAILED_WRITES;
    // A tile file is read whole before it is decoded. The longest PNG an encoder writes of
    // a tile is its rows as they are, a filter byte and 4 bytes a pixel, and a few bytes
    // for each block and chunk: a tile of 256 x 256 pixels of noise has 262,400 bytes of
    // rows and gave a file of 262,913 bytes. A file longer than twice the rows and this
    // much more for headers is none of the cache's tiles: it is not read (a file of a
    // gigabyte would cost a gigabyte), and the tile is drawn anew.
    static constexpr long long TILE_FILE_SLACK_BYTES = 64 * 1024;

    // Tiles of the settings' scaled tile size, truncated to whole pixels.
    FileSystemTileCache(int capacity, int cacheId);
    // Tiles of tileSize x tileSize pixels; the size is fixed for the cache's life.
    FileSystemTileCache(int capacity, int cacheId, int tileSize);
    // Runs destroy.
    ~FileSystemTileCache() override;
    FileSystemTileCache(const FileSystemTileCache&) = delete;
    FileSystemTileCache& operator=(const FileSystemTileCache&) = delete;

    bool containsKey(const std::shared_ptr<MapGeneratorJob>& job) override;
    // Persistent: writes the index and keeps the tiles. Otherwise, or when the index
    // cannot be written: deletes the tiles and the index, then the directory if empty.
    // The cache answers nothing afterwards.
    void destroy() override;
    // Decodes the tile's file. The bitmap is the cache's: draw or copy it before the next
    // get. A file that is gone, no regular file, longer than a tile's file can be,
    // undecodable or of another tile size (kept from a run at another scale factor) drops
    // the entry and reports a miss.
    std::shared_ptr<MapRenderTheme::Bitmap> get(const std::shared_ptr<MapGeneratorJob>& job) override;
    int getCapacity() override;
    bool isPersistent() override;
    // Writes the tile as PNG, only while the settings keep the cache between runs. The
    // picture is encoded without the lock and renamed into place under it.
    void put(const std::shared_ptr<MapGeneratorJob>& job, MapRenderTheme::Bitmap& tile) override;
    void setCapacity(int capacity) override;
    void setPersistent(bool persistent) override;
    // Deletes the indexed tiles and empties the index; the directory stays.
    void clear() override;

    // This map's directory without a trailing separator; empty when the cache is disabled.
    std::string getCacheDirectory();
    // The number of indexed tiles.
    std::size_t size();
    int getTileSize() const { return m_tileSize; }

    // Clears the caches of every map below the root: in each per-map directory (named
    // by a cache id), its tiles and index, then the directory once empty. Nothing else
    // is touched. False when the root is refused (see isUsableCacheRoot).
    static bool deleteAllCachedMaps(const std::string& cacheRoot);
    // A root that the caches may live and delete in: absolute, and neither "/" nor the
    // home directory.
    static bool isUsableCacheRoot(const std::string& cacheRoot);

    // Writes the index to a temporary file, checks it and renames it over "cache.ser".
    static bool serializeMap(const std::string& cacheDirectory, const JobFileMap& index);
    // Reads "cache.ser": empty when there is none. A damaged file gives an empty index,
    // and this directory's tiles and index file are deleted; so does a file longer than
    // any index a cache of this capacity writes, which is not even read. Records whose
    // tile file is missing are skipped.
    static std::shared_ptr<JobFileMap> deserializeMap(const std::string& cacheDirectory, int capacity);

    // The file of a tile: "<directory>/<x>_<y>_<zoom>.tile".
    static std::string tilePath(const std::string& cacheDirectory, const TileFileKey& key);

private:
    int checkCapacity(int capacity);
    std::string createCacheDirectory() const;
    // Deletes "*.tile" and "cache.ser" in the directory (never following a link to it),
    // then the directory when that leaves it empty.
    static void deleteCacheFiles(const std::string& cacheDirectory);
    static void deleteCacheFilesAt(int directoryFd);

    AGGMutex m_mutex;
    std::shared_ptr<AGGBitmap> m_loadBitmap;
    std::string m_cacheDirectory;
    int m_cacheId;
    int m_capacity;
    std::shared_ptr<JobFileMap> m_jobFileMap;
    bool m_persistent = false;
    int m_failedWrites = 0;
    const int m_tileSize;
    bool m_destroyed = false;
};

} // namespace MapGenerator
