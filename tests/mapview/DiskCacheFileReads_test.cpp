// The disk cache reads a tile's file once, into memory, and checks and decodes those
// bytes; what cannot be one of its tiles (longer than a tile's file can be, or no regular
// file at all) is not opened.
#include "mapview/FileSystemTileCache.h"
#include "mapview/support/TileCacheFixtures.h"
#include "renderer/support/RenderTestSupport.h"

#include "canvas/AGGBitmap.h"
#include "canvas/support/OpenWatch.h"
#include "core/MapSettings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

using MapGenerator::AGGBitmap;
using MapGenerator::FileSystemTileCache;
using MapGeneratorTest::TileCacheFixtures;

namespace {

constexpr int READ_TILE = 256;

// A tile no encoder can compress: the largest file the cache writes of a tile.
std::shared_ptr<AGGBitmap> noiseTile()
{
    auto bitmap = std::make_shared<AGGBitmap>(READ_TILE, READ_TILE, 4);
    std::mt19937 random(7);
    unsigned char* pixels = bitmap->getPixels();
    for (int i = 0; i < READ_TILE * READ_TILE; ++i) {
        const uint32_t value = random();
        std::memcpy(pixels + 4 * i, &value, 3);
        pixels[4 * i + 3] = 0xFF;
    }
    return bitmap;
}

std::vector<unsigned char> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

class DiskCacheReads : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.path().empty());
        settings = MapCore::MapSettings::getInstance();
        savedRoot = settings->tileCacheDir;
        savedPersistent = settings->persistentMapCache;
        settings->tileCacheDir = folder.path() + "tiles/";
        settings->persistentMapCache = true;
    }
    void TearDown() override
    {
        settings->tileCacheDir = savedRoot;
        settings->persistentMapCache = savedPersistent;
    }

    MapGeneratorTest::CanvasServices codecs;
    MapGeneratorTest::TemporaryFolder folder;
    MapCore::MapSettings* settings = nullptr;
    std::string savedRoot;
    bool savedPersistent = false;
};

// Before, a get opened a tile's file four times (its size, the checks of its chunks, the
// format and the codec) and read it three times; a pipe in its place was opened and read.
TEST_F(DiskCacheReads, ATileFileIsOpenedOnceAndNeverWhenItCannotBeATile)
{
    FileSystemTileCache cache(8, 3, READ_TILE);
    const long long rows = READ_TILE * (1 + 4LL * READ_TILE);
    const long long longest = 2 * rows + FileSystemTileCache::TILE_FILE_SLACK_BYTES;
    const auto noise = noiseTile();
    int writer = -1;
    const auto lengthen = [longest](long long more) {
        return [longest, more](const std::string& file) { ASSERT_EQ(::truncate(file.c_str(), longest + more), 0); };
    };
    const struct {
        const char* what;
        // Changes the file the cache wrote of a uniform tile; empty: the noise tile's file.
        std::function<void(const std::string& file)> change;
        bool served;
        int opens;
    } cases[] = {
        {"the cache's own file of a tile of noise", nullptr, true, 1},
        {"a tile's file followed by bytes up to the longest a tile's file can be", lengthen(0), true, 1},
        {"one byte longer", lengthen(1), false, 0},
        {"a pipe holding the head of a tile's file",
         [&writer](const std::string& file) {
             const std::vector<unsigned char> head = fileBytes(file);
             ASSERT_EQ(::unlink(file.c_str()), 0);
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
             // Held open for writing, so that an open for reading does not wait; the head
             // goes into the pipe's buffer, so that a read does not wait either.
             writer = ::open(file.c_str(), O_RDWR | O_NONBLOCK);
             ASSERT_GE(writer, 0);
             ASSERT_EQ(::write(writer, head.data(), 64), 64);
         },
         false, 0},
    };
    int x = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto job = TileCacheFixtures::job(x++, 0, 5);
        cache.put(job, c.change ? *TileCacheFixtures::tile(READ_TILE, 0x123456) : *noise);
        ASSERT_TRUE(cache.containsKey(job));
        const std::string file = cache.getCacheDirectory() + "/" + std::to_string(x - 1) + "_0_5.tile";
        if (c.change) {
            c.change(file);
        }
        OpenWatch watch;
        ASSERT_TRUE(watch.watch(file));
        const auto bitmap = cache.get(job);
        EXPECT_EQ(watch.opens(), c.opens);
        EXPECT_EQ(bitmap != nullptr, c.served);
        EXPECT_EQ(cache.containsKey(job), c.served);
        if (bitmap && !c.change) {
            EXPECT_EQ(std::memcmp(bitmap->getPixels(), noise->getPixels(), 4u * READ_TILE * READ_TILE), 0);
        }
    }
    if (writer >= 0) {
        ::close(writer);
    }
}

} // namespace
