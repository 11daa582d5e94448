/*
 * Tests the online map engine, which builds each tile's URL from a template and fetches tiles over
 * HTTP. It checks URL building, the built-in sources and an engine's starting view. Then
 * OnlineEngineTest wires a view, job queue, frame buffer, both tile caches, a DownloadMapRenderer
 * and a WatchedWorker by hand. Its tiles come from a local TestHttpServer. A test queues jobs,
 * counts the ends of transfers through signal spies on each slot's downloader, and then checks the
 * server's requests, the view's pixels and the caches. The last test goes through
 * switchMapGenerator to check the whole path from an opened template to a drawn tile.
 */
#include "canvas/AGGBitmap.h"
#include "core/CoreMutexLocker.h"
#include "core/DownloadMapSource.h"
#include "core/MapSettings.h"
#include "core/MercatorProjection.h"
#include "core/Tile.h"
#include "mapview/DownloadMapRenderer.h"
#include "mapview/DownloadMapWorker.h"
#include "mapview/FileSystemTileCache.h"
#include "mapview/FrameBuffer.h"
#include "mapview/InMemoryTileCache.h"
#include "mapview/JobQueue.h"
#include "mapview/MapViewPosition.h"
#include "mapview/QHttpDownloader.h"
#include "mapview/QtDownloadMapRendererThread.h"
#include "mapview/support/CoreApplication.h"
#include "mapview/support/TestHttpServer.h"
#include "mapview/support/TestMapView.h"
#include "renderer/DebugSettings.h"
#include "renderer/MapGeneratorJob.h"
#include "renderer/support/RenderTestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

using MapGenerator::DownloadMapRenderer;
using MapGenerator::DownloadMapSource;
using MapGenerator::DownloadMapWorker;
using MapGenerator::MapGeneratorJob;
using MapGeneratorTest::TestHttpServer;

