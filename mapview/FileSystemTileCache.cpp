/*
 * Keeps rendered map tiles as PNG files in one directory per cache id below the settings' cache
 * root, with a JobFileMap index of the tiles that exist on disk. The constructor creates the
 * directory and loads the index from the serialized file when there is one. get reads and decodes
 * a file only for a key that is in the index. put encodes without holding the lock, renames the
 * finished file into place, and only then records it. destroy either writes the index for the next
 * run or deletes the files. Every deletion goes through deleteCacheFilesAt, which removes only
 * tile-extension names and the index file. After construction, the instance methods read and
 * change the index and directory only while they hold m_mutex.
 */
#include "mapview/FileSystemTileCache.h"

#include "canvas/AGGBitmap.h"
#include "canvas/ImageLimits.h"
#include "core/CoreMutexLocker.h"
#include "core/FileSystemUtils.h"
#include "core/MapSettings.h"
#include "core/MercatorProjection.h"
#include "core/StringHelpers.h"
#include "renderer/MapGeneratorJob.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace MapGenerator {

const std::string FileSystemTileCache::SERIALIZATION_FILE_NAME = "cache.ser";
const std::string FileSystemTileCache::IMAGE_FILE_NAME_EXTENSION = ".tile";
const int FileSystemTileCache::MAX_PATH_LENGTH = 2048;
// Bounds the zoom read from the index. parseIndex shifts 1 by the zoom, so a larger zoom is
// rejected before that shift.
const int FileSystemTileCache::MAX_ZOOM_LEVEL = MapCore::MercatorProjection::ZOOM_LEVEL_MAX;
// put compares the failure counter with this limit before it increments it. With 10, the first
// eleven failures in a row only count, and the twelfth sets the capacity to 0.
const int FileSystemTileCache::MAX_FAILED_WRITES = 10;

namespace {

// Every record: tile x and y (int64), zoom (uint8), hash and path length (int32).
constexpr long long RECORD_FIXED_BYTES = 8 + 8 + 1 + 4 + 4;

// Temporary files end like tiles, so that whatever a crash leaves behind goes with the
// cache's own files.
const char* const TEMPORARY_FILE_TEMPLATE = "/.tmp-XXXXXX.tile";
// The length of ".tile" at the end of the template. mkstemps leaves it alone and fills the six X's
// before it.
constexpr int TEMPORARY_FILE_SUFFIX_LENGTH = 5;

// Whether the bytes are a PNG of tileSize x tileSize pixels. A tile of another size was
// drawn at another scale factor: stretched to fit it would show blurred or cut down.
bool isTileOfSize(const std::vector<unsigned char>& bytes, int tileSize)
{
    // Only the PNG header is inspected here. Decoding the whole picture is left to the caller,
    // once the size has matched.
    uint32_t width = 0;
    uint32_t height = 0;
    return ImageLimits::readPngSize(bytes.data(), bytes.size(), width, height) &&
           width == static_cast<uint32_t>(tileSize) && height == static_cast<uint32_t>(tileSize);
}

// The longest file of a tile of tileSize x tileSize pixels that the cache reads (see
// TILE_FILE_SLACK_BYTES).
long long largestTileFileSize(int tileSize)
{
    const long long side = std::max(tileSize, 0);
    // The raw PNG rows: one filter byte plus 4 bytes per pixel, for each row. For 256 this gives
    // 256 × 1025 = 262,400 bytes, and the limit becomes 2 × 262,400 + 65,536 = 590,336 bytes.
    const long long rows = side * (1 + 4 * side);
    return 2 * rows + FileSystemTileCache::TILE_FILE_SLACK_BYTES;
}

bool isRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The path with "." and ".." worked out and no repeated or trailing separators; "" for
// a path that climbs above the root.
std::string normalizeAbsolute(const std::string& path)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    // Uses <= so that the part after the last separator is still visited. For "/a/./b//../c/" the
    // parts are "", "a", ".", "b", "", "..", "c", "". Only "a" and "c" survive, which gives
    // "/a/c".
    while (start <= path.size()) {
        std::string::size_type end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (parts.empty()) {
                // "/.." and "/a/../.." climb above the root; the empty result makes
                // isUsableCacheRoot refuse them.
                return std::string();
            }
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& part : parts) {
        result += "/" + part;
    }
    // A path with no parts left, such as "/" or "/./", comes back as "/".
    return result.empty() ? std::string("/") : result;
}

