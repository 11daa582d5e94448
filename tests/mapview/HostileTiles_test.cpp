// Tile images that declare far more than they hold, on each road a tile takes into the
// view: a finished download, a row of an SQLite tile database and a file of the disk
// cache. None is drawn or cached, and refusing them costs next to no memory: Qt's codecs
// would fill a gigabyte for the 73-byte PNG, hundreds of megabytes for the JPEG and
// gigabytes for the compressed text, and spend seconds on an arithmetic-coded tile of the
// largest size a reply may hold, a minute on a JPEG of 100,000 comments, some 17 seconds
// on a PNG whose 16 MB of image data inflate to 16 GB past its rows, and lodepng 12
// seconds on 16 MB of blocks that make nothing, packed denser than any encoder writes
// them, 6 to 8 seconds on 16 MiB of them before the rows of a 256-pixel tile, which need
// a few thousand; Qt's codec 4 seconds and lodepng 2.4 on the 200 colour profiles of a
// tile of 1.5 MB, and Qt's 3 seconds on 16 MB of empty chunks, a warning each.
#include "canvas/AGGBitmap.h"
#include "canvas/support/ImageTestFiles.h"
#include "core/MapSettings.h"
#include "core/support/PeakMemory.h"
#include "mapview/DownloadMapWorker.h"
#include "mapview/FileSystemTileCache.h"
#include "mapview/InMemoryTileCache.h"
#include "mapview/MapViewPosition.h"
#include "mapview/support/CoreApplication.h"
#include "mapview/support/TestMapView.h"
#include "mapview/support/TileCacheFixtures.h"
#include "renderer/SQLMapRenderer.h"
#include "renderer/support/RenderTestSupport.h"
#include "renderer/support/TileDatabaseWriter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using MapGenerator::AGGBitmap;
using MapGeneratorTest::TileCacheFixtures;

namespace {

struct Hostile {
    const char* what;
    std::vector<unsigned char> bytes;
};

// A 16-pixel tile with `bytes` of empty gamma chunks, which must hold four bytes.
std::vector<unsigned char> withEmptyChunks(size_t bytes)
{
    return ImageTestFiles::withChunksBeforeImageData(
        ImageTestFiles::encode(ImageTestFiles::gradientImage(16, 16), "png"),
        std::vector<std::pair<std::string, std::vector<unsigned char>>>(bytes / 12, {"gAMA", {}}));
}

std::vector<Hostile> hostileTiles()
{
    return {{"73-byte PNG whose text chunk claims a gigabyte", ImageTestFiles::pngWithOversizedChunk()},
            {"JPEG declaring 42.6 megapixels", ImageTestFiles::jpegHeader(8000, 5328)},
            {"PNG tile with compressed text inflating to 474 MB", ImageTestFiles::pngWithCompressedTextBomb()},
            {"arithmetic-coded JPEG tile, which Qt's codec reads five times slower",
             ImageTestFiles::arithmeticJpeg(ImageTestFiles::gradientImage(256, 256), false)},
            {"JPEG tile of 2,000 one-byte comments, which Qt's codec keeps in a list walked to its end for each",
             ImageTestFiles::withComments(ImageTestFiles::encode(ImageTestFiles::gradientImage(256, 256), "jpg", 90),
                                          2000, false)},
            {"PNG tile whose image data go on for 16 MiB past its rows, which Qt's codec inflates to discard",
             ImageTestFiles::withImageData(ImageTestFiles::encode(ImageTestFiles::gradientImage(256, 256), "png"),
                                           16 << 20)},
            {"PNG tile of 100,000 empty blocks with codes of their own, more than its bytes pay for",
             ImageTestFiles::withCodedBlocks(ImageTestFiles::encode(ImageTestFiles::gradientImage(256, 256), "png"),
                                             100000, ImageTestFiles::EmptyBlock::FEWEST_BITS)},
            {"256-pixel PNG tile of 2 MiB of empty blocks zlib reads, 35 times what its rows can need",
             ImageTestFiles::withCodedBlocks(ImageTestFiles::encode(ImageTestFiles::gradientImage(256, 256), "png"),
                                             ImageTestFiles::emptyBlocksIn(2 << 20, 300 * 1024))},
            {"PNG tile of 1.5 MB carrying 200 colour profiles inflating to 8 MB each",
             ImageTestFiles::withColourProfiles(ImageTestFiles::encode(ImageTestFiles::gradientImage(16, 16), "png"),
                                                200, 8000000)},
            {"PNG tile of 16 MB of empty chunks, which Qt's codec warns about one by one", withEmptyChunks(16 << 20)}};
}

bool overwrite(const std::string& path, const std::vector<unsigned char>& bytes)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::WriteOnly)
        && file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()))
        == static_cast<qint64>(bytes.size());
}

class HostileTiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        MapGeneratorTest::ensureCoreApplication();
        ASSERT_TRUE(folder.isValid());
        MapCore::MapSettings* settings = MapCore::MapSettings::getInstance();
        savedCacheDir = settings->tileCacheDir;
        savedPersistent = settings->persistentMapCache;
        settings->tileCacheDir = folder.path().toStdString() + "/";
        settings->persistentMapCache = true;
    }

    void TearDown() override
    {
        MapCore::MapSettings* settings = MapCore::MapSettings::getInstance();
        settings->tileCacheDir = savedCacheDir;
        settings->persistentMapCache = savedPersistent;
    }

    MapGeneratorTest::CanvasServices canvas;
    QTemporaryDir folder;
    std::string savedCacheDir;
    bool savedPersistent = false;
};

TEST_F(HostileTiles, AreRefusedOnEveryRoadWithoutCostingMemory)
{
    const auto job = TileCacheFixtures::job(4, 7, 3, 1.0f, "tiles");

    // The view shows tile (4, 7) at zoom level 3; downloads come back to its worker.
    MapGeneratorTest::TestMapView view(256, 256);
    view.createTileParts(1);
    view.mapViewPosition->setZoomLevel(3);
    MapGenerator::DownloadMapWorker worker(&view);

    MapGenerator::FileSystemTileCache diskCache(4, 2, 256);
    int index = 0;
    for (const Hostile& tile : hostileTiles()) {
        SCOPED_TRACE(tile.what);
        const int repaints = view.repaintCount();
        std::vector<unsigned char> body = tile.bytes;
        // A tile database holding the tile.
        const std::string database = folder.filePath(QStringLiteral("tiles%1.sqlitedb").arg(index++)).toStdString();
        ASSERT_TRUE(MapGeneratorTest::TileDatabaseWriter::write(
            database, {{4, 7, MapGeneratorTest::TileDatabaseWriter::storedZoom(3), tile.bytes}}));
        MapGenerator::SQLMapRenderer tileDatabase(MapGenerator::SQLMapRenderer::MAP_TYPE_SQLITE_TILES);
        ASSERT_TRUE(tileDatabase.setDatabase(database));
        auto target = std::make_shared<AGGBitmap>(256, 256, 4);
        // A disk cache holding a good tile, whose file is then replaced.
        diskCache.put(job, *TileCacheFixtures::tile(256, 7));
        ASSERT_TRUE(diskCache.containsKey(job));
        ASSERT_TRUE(overwrite(diskCache.getCacheDirectory() + "/4_7_3.tile", tile.bytes));

        TestSupport::PeakMemory peak;
        ASSERT_TRUE(peak.start()) << peak.error();
        QElapsedTimer timer;
        timer.start();
        worker.downloadedJob(job, body.data(), static_cast<int>(body.size()));
        EXPECT_FALSE(tileDatabase.executeJob(job, target));
        EXPECT_FALSE(diskCache.get(job));
        const long long elapsed = timer.elapsed();
        const long long growth = peak.growth();
        std::printf("%s: refused on the three roads in %lld ms, peak memory grew by %lld KiB\n", tile.what, elapsed,
                    growth / 1024);
        EXPECT_LT(growth, 16LL << 20);

        EXPECT_EQ(view.repaintCount(), repaints);
        EXPECT_FALSE(view.inMemoryTileCache->containsKey(job));
        EXPECT_FALSE(view.fileSystemTileCache->containsKey(job));
    }
}

} // namespace
