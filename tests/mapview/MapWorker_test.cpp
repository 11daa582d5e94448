// The tile pipeline without a window: redraw queues the visible tiles or draws them from
// the caches, the tile worker renders, composes and caches them, and the assembled view
// shows every tile at its place, from rendered, memory-cached and disk-cached tiles alike.
#include "canvas/AGGBitmap.h"
#include "canvas/AGGMatrix.h"
#include "core/MercatorProjection.h"
#include "core/Tile.h"
#include "mapview/FileSystemTileCache.h"
#include "mapview/FrameBuffer.h"
#include "mapview/InMemoryTileCache.h"
#include "mapview/JobQueue.h"
#include "mapview/MapViewPosition.h"
#include "mapview/MapWorker.h"
#include "mapview/ZoomAnimator.h"
#include "mapview/support/FakeMapJobProcessor.h"
#include "mapview/support/TestMapView.h"
#include "renderer/DebugSettings.h"
#include "renderer/JobParameters.h"
#include "renderer/support/RenderTestSupport.h"
#include "rendertheme/XmlRenderTheme.h"
#include "rendertheme/support/ScopedMapSettings.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace MapGenerator;
using MapGeneratorTest::FakeMapJobProcessor;
using MapGeneratorTest::Pixels;
using MapGeneratorTest::Rgba;
using MapGeneratorTest::TestMapView;

namespace {

// The colour a spot where no tile arrived shows afterwards. Checks compare it without its alpha,
// or with the tolerance argument of Pixels::count.
const Rgba WORKER_BACKGROUND{238, 238, 255, 238};

// How long a test waits for the worker; CI under sanitizers is slow.
int workerTimeoutMs()
{
    // An unset variable gives the 20000 ms default; the variable lets a slow run allow the worker
    // more time.
    const char* value = std::getenv("TESSELIN_TEST_TIMEOUT_MS");
    return value != nullptr ? std::atoi(value) : 20000;
}

// Gives the colour the fake renderer paints a tile in, so a check can tell which tile covers a
// pixel.
Rgba colourOf(const MapCore::Tile& tile)
{
    unsigned char pixel[4];
    FakeMapJobProcessor::pixelOf(tile, pixel);
    // The pixel buffer is in blue, green, red, alpha order, so the bytes are reordered into Rgba's
    // r, g, b, a.
    return Rgba{pixel[2], pixel[1], pixel[0], pixel[3]};
}

// A view with the engine of a map file put together by hand around the fake tile source.
class Pipeline {
public:
    // With withWorker false, no MapWorker exists, so a redraw can only queue jobs or draw cached
    // tiles. The Redraw tests rely on this to inspect the queue.
    Pipeline(int width, int height, bool withWorker, const std::string& cacheRoot)
        : fake(std::make_shared<FakeMapJobProcessor>())
    {
        // Writes the shared settings before any view part is made. This points the disk cache at
        // this test's folder.
        MapCore::MapSettings::getInstance()->tileCacheDir = cacheRoot;
        MapCore::MapSettings::getInstance()->persistentMapCache = true;
        view = std::make_unique<TestMapView>(width, height);
        view->createViewParts();
        view->debugSettings = std::make_shared<DebugSettings>(false, false, false);
        view->jobParameters = std::make_shared<JobParameters>(
            std::make_shared<MapRenderTheme::XmlRenderTheme>("test-theme.xml", ""), 1.0f);
        view->fileSystemTileCache = std::make_shared<FileSystemTileCache>(200, 7);
        view->fileSystemTileCache->setPersistent(true);
        view->frameBuffer = std::make_shared<FrameBuffer>(view.get());
        view->inMemoryTileCache = std::make_shared<InMemoryTileCache>(100);
        view->jobQueue = std::make_shared<JobQueue>(view.get());
        // The same fake is both the view's job processor and the worker's renderer (below). Its
        // executedJobs counter therefore sees every render, whichever path asks for it.
        view->mapJobProcessor = fake;
        view->mapFile = "fake-map";
        if (withWorker) {
            worker = std::make_shared<MapWorker>(view.get());
            view->mapWorker = worker;
            // Only the worker's start and renderer are set here; the worker does nothing until a
            // redraw queues jobs and wakes it.
            worker->start();
            worker->setDatabaseRenderer(fake);
        }
    }

