/*
 * Tests for a disk-backed tile cache. It stores each tile as a file named x_y_zoom.tile in a
 * per-cache directory under the configured root, and on destruction writes an index file,
 * cache.ser, that a later cache with the same id reads back. The fixture points the process-wide
 * settings at a temporary root and installs a PNG codec, and TearDown restores both so no test
 * leaks into the next. IndexBytes writes index files by hand, valid or broken, so the tests can
 * check which ones the reader accepts. The cases cover eviction, damaged indexes, refused roots,
 * concurrent access, and deleting only files the cache owns.
 */
#include "mapview/FileSystemTileCache.h"
#include "mapview/support/TileCacheFixtures.h"
#include "renderer/support/RenderTestSupport.h"

#include "canvas/AGGBitmap.h"
#include "canvas/PngFileReader.h"
#include "core/FileSystemUtils.h"
#include "core/MapSettings.h"
#include "core/support/PeakMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using MapGenerator::FileSystemTileCache;
using MapGenerator::JobFileMap;
using MapGenerator::TileFileKey;
using MapGeneratorTest::TemporaryFolder;
using MapGeneratorTest::TileCacheFixtures;

namespace {

// Tile edge in pixels, given to every cache as its tile size; a bitmap of any other edge, such as
// TILE * 2, is refused by such a cache.
constexpr int TILE = 16;

// Uses lstat, so a symbolic link counts as present even when its target is gone, and the link
// itself is what gets tested.
bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Creates or truncates the file. The default one-byte content is not a decodable picture, so the
// tests use it where only a file's existence matters.
void touch(const std::string& path, const std::string& content = "x")
{
    std::ofstream(path, std::ios::binary) << content;
}

// Missing or unreadable directories give an empty set, so comparing with {} also holds after the
// directory has been removed.
std::set<std::string> listDirectory(const std::string& path)
{
    std::set<std::string> names;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.insert(name);
            }
        }
        ::closedir(dir);
    }
    return names;
}

// The bytes of an index file, field by field, little-endian.
class IndexBytes {
public:
    // Goes through the unsigned type so negatives come out in two's complement; for example, -1
    // gives the bytes FF FF FF FF.
    IndexBytes& i32(int32_t v) { return put(static_cast<uint32_t>(v), 4); }
    IndexBytes& i64(int64_t v) { return put(static_cast<uint64_t>(v), 8); }
    IndexBytes& u8(uint8_t v) { return put(v, 1); }
    IndexBytes& text(const std::string& s)
    {
        bytes += s;
        return *this;
    }
    // One whole record with its path.
    IndexBytes& record(int64_t x, int64_t y, uint8_t zoom, int32_t hash, const std::string& path)
    {
        // Field order is x (8 bytes), y (8), zoom (1), hash (4), path length (4), then the path
        // with no terminator; with the path "ab", the record is 25 + 2 = 27 bytes.
        return i64(x).i64(y).u8(zoom).i32(hash).i32(static_cast<int32_t>(path.size())).text(path);
    }
    // Replaces any existing file, so one path can be rewritten with a new case each round.
    void writeTo(const std::string& path) const { std::ofstream(path, std::ios::binary) << bytes; }

    // Public so a test can compare a written index byte for byte.
    std::string bytes;

private:
    // Emits the n lowest bytes, least significant first; put(0x0102, 4) gives 02 01 00 00.
    IndexBytes& put(uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i) {
            bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
        return *this;
    }
};

class DiskCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root is built by appending "tiles/" to this path; an empty path would make it
        // relative, and a cache refuses a relative root.
        ASSERT_FALSE(folder.path().empty());
        // The settings object is a shared singleton, so its old root, persistence flag and codec
        // are saved here to be put back in TearDown.
        settings = MapCore::MapSettings::getInstance();
        savedRoot = settings->tileCacheDir;
        savedPersistent = settings->persistentMapCache;
        savedPng = MapGenerator::AGGBitmap::m_pngProcessor;
        // Tile writes and reads go through this codec; some tests reset it so that every write
        // fails.
        MapGenerator::AGGBitmap::m_pngProcessor = std::make_shared<PngFileReader>();
        root = folder.path() + "tiles/";
        settings->tileCacheDir = root;
        // With this flag off, put stores nothing; the WritesOnlyWhileTheSettingsKeepTheCache case
        // turns it off.
        settings->persistentMapCache = true;
    }
    void TearDown() override
    {
        settings->tileCacheDir = savedRoot;
        settings->persistentMapCache = savedPersistent;
        MapGenerator::AGGBitmap::m_pngProcessor = savedPng;
    }

    // No trailing slash; for example, id 7 gives root + "7".
    std::string directoryOf(int cacheId) const { return root + std::to_string(cacheId); }
    // Expected file name of a tile; (7, 4, 7, 3) gives root + "7/4_7_3.tile".
    std::string tileFile(int cacheId, int64_t x, int64_t y, int zoom) const
    {
        return directoryOf(cacheId) + "/" + std::to_string(x) + "_" + std::to_string(y) + "_" +
               std::to_string(zoom) + ".tile";
    }
    // Only names ending in .tile, so the index and other files do not count as tiles.
    std::set<std::string> tileFiles(int cacheId) const
    {
        std::set<std::string> tiles;
        for (const std::string& name : listDirectory(directoryOf(cacheId))) {
            // Needs at least one character before the suffix, so a bare ".tile" is left out.
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".tile") == 0) {
                tiles.insert(name);
            }
        }
        return tiles;
    }

    TemporaryFolder folder;
    MapCore::MapSettings* settings = nullptr;
    std::string root;
    std::string savedRoot;
    bool savedPersistent = false;
    std::shared_ptr<ImageFormatInterface> savedPng;
};