// A directory name as "%d" writes a cache id: no sign but a minus, no leading zero.
bool isCacheIdName(const char* name)
{
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(name, &end, 10);
    // Rejects empty names, trailing characters and values outside int. On platforms with a 64-bit
    // long, a value can parse but still not fit in an int.
    if (errno != 0 || end == name || *end != '\0' || value < INT_MIN || value > INT_MAX) {
        return false;
    }
    char canonical[16];
    std::snprintf(canonical, sizeof(canonical), "%d", static_cast<int>(value));
    // Printing the value back and comparing the text refuses spellings that strtol accepts. "007",
    // "+5" and " 5" all parse, but they print as "7", "5" and "5", so they fail. "-3" passes.
    return std::strcmp(canonical, name) == 0;
}

// Writes the low `bytes` bytes, least significant first. This is the order IndexReader::read
// reassembles.
void appendLittleEndian(std::vector<unsigned char>& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

// Reads little-endian fields from a byte buffer; every read checks the bytes left.
class IndexReader {
public:
    // Holds a reference, not a copy, so the vector must outlive the reader. The offset only grows,
    // which keeps remaining() from underflowing.
    explicit IndexReader(const std::vector<unsigned char>& data) : m_data(data) {}

    bool read(int bytes, uint64_t& value)
    {
        if (remaining() < static_cast<std::size_t>(bytes)) {
            return false;
        }
        value = 0;
        for (int i = 0; i < bytes; ++i) {
            // Rebuilds the value least significant byte first; a 4-byte field fills only the low
            // 32 bits.
            value |= static_cast<uint64_t>(m_data[m_offset + i]) << (8 * i);
        }
        m_offset += static_cast<std::size_t>(bytes);
        return true;
    }
    bool skip(std::size_t bytes)
    {
        if (remaining() < bytes) {
            return false;
        }
        m_offset += bytes;
        return true;
    }
    std::size_t remaining() const { return m_data.size() - m_offset; }

private:
    const std::vector<unsigned char>& m_data;
    std::size_t m_offset = 0;
};

struct IndexRecord {
    TileFileKey key;
};

// The records of an index file, or false when any field breaks the format's limits.
bool parseIndex(const std::vector<unsigned char>& data, std::vector<IndexRecord>& records)
{
    IndexReader reader(data);
    uint64_t raw = 0;
    if (!reader.read(4, raw)) {
        return false;
    }
    // The count is read as a signed 32-bit value, so a stored value of 2^31 or more becomes
    // negative and is refused.
    const int32_t count = static_cast<int32_t>(static_cast<uint32_t>(raw));
    // Each record needs at least 25 bytes, so 3 records need at least 75 bytes left. This rejects
    // a huge count before reserve can allocate for it.
    if (count < 0 || static_cast<long long>(count) > static_cast<long long>(reader.remaining()) / RECORD_FIXED_BYTES) {
        return false;
    }
    records.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        uint64_t x = 0;
        uint64_t y = 0;
        uint64_t zoom = 0;
        uint64_t hash = 0;
        uint64_t length = 0;
        if (!reader.read(8, x) || !reader.read(8, y) || !reader.read(1, zoom) || !reader.read(4, hash) ||
            !reader.read(4, length)) {
            return false;
        }
        const int64_t tileX = static_cast<int64_t>(x);
        const int64_t tileY = static_cast<int64_t>(y);
        const int32_t pathLength = static_cast<int32_t>(static_cast<uint32_t>(length));
        if (zoom > static_cast<uint64_t>(FileSystemTileCache::MAX_ZOOM_LEVEL) || pathLength < 0 ||
            pathLength > FileSystemTileCache::MAX_PATH_LENGTH) {
            return false;
        }
        // The zoom has already been checked against MAX_ZOOM_LEVEL, so the shift stays in range.
        // At zoom 4 there are 16 tiles per axis, and x or y of 16 or more is refused.
        const int64_t tiles = int64_t(1) << zoom;
        if (tileX < 0 || tileY < 0 || tileX >= tiles || tileY >= tiles) {
            return false;
        }
        // The stored path is never used: the tile's path follows from its position.
        if (!reader.skip(static_cast<std::size_t>(pathLength))) {
            return false;
        }
        IndexRecord record;
        record.key.hash = static_cast<int32_t>(static_cast<uint32_t>(hash));
        record.key.tileX = tileX;
        record.key.tileY = tileY;
        record.key.zoomLevel = static_cast<uint8_t>(zoom);
        records.push_back(record);
    }
    // Trailing bytes after the last record also count as damage.
    return reader.remaining() == 0;
}