namespace {

// This bound also serves as the idle time-out and transfer limit in the failure cases that must
// fail from the server's answer itself.
constexpr int kWaitMs = 60000; // a bound for a failing test only

// The job's source string is the URL template itself, so jobs made from the same template and tile
// compare equal to a job already in the caches.
std::shared_ptr<MapGeneratorJob> makeJob(int64_t x, int64_t y, uint8_t zoom, const std::string& source)
{
    return std::make_shared<MapGeneratorJob>(std::make_shared<MapCore::Tile>(x, y, zoom), source, nullptr,
                                             std::make_shared<MapGenerator::DebugSettings>(false, false, false));
}

std::shared_ptr<DownloadMapSource> localSource(const TestHttpServer& server)
{
    // The template points every request at the local server, so each path a test checks has the
    // form /zoom/x/y.png.
    return std::make_shared<DownloadMapSource>("Local", server.url("/%z/%x/%y.png").toStdString(), 0, 18,
                                               "Mozilla Firefox", "auto", "(C) test", false, -1);
}

// The colour the test server paints tile (x, y) in, as the frame buffer stores it.
MapGeneratorTest::Rgba serverColour(int64_t x, int64_t y)
{
    // For tile (4, 7), r is 160 and g is 280 & 0xFF, which is 24; b and a are fixed.
    MapGeneratorTest::Rgba colour;
    colour.r = static_cast<int>((x * 40) & 0xFF);
    colour.g = static_cast<int>((y * 40) & 0xFF);
    colour.b = 0x80;
    colour.a = 0xFF;
    return colour;
}

// The cases show that only the first %x is replaced, that a template without placeholders passes
// through unchanged, and that placeholders may come in any order. The last case uses 4194303,
// which is 2^22 - 1, the largest tile index at zoom 22.
TEST(DownloadMapRendererUrl, FirstOccurrenceOfEachPlaceholderIsReplaced)
{
    const struct {
        const char* urlTemplate;
        int64_t x;
        int64_t y;
        uint8_t zoom;
        const char* expected;
    } cases[] = {
        {"http://h/%z/%x/%y.png", 4, 7, 3, "http://h/3/4/7.png"},
        {"http://h/%x/%x/%y", 4, 7, 3, "http://h/4/%x/7"},
        {"http://h/tile.png", 4, 7, 3, "http://h/tile.png"},
        {"http://h/%y-%x-%z", 0, 1, 1, "http://h/1-0-1"},
        {"http://h/%z/%x/%y", 4194303, 4194302, 22, "http://h/22/4194303/4194302"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DownloadMapRenderer::buildTileUrl(c.urlTemplate, MapCore::Tile(c.x, c.y, c.zoom)), c.expected)
            << c.urlTemplate;
    }
}

TEST(DownloadMapRendererSources, BuiltInSourcesAreSharedHttpsAndTheDefaultIsACopy)
{
    // The second vector starts with one null entry but still ends up with four, so the call fills
    // the vector in place of appending to it.
    std::vector<std::shared_ptr<DownloadMapSource>> first;
    std::vector<std::shared_ptr<DownloadMapSource>> second{nullptr};
    DownloadMapRenderer::getAvailableDownloadSources(first);
    DownloadMapRenderer::getAvailableDownloadSources(second);
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 4u);
    const char* names[] = {"OpenStreetMap", "OpenCycleMap", "MapQuest-OSM", "MapQuest Open Aerial"};
    for (size_t i = 0; i < 4; ++i) {
        // Equal pointers across the two calls show that the sources are shared objects rather than
        // new ones on each call.
        EXPECT_EQ(first[i], second[i]);
        EXPECT_EQ(first[i]->name, names[i]);
        EXPECT_EQ(first[i]->url.rfind("https://", 0), 0u) << first[i]->url;
    }
    const std::shared_ptr<DownloadMapSource> defaultMap = DownloadMapRenderer::getDefaultOnlineMap();
    ASSERT_TRUE(defaultMap);
    // The default map is a separate object that carries the first source's URL, so changing it
    // leaves the shared source untouched.
    EXPECT_NE(defaultMap, first[0]);
    EXPECT_EQ(defaultMap->url, first[0]->url);
    EXPECT_EQ(defaultMap->name, "OpenStreetMap");
}

TEST(DownloadMapRendererSources, StartPositionAndZoomLimitOfAnOnlineMap)
{
    MapGeneratorTest::ensureCoreApplication();
    DownloadMapRenderer renderer;
    EXPECT_EQ(renderer.mapType, MapGenerator::MapJobProcessor::MAP_TYPE_ONLINE);
    EXPECT_DOUBLE_EQ(renderer.getStartPoint().latitude, 51.4770578);
    EXPECT_DOUBLE_EQ(renderer.getStartPoint().longitude, -0.0005038);
    EXPECT_EQ(renderer.getStartZoomLevel(), 2);
    std::vector<std::shared_ptr<DownloadMapSource>> sources;
    DownloadMapRenderer::getAvailableDownloadSources(sources);
    // Choosing the third built-in source caps the zoom at 18. The renderer keeps four download
    // slots whatever source is set.
    renderer.setMapSource(sources[2]);
    EXPECT_EQ(renderer.getZoomLevelMax(), 18);
    EXPECT_EQ(renderer.getSlots().size(), 4u);
}

// The download worker with a record of how it rests: whether its last look for work
// found any, and how many work steps it has taken.
class WatchedWorker : public DownloadMapWorker {
public:
    using DownloadMapWorker::DownloadMapWorker;
    // The thread is stopped here, before this class's fields are destroyed and its overrides stop
    // being called, because the thread may still be inside hasWork or doWork.
    ~WatchedWorker() override { stopThread(); }