// The first cache is made persistent before its scope ends, so its destruction leaves the tiles
// plus an index that the second cache reads.
TEST_F(DiskCacheTest, TilesSurviveARestartThroughTheIndexFile)
{
    const auto a = TileCacheFixtures::job(4, 7, 3);
    const auto b = TileCacheFixtures::job(0, 0, 0);
    const auto c = TileCacheFixtures::job(100, 200, 12);
    {
        // Arguments are capacity, cache id (the directory name under the root) and tile size.
        FileSystemTileCache cache(10, 7, TILE);
        cache.setPersistent(true);
        cache.put(a, *TileCacheFixtures::tile(TILE, 0x010203));
        cache.put(b, *TileCacheFixtures::tile(TILE, 0x040506));
        cache.put(c, *TileCacheFixtures::tile(TILE, 0x070809));
        EXPECT_TRUE(exists(tileFile(7, 4, 7, 3)));
        EXPECT_EQ(tileFiles(7), (std::set<std::string>{"4_7_3.tile", "0_0_0.tile", "100_200_12.tile"}));
    }
    // Nothing but the tiles and the index is left behind.
    EXPECT_EQ(listDirectory(directoryOf(7)),
              (std::set<std::string>{"4_7_3.tile", "0_0_0.tile", "100_200_12.tile", "cache.ser"}));

    // Reads cache.ser in its constructor; no put is made on this instance.
    FileSystemTileCache restarted(10, 7, TILE);
    EXPECT_EQ(restarted.size(), 3u);
    // Each job is paired with the colour its tile was filled with, so a wrong file behind a key
    // would show.
    for (const auto& [job, seed] : {std::make_pair(a, 0x010203u), std::make_pair(b, 0x040506u),
                                    std::make_pair(c, 0x070809u)}) {
        // A job made anew after the restart is the same key.
        const auto again = TileCacheFixtures::job(job->tile->tileX, job->tile->tileY, job->tile->zoomLevel);
        ASSERT_TRUE(restarted.containsKey(again));
        const auto bitmap = restarted.get(again);
        ASSERT_TRUE(bitmap);
        EXPECT_TRUE(TileCacheFixtures::isUniform(*bitmap, seed));
    }
    // Another source's job for the same tile is not the same key.
    EXPECT_FALSE(restarted.containsKey(TileCacheFixtures::job(4, 7, 3, 1.0f, "other.map")));
}

TEST_F(DiskCacheTest, IndexRecordsComeBackInHashOrderAndSkipMissingFiles)
{
    const std::string dir = directoryOf(3);
    ASSERT_EQ(FileSystemUtils::mkpath(dir, 0777), 0);
    JobFileMap index(10);
    // The first field orders the keys in entriesByHash: -9, 7, 50.
    const std::vector<TileFileKey> keys = {{50, 1, 1, 1}, {-9, 2, 3, 4}, {7, 0, 0, 0}};
    for (const TileFileKey& key : keys) {
        const std::string path = FileSystemTileCache::tilePath(dir, key);
        touch(path);
        index.putTile(key, path);
    }
    // Written while all three files exist, so the file holds three records.
    ASSERT_TRUE(FileSystemTileCache::serializeMap(dir, index));
    ::unlink(FileSystemTileCache::tilePath(dir, keys[2]).c_str());

    const auto read = FileSystemTileCache::deserializeMap(dir, 10);
    ASSERT_TRUE(read);
    // Two entries, not three: a record whose tile file is missing is skipped on reading.
    const auto entries = read->entriesByHash();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, keys[1]);
    EXPECT_EQ(entries[1].first, keys[0]);
    EXPECT_EQ(entries[1].second, FileSystemTileCache::tilePath(dir, keys[0]));

    // The records of the index file stand in ascending order of hash.
    std::ifstream in(dir + "/cache.ser", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    IndexBytes expected;
    // Count 3, in hash order -9, 7, 50, matching what serializeMap wrote before the unlink.
    expected.i32(3);
    for (const TileFileKey& key : {keys[1], keys[2], keys[0]}) {
        expected.record(key.tileX, key.tileY, key.zoomLevel, key.hash, FileSystemTileCache::tilePath(dir, key));
    }
    EXPECT_EQ(bytes, expected.bytes);

    // Neither call creates the missing directory; both report failure.
    EXPECT_FALSE(FileSystemTileCache::deserializeMap(folder.path() + "nowhere", 10));
    EXPECT_FALSE(FileSystemTileCache::serializeMap(folder.path() + "nowhere", index));
}