// The longest index a cache of this capacity writes: the count, then one record per tile
// with the longest path allowed.
long long largestIndexSize(int capacity)
{
    // Each record is 25 fixed bytes plus up to 2048 path bytes. A capacity of 100 allows 4 + 100 ×
    // 2073 = 207,304 bytes.
    return 4 + static_cast<long long>(std::max(capacity, 0)) * (RECORD_FIXED_BYTES + FileSystemTileCache::MAX_PATH_LENGTH);
}

// Reads a file of the cache whole, unless it is longer than `limit`: then it is none of
// the cache's files and is not read at all. Nor is a path that is no regular file opened.
bool readWholeFile(const std::string& path, long long limit, std::vector<unsigned char>& data, bool& exists)
{
    // exists tells the caller "not there" apart from "there but refused or unreadable".
    // deserializeMap deletes the directory's files only in the second case.
    exists = false;
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0) {
        return false;
    }
    exists = true;
    if (!S_ISREG(before.st_mode) || before.st_size > limit) {
        return false;
    }
    // Non-blocking, so that a pipe put in the file's place since cannot stall the reader.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    // The checks are repeated on the opened descriptor, since the path may name a different file
    // than the one stat saw.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit) {
        ::close(fd);
        return false;
    }
    // Only the size seen by fstat is read. A file that grows meanwhile is cut at that size.
    data.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t got = ::read(fd, data.data() + done, data.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A zero read before all bytes arrive means the file shrank, so the read fails rather than
        // returning a short buffer.
        if (got <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return true;
}

} // namespace

FileSystemTileCache::FileSystemTileCache(int capacity, int cacheId)
    : FileSystemTileCache(capacity, cacheId, static_cast<int>(MapCore::MapSettings::getTileSizeScaled()))
{
}

FileSystemTileCache::FileSystemTileCache(int capacity, int cacheId, int tileSize)
    : m_cacheId(cacheId), m_capacity(0), m_tileSize(tileSize)
{
    // checkCapacity creates the directory as a side effect and stores it in m_cacheDirectory. With
    // a tile size of 0 or less it is never called, so nothing is created on disk.
    m_capacity = tileSize > 0 ? checkCapacity(capacity) : 0;
    if (m_capacity > 0 && !m_cacheDirectory.empty()) {
        // A missing index file gives null, and a fresh empty index is made. A damaged one already
        // comes back empty, with its files deleted.
        m_jobFileMap = deserializeMap(m_cacheDirectory, m_capacity);
        if (!m_jobFileMap) {
            m_jobFileMap = std::make_shared<JobFileMap>(m_capacity);
        }
        m_loadBitmap = std::make_shared<AGGBitmap>(m_tileSize, m_tileSize, 4);
    } else {
        // Every disabled cache still gets an index of capacity 0, so methods such as size and
        // clear can use m_jobFileMap without a null check.
        m_capacity = 0;
        m_jobFileMap = std::make_shared<JobFileMap>(0);
    }
}

FileSystemTileCache::~FileSystemTileCache()
{
    destroy();
}

int FileSystemTileCache::checkCapacity(int capacity)
{
    // For a negative capacity, m_cacheDirectory is left as it was.
    if (capacity < 0) {
        return 0;
    }
    m_cacheDirectory = createCacheDirectory();
    // A refused root or a failed mkpath disables the cache by returning 0.
    return m_cacheDirectory.empty() ? 0 : capacity;
}