    // This starts true, so a wait for it to become false cannot pass before the worker has looked
    // for work at least once.
    std::atomic<bool> foundWork{true};
    std::atomic<int> steps{0};

protected:
    bool hasWork() override
    {
        // Each look is recorded, so a test can see that the worker's last look found nothing,
        // which happens when every slot is busy.
        const bool found = DownloadMapWorker::hasWork();
        foundWork = found;
        return found;
    }
    void doWork() override
    {
        // Counting the steps lets a test show that the worker takes none while it sleeps.
        ++steps;
        DownloadMapWorker::doWork();
    }
};

// An online map engine on a 256 x 256 view centred on tile (4, 7) at zoom level 3, its
// tiles served by a local server; built by hand so that only the download path runs.
class OnlineEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MapGeneratorTest::ensureCoreApplication();
        ASSERT_TRUE(cacheRoot.isValid());
        MapCore::MapSettings* settings = MapCore::MapSettings::getInstance();
        // Each setting changed here is saved first and restored in TearDown, because MapSettings
        // is a shared singleton.
        savedAgent = settings->userAgent;
        savedCacheDir = settings->tileCacheDir;
        savedPersistent = settings->persistentMapCache;
        settings->userAgent = "Tesselin-Online-Test";
        settings->tileCacheDir = cacheRoot.path().toStdString() + "/";
        settings->persistentMapCache = true;

        ASSERT_TRUE(server.start());
        server.serveTiles(256);
        urlTemplate = server.url("/%z/%x/%y.png").toStdString();

        // The view parts are built by hand in place of a full map generator switch, so that only
        // the download path runs.
        view.createViewParts();
        view.jobQueue = std::make_shared<MapGenerator::JobQueue>(&view);
        view.frameBuffer = std::make_shared<MapGenerator::FrameBuffer>(&view);
        view.frameBuffer->onSizeChanged();
        view.inMemoryTileCache = std::make_shared<MapGenerator::InMemoryTileCache>(20);
        view.fileSystemTileCache = std::make_shared<MapGenerator::FileSystemTileCache>(20, 7);
        view.fileSystemTileCache->setPersistent(true);
        // A centre of 4.5 * 256 pixels horizontally and 7.5 * 256 vertically at zoom 3 is the
        // middle of tile (4, 7). The view pixel (128, 128) of the 256 x 256 view therefore shows
        // that tile.
        const double centreX = 4.5 * 256;
        const double centreY = 7.5 * 256;
        view.mapViewPosition->setCenter(MapCore::GeoPoint(MapCore::MercatorProjection::pixelYToLatitude(centreY, 3, 256),
                                                          MapCore::MercatorProjection::pixelXToLongitude(centreX, 3, 256)));
        view.mapViewPosition->setZoomLevel(3);

        renderer = std::make_shared<DownloadMapRenderer>();
        renderer->setMapSource(localSource(server));
        for (auto* slot : renderer->getSlots()) {
            // Each slot is cast to its thread class to reach its downloader. Tests change the
            // downloaders' limits and attach spies to them.
            QHttpDownloader* downloader = static_cast<QtDownloadMapRendererThread*>(slot)->getDownloader();
            // Generous for a loaded machine; the failure cases shorten them.
            downloader->setTimeout(5000);
            downloader->setTransferLimit(10000);
            downloaders.push_back(downloader);
        }
        view.mapJobProcessor = renderer;
        // The worker starts before it is given the renderer. Nothing is queued yet, so it has no
        // job to hand over in that gap.
        worker = std::make_unique<WatchedWorker>(&view);
        worker->start();
        worker->setDatabaseRenderer(renderer);
    }

    void TearDown() override
    {
        // The worker goes first so its thread no longer uses the renderer or the view. The caches
        // built from the settings are dropped before the saved settings come back.
        worker.reset();
        view.mapJobProcessor.reset();
        renderer.reset();
        view.fileSystemTileCache.reset();
        MapCore::MapSettings* settings = MapCore::MapSettings::getInstance();
        settings->userAgent = savedAgent;
        settings->tileCacheDir = savedCacheDir;
        settings->persistentMapCache = savedPersistent;
    }

    void queue(const std::shared_ptr<MapGeneratorJob>& job)
    {
        // The job is added before the wake-up, so a worker sleeping on its wake-up finds the job
        // when it looks.
        view.jobQueue->addJob(job);
        worker->wakeUp();
    }

    // Waits until `count` transfers have ended, well or not. The slots hear of an end
    // before the spies do, so by then each completion has been drawn, cached or dropped.
    bool awaitTransfers(int count)
    {
        return QTest::qWaitFor([&]() { return endedTransfers() >= count; }, kWaitMs);
    }

    int endedTransfers() const
    {
        // Successes and failures on all four downloaders are summed, because a job may go to any
        // slot.
        int ended = 0;
        for (const auto& spy : finishedSpies) {
            ended += spy->count();
        }
        for (const auto& spy : failedSpies) {
            ended += spy->count();
        }
        return ended;
    }

    void watchTransfers()
    {
        // Fresh spies count from zero. A test calls this before queueing, so the end of its
        // transfer cannot be missed or counted from an earlier one.
        finishedSpies.clear();
        failedSpies.clear();
        for (QHttpDownloader* downloader : downloaders) {
            finishedSpies.push_back(std::make_unique<QSignalSpy>(downloader, &QHttpDownloader::downloadFinished));
            failedSpies.push_back(std::make_unique<QSignalSpy>(downloader, &QHttpDownloader::downloadFailed));
        }
    }

    MapGeneratorTest::Rgba viewPixel(int x, int y)
    {
        // The lock keeps the worker from drawing into the front bitmap while it is read. The
        // offset is (y * width + x) * 4, so (128, 128) in a 256-wide bitmap starts at byte 131584.
        MapCore::CoreMutexLocker locker(view.frameBuffer->mutex, __FILE__, __LINE__);
        const unsigned char* p = view.frameBuffer->frontBitmap->getPixels() +
                                 (static_cast<size_t>(y) * view.frameBuffer->frontBitmap->getWidth() + x) * 4;
        MapGeneratorTest::Rgba colour;
        // The bitmap stores each pixel as blue, green, red and alpha bytes, so they are reordered
        // to compare with serverColour.
        colour.b = p[0];
        colour.g = p[1];
        colour.r = p[2];
        colour.a = p[3];
        return colour;
    }

    MapGeneratorTest::CanvasServices canvas;
    QTemporaryDir cacheRoot;
    std::string savedAgent;
    std::string savedCacheDir;
    bool savedPersistent = false;
    TestHttpServer server;
    std::string urlTemplate;
    MapGeneratorTest::TestMapView view{256, 256};
    std::shared_ptr<DownloadMapRenderer> renderer;
    std::vector<QHttpDownloader*> downloaders;
    std::unique_ptr<WatchedWorker> worker;
    std::vector<std::unique_ptr<QSignalSpy>> finishedSpies;
    std::vector<std::unique_ptr<QSignalSpy>> failedSpies;
};