TEST_F(DiskCacheTest, RecordsBeyondTheCapacityEvictTheEarliestRead)
{
    const std::string dir = directoryOf(5);
    ASSERT_EQ(FileSystemUtils::mkpath(dir, 0777), 0);
    IndexBytes index;
    // Three records with hashes 100, 101 and 102, read in file order.
    index.i32(3);
    for (int x = 0; x < 3; ++x) {
        touch(tileFile(5, x, 0, 2));
        index.record(x, 0, 2, 100 + x, tileFile(5, x, 0, 2));
    }
    index.writeTo(dir + "/cache.ser");

    // Capacity 2: reading the third record evicts the first one read (x = 0) and deletes its file,
    // leaving 1_0_2 and 2_0_2.
    FileSystemTileCache cache(2, 5, TILE);
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(tileFiles(5), (std::set<std::string>{"1_0_2.tile", "2_0_2.tile"}));
}

// A label for SCOPED_TRACE with the bytes of one broken index.
struct DamagedIndex {
    const char* name;
    IndexBytes bytes;
};

// Every file breaks one limit of the format. Each one holds a record of tile 1/1/1
// whose file exists, so a reader that took the damaged file would index it.
std::vector<DamagedIndex> damagedIndexes(const std::string& validPath)
{
    std::vector<DamagedIndex> cases;
    // The bytes are moved into the case list, so each builder chain is used once.
    auto add = [&](const char* name, IndexBytes bytes) { cases.push_back({name, std::move(bytes)}); };
    // Count 2, but the second record stops after its x and y fields.
    add("truncated record", IndexBytes().i32(2).record(1, 1, 1, 5, validPath).i64(0).i64(0));
    // Count of a million with one record present.
    add("count beyond the file size", IndexBytes().i32(1000000).record(1, 1, 1, 5, validPath));
    add("largest count", IndexBytes().i32(INT32_MAX).record(1, 1, 1, 5, validPath));
    // Count -1 as a signed 32-bit value.
    add("negative count", IndexBytes().i32(-1).record(1, 1, 1, 5, validPath));
    // The second record carries a 2049-byte path.
    add("path too long", IndexBytes().i32(2).record(1, 1, 1, 5, validPath).record(0, 0, 0, 6, std::string(2049, 'a')));
    // Path length field of -4, with real path bytes following.
    add("negative path length", IndexBytes().i32(1).i64(1).i64(1).u8(1).i32(5).i32(-4).text(validPath));
    // Declares 2048 path bytes, but fewer follow before the end of the file.
    add("path length past the end", IndexBytes().i32(1).i64(1).i64(1).u8(1).i32(5).i32(2048).text(validPath));
    add("zoom above 22", IndexBytes().i32(2).record(1, 1, 1, 5, validPath).record(0, 0, 23, 6, validPath));
    // At zoom 1, tile coordinates run from 0 to 1, so x = 2 lies outside the level.
    add("tile outside its zoom level", IndexBytes().i32(2).record(1, 1, 1, 5, validPath).record(2, 0, 1, 6, validPath));
    add("negative tile", IndexBytes().i32(2).record(1, 1, 1, 5, validPath).record(-1, 0, 1, 6, validPath));
    add("trailing bytes", IndexBytes().i32(1).record(1, 1, 1, 5, validPath).text("junk"));
    // Two bytes, fewer than the four bytes of the count.
    add("shorter than a count", IndexBytes().text("\x01\x00"));
    return cases;
}