std::string FileSystemTileCache::createCacheDirectory() const
{
    std::string root = MapCore::MapSettings::getInstance()->tileCacheDir;
    if (!isUsableCacheRoot(root)) {
        return std::string();
    }
    if (root.back() != '/') {
        root += '/';
    }
    char id[16];
    // The id is printed the same way isCacheIdName expects. Id 7 gives "<root>/7", and -1 gives
    // "<root>/-1".
    std::snprintf(id, sizeof(id), "%d", m_cacheId);
    const std::string directory = root + id;
    return FileSystemUtils::mkpath(directory, 0777) == 0 ? directory : std::string();
}

std::string FileSystemTileCache::tilePath(const std::string& cacheDirectory, const TileFileKey& key)
{
    char name[80];
    // The longest possible name is 46 characters, well inside the buffer. Key x 3, y 5, zoom 4
    // gives "<dir>/3_5_4.tile".
    std::snprintf(name, sizeof(name), "/%lld_%lld_%d", static_cast<long long>(key.tileX),
                  static_cast<long long>(key.tileY), static_cast<int>(key.zoomLevel));
    return cacheDirectory + name + IMAGE_FILE_NAME_EXTENSION;
}

bool FileSystemTileCache::containsKey(const std::shared_ptr<MapGeneratorJob>& job)
{
    if (!job || !job->tile) {
        return false;
    }
    MapCore::CoreMutexLocker lock(m_mutex, __FILE__, __LINE__);
    // Answers from the index alone, without touching the file. A later get can still miss if the
    // file has gone.
    return m_capacity > 0 && m_jobFileMap->get(TileFileKey::of(*job)) != nullptr;
}

std::shared_ptr<MapRenderTheme::Bitmap> FileSystemTileCache::get(const std::shared_ptr<MapGeneratorJob>& job)
{
    if (!job || !job->tile) {
        return nullptr;
    }
    MapCore::CoreMutexLocker lock(m_mutex, __FILE__, __LINE__);
    if (m_capacity == 0) {
        return nullptr;
    }
    const TileFileKey key = TileFileKey::of(*job);
    if (!m_jobFileMap->get(key)) {
        return nullptr;
    }
    // The last tile handed out may still be held by its caller; it keeps that one.
    if (!m_loadBitmap || m_loadBitmap.use_count() > 1 || !isTileBitmap(*m_loadBitmap, m_tileSize)) {
        // When the caller still holds the last returned bitmap, use_count exceeds 1, so a new
        // bitmap is decoded into instead of overwriting the one still in use.
        m_loadBitmap = std::make_shared<AGGBitmap>(m_tileSize, m_tileSize, 4);
    }
    // The file is read once, and its bytes checked and decoded.
    const std::string path = tilePath(m_cacheDirectory, key);
    std::vector<unsigned char> bytes;
    bool exists = false;
    if (readWholeFile(path, largestTileFileSize(m_tileSize), bytes, exists) && isTileOfSize(bytes, m_tileSize) &&
        AGGBitmap::getBitmapFromCompressedData(bytes.data(), bytes.size(), "png", m_loadBitmap)) {
        return m_loadBitmap;
    }
    // Gone, damaged or of another tile size: drawn anew, the tile replaces the file.
    m_jobFileMap->eraseKey(key);
    // Dropping the key means a later put of the same tile is recorded afresh.
    return nullptr;
}

int FileSystemTileCache::getCapacity()
{
    MapCore::CoreMutexLocker lock(m_mutex, __FILE__, __LINE__);
    return m_capacity;
}

bool FileSystemTileCache::isPersistent()
{
    MapCore::CoreMutexLocker lock(m_mutex, __FILE__, __LINE__);
    return m_persistent;
}

void FileSystemTileCache::setPersistent(bool persistent)
{
    MapCore::CoreMutexLocker lock(m_mutex, __FILE__, __LINE__);
    m_persistent = persistent;
}

std::string FileSystemTileCache::getCacheDirectory()
{
    MapCore::CoreMutexLocker lock(m_mutex, __FILE__, __LINE__);
    return m_capacity > 0 ? m_cacheDirectory : std::string();
}

std::size_t FileSystemTileCache::size()
{
    MapCore::CoreMutexLocker lock(m_mutex, __FILE__, __LINE__);
    return m_jobFileMap->size();
}