TEST_F(OnlineEngineTest, DownloadedTileIsDrawnAndCached)
{
    watchTransfers();
    const MapGeneratorTest::Rgba background = viewPixel(128, 128);
    const auto job = makeJob(4, 7, 3, urlTemplate);
    queue(job);
    ASSERT_TRUE(awaitTransfers(1));

    // Exactly one request for /3/4/7.png, carrying the user agent from the settings, shows that
    // the worker built the URL from the job's tile and made no extra requests.
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests()[0].path, "/3/4/7.png");
    EXPECT_EQ(server.requests()[0].header("User-Agent"), "Tesselin-Online-Test");
    EXPECT_NE(viewPixel(128, 128), background);
    EXPECT_EQ(viewPixel(128, 128), serverColour(4, 7));
    EXPECT_TRUE(view.inMemoryTileCache->containsKey(job));
    EXPECT_TRUE(view.fileSystemTileCache->containsKey(job));
    EXPECT_GE(view.repaintCount(), 1);
    EXPECT_TRUE(renderer->isReadyForNewJob());
}

TEST_F(OnlineEngineTest, TileOfAnotherZoomLevelGoesOnlyToTheDiskCache)
{
    watchTransfers();
    const auto job = makeJob(20, 30, 5, urlTemplate);
    queue(job);
    ASSERT_TRUE(awaitTransfers(1));
    // The one ended transfer is a success, because only finished signals add up to one.
    EXPECT_EQ(finishedSpies[0]->count() + finishedSpies[1]->count() + finishedSpies[2]->count() +
                  finishedSpies[3]->count(),
              1);
    // The view shows zoom 3, so a zoom-5 tile is kept only on disk and not in the memory cache
    // that feeds the view.
    EXPECT_FALSE(view.inMemoryTileCache->containsKey(job));
    EXPECT_TRUE(view.fileSystemTileCache->containsKey(job));
}