TEST_F(DiskCacheTest, DamagedIndexIsDroppedWithOnlyTheCachesOwnFiles)
{
    const std::string dir = directoryOf(9);
    const std::string outside = folder.path() + "outside/";
    for (DamagedIndex& c : damagedIndexes(tileFile(9, 1, 1, 1))) {
        SCOPED_TRACE(c.name);
        // Made again each round because the previous round's cache may have removed them.
        ASSERT_EQ(FileSystemUtils::mkpath(dir + "/nested", 0777), 0);
        ASSERT_EQ(FileSystemUtils::mkpath(outside, 0777), 0);
        // The record's tile file exists, so an empty cache can only mean the whole index was
        // rejected.
        touch(tileFile(9, 1, 1, 1));
        touch(dir + "/stray.tile");
        touch(dir + "/notes.txt");
        touch(dir + "/nested/deep.tile");
        touch(root + "sibling.tile");
        touch(outside + "1_1_1.tile");
        // Overwrites whatever index the previous round's cache left.
        c.bytes.writeTo(dir + "/cache.ser");

        {
            FileSystemTileCache cache(10, 9, TILE);
            EXPECT_EQ(cache.getCapacity(), 10);
            EXPECT_EQ(cache.size(), 0u);
            EXPECT_FALSE(cache.containsKey(TileCacheFixtures::job(1, 1, 1)));
            // The index and the top-level .tile files are deleted; other names and the
            // subdirectory stay.
            EXPECT_EQ(listDirectory(dir), (std::set<std::string>{"notes.txt", "nested"}));
            // Persistent, so destruction keeps the directory; the next round overwrites its index
            // anyway.
            cache.setPersistent(true);
        }
        EXPECT_TRUE(exists(dir + "/nested/deep.tile"));
        EXPECT_TRUE(exists(root + "sibling.tile"));
        EXPECT_TRUE(exists(outside + "1_1_1.tile"));
    }
}

// An index longer than any this cache writes for its capacity is not even read: a sparse
// 3 GiB "cache.ser" cost three gigabytes, or ended the program, at every open of its map.
TEST_F(DiskCacheTest, IndexLongerThanTheCacheWritesIsDroppedUnread)
{
    const std::string dir = directoryOf(15);
    ASSERT_EQ(FileSystemUtils::mkpath(dir, 0777), 0);
    touch(tileFile(15, 1, 1, 1));
    touch(dir + "/notes.txt");
    const std::string index = dir + "/cache.ser";
    // A valid record, then zeros up to 3 GiB, which take no room on the disk.
    IndexBytes().i32(1).record(1, 1, 1, 5, tileFile(15, 1, 1, 1)).writeTo(index);
    // Grows the file to 3 GiB of zeros; on a filesystem with sparse files this takes no disk
    // blocks.
    ASSERT_EQ(::truncate(index.c_str(), 3LL << 30), 0);

    // Measures the process's memory growth while the oversized index is handled.
    TestSupport::PeakMemory peak;
    ASSERT_TRUE(peak.start()) << peak.error();
    {
        FileSystemTileCache cache(10, 15, TILE);
        EXPECT_EQ(cache.getCapacity(), 10);
        EXPECT_EQ(cache.size(), 0u);
        // The rejected index is deleted together with the tile file it names; notes.txt stays.
        EXPECT_EQ(listDirectory(dir), std::set<std::string>{"notes.txt"});
    }
    // Less than 64 MiB of growth shows the 3 GiB body was never read into memory.
    EXPECT_LT(peak.growth(), 64LL << 20);

    // The longest index a cache of this capacity writes, every path as long as allowed,
    // is read.
    IndexBytes longest;
    // Ten records at full path length is the largest index a capacity-10 cache writes, so the
    // reader's size limit must still admit it.
    longest.i32(10);
    for (int x = 0; x < 10; ++x) {
        // The tile files exist at their positions; the paths in the records are filler and are not
        // used.
        touch(tileFile(15, x, 0, 4));
        longest.record(x, 0, 4, 100 + x, std::string(FileSystemTileCache::MAX_PATH_LENGTH, 'p'));
    }
    longest.writeTo(index);
    FileSystemTileCache cache(10, 15, TILE);
    // All ten are kept, so the size bound does not cut off a legitimate maximal file.
    EXPECT_EQ(cache.size(), 10u);
    // Persistent, so destruction keeps the files and writes an index instead of deleting them.
    cache.setPersistent(true);
}

TEST_F(DiskCacheTest, PathsInTheIndexAreNeverUsed)
{
    // The records point outside the cache; the cache goes by the tiles' positions.
    const std::string outside = folder.path() + "outside/";
    ASSERT_EQ(FileSystemUtils::mkpath(outside, 0777), 0);
    ASSERT_EQ(FileSystemUtils::mkpath(directoryOf(4), 0777), 0);
    touch(outside + "victim-a");
    touch(outside + "victim-b");
    touch(tileFile(4, 0, 0, 1));
    touch(tileFile(4, 1, 0, 1));
    IndexBytes()
        .i32(3)
        .record(0, 0, 1, 10, outside + "victim-a")
        .record(1, 0, 1, 11, "../../outside/victim-b")
        // Its own file is missing: the escaping path must not count as the tile.
        .record(1, 1, 1, 12, outside + "victim-a")
        .writeTo(directoryOf(4) + "/cache.ser");

    {
        // Capacity 1: reading evicts the first record and deletes its tile file.
        FileSystemTileCache cache(1, 4, TILE);
        // 1/1/1 is dropped because its own file is missing; of 0/0/1 and 1/0/1, capacity 1 keeps
        // the later one.
        EXPECT_EQ(cache.size(), 1u);
        EXPECT_FALSE(exists(tileFile(4, 0, 0, 1)));
        // Not persistent, so destruction deletes the cache's files and its emptied directory, as
        // checked below.
        cache.setPersistent(false);
    }
    // Files named by paths in the records survive both the eviction and the destruction.
    EXPECT_TRUE(exists(outside + "victim-a"));
    EXPECT_TRUE(exists(outside + "victim-b"));
    EXPECT_FALSE(exists(directoryOf(4)));
}