void FileSystemTileCache::put(const std::shared_ptr<MapGeneratorJob>& job, MapRenderTheme::Bitmap& tile)
{
    // The size test runs before any work, so a bitmap of another size never reaches the disk.
    if (!job || !job->tile || !MapCore::MapSettings::getInstance()->persistentMapCache ||
        !isTileBitmap(tile, m_tileSize)) {
        return;
    }
    std::string directory;
    {
        MapCore::CoreMutexLocker lock(m_mutex, __FILE__, __LINE__);
        if (m_capacity == 0) {
            return;
        }
        // Only the directory is copied out. The rest of put must not rely on the cache staying
        // enabled until the lock is taken again.
        directory = m_cacheDirectory;
    }
    const TileFileKey key = TileFileKey::of(*job);
    const std::string path = tilePath(directory, key);

    // Encoding takes far longer than the bookkeeping: the GUI thread's gets must not
    // wait for it. The file appears under its name only by the rename below.
    FileSystemUtils::mkpath(directory, 0777);
    std::string temporary = directory + TEMPORARY_FILE_TEMPLATE;
    bool written = false;
    // The temporary file is created in the target directory, so the later rename stays within one
    // file system.
    const int fd = ::mkstemps(&temporary[0], TEMPORARY_FILE_SUFFIX_LENGTH);
    if (fd >= 0) {
        ::close(fd);
        written = AGGBitmap::saveBitmapToFile(temporary, &tile, "png", 100);
    } else {
        // An empty temporary marks that there is nothing to unlink later.
        temporary.clear();
    }

    MapCore::CoreMutexLocker lock(m_mutex, __FILE__, __LINE__);
    // A changed directory means setCapacity or destroy ran while this thread encoded. The finished
    // file must not land in a directory the cache no longer answers for.
    if (m_capacity == 0 || directory != m_cacheDirectory) {
        // Disabled or destroyed while the tile was encoded.
        if (!temporary.empty()) {
            ::unlink(temporary.c_str());
        }
        return;
    }
    // The rename replaces any older file of the same tile at once, so get sees either the old file
    // or the new one, never half of either.
    written = written && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!written) {
        if (!temporary.empty()) {
            ::unlink(temporary.c_str());
        }
        if (m_failedWrites > MAX_FAILED_WRITES) {
            m_capacity = 0;
        }
        ++m_failedWrites;
        return;
    }
    // Any success resets the count, so only failures in a row can disable the cache.
    m_failedWrites = 0;
    // The index learns of the tile only after its file is complete under the final name.
    m_jobFileMap->putTile(key, path);
}

void FileSystemTileCache::setCapacity(int capacity)
{
    MapCore::CoreMutexLocker lock(m_mutex, __FILE__, __LINE__);
    // Once destroyed, the cache cannot be re-enabled.
    if (capacity == m_capacity || m_destroyed) {
        return;
    }
    m_capacity = checkCapacity(capacity);
    if (m_capacity == 0) {
        // The old index stays; nothing is answered until a capacity is set again.
        return;
    }
    // A new index of the new capacity is filled from the old entries, so a smaller capacity is
    // applied through putTile.
    auto resized = std::make_shared<JobFileMap>(m_capacity);
    for (const auto& entry : m_jobFileMap->entriesByHash()) {
        resized->putTile(entry.first, entry.second);
    }
    // Files the old index could not delete move to the new one, and the old list is emptied, so
    // the same list is never kept by both indexes.
    resized->undeletedFiles = m_jobFileMap->undeletedFiles;
    m_jobFileMap->undeletedFiles.clear();
    m_jobFileMap = resized;
    // The bitmap is made here too, because a cache that started disabled never created one.
    if (!m_loadBitmap) {
        m_loadBitmap = std::make_shared<AGGBitmap>(m_tileSize, m_tileSize, 4);
    }
}

void FileSystemTileCache::clear()
{
    MapCore::CoreMutexLocker lock(m_mutex, __FILE__, __LINE__);
    // Files go before the entries, since deleteAllFiles needs the entries to find them.
    m_jobFileMap->deleteAllFiles();
    m_jobFileMap->clear();
}