TEST_F(OnlineEngineTest, CachedJobIsDroppedWithoutARequest)
{
    const auto job = makeJob(4, 7, 3, urlTemplate);
    MapGenerator::AGGBitmap tile(256, 256, 4);
    view.inMemoryTileCache->put(job, tile);
    queue(job);
    // An empty queue alone does not prove that no request went out, so the short wait gives a late
    // request time to reach the server.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return view.jobQueue->isEmpty(); }, kWaitMs));
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(OnlineEngineTest, AtMostFourDownloadsRunAtOnce)
{
    TestHttpServer::Response stall;
    stall.stall = true;
    server.setDefaultResponse(stall);
    server.serveTiles(0);
    for (int64_t x = 0; x < 8; ++x) {
        queue(makeJob(x, 7, 3, urlTemplate));
    }
    // With every answer stalled, four requests fill the four slots and the other four jobs stay in
    // the queue. The 200 ms pause shows that no fifth request follows.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return server.requestCount() == 4; }, kWaitMs));
    QTest::qWait(200);
    EXPECT_EQ(server.requestCount(), 4);
    EXPECT_FALSE(renderer->isReadyForNewJob());
    EXPECT_EQ(view.jobQueue->size(), 4u);

    // Each answered stall frees its slot for the next job.
    server.setDefaultResponse(TestHttpServer::ok(TestHttpServer::pngTile(256, 0xFF00FF00u)));
    // The default answer changes first, so the four jobs that go out once the slots are freed are
    // answered rather than stalled. maxOpenRequests confirms that no more than four ever ran at
    // once.
    server.releaseStalled(TestHttpServer::ok(TestHttpServer::pngTile(256, 0xFF00FF00u)));
    EXPECT_TRUE(QTest::qWaitFor([&]() { return server.requestCount() == 8; }, kWaitMs));
    EXPECT_LE(server.maxOpenRequests(), 4);
}

// With every slot busy the worker sleeps on its own wake-up instead of polling: a freed
// slot, even one whose download failed, wakes it for the next job, and a teardown finds
// it sleeping where the interrupt ends the wait.
TEST_F(OnlineEngineTest, WorkerSleepsWhileEverySlotIsBusyAndWakesForAFreedSlot)
{
    TestHttpServer::Response stall;
    stall.stall = true;
    server.setDefaultResponse(stall);
    server.serveTiles(0);
    for (int64_t x = 0; x < 6; ++x) {
        queue(makeJob(x, 7, 3, urlTemplate));
    }
    ASSERT_TRUE(QTest::qWaitFor([&]() { return server.requestCount() == 4; }, kWaitMs));
    // Six jobs fill four slots and leave two queued. Once the worker's last look finds nothing, an
    // unchanged step count over 200 ms shows that it sleeps and does not poll.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !worker->foundWork; }, kWaitMs))
        << "the worker keeps looking for work while every slot is busy";
    const int steps = worker->steps;
    QTest::qWait(200);
    EXPECT_EQ(worker->steps, steps);
    EXPECT_FALSE(worker->foundWork);
    EXPECT_EQ(view.jobQueue->size(), 2u);

    // Failed downloads free their slots too; the two waiting jobs go out without any
    // other wake-up.
    server.releaseStalled(TestHttpServer::status(404));
    EXPECT_TRUE(QTest::qWaitFor([&]() { return server.requestCount() == 6; }, kWaitMs));
    EXPECT_TRUE(view.jobQueue->isEmpty());

    // Busy again with jobs waiting: the teardown interrupts the sleeping worker.
    for (int64_t x = 0; x < 4; ++x) {
        // With two slots still held, two of the four new jobs go out, bringing the total to eight
        // requests, and two wait. interrupt must then end the worker's sleep so that wait returns.
        queue(makeJob(x, 6, 3, urlTemplate));
    }
    ASSERT_TRUE(QTest::qWaitFor([&]() { return server.requestCount() == 8; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !worker->foundWork; }, kWaitMs));
    EXPECT_EQ(view.jobQueue->size(), 2u);
    worker->interrupt();
    EXPECT_TRUE(worker->wait(kWaitMs));
    worker.reset();
}

TEST_F(OnlineEngineTest, EveryFailureLeavesTheTileUndrawnAndUncachedAndAsksAgainLater)
{
    // A second server stands for another origin. Its request count must stay at zero, which shows
    // that a cross-origin redirect is never followed.
    TestHttpServer otherOrigin;
    ASSERT_TRUE(otherOrigin.start());
    otherOrigin.serveTiles(256);

    TestHttpServer::Response stall;
    stall.stall = true;
    TestHttpServer::Response drip = TestHttpServer::ok(TestHttpServer::pngTile(256, 0xFF0000FFu));
    drip.dripBytes = 16;
    drip.dripIntervalMs = 50;
    TestHttpServer::Response closeMidBody = TestHttpServer::ok(TestHttpServer::pngTile(256, 0xFF0000FFu));
    closeMidBody.closeAfterBytes = 40;
    QByteArray noBody;

    // Only the two cases about the client's own limits get short ones; every other
    // failure must come from the answer itself, however slow the machine.
    constexpr int kShortIdleMs = 300;
    constexpr int kShortTransferMs = 800;
    const struct {
        TestHttpServer::Response response;
        int idleTimeoutMs;
        int transferLimitMs;
        const char* what;
    } cases[] = {
        {TestHttpServer::status(404, "no tile"), kWaitMs, kWaitMs, "404"},
        {TestHttpServer::redirect(otherOrigin.url("/3/4/7.png").toLatin1()), kWaitMs, kWaitMs,
         "redirect to another origin"},
        {TestHttpServer::ok("<html>not a tile</html>", "text/html"), kWaitMs, kWaitMs, "non-image body"},
        {TestHttpServer::ok(noBody), kWaitMs, kWaitMs, "200 without a body"},
        {TestHttpServer::ok(TestHttpServer::pngTile(5000, 0xFF0000FFu)), kWaitMs, kWaitMs,
         "picture far larger than a tile"},
        {stall, kShortIdleMs, kWaitMs, "stall before the first byte"},
        // A piece every 50 ms keeps the idle time-out away; the whole takes seconds.
        {drip, kWaitMs, kShortTransferMs, "drip past the overall limit"},
        {closeMidBody, kWaitMs, kWaitMs, "close mid-body"},
    };
    // A request the client gave up on may reach the test server after the failure: the
    // server runs on this thread's event loop, behind the client's own thread.
    const auto serverHasBeenAsked = [&](int requests) {
        return QTest::qWaitFor([&]() { return server.requestCount() >= requests; }, kWaitMs) &&
               server.requestCount() == requests;
    };
    int expectedRequests = 0;
    for (const auto& c : cases) {
        // Each case sets every downloader's limits, because its job may go to any slot.
        for (QHttpDownloader* downloader : downloaders) {
            downloader->setTimeout(c.idleTimeoutMs);
            downloader->setTransferLimit(c.transferLimitMs);
        }
        server.setResponse("/3/4/7.png", c.response);
        watchTransfers();
        const int viewRepaints = view.repaintCount();
        const MapGeneratorTest::Rgba before = viewPixel(128, 128);
        const auto job = makeJob(4, 7, 3, urlTemplate);
        queue(job);
        ASSERT_TRUE(awaitTransfers(1)) << c.what;
        ++expectedRequests;
        EXPECT_TRUE(serverHasBeenAsked(expectedRequests)) << c.what << ": " << server.requestCount();
        // The pixel, the repaint count, both caches and the renderer's readiness all stay as
        // before, so a failed transfer draws nothing, stores nothing and leaves no slot stuck.
        EXPECT_EQ(viewPixel(128, 128), before) << c.what;
        EXPECT_EQ(view.repaintCount(), viewRepaints) << c.what;
        EXPECT_FALSE(view.inMemoryTileCache->containsKey(job)) << c.what;
        EXPECT_FALSE(view.fileSystemTileCache->containsKey(job)) << c.what;
        EXPECT_TRUE(renderer->isReadyForNewJob()) << c.what;

        // The next redraw queues the tile again and it is fetched anew.
        watchTransfers();
        // The same job queued again makes a second request, so nothing in the caches or renderer
        // remembers the failure. Eight cases at two requests each come to sixteen requests.
        queue(job);
        ASSERT_TRUE(awaitTransfers(1)) << c.what;
        ++expectedRequests;
        EXPECT_TRUE(serverHasBeenAsked(expectedRequests)) << c.what << ": " << server.requestCount();
    }
    EXPECT_EQ(otherOrigin.requestCount(), 0);
}

TEST_F(OnlineEngineTest, RedirectWithinTheSameOriginBringsTheTile)
{
    server.setResponse("/3/4/7.png", TestHttpServer::redirect("/tiles/3/4/7.png"));
    server.setResponse("/tiles/3/4/7.png", TestHttpServer::ok(TestHttpServer::pngTile(256, 0xFF112233u)));
    watchTransfers();
    const auto job = makeJob(4, 7, 3, urlTemplate);
    queue(job);
    ASSERT_TRUE(awaitTransfers(1));
    // Two requests, the redirect and its target, show that a redirect within the same origin is
    // followed.
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_TRUE(view.inMemoryTileCache->containsKey(job));
    // The tile colour 0xFF112233 is drawn as r 0x11, g 0x22 and b 0x33, so the value passed to
    // pngTile lists alpha, red, green and blue from the highest byte down.
    MapGeneratorTest::Rgba expected;
    expected.r = 0x11;
    expected.g = 0x22;
    expected.b = 0x33;
    expected.a = 0xFF;
    EXPECT_EQ(viewPixel(128, 128), expected);
}

TEST_F(OnlineEngineTest, DestroyedRendererStartsNothingAndIgnoresLateCompletions)
{
    TestHttpServer::Response stall;
    stall.stall = true;
    server.setResponse("/3/4/7.png", stall);
    watchTransfers();
    queue(makeJob(4, 7, 3, urlTemplate));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return server.requestCount() == 1; }, kWaitMs));

    const MapGeneratorTest::Rgba before = viewPixel(128, 128);
    // destroy runs while the one transfer is still stalled. The answer released after it must then
    // produce no end signal and no drawing.
    renderer->destroy();
    server.releaseStalled(TestHttpServer::ok(TestHttpServer::pngTile(256, 0xFF0000FFu)));
    QTest::qWait(100);
    EXPECT_EQ(endedTransfers(), 0);
    EXPECT_EQ(viewPixel(128, 128), before);
    // After destroy the renderer refuses new jobs and reports that it is not ready.
    EXPECT_FALSE(renderer->executeJob(makeJob(4, 7, 3, urlTemplate), nullptr));
    EXPECT_FALSE(renderer->isReadyForNewJob());
}