TEST_F(DiskCacheTest, EvictionDeletesTheEvictedTilesFile)
{
    // Capacity 2, id 1: the third put evicts the first entry (x = 1) and removes its file.
    FileSystemTileCache cache(2, 1, TILE);
    cache.put(TileCacheFixtures::job(1, 0, 5), *TileCacheFixtures::tile(TILE, 1));
    cache.put(TileCacheFixtures::job(2, 0, 5), *TileCacheFixtures::tile(TILE, 2));
    cache.put(TileCacheFixtures::job(3, 0, 5), *TileCacheFixtures::tile(TILE, 3));
    EXPECT_FALSE(cache.containsKey(TileCacheFixtures::job(1, 0, 5)));
    EXPECT_EQ(tileFiles(1), (std::set<std::string>{"2_0_5.tile", "3_0_5.tile"}));
}

TEST_F(DiskCacheTest, APositionPutAgainUnderAnotherHashKeepsOneEntryAndOneFile)
{
    FileSystemTileCache cache(3, 2, TILE);
    const auto before = TileCacheFixtures::job(6, 6, 4, 1.0f, "first.map");
    const auto after = TileCacheFixtures::job(6, 6, 4, 1.0f, "second.map");
    // The two jobs must differ in hash, or the case would not exercise a changed key.
    ASSERT_NE(before->hashCodeValue, after->hashCodeValue);
    cache.put(before, *TileCacheFixtures::tile(TILE, 0x111111));
    cache.put(after, *TileCacheFixtures::tile(TILE, 0x222222));
    // Both jobs map to the same file name, so the second put replaces the entry rather than adding
    // one.
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_FALSE(cache.containsKey(before));
    EXPECT_EQ(tileFiles(2), std::set<std::string>{"6_6_4.tile"});
    const auto bitmap = cache.get(after);
    ASSERT_TRUE(bitmap);
    EXPECT_TRUE(TileCacheFixtures::isUniform(*bitmap, 0x222222));

    // Filling the cache up evicts the entry once; the file goes with it exactly then.
    cache.put(TileCacheFixtures::job(0, 0, 4), *TileCacheFixtures::tile(TILE, 3));
    cache.put(TileCacheFixtures::job(1, 0, 4), *TileCacheFixtures::tile(TILE, 4));
    EXPECT_TRUE(exists(tileFile(2, 6, 6, 4)));
    // The fourth entry evicts 6/6/4, the oldest put; its file is removed only now, not at the
    // replacement above.
    cache.put(TileCacheFixtures::job(2, 0, 4), *TileCacheFixtures::tile(TILE, 5));
    EXPECT_FALSE(exists(tileFile(2, 6, 6, 4)));
    EXPECT_EQ(cache.size(), 3u);
}

TEST_F(DiskCacheTest, WritesOnlyWhileTheSettingsKeepTheCache)
{
    // With persistence off in the settings, put stores nothing and writes no file.
    settings->persistentMapCache = false;
    FileSystemTileCache cache(5, 6, TILE);
    const auto job = TileCacheFixtures::job(1, 2, 3);
    cache.put(job, *TileCacheFixtures::tile(TILE, 1));
    EXPECT_FALSE(cache.containsKey(job));
    EXPECT_TRUE(tileFiles(6).empty());
    // Tiles of another size are refused as well.
    settings->persistentMapCache = true;
    // A 32-pixel tile against a 16-pixel cache is refused even with persistence back on.
    cache.put(job, *TileCacheFixtures::tile(TILE * 2, 1));
    EXPECT_FALSE(cache.containsKey(job));
}

TEST_F(DiskCacheTest, MissingOrDamagedTileFileIsAMiss)
{
    FileSystemTileCache cache(5, 8, TILE);
    const auto gone = TileCacheFixtures::job(1, 0, 3);
    const auto broken = TileCacheFixtures::job(2, 0, 3);
    cache.put(gone, *TileCacheFixtures::tile(TILE, 1));
    cache.put(broken, *TileCacheFixtures::tile(TILE, 2));
    ::unlink(tileFile(8, 1, 0, 3).c_str());
    touch(tileFile(8, 2, 0, 3), "not a picture");
    for (const auto& job : {gone, broken}) {
        // containsKey answers from the index alone, so it still says yes before the file is read.
        EXPECT_TRUE(cache.containsKey(job));
        // A missing file or an undecodable one yields no bitmap, and that failed get also removes
        // the entry.
        EXPECT_FALSE(cache.get(job));
        EXPECT_FALSE(cache.containsKey(job));
    }
}