void FileSystemTileCache::destroy()
{
    MapCore::CoreMutexLocker lock(m_mutex, __FILE__, __LINE__);
    if (m_destroyed) {
        return;
    }
    m_destroyed = true;
    // The capacity is read before it is zeroed; a cache that was disabled deletes nothing, even if
    // files remain on disk.
    const int capacity = m_capacity;
    m_capacity = 0;
    if (capacity == 0 || m_cacheDirectory.empty()) {
        return;
    }
    // Only a successful write keeps the tiles. A failed serialization falls through to deleting
    // them, so no unindexed tiles are left behind.
    if (m_persistent && serializeMap(m_cacheDirectory, *m_jobFileMap)) {
        return;
    }
    m_jobFileMap->deleteAllFiles();
    m_jobFileMap->clear();
    deleteCacheFiles(m_cacheDirectory);
}

bool FileSystemTileCache::serializeMap(const std::string& cacheDirectory, const JobFileMap& index)
{
    if (cacheDirectory.empty()) {
        return false;
    }
    const auto records = index.entriesByHash();
    std::vector<unsigned char> data;
    // The count is written first and the records follow in entriesByHash order, matching the
    // layout parseIndex reads.
    appendLittleEndian(data, static_cast<uint32_t>(records.size()), 4);
    for (const auto& record : records) {
        const std::string& path = record.second;
        if (path.size() > static_cast<std::size_t>(MAX_PATH_LENGTH)) {
            // One over-long path fails the whole index. In destroy this leads to deleting the
            // tiles.
            return false;
        }
        appendLittleEndian(data, static_cast<uint64_t>(record.first.tileX), 8);
        appendLittleEndian(data, static_cast<uint64_t>(record.first.tileY), 8);
        appendLittleEndian(data, record.first.zoomLevel, 1);
        appendLittleEndian(data, static_cast<uint32_t>(record.first.hash), 4);
        appendLittleEndian(data, static_cast<uint32_t>(path.size()), 4);
        data.insert(data.end(), path.begin(), path.end());
    }

    // A crash or a full disk while writing must not leave a torn index behind: the old
    // one is replaced only by a complete new one.
    std::string temporary = cacheDirectory + TEMPORARY_FILE_TEMPLATE;
    const int fd = ::mkstemps(&temporary[0], TEMPORARY_FILE_SUFFIX_LENGTH);
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < data.size()) {
        const ssize_t wrote = ::write(fd, data.data() + done, data.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        ok = wrote > 0;
        if (ok) {
            done += static_cast<std::size_t>(wrote);
        }
    }
    ok = ok && ::fsync(fd) == 0;
    struct stat st {};
    // Comparing the file size with the buffer confirms that every byte reached the file before the
    // rename makes it the index.
    ok = ok && ::fstat(fd, &st) == 0 && st.st_size == static_cast<off_t>(data.size());
    // close runs even after an earlier failure, so the descriptor is always released; a failing
    // close also counts as failure.
    ok = (::close(fd) == 0) && ok;
    const std::string target = cacheDirectory + "/" + SERIALIZATION_FILE_NAME;
    // The index file is replaced only after all the earlier steps have succeeded.
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
    }
    return ok;
}

std::shared_ptr<JobFileMap> FileSystemTileCache::deserializeMap(const std::string& cacheDirectory, int capacity)
{
    if (cacheDirectory.empty()) {
        return nullptr;
    }
    std::vector<unsigned char> data;
    bool exists = false;
    std::vector<IndexRecord> records;
    if (!readWholeFile(cacheDirectory + "/" + SERIALIZATION_FILE_NAME, largestIndexSize(capacity), data, exists)) {
        if (!exists) {
            return nullptr;
        }
        // The file exists but is too long, not a regular file or unreadable, so it is treated like
        // a damaged index.
        deleteCacheFiles(cacheDirectory);
        return std::make_shared<JobFileMap>(capacity);
    }
    if (!parseIndex(data, records)) {
        // Nothing of a damaged index can be trusted, not even which tiles are complete.
        deleteCacheFiles(cacheDirectory);
        return std::make_shared<JobFileMap>(capacity);
    }
    auto index = std::make_shared<JobFileMap>(capacity);
    for (const IndexRecord& record : records) {
        // The path is rebuilt from the key, so it always lies in this directory whatever the file
        // recorded.
        const std::string path = tilePath(cacheDirectory, record.key);
        if (isRegularFile(path)) {
            // The file check means the index starts with only tiles that still exist on disk, in
            // the stored order.
            index->putTile(record.key, path);
        }
    }
    return index;
}