    // Centres the view on world pixel (x, y) without touching the picture.
    void centreOn(uint8_t zoom, double x, double y)
    {
        // Uses the scaled tile size so that the same world pixel means the same place at every
        // scale factor. The view redraws only later, for example from onSizeChanged.
        const int32_t tileSize = static_cast<int32_t>(MapCore::MapSettings::getTileSizeScaled());
        view->mapViewPosition->zoomLevel = zoom;
        view->mapViewPosition->latitude = MapCore::MercatorProjection::pixelYToLatitude(y, zoom, tileSize);
        view->mapViewPosition->longitude = MapCore::MercatorProjection::pixelXToLongitude(x, zoom, tileSize);
    }

    // Waits until the queue is empty and the worker has finished its step.
    bool settle()
    {
        QElapsedTimer timer;
        timer.start();
        // Polls every 2 ms. It returns false once the limit passes with jobs still queued, so a
        // hung worker fails the test instead of blocking it.
        while (!view->jobQueue->isEmpty()) {
            if (timer.elapsed() > workerTimeoutMs())
                return false;
            QThread::msleep(2);
        }
        // An empty queue can still mean the worker is drawing the last job it took. Pausing and
        // waiting for the pause makes that job finish before any check. Proceeding then lets the
        // worker take later jobs.
        if (worker) {
            worker->pause();
            worker->awaitPausing();
            worker->proceed();
        }
        return true;
    }

    // The view pixel of a world pixel, as tiles are placed: whole pixels from the
    // (possibly fractional) top-left corner of the view, rounded down.
    void viewPixel(int64_t worldX, int64_t worldY, int& x, int& y) const
    {
        // The top-left corner is the centre's world pixel minus half the view size. Example:
        // centre x 4100.5 in a 1920 wide view gives left 3140.5. World x 3200 then maps to
        // floor(59.5) = 59.
        const int32_t tileSize = static_cast<int32_t>(MapCore::MapSettings::getTileSizeScaled());
        const MapCore::MapPosition centre = view->mapViewPosition->getMapPosition();
        const double left = MapCore::MercatorProjection::longitudeToPixelX(centre.geoPoint.longitude,
                                                                           centre.zoomLevel, tileSize) -
                            (view->getViewWidth() >> 1);
        const double top = MapCore::MercatorProjection::latitudeToPixelY(centre.geoPoint.latitude, centre.zoomLevel,
                                                                         tileSize) -
                           (view->getViewHeight() >> 1);
        x = static_cast<int>(std::floor(static_cast<double>(worldX) - left));
        y = static_cast<int>(std::floor(static_cast<double>(worldY) - top));
    }

    // Checks the four corner pixels of every tile that shows in the view; returns the
    // number of tiles seen.
    int expectEveryTileInPlace(const char* source) const
    {
        // Walks all 2^zoom by 2^zoom tiles of the level, such as 32 x 32 at zoom 5. Tiles entirely
        // outside the picture are skipped, so the count is the number of tiles at least partly
        // visible.
        const int32_t tileSize = static_cast<int32_t>(MapCore::MapSettings::getTileSizeScaled());
        const uint8_t zoom = view->mapViewPosition->getZoomLevel();
        AGGBitmap& picture = *view->frameBuffer->frontBitmap;
        int tiles = 0;
        const int64_t count = int64_t(1) << zoom;
        for (int64_t ty = 0; ty < count; ++ty) {
            for (int64_t tx = 0; tx < count; ++tx) {
                int left = 0, top = 0;
                viewPixel(tx * tileSize, ty * tileSize, left, top);
                const int right = left + tileSize - 1;
                const int bottom = top + tileSize - 1;
                if (right < 0 || bottom < 0 || left >= picture.getWidth() || top >= picture.getHeight())
                    continue;
                ++tiles;
                const MapCore::Tile tile(tx, ty, zoom);
                const Rgba expected = colourOf(tile);
                // Only corners inside the picture are checked. For a partly visible tile, the
                // corners that lie outside the view are left out.
                for (int x : {left, right})
                    for (int y : {top, bottom})
                        if (x >= 0 && y >= 0 && x < picture.getWidth() && y < picture.getHeight()) {
                            EXPECT_EQ(Pixels::at(picture, x, y), expected)
                                << source << ": tile " << tx << "," << ty << " at view pixel " << x << "," << y;
                        }
            }
        }
        return tiles;
    }