// After a change of the scale factor the tiles of the last runs are of the old size; the
// program's codecs would stretch them to fit, blurred.
TEST_F(DiskCacheTest, TilesOfAnotherTileSizeAreNotServed)
{
    MapGeneratorTest::CanvasServices codecsAndScaler;
    const auto job = TileCacheFixtures::job(4, 7, 3);
    {
        FileSystemTileCache before(10, 9, TILE);
        before.setPersistent(true);
        before.put(job, *TileCacheFixtures::tile(TILE, 0x102030));
    }
    // Same id, so the index written by the 16-pixel cache is read, but the tile size is now 32.
    FileSystemTileCache larger(10, 9, 2 * TILE);
    larger.setPersistent(true);
    EXPECT_FALSE(larger.get(job));
    // The failed get also dropped the entry, so the caller sees a miss and draws the tile again.
    EXPECT_FALSE(larger.containsKey(job)) << "the worker draws it anew";

    // The tile drawn at the new size takes the old file's place and is served.
    larger.put(job, *TileCacheFixtures::tile(2 * TILE, 0x405060));
    EXPECT_EQ(tileFiles(9), std::set<std::string>{"4_7_3.tile"});
    const auto bitmap = larger.get(job);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->getWidth(), 2 * TILE);
    EXPECT_TRUE(TileCacheFixtures::isUniform(*bitmap, 0x405060));
}

TEST_F(DiskCacheTest, HeldBitmapIsNotOverwrittenByTheNextGet)
{
    FileSystemTileCache cache(5, 8, TILE);
    const auto a = TileCacheFixtures::job(1, 0, 3);
    const auto b = TileCacheFixtures::job(2, 0, 3);
    cache.put(a, *TileCacheFixtures::tile(TILE, 0xAA));
    cache.put(b, *TileCacheFixtures::tile(TILE, 0xBB));
    // Both bitmaps are held at once; the first must keep its own pixels after the second get.
    const auto first = cache.get(a);
    ASSERT_TRUE(first);
    const auto second = cache.get(b);
    ASSERT_TRUE(second);
    EXPECT_TRUE(TileCacheFixtures::isUniform(*first, 0xAA));
    EXPECT_TRUE(TileCacheFixtures::isUniform(*second, 0xBB));
}

TEST_F(DiskCacheTest, RepeatedWriteFailuresDisableTheCache)
{
    FileSystemTileCache cache(5, 8, TILE);
    // Without a PNG encoder every write fails.
    MapGenerator::AGGBitmap::m_pngProcessor.reset();
    const auto tile = TileCacheFixtures::tile(TILE, 1);
    // Eleven failures in a row leave the cache enabled.
    for (int i = 0; i < 11; ++i) {
        cache.put(TileCacheFixtures::job(i, 0, 5), *tile);
    }
    EXPECT_EQ(cache.getCapacity(), 5);
    // A success resets the count.
    MapGenerator::AGGBitmap::m_pngProcessor = std::make_shared<PngFileReader>();
    // One successful write, of 0_0_5, sets the failure count back to zero.
    cache.put(TileCacheFixtures::job(0, 0, 5), *tile);
    MapGenerator::AGGBitmap::m_pngProcessor.reset();
    for (int i = 0; i < 11; ++i) {
        cache.put(TileCacheFixtures::job(i, 0, 5), *tile);
    }
    EXPECT_EQ(cache.getCapacity(), 5);
    // The twelfth failure in a row disables the cache: capacity 0, and its entries are gone.
    cache.put(TileCacheFixtures::job(20, 0, 5), *tile);
    EXPECT_EQ(cache.getCapacity(), 0);
    EXPECT_FALSE(cache.containsKey(TileCacheFixtures::job(0, 0, 5)));
    // No temporary file is left behind by a failed write.
    EXPECT_EQ(listDirectory(directoryOf(8)), std::set<std::string>{"0_0_5.tile"});
}

TEST_F(DiskCacheTest, ClearDeletesTheIndexedTilesAndKeepsTheDirectory)
{
    FileSystemTileCache cache(5, 8, TILE);
    cache.put(TileCacheFixtures::job(1, 0, 3), *TileCacheFixtures::tile(TILE, 1));
    cache.put(TileCacheFixtures::job(2, 0, 3), *TileCacheFixtures::tile(TILE, 2));
    // Clears the entries and their files but keeps the directory, so later puts still work.
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_TRUE(tileFiles(8).empty());
    EXPECT_TRUE(exists(directoryOf(8)));
    cache.put(TileCacheFixtures::job(1, 0, 3), *TileCacheFixtures::tile(TILE, 1));
    EXPECT_TRUE(cache.containsKey(TileCacheFixtures::job(1, 0, 3)));
}

