// Downloaded tile bodies, damaged at random, handed to the download worker as finished
// downloads: whatever they hold, nothing faults (the sanitizer build checks), and what
// still decodes is drawn as a tile.
#include "canvas/support/ImageTestFiles.h"
#include "core/MapSettings.h"
#include "mapview/DownloadMapWorker.h"
#include "mapview/MapViewPosition.h"
#include "mapview/support/CoreApplication.h"
#include "mapview/support/TestHttpServer.h"
#include "mapview/support/TestMapView.h"
#include "mapview/support/TileCacheFixtures.h"
#include "core/GeoPoint.h"
#include "core/MercatorProjection.h"
#include "renderer/support/RenderTestSupport.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytesOf(const QByteArray& data)
{
    return Bytes(data.begin(), data.end());
}

// Cut it short, flip bits anywhere or in the headers, overwrite a run of bytes, or write
// a large length where a chunk or segment length may stand.
Bytes mutate(const Bytes& original, std::mt19937& random)
{
    Bytes bytes = original;
    // Returns a value in [0, limit); a limit of 0 gives 0 instead of taking a remainder by zero.
    auto below = [&random](size_t limit) { return limit == 0 ? size_t(0) : static_cast<size_t>(random() % limit); };
    switch (random() % 5) {
    case 0:
        // The new size is strictly below the old one and may be zero, e.g. 1000 bytes become 0 to
        // 999.
        bytes.resize(below(bytes.size()));
        break;
    case 1:
        // One to eight flips, each toggling a single bit of a randomly chosen byte.
        for (int flips = 1 + static_cast<int>(below(8)); flips > 0; --flips) {
            bytes[below(bytes.size())] ^= static_cast<unsigned char>(1u << below(8));
        }
        break;
    case 2:
        for (int flips = 1 + static_cast<int>(below(3)); flips > 0; --flips) {
            // One to three flips, limited to the first 200 bytes, where signatures and header
            // chunks or segments lie.
            bytes[below(std::min<size_t>(bytes.size(), 200))] ^= static_cast<unsigned char>(1u << below(8));
        }
        break;
    case 3: {
        const size_t start = below(bytes.size());
        // The run is 1 to 16 bytes, clipped at the end: with 100 bytes and start 95, at most 5
        // bytes are overwritten.
        const size_t length = std::min(bytes.size() - start, 1 + below(16));
        std::fill_n(bytes.begin() + static_cast<long>(start), length, static_cast<unsigned char>(random()));
        break;
    }
    default: {
        // The start leaves room for four bytes: with 100 bytes it falls in 0 to 96, and with fewer
        // than 4 bytes it is 0 and the loop below stops at the end.
        const size_t at = below(std::max<size_t>(bytes.size(), 4) - 3);
        // Setting bit 24 makes the value at least 16,777,216, far beyond any seed's size.
        const uint32_t length = static_cast<uint32_t>(random()) | 0x01000000u;
        for (int i = 0; i < 4 && at + i < bytes.size(); ++i) {
            // Written most significant byte first.
            bytes[at + i] = static_cast<unsigned char>(length >> (24 - 8 * i));
        }
        break;
    }
    }
    return bytes;
}

TEST(TileBodyFuzz, DamagedDownloadsAreDrawnOrDropped)
{
    MapGeneratorTest::ensureCoreApplication();
    MapGeneratorTest::CanvasServices canvas;
    QTemporaryDir cacheRoot;
    ASSERT_TRUE(cacheRoot.isValid());
    MapCore::MapSettings* settings = MapCore::MapSettings::getInstance();
    // The settings object is shared, so the old cache directory is kept and put back after the
    // loop.
    const std::string savedCacheDir = settings->tileCacheDir;
    settings->tileCacheDir = cacheRoot.path().toStdString() + "/";

    // A view centred on tile (4, 7) at zoom level 3, so that every decoded tile is drawn.
    MapGeneratorTest::TestMapView view(256, 256);
    view.createTileParts(3);
    view.mapViewPosition->setCenter(MapCore::GeoPoint(MapCore::MercatorProjection::pixelYToLatitude(7.5 * 256, 3, 256),
                                                      MapCore::MercatorProjection::pixelXToLongitude(4.5 * 256, 3, 256)));
    view.mapViewPosition->setZoomLevel(3);
    MapGenerator::DownloadMapWorker worker(&view);

    const std::vector<Bytes> seeds = {
        bytesOf(MapGeneratorTest::TestHttpServer::pngTile(256, 0xFF2080C0u)),
        ImageTestFiles::encode(ImageTestFiles::gradientImage(256, 256), "jpg", 85),
        ImageTestFiles::encode(ImageTestFiles::gradientImage(256, 256).convertToFormat(QImage::Format_Indexed8), "png"),
        ImageTestFiles::encode(ImageTestFiles::gradientImage(512, 512), "png"),
        ImageTestFiles::pngWithOversizedChunk(),
        ImageTestFiles::jpegHeader(8000, 5328),
    };
    // A fixed seed makes every run mutate the same bodies in the same way.
    std::mt19937 random(20240612u);
    int drawn = 0;
    int dropped = 0;
    const int cases = 900;
    for (int i = 0; i < cases; ++i) {
        // Seeds are taken in turn, so each of the six gets 150 mutations.
        Bytes body = mutate(seeds[static_cast<size_t>(i) % seeds.size()], random);
        // A body truncated to nothing is skipped and counted neither as drawn nor as dropped.
        if (body.empty()) {
            continue;
        }
        // A higher repaint count after the call is taken to mean the body decoded and the tile was
        // drawn.
        const int repaints = view.repaintCount();
        worker.downloadedJob(MapGeneratorTest::TileCacheFixtures::job(4, 7, 3, 1.0f + static_cast<float>(i)), body.data(),
                             static_cast<int>(body.size()));
        (view.repaintCount() > repaints ? drawn : dropped) += 1;
    }
    // Restored before the expectations so that the shared setting is back even if they fail.
    settings->tileCacheDir = savedCacheDir;
    // Both roads were taken.
    EXPECT_GT(drawn, 0);
    EXPECT_GT(dropped, 0);
    // Printed for information only; the counts are checked only to be above zero.
    std::printf("%d damaged downloads drawn, %d dropped\n", drawn, dropped);
}

} // namespace