    // Builds a job with the view's own map file, job parameters and debug settings. It can then be
    // used to look up or fill the caches as the view's own jobs do.
    std::shared_ptr<MapGeneratorJob> job(int64_t x, int64_t y, uint8_t zoom) const
    {
        return std::make_shared<MapGeneratorJob>(std::make_shared<MapCore::Tile>(x, y, zoom), view->mapFile,
                                                 view->jobParameters, view->debugSettings);
    }

    // Shared with the view, so tests can read executedJobs and switch failTiles.
    std::shared_ptr<FakeMapJobProcessor> fake;
    std::unique_ptr<TestMapView> view;
    // Null when the Pipeline was made without a worker.
    std::shared_ptr<MapWorker> worker;
};

// The parameter is the scale factor handed to ScopedMapSettings, so every check runs with the
// scaled tile size. Each test gets its own canvas services and temporary cache folder.
class AssembledView : public ::testing::TestWithParam<float> {
protected:
    MapGeneratorTest::CanvasServices services;
    MapGeneratorTest::TemporaryFolder folder;
};

TEST_P(AssembledView, EveryVisibleTileLandsAtItsPlaceFromEachSource)
{
    MapRenderThemeTest::ScopedMapSettings settings(GetParam());
    Pipeline pipeline(1920, 1080, true, folder.path());
    // A fractional centre, so the view's edges fall between world pixels.
    pipeline.centreOn(5, 4100.5, 3000.25);
    // This is the first known size, and it triggers the first redraw, which queues every visible
    // tile for the worker.
    pipeline.view->onSizeChanged(1920, 1080);
    ASSERT_TRUE(pipeline.settle());

    const int tiles = pipeline.expectEveryTileInPlace("rendered");
    // A lower bound on the visible tiles. Integer division gives 1920 / 282 = 6 and 1080 / 282 =
    // 3, so at least 18 tiles.
    EXPECT_GE(tiles, 1920 / 282 * (1080 / 282));
    // Each visible tile was rendered exactly once: none twice, none that stays off screen.
    EXPECT_EQ(pipeline.fake->executedJobs.load(), tiles);

    // From memory: the redraw itself draws every tile, nothing is rendered again.
    pipeline.view->frameBuffer->clear(true);
    pipeline.view->redraw();
    EXPECT_TRUE(pipeline.view->jobQueue->isEmpty());
    pipeline.expectEveryTileInPlace("memory");

    // From disk: the same, and every tile is copied back into memory on the way.
    pipeline.view->inMemoryTileCache->clear();
    pipeline.view->frameBuffer->clear(true);
    pipeline.view->redraw();
    EXPECT_TRUE(pipeline.view->jobQueue->isEmpty());
    pipeline.expectEveryTileInPlace("disk");
    // Checks one visible tile to confirm that the disk hit was copied into memory. The unchanged
    // render count shows the disk, not the renderer, supplied every tile.
    EXPECT_TRUE(pipeline.view->inMemoryTileCache->containsKey(pipeline.job(16, 11, 5)));
    EXPECT_EQ(pipeline.fake->executedJobs.load(), tiles);
}

TEST_P(AssembledView, PanShiftsThePictureByExactlyTheDistanceBeforeNewTilesArrive)
{
    MapRenderThemeTest::ScopedMapSettings settings(GetParam());
    Pipeline pipeline(640, 480, true, folder.path());
    pipeline.centreOn(6, 8000.5, 9000.5);
    pipeline.view->onSizeChanged(640, 480);
    ASSERT_TRUE(pipeline.settle());

    // No tile may arrive: the worker is parked and the caches are empty.
    pipeline.worker->pause();
    pipeline.worker->awaitPausing();
    pipeline.view->inMemoryTileCache->clear();
    pipeline.view->fileSystemTileCache->clear();
    std::shared_ptr<AGGBitmap> before;
    {
        AGGBitmap& front = *pipeline.view->frameBuffer->frontBitmap;
        // A copy of the picture as it was, to compare against after the shift.
        before = AGGBitmap::getBitmapFromData(front.getPixels(), front.getWidth(), front.getHeight(), 4);
    }
    const int dx = 37;
    const int dy = -23;
    // The pan only records a pending translation in the frame buffer's matrix; the picture is not
    // moved yet.
    pipeline.view->mapViewPosition->moveCenter(dx, dy);
    double tx = 0, ty = 0;
    pipeline.view->frameBuffer->matrix->m_affine.translation(&tx, &ty);
    EXPECT_NEAR(tx, dx, 1e-3);
    EXPECT_NEAR(ty, dy, 1e-3);

    // The next tile applies the pending pan to the old picture once.
    const MapCore::MapPosition centre = pipeline.view->mapViewPosition->getMapPosition();
    const int32_t tileSize = static_cast<int32_t>(MapCore::MapSettings::getTileSizeScaled());
    // The tile under the view centre after the pan, worked out from the centre's world pixel at
    // its zoom level.
    const MapCore::Tile tile(
        MapCore::MercatorProjection::pixelXToTileX(
            MapCore::MercatorProjection::longitudeToPixelX(centre.geoPoint.longitude, centre.zoomLevel, tileSize),
            centre.zoomLevel, tileSize),
        MapCore::MercatorProjection::pixelYToTileY(
            MapCore::MercatorProjection::latitudeToPixelY(centre.geoPoint.latitude, centre.zoomLevel, tileSize),
            centre.zoomLevel, tileSize),
        centre.zoomLevel);
    const Rgba colour = colourOf(tile);
    // The tile is filled in the colour the fake renderer gives it. That is the colour the shifted
    // old picture already shows at that place, so drawing it leaves the pixel comparison below
    // untouched.
    ASSERT_TRUE(pipeline.view->frameBuffer->drawBitmap(
        tile, Pixels::filled(tileSize, tileSize, colour)));
    // Drawing the tile used up the pending pan, so the matrix is back to identity.
    EXPECT_TRUE(pipeline.view->frameBuffer->matrix->isIdentity());

    AGGBitmap& after = *pipeline.view->frameBuffer->frontBitmap;
    std::size_t mismatches = 0;
    // Compares only the overlap of the old and new picture. With dx 37 and dy -23, x runs from 37
    // to 639 and y from 0 to 456. Each pixel must equal the old one at (x - 37, y + 23).
    for (int y = std::max(0, dy); y < std::min(480, 480 + dy); ++y)
        for (int x = std::max(0, dx); x < std::min(640, 640 + dx); ++x)
            if (Pixels::at(after, x, y) != Pixels::at(*before, x - dx, y - dy))
                ++mismatches;
    EXPECT_EQ(mismatches, 0u);
    // The strip that moved in shows background (no tile arrived there).
    const Rgba strip = Pixels::at(after, 5, 240);
    EXPECT_EQ((Rgba{strip.r, strip.g, strip.b, 0}), (Rgba{WORKER_BACKGROUND.r, WORKER_BACKGROUND.g, WORKER_BACKGROUND.b, 0}));
    // Releases the worker that was parked above.
    pipeline.worker->proceed();
}

// A resize wipes the picture while a redraw that found a tile uncached has queued it and
// the job already under way for it caches it: the queued job must still bring it back.
TEST_P(AssembledView, QueuedTileCachedMeanwhileIsDrawnFromTheCache)
{
    MapRenderThemeTest::ScopedMapSettings settings(GetParam());
    Pipeline pipeline(640, 480, true, folder.path());
    pipeline.centreOn(6, 8000.5, 9000.5);
    pipeline.view->onSizeChanged(640, 480);
    ASSERT_TRUE(pipeline.settle());
    // Tiles rendered by the first redraw. Later passes must reuse them from the caches without
    // adding to this count.
    const int rendered = pipeline.fake->executedJobs.load();
    ASSERT_GT(rendered, 0);

    const int32_t tileSize = static_cast<int32_t>(MapCore::MapSettings::getTileSizeScaled());
    // The first pass finds the tiles in memory; the second clears memory first, so they must come
    // from disk.
    for (const bool inMemory : {true, false}) {
        SCOPED_TRACE(inMemory ? "memory cache" : "disk cache");
        pipeline.worker->pause();
        pipeline.worker->awaitPausing();
        if (!inMemory)
            pipeline.view->inMemoryTileCache->clear();
        // Wipes the picture while the worker is parked, so each queued job finds its tile already
        // cached.
        pipeline.view->frameBuffer->clear(true);
        // Zoom 6 has 64 x 64 tiles. Any tile that overlaps the view even partly is queued, as the
        // redraw would queue it.
        for (int64_t ty = 0; ty < 64; ++ty) {
            for (int64_t tx = 0; tx < 64; ++tx) {
                int left = 0, top = 0;
                pipeline.viewPixel(tx * tileSize, ty * tileSize, left, top);
                if (left + tileSize > 0 && top + tileSize > 0 && left < 640 && top < 480)
                    pipeline.view->jobQueue->addJob(pipeline.job(tx, ty, 6));
            }
        }
        // Marks the queue for scheduling before the worker resumes and is woken, so it picks up
        // the jobs added by hand.
        pipeline.view->jobQueue->setScheduleNeeded();
        pipeline.worker->proceed();
        pipeline.worker->wakeUp();
        ASSERT_TRUE(pipeline.settle());
        pipeline.expectEveryTileInPlace(inMemory ? "memory" : "disk");
        EXPECT_EQ(pipeline.fake->executedJobs.load(), rendered) << "no tile is rendered again";
    }
}

// Each AssembledView test runs at scale factors 1.0 and 1.1.
INSTANTIATE_TEST_SUITE_P(ScaleFactors, AssembledView, ::testing::Values(1.0f, 1.1f));

class Worker : public ::testing::Test {
protected:
    // Members are built in declaration order, so folder exists before its path is handed to the
    // Pipeline here.
    Worker() : pipeline(512, 512, true, folder.path())
    {
        pipeline.centreOn(4, 2048, 2048);
        pipeline.view->onSizeChanged(512, 512);
        EXPECT_TRUE(pipeline.settle());
        // Zeroing the counter after the initial view is drawn means each test counts only the
        // renders its own jobs cause.
        pipeline.fake->executedJobs = 0;
    }