TEST_F(DiskCacheTest, NonPersistentDestroyDeletesOnlyTheCachesOwnFiles)
{
    // The cache setting points at a folder of the user's.
    const std::string userDir = directoryOf(11);
    ASSERT_EQ(FileSystemUtils::mkpath(userDir + "/photos", 0777), 0);
    touch(userDir + "/letter.txt");
    touch(userDir + "/photos/holiday.tile");
    touch(root + "keep.tile");

    // Id 11 is the user's folder itself, so destruction must not sweep files it did not make.
    FileSystemTileCache cache(5, 11, TILE);
    cache.put(TileCacheFixtures::job(1, 0, 3), *TileCacheFixtures::tile(TILE, 1));
    // Not in the index, yet it lies at the top level with the .tile suffix, and the listing below
    // shows it is deleted too.
    touch(userDir + "/unindexed.tile");
    cache.setPersistent(false);
    // After setPersistent(false), destroy deletes top-level tile files; the text file, the
    // subfolder and its contents stay.
    cache.destroy();
    EXPECT_EQ(listDirectory(userDir), (std::set<std::string>{"letter.txt", "photos"}));
    EXPECT_TRUE(exists(userDir + "/photos/holiday.tile"));
    EXPECT_TRUE(exists(root + "keep.tile"));
    // Destroyed: the cache answers nothing more and a second destroy does nothing.
    EXPECT_FALSE(cache.containsKey(TileCacheFixtures::job(1, 0, 3)));
    // A second destroy on the destroyed cache must have no effect.
    cache.destroy();

    // An emptied directory goes; a directory that is a link is left alone.
    const std::string linkedTarget = folder.path() + "linked/";
    ASSERT_EQ(FileSystemUtils::mkpath(linkedTarget, 0777), 0);
    touch(linkedTarget + "precious.tile");
    // Id 12's directory is a symbolic link to another folder.
    ASSERT_EQ(::symlink(linkedTarget.c_str(), directoryOf(12).c_str()), 0);
    {
        // Destroyed without setPersistent(true); precious.tile, behind the link, is left in place.
        FileSystemTileCache linked(5, 12, TILE);
        linked.put(TileCacheFixtures::job(1, 0, 3), *TileCacheFixtures::tile(TILE, 1));
    }
    EXPECT_TRUE(exists(linkedTarget + "precious.tile"));
    {
        // The same lifetime with a plain directory removes the tile and the then-empty directory.
        FileSystemTileCache plain(5, 13, TILE);
        plain.put(TileCacheFixtures::job(1, 0, 3), *TileCacheFixtures::tile(TILE, 1));
    }
    EXPECT_FALSE(exists(directoryOf(13)));
}

TEST_F(DiskCacheTest, AFailedIndexWriteDeletesTheTilesLikeATemporaryCache)
{
    FileSystemTileCache cache(5, 14, TILE);
    cache.put(TileCacheFixtures::job(1, 0, 3), *TileCacheFixtures::tile(TILE, 1));
    // Persistent, so destruction would normally write an index and keep the tiles.
    cache.setPersistent(true);
    // A directory in the index file's place makes the rename fail.
    ASSERT_EQ(::mkdir((directoryOf(14) + "/cache.ser").c_str(), 0777), 0);
    touch(directoryOf(14) + "/cache.ser/inside");
    // The index cannot replace a directory, so destroy falls back to deleting the tiles; the
    // obstructing directory and its contents stay.
    cache.destroy();
    EXPECT_EQ(listDirectory(directoryOf(14)), std::set<std::string>{"cache.ser"});
    EXPECT_TRUE(exists(directoryOf(14) + "/cache.ser/inside"));
}

TEST_F(DiskCacheTest, UnusableCacheRootDisablesTheCache)
{
    // getcwd with a null buffer allocates the string, which is freed at the end.
    char* cwd = ::getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    // A relative root would resolve inside the temporary folder, which is checked below to stay
    // empty.
    ASSERT_EQ(::chdir(folder.path().c_str()), 0);
    const char* home = std::getenv("HOME");
    // Empty, relative, the filesystem root, a path that climbs back to it, and the home directory.
    for (const std::string& hostile : {std::string(), std::string("relative/"), std::string("/"),
                                       std::string("/tmp/../"), std::string(home ? home : "/")}) {
        SCOPED_TRACE(hostile);
        settings->tileCacheDir = hostile;
        // A refused root disables the cache: capacity 0 and an empty directory name.
        FileSystemTileCache cache(5, 424242, TILE);
        EXPECT_EQ(cache.getCapacity(), 0);
        EXPECT_EQ(cache.getCacheDirectory(), "");
        cache.put(TileCacheFixtures::job(1, 0, 3), *TileCacheFixtures::tile(TILE, 1));
        EXPECT_FALSE(cache.containsKey(TileCacheFixtures::job(1, 0, 3)));
    }
    EXPECT_EQ(listDirectory(folder.path()), std::set<std::string>{});
    // With root "/" and id 424242, no directory was created at the top of the filesystem.
    EXPECT_FALSE(exists("/424242"));
    ASSERT_EQ(::chdir(cwd), 0);
    std::free(cwd);
}