bool FileSystemTileCache::isUsableCacheRoot(const std::string& cacheRoot)
{
    // A relative root is refused before normalizing, because its meaning would depend on the
    // working directory.
    if (cacheRoot.empty() || cacheRoot.front() != '/') {
        return false;
    }
    const std::string normalized = normalizeAbsolute(cacheRoot);
    if (normalized.empty() || normalized == "/") {
        return false;
    }
    std::vector<std::string> homes;
    // Both Qt's idea of home and the password database entry are checked, since the two can
    // differ.
    homes.push_back(QDir::homePath().toStdString());
    if (const passwd* user = ::getpwuid(::getuid())) {
        if (user->pw_dir) {
            homes.emplace_back(user->pw_dir);
        }
    }
    std::vector<std::string> candidates{normalized};
    // realpath resolves links, so a root that is a link to "/" or to the home directory is refused
    // too. When the path does not exist yet, only the normalized text is checked.
    if (char* resolved = ::realpath(normalized.c_str(), nullptr)) {
        candidates.emplace_back(resolved);
        std::free(resolved);
    }
    for (const std::string& candidate : candidates) {
        if (candidate == "/") {
            return false;
        }
        for (const std::string& home : homes) {
            // The home path is normalized too, so "/home/u/" and "/home/u" compare equal.
            if (!home.empty() && home.front() == '/' && normalizeAbsolute(home) == candidate) {
                return false;
            }
        }
    }
    return true;
}

bool FileSystemTileCache::deleteAllCachedMaps(const std::string& cacheRoot)
{
    if (!isUsableCacheRoot(cacheRoot)) {
        return false;
    }
    const int rootFd = ::open(cacheRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        // A root that cannot be opened is created instead; success then means an empty cache root
        // exists.
        return FileSystemUtils::mkpath(cacheRoot, 0777) == 0;
    }
    DIR* root = ::fdopendir(rootFd);
    if (!root) {
        ::close(rootFd);
        return false;
    }
    std::vector<std::string> mapDirectories;
    // Names are collected before anything is removed, so the directory is not changed while
    // readdir walks it.
    while (const dirent* entry = ::readdir(root)) {
        if (!isCacheIdName(entry->d_name)) {
            continue;
        }
        struct stat st {};
        // Links named like an id are skipped, so deleting never follows one out of the root.
        if (::fstatat(rootFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            mapDirectories.emplace_back(entry->d_name);
        }
    }
    for (const std::string& name : mapDirectories) {
        const int mapFd = ::openat(rootFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (mapFd < 0) {
            continue;
        }
        // deleteCacheFilesAt takes ownership of mapFd and closes it. The directory is removed only
        // if nothing but cache files was in it, because AT_REMOVEDIR fails on a non-empty
        // directory.
        deleteCacheFilesAt(mapFd);
        ::unlinkat(rootFd, name.c_str(), AT_REMOVEDIR);
    }
    ::closedir(root);
    return true;
}

void FileSystemTileCache::deleteCacheFiles(const std::string& cacheDirectory)
{
    if (cacheDirectory.empty()) {
        return;
    }
    // O_NOFOLLOW refuses a directory path that is itself a link.
    const int fd = ::open(cacheDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // rmdir succeeds only when the directory is empty, so other files keep it alive.
    deleteCacheFilesAt(fd);
    ::rmdir(cacheDirectory.c_str());
}

void FileSystemTileCache::deleteCacheFilesAt(int directoryFd)
{
    // The descriptor passes to the DIR stream and is closed with it, or closed directly when
    // fdopendir fails.
    DIR* directory = ::fdopendir(directoryFd);
    if (!directory) {
        ::close(directoryFd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        // Temporary files end in ".tile" too, so leftovers from an interrupted put or serializeMap
        // are removed with the tiles.
        if (name == SERIALIZATION_FILE_NAME || MapCore::StringHelpers::endsWith(name, IMAGE_FILE_NAME_EXTENSION)) {
            names.push_back(name);
        }
    }
    for (const std::string& name : names) {
        struct stat st {};
        // Links go as links; directories that happen to carry the name stay.
        if (::fstatat(directoryFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
            ::unlinkat(directoryFd, name.c_str(), 0);
        }
    }
    ::closedir(directory);
}

} // namespace MapGenerator