    // Queues one job and waits for the worker.
    void run(const std::shared_ptr<MapGeneratorJob>& job)
    {
        pipeline.view->jobQueue->addJob(job);
        pipeline.worker->wakeUp();
        ASSERT_TRUE(pipeline.settle());
    }

    MapGeneratorTest::CanvasServices services;
    MapGeneratorTest::TemporaryFolder folder;
    MapRenderThemeTest::ScopedMapSettings settings;
    // Declared last, so services, folder and settings are built before the Pipeline uses them and
    // destroyed after it.
    Pipeline pipeline;
};

TEST_F(Worker, JobsOfCachedTilesAreDroppedWithoutRendering)
{
    auto memoryJob = pipeline.job(2, 2, 3);
    auto diskJob = pipeline.job(3, 3, 3);
    // One solid tile image is stored under both jobs, one in memory and one on disk, before either
    // job is queued.
    const auto tile = Pixels::filled(256, 256, Rgba{1, 2, 3, 255});
    pipeline.view->inMemoryTileCache->put(memoryJob, *tile);
    pipeline.view->fileSystemTileCache->put(diskJob, *tile);
    run(memoryJob);
    run(diskJob);
    // A job whose tile is already in either cache is dropped without reaching the renderer.
    EXPECT_EQ(pipeline.fake->executedJobs.load(), 0);
}

TEST_F(Worker, TileOfAnotherLevelGoesToDiskButNotIntoViewOrMemory)
{
    // A zoom 3 tile while the view shows zoom 4.
    auto job = pipeline.job(5, 5, 3);
    run(job);
    EXPECT_EQ(pipeline.fake->executedJobs.load(), 1);
    EXPECT_FALSE(pipeline.view->inMemoryTileCache->containsKey(job));
    EXPECT_TRUE(pipeline.view->fileSystemTileCache->containsKey(job));
    // The tile's colour appears nowhere in the picture, so it was not drawn into the view.
    EXPECT_EQ(Pixels::count(*pipeline.view->frameBuffer->frontBitmap, colourOf(*job->tile)), 0u);
}

TEST_F(Worker, FailedTileShowsBackgroundIsNotCachedAndIsRenderedAgain)
{
    pipeline.view->inMemoryTileCache->clear();
    pipeline.view->fileSystemTileCache->clear();
    // From now on, every render the fake performs fails.
    pipeline.fake->failTiles = true;
    pipeline.view->clearAndRedrawMapView();
    ASSERT_TRUE(pipeline.settle());
    // Tiles 7 to 9 in both directions at zoom 4 (9 only touches the right and bottom
    // edges). A failed tile is blended in the background colour over the background, so
    // only its alpha may differ.
    const int failed = pipeline.fake->executedJobs.load();
    // Three tile columns by three tile rows give 9 jobs, one per visible tile.
    EXPECT_EQ(failed, 9);
    EXPECT_EQ(Pixels::count(*pipeline.view->frameBuffer->frontBitmap, WORKER_BACKGROUND, 17), 512u * 512u);
    auto job = pipeline.job(7, 7, 4);
    // The failed tile is in neither cache, so the next redraw has to render it again.
    EXPECT_FALSE(pipeline.view->inMemoryTileCache->containsKey(job));
    EXPECT_FALSE(pipeline.view->fileSystemTileCache->containsKey(job));

    pipeline.fake->failTiles = false;
    pipeline.view->redraw();
    ASSERT_TRUE(pipeline.settle());
    // The same 9 tiles are rendered once more, now with success.
    EXPECT_EQ(pipeline.fake->executedJobs.load(), failed + 9);
    pipeline.expectEveryTileInPlace("after the failure");
    EXPECT_TRUE(pipeline.view->inMemoryTileCache->containsKey(job));
}

// Redraw without a worker: what it queues and when it does nothing at all.
class Redraw : public ::testing::Test {
protected:
    MapGeneratorTest::CanvasServices services;
    MapGeneratorTest::TemporaryFolder folder;
    MapRenderThemeTest::ScopedMapSettings settings;
};

TEST_F(Redraw, QueuesTheTilesTheViewCovers)
{
    struct Case {
        double x;
        double y;
        std::size_t jobs;
        const char* where;
    };
    const Case cases[] = {
        {1024, 1024, 4, "centred on a tile corner: 2 x 2 tiles"},
        {1152, 1152, 4, "centred on a tile centre: the tile and its right and bottom neighbours"},
        {1024.5, 1024.5, 4, "just off a corner"},
    };
    // Each case gets a fresh Pipeline without a worker, so the queue still holds every job the
    // first redraw made.
    for (const Case& c : cases) {
        Pipeline pipeline(256, 256, false, folder.path());
        pipeline.centreOn(3, c.x, c.y);
        pipeline.view->onSizeChanged(256, 256);
        EXPECT_EQ(pipeline.view->jobQueue->size(), c.jobs) << c.where;
        // The first redraw repaints once, whatever it queued.
        EXPECT_EQ(pipeline.view->repaintCount(), 1) << c.where;
    }
    // Without a source nothing is queued, but overlays, scale bar and repaint still run.
    Pipeline pipeline(256, 256, false, folder.path());
    // An empty map file means there is no tile source.
    pipeline.view->mapFile.clear();
    pipeline.view->onSizeChanged(256, 256);
    EXPECT_TRUE(pipeline.view->jobQueue->isEmpty());
    EXPECT_EQ(pipeline.view->repaintCount(), 1);
}

TEST_F(Redraw, DoesNothingAtAllWithoutSizePausedOrWhileZooming)
{
    {
        Pipeline pipeline(256, 256, false, folder.path());
        pipeline.view->redraw();
        EXPECT_EQ(pipeline.view->repaintCount(), 0) << "size not yet known";
        // A zero width or height does not count as a size, so no redraw runs.
        pipeline.view->onSizeChanged(0, 256);
        pipeline.view->onSizeChanged(256, 0);
        EXPECT_FALSE(pipeline.view->sizeKnown.load()) << "a side of 0 is no size";
        EXPECT_EQ(pipeline.view->repaintCount(), 0);
    }
    {
        Pipeline pipeline(256, 256, false, folder.path());
        pipeline.view->onSizeChanged(256, 256);
        const int repaints = pipeline.view->repaintCount();
        pipeline.view->jobQueue->clear();
        // While paused, redraw neither repaints nor queues. The queue was emptied first so that
        // leftovers from the first redraw do not show.
        pipeline.view->onPause();
        pipeline.view->redraw();
        EXPECT_EQ(pipeline.view->repaintCount(), repaints) << "paused";
        EXPECT_TRUE(pipeline.view->jobQueue->isEmpty());
        pipeline.view->onResume();
        pipeline.view->redraw();
        EXPECT_EQ(pipeline.view->repaintCount(), repaints + 1) << "resumed";
    }
    {
        Pipeline pipeline(256, 256, false, folder.path());
        pipeline.view->onSizeChanged(256, 256);
        const int repaints = pipeline.view->repaintCount();
        pipeline.view->jobQueue->clear();
        // The time source always returns 0, so the started animation never advances. It stays
        // running for the redraw below.
        pipeline.view->zoomAnimator =
            std::make_shared<ZoomAnimator>(pipeline.view.get(), nullptr, [] { return int64_t(0); });
        pipeline.view->zoomAnimator->startAnimation(1.0f, 2.0f, 128, 128);
        pipeline.view->redraw();
        EXPECT_EQ(pipeline.view->repaintCount(), repaints) << "zoom animation";
        EXPECT_TRUE(pipeline.view->jobQueue->isEmpty());
    }
}

TEST_F(Redraw, DiskTileIsDrawnAndCopiedIntoMemoryInTheSameRedraw)
{
    Pipeline pipeline(256, 256, false, folder.path());
    pipeline.centreOn(3, 1024, 1024);
    auto job = pipeline.job(3, 3, 3);
    // Only tile 3,3 is on disk before the first redraw, which the following onSizeChanged
    // triggers.
    pipeline.view->fileSystemTileCache->put(job, *Pixels::filled(256, 256, colourOf(*job->tile)));
    ASSERT_TRUE(pipeline.view->fileSystemTileCache->containsKey(job));
    pipeline.view->onSizeChanged(256, 256);
    EXPECT_TRUE(pipeline.view->inMemoryTileCache->containsKey(job));
    // Of the 4 tiles this view covers, the disk tile is drawn at once. Only the other 3 are
    // queued.
    EXPECT_EQ(pipeline.view->jobQueue->size(), 3u);
    // Tile 3,3 covers the view's top-left corner, so pixel (0, 0) shows the colour it was stored
    // with.
    EXPECT_EQ(Pixels::at(*pipeline.view->frameBuffer->frontBitmap, 0, 0), colourOf(*job->tile));
}

} // namespace