TEST_F(DiskCacheTest, ClearingAllCachedMapsTouchesOnlyPerMapTilesAndIndexes)
{
    const std::string outside = folder.path() + "outside/";
    // Per-map directories are "12" and "-3"; "007" and "docs" are not plain integer names.
    for (const std::string& dir : {root + "12", root + "-3", root + "007", root + "docs", outside}) {
        ASSERT_EQ(FileSystemUtils::mkpath(dir, 0777), 0);
    }
    touch(root + "keep.txt");
    touch(root + "top.tile");
    touch(root + "cache.ser");
    touch(root + "12/1_2_3.tile");
    touch(root + "12/cache.ser");
    touch(root + "12/notes.txt");
    touch(root + "-3/0_0_0.tile");
    touch(root + "007/0_0_0.tile");
    touch(root + "docs/report.tile");
    touch(outside + "linked.tile");
    // "5" is an integer name, but it is a symbolic link to a folder outside the root.
    ASSERT_EQ(::symlink(outside.c_str(), (root + "5").c_str()), 0);

    // Only directories named by a plain integer are swept: their tiles and index go, other files
    // stay, and "-3", left empty, is removed.
    EXPECT_TRUE(FileSystemTileCache::deleteAllCachedMaps(root));
    EXPECT_EQ(listDirectory(root), (std::set<std::string>{"keep.txt", "top.tile", "cache.ser", "12", "007",
                                                          "docs", "5"}));
    EXPECT_EQ(listDirectory(root + "12"), std::set<std::string>{"notes.txt"});
    // A leading zero makes "007" a name the sweep skips.
    EXPECT_TRUE(exists(root + "007/0_0_0.tile"));
    EXPECT_TRUE(exists(root + "docs/report.tile"));
    // The link "5" is not followed, so the folder it points to keeps its file.
    EXPECT_TRUE(exists(outside + "linked.tile"));

    const char* home = std::getenv("HOME");
    // Empty, relative, "/", "//", a path climbing to the filesystem root, and home are all
    // refused, and false is returned.
    for (const std::string& refused : {std::string(), std::string("tiles/"), std::string("/"),
                                       std::string("//"), root + "../../../../../../../../",
                                       std::string(home ? home : "/")}) {
        EXPECT_FALSE(FileSystemTileCache::deleteAllCachedMaps(refused)) << refused;
    }
    // A root that does not exist yet is made.
    EXPECT_TRUE(FileSystemTileCache::deleteAllCachedMaps(folder.path() + "fresh/"));
    EXPECT_TRUE(exists(folder.path() + "fresh"));
}

TEST_F(DiskCacheTest, ConcurrentPutsAndGets)
{
    // Capacity 30 with 40 positions, so puts keep evicting while the reader gets.
    FileSystemTileCache cache(30, 15, TILE);
    std::atomic<bool> done{false};
    std::atomic<int> wrongPixels{0};
    // Counts gets that return a bitmap of the wrong colour; a miss is allowed.
    std::thread reader([&] {
        while (!done) {
            // Position i is always filled with colour 0x1000 + i, so any other colour means a
            // mixed-up tile.
            for (int i = 0; i < 40; ++i) {
                if (auto bitmap = cache.get(TileCacheFixtures::job(i, 0, 9))) {
                    if (!TileCacheFixtures::isUniform(*bitmap, static_cast<uint32_t>(0x1000 + i))) {
                        ++wrongPixels;
                    }
                }
            }
        }
    });
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 40; ++i) {
            const auto tile = TileCacheFixtures::tile(TILE, static_cast<uint32_t>(0x1000 + i));
            cache.put(TileCacheFixtures::job(i, 0, 9), *tile);
        }
    }
    // Atomic, so the reader sees it and leaves its loop before the join.
    done = true;
    reader.join();
    EXPECT_EQ(wrongPixels.load(), 0);
    // Eviction kept 30 entries and deleted each evicted file, so entries and files agree.
    EXPECT_EQ(cache.size(), 30u);
    EXPECT_EQ(tileFiles(15).size(), 30u);
}

} // namespace