TEST_F(OnlineEngineTest, RendererReleasedWithTransfersUnderWay)
{
    TestHttpServer::Response stall;
    stall.stall = true;
    server.setDefaultResponse(stall);
    server.serveTiles(0);
    for (int64_t x = 3; x < 6; ++x) {
        queue(makeJob(x, 7, 3, urlTemplate));
    }
    ASSERT_TRUE(QTest::qWaitFor([&]() { return server.requestCount() == 3; }, kWaitMs));
    // The worker goes first so its thread no longer hands jobs to the renderer. The downloader
    // pointers came from the renderer's slots and are cleared along with it.
    worker.reset();
    view.mapJobProcessor.reset();
    downloaders.clear();
    renderer.reset();
    server.releaseStalled(TestHttpServer::ok(TestHttpServer::pngTile(256, 0xFF0000FFu)));
    QTest::qWait(50);
    // Three transfers are stalled when the renderer goes. Their late answers must not repaint the
    // view.
    EXPECT_EQ(view.repaintCount(), 0);
}

} // namespace

namespace {

// The whole road through the map view: opening a tile server's template builds the
// online engine, and the first redraw fetches, draws and caches the visible tiles.
TEST(OnlineMapView, OpenedTemplateIsFetchedDrawnAndCached)
{
    MapGeneratorTest::ensureCoreApplication();
    MapGeneratorTest::CanvasServices canvas;
    QTemporaryDir cacheRoot;
    ASSERT_TRUE(cacheRoot.isValid());
    MapCore::MapSettings* settings = MapCore::MapSettings::getInstance();
    const std::string savedCacheDir = settings->tileCacheDir;
    const bool savedPersistent = settings->persistentMapCache;
    const std::shared_ptr<MapCore::MapPosition> savedStart = settings->startMapPosition;
    settings->tileCacheDir = cacheRoot.path().toStdString() + "/";
    // The cache is not persistent, and the saved start position is cleared so the online map's own
    // start applies. All three settings are restored after the view's scope ends.
    settings->persistentMapCache = false;
    settings->startMapPosition.reset();

    TestHttpServer server;
    ASSERT_TRUE(server.start());
    server.serveTiles(256);
    const std::string urlTemplate = server.url("/%z/%x/%y.png").toStdString();
    {
        MapGeneratorTest::TestMapView view(256, 256);
        ASSERT_TRUE(view.switchMapGenerator(MapGenerator::MapJobProcessor::MAP_TYPE_ONLINE, -1, nullptr, urlTemplate));
        // A template that matches no built-in source is treated as a custom map with a zoom limit
        // of 22.
        EXPECT_EQ(view.getZoomLevelMax(), 22); // a "Custom map"
        // The start of an online map: zoom level 2 near Greenwich, inside tile (1, 1).
        ASSERT_EQ(view.getMapViewPosition()->getZoomLevel(), 2);
        // At zoom 2 there are four tiles in each direction. A latitude near 51.48 lies in row 1,
        // and a longitude just west of zero lies in column 1, so the centre tile is (1, 1).
        const auto centreJob = makeJob(1, 1, 2, urlTemplate);
        EXPECT_TRUE(QTest::qWaitFor([&]() { return view.inMemoryTileCache->containsKey(centreJob); }, kWaitMs));
        EXPECT_GE(view.repaintCount(), 1);
        bool centreRequested = false;
        // Other visible tiles may be requested too, so the test only checks that the centre tile's
        // path is among the requests.
        for (const auto& request : server.requests()) {
            centreRequested = centreRequested || request.path == "/2/1/1.png";
        }
        EXPECT_TRUE(centreRequested);
    }
    settings->tileCacheDir = savedCacheDir;
    settings->persistentMapCache = savedPersistent;
    settings->startMapPosition = savedStart;
}

} // namespace
