/*
 * Runs a tiled map view: it builds an engine of caches, a frame buffer, a job queue, a renderer
 * and four worker threads for one of three source kinds (a vector map file, an SQLite tile
 * database or a download source), and tears it all down again when the source changes. redraw
 * works out the tiles the view covers, draws those found in the memory or disk cache and queues
 * the rest for the map worker thread. composeMap paints the frame buffer, the overlay picture and
 * the scale bar through a QPainter, and getMapAsImage reuses it to capture the map. Source and
 * theme changes pause the engine threads, swap state under viewMutex (mapFile and jobParameters
 * are read by redraw through it) and then redraw from scratch. The mouse handlers drag waypoints,
 * pick them, or add points to the edited track, and hand any other left-button drag to the touch
 * handler.
 */
#include "mapview/MapView.h"

#include "canvas/AGGBitmap.h"
#include "canvas/AGGMatrix.h"
#include "core/CoordinatesUtil.h"
#include "core/CoreMutexLocker.h"
#include "core/DownloadMapSource.h"
#include "core/GpsTrack.h"
#include "core/MapSettings.h"
#include "core/MercatorProjection.h"
#include "core/SimpleCFile.h"
#include "core/StringHelpers.h"
#include "core/Tile.h"
#include "core/TrackPoint.h"
#include "core/TrackWayPoint.h"
#include "mapreader/FileOpenResult.h"
#include "mapreader/MapDatabase.h"
#include "mapview/BookmarksOverlay.h"
#include "mapview/DownloadMapRenderer.h"
#include "mapview/DownloadMapWorker.h"
#include "mapview/FileSystemTileCache.h"
#include "mapview/FrameBuffer.h"
#include "mapview/InMemoryTileCache.h"
#include "mapview/JobQueue.h"
#include "mapview/LocationOverlay.h"
#include "mapview/MapMover.h"
#include "mapview/MapScaleBar.h"
#include "mapview/MapViewPosition.h"
#include "mapview/MapViewProjection.h"
#include "mapview/MapWorker.h"
#include "mapview/MapZoomControls.h"
#include "mapview/Overlay.h"
#include "mapview/OverlayController.h"
#include "mapview/OverlayItem.h"
#include "mapview/TouchEventHandler.h"
#include "mapview/TrackManagerInterface.h"
#include "mapview/WorldPixels.h"
#include "mapview/ZoomAnimator.h"
#include "renderer/DatabaseRenderer.h"
#include "renderer/DebugSettings.h"
#include "renderer/JobParameters.h"
#include "renderer/MapGeneratorJob.h"
#include "renderer/SQLMapRenderer.h"
#include "rendertheme/XmlRenderTheme.h"


#include <QColor>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QTransform>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <optional>

namespace MapGenerator {

namespace {

// Tests readability by opening the file for binary reading and closing it at once; nothing is
// read.
bool isReadable(const std::string& path)
{
    // An empty path counts as unreadable without touching the file system.
    if (path.empty())
        return false;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::fclose(file);
    return true;
}

// The string hash that names the disk cache of a source without a stored id.
int stringHash(const std::string& text)
{
    // Multiplies by 31 and adds each character, wrapping in 32 bits. For example "ab" gives
    // 31*97+98 = 3105.
    uint32_t hash = 0;
    // Each char is sign-extended first, so bytes above 0x7F add a negative amount rather than
    // 128..255.
    for (const char c : text)
        hash = 31u * hash + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
    // The wrapped unsigned sum is read back as a signed value, so the id can be negative.
    return static_cast<int32_t>(hash);
}

} // namespace

// The parent is ignored. No engine exists until switchMapGenerator runs, so every engine member
// starts empty and the methods below check for that.
MapView::MapView(void* /*parent*/)
{
    // The track manager is installed by the program (setTrackManager); the two fixed
    // overlays come first in drawing and hit-test order.
    locationOverlay = std::make_shared<LocationOverlay>();
    bookmarksOverlay = std::make_shared<BookmarksOverlay>();
    overlays.push_back(locationOverlay);
    overlays.push_back(bookmarksOverlay);
}

MapView::~MapView()
{
    // Joins the engine threads before any member is destroyed, because they hold pointers back
    // into this view.
    destroy();
}

// --- Engine life cycle -------------------------------------------------------------

bool MapView::switchMapGenerator(MapJobProcessor::MapType type, int newCacheId, void* parent, const std::string& name,
                                 std::shared_ptr<DownloadMapSource> source)
{
    // A negative id means none is stored, so the cache id is derived from the name. The same file
    // or URL then finds the same disk cache each time.
    if (newCacheId < 0)
        newCacheId = stringHash(name);
    // The old engine goes completely, threads first, before the new cache id is set. The disk
    // cache built by initialize therefore opens under the new id.
    destroy();
    cacheId = newCacheId;
    initialize(type, parent);
    // Builds the new frame buffer at the current size. Without this, sizeKnown-dependent drawing
    // would wait for the next resize.
    onSizeChanged(getWidth(), getHeight());

    if (type == MapJobProcessor::MAP_TYPE_VECTOR_FILE) {
        // setMapFile returns a shared result object, so success is tested by identity against the
        // SUCCESS object. A file that cannot be opened gives a null result, which also counts as
        // failure here.
        if (setMapFile(name) != MapReader::FileOpenResult::SUCCESS) {
            setMapFileName(std::string());
            return false;
        }
        return true;
    }
    if (type == MapJobProcessor::MAP_TYPE_SQLITE_TILES) {
        // initialize picked the renderer class from the same type, so the cast is expected to
        // succeed. A failed database open clears the name, and redraw then queues nothing.
        auto* renderer = dynamic_cast<SQLMapRenderer*>(mapJobProcessor.get());
        if (renderer == nullptr || !renderer->setDatabase(name)) {
            setMapFileName(std::string());
            return false;
        }
        setMapFileName(name);
        setupNonFileMap();
        return true;
    }
    // Without a given source, the name is taken as a URL and matched against the built-in download
    // sources. If none matches, a custom source is built around it.
    if (!source) {
        std::vector<std::shared_ptr<DownloadMapSource>> builtIn;
        DownloadMapRenderer::getAvailableDownloadSources(builtIn);
        for (const std::shared_ptr<DownloadMapSource>& candidate : builtIn) {
            if (candidate && candidate->url == name) {
                source = candidate;
                break;
            }
        }
        if (!source)
            source = std::make_shared<DownloadMapSource>("Custom map", name, 0, 22, "Mozilla Firefox", "auto",
                                                         "(C) OpenStreetMap contributors", false, -1);
    }
    // The renderer gets its source before setMapFileName. redraw only queues jobs once the name is
    // non-empty.
    if (auto* renderer = dynamic_cast<DownloadMapRenderer*>(mapJobProcessor.get()))
        renderer->setMapSource(source);
    setMapFileName(name);
    setupNonFileMap();
    return true;
}

// Tests a source without building an engine. A null result means the file could not be read; a
// non-success result carries the reason.
std::shared_ptr<MapReader::FileOpenResult> MapView::checkSource(MapJobProcessor::MapType type,
                                                                const std::string& name)
{
    if (type == MapJobProcessor::MAP_TYPE_VECTOR_FILE) {
        // A throwaway database reads the header. Its result is returned and the database is
        // discarded with it.
        auto file = std::make_unique<SimpleCFile>();
        if (!file->openFile(name, "rb"))
            return nullptr;
        // The database takes the file, also when it refuses it.
        return MapReader::MapDatabase().openFile(file.release());
    }
    if (type == MapJobProcessor::MAP_TYPE_SQLITE_TILES) {
        if (!isReadable(name))
            return nullptr;
        std::string whyNot;
        // A temporary renderer tries the database. Its error text becomes the failure result.
        if (!SQLMapRenderer(MapJobProcessor::MAP_TYPE_SQLITE_TILES).setDatabase(name, &whyNot))
            return std::make_shared<MapReader::FileOpenResult>(whyNot);
    }
    // Download sources are not probed, so any name other than an unreadable file passes.
    return MapReader::FileOpenResult::SUCCESS;
}

void MapView::initialize(MapJobProcessor::MapType type, void* /*parent*/)
{
    // Every engine part is built here from the current settings. destroy is expected to have run
    // first, because members are overwritten without stopping old threads.
    MapCore::MapSettings* settings = MapCore::MapSettings::getInstance();

    debugSettings = std::make_shared<DebugSettings>(false, false, false);
    fileSystemTileCache = std::make_shared<FileSystemTileCache>(settings->diskCacheCapacity, cacheId);
    fileSystemTileCache->setPersistent(settings->persistentMapCache);
    frameBuffer = std::make_shared<FrameBuffer>(this);
    inMemoryTileCache = std::make_shared<InMemoryTileCache>(settings->memoryCacheCapacity);
    jobQueue = std::make_shared<JobQueue>(this);
    mapViewPosition = std::make_shared<MapViewPosition>(this);
    mapScaleBar = std::make_shared<MapScaleBar>(this);
    {
        // The scale bar's flags are shared with the thread that draws it, so they are set under
        // its own mutex.
        MapCore::CoreMutexLocker locker(mapScaleBar->mutex, __FILE__, __LINE__);
        mapScaleBar->redrawNeeded = true;
        mapScaleBar->imperialUnits = !settings->useMetricUnits;
    }
    mapZoomControls = std::make_shared<MapZoomControls>(this);
    mapViewProjection = std::make_shared<MapViewProjection>(this);
    touchEventHandler = std::make_shared<TouchEventHandler>(this);

    // The threads get no Qt parent: the view owns them and joins them before anything
    // they use goes, whatever order the platform view's bases are destroyed in.
    if (type == MapJobProcessor::MAP_TYPE_VECTOR_FILE) {
        // Only vector maps get a MapDatabase; the other two kinds clear it so that destroy and
        // setMapFile skip it.
        mapDatabase = std::make_shared<MapReader::MapDatabase>();
        mapJobProcessor = std::make_shared<DatabaseRenderer>(mapDatabase);
        mapWorker = std::make_shared<MapWorker>(this);
    } else if (type == MapJobProcessor::MAP_TYPE_SQLITE_TILES) {
        mapDatabase.reset();
        mapJobProcessor = std::make_shared<SQLMapRenderer>(MapJobProcessor::MAP_TYPE_SQLITE_TILES);
        mapWorker = std::make_shared<MapWorker>(this);
    } else {
        mapDatabase.reset();
        mapJobProcessor = std::make_shared<DownloadMapRenderer>(type);
        mapWorker = std::make_shared<DownloadMapWorker>(this);
    }

    // The worker starts before it receives the renderer, so its first pass may find no renderer
    // yet.
    if (mapWorker) {
        mapWorker->start();
        mapWorker->setDatabaseRenderer(mapJobProcessor);
    }
    mapMover = std::make_shared<MapMover>(this);
    mapMover->start();
    zoomAnimator = std::make_shared<ZoomAnimator>(this);
    zoomAnimator->start();
    overlayController = std::make_shared<OverlayController>(this);
    overlayController->start();

    // A configured theme is used only if the setting is non-empty, ends with "xml" and opens for
    // reading; otherwise the default theme applies. Passing false stores the parameters without
    // the pause and redraw that setRenderTheme would otherwise do.
    if (!settings->themeFile.empty() && MapCore::StringHelpers::endsWith(settings->themeFile, "xml") && isReadable(settings->themeFile))
        setRenderTheme(settings->themeFile, settings->themeDir, false);
    else
        setRenderTheme(settings->defaultThemeFile, settings->defaultThemeDir, false);
}

void MapView::destroy()
{
    // The frame buffer marks a built engine. Without it there is nothing to tear down, which makes
    // a second call, as from the destructor after a switch failed early, harmless.
    if (!frameBuffer)
        return;
    // Every thread ends before any object it might touch goes: a step under way (a
    // redraw from the mover, the last animation frame) still finds the whole engine.
    std::vector<std::shared_ptr<PausableThread>> threads;
    // All four threads are first asked to interrupt, and only then joined. Each thread can wind
    // down in parallel instead of one waiting on the next.
    threads.push_back(overlayController);
    threads.push_back(zoomAnimator);
    threads.push_back(mapMover);
    threads.push_back(mapWorker);
    for (const auto& thread : threads)
        if (thread)
            thread->interrupt();
    for (const auto& thread : threads)
        if (thread)
            thread->stopThread();
    // The thread objects are released only after every join has returned.
    overlayController.reset();
    zoomAnimator.reset();
    mapMover.reset();
    mapWorker.reset();

    frameBuffer.reset();
    inMemoryTileCache.reset();
    fileSystemTileCache.reset();
    mapJobProcessor.reset();
    // The map file is closed explicitly before the database pointer is dropped, because other
    // owners, such as a renderer still held elsewhere, may keep the database alive.
    if (mapDatabase)
        mapDatabase->closeFile();
    mapDatabase.reset();
    setMapFileName(std::string());
    mapZoomControls.reset();
}

// mapFile is read by redraw on worker threads, so every write goes through viewMutex.
void MapView::setMapFileName(const std::string& name)
{
    MapCore::CoreMutexLocker locker(viewMutex, __FILE__, __LINE__);
    mapFile = name;
}

// Pausing is requested of all three threads before waiting on any, so they stop together. The
// overlay controller is left running, since source changes do not affect overlays.
void MapView::pauseEngineThreads()
{
    if (zoomAnimator)
        zoomAnimator->pause();
    if (mapWorker)
        mapWorker->pause();
    if (mapMover)
        mapMover->pause();
    if (zoomAnimator)
        zoomAnimator->awaitPausing();
    if (mapMover) {
        mapMover->awaitPausing();
        // A move under way is stopped only once the mover has paused, so it cannot restart the
        // move.
        mapMover->stopMove();
    }
    if (mapWorker)
        mapWorker->awaitPausing();
    // Jobs queued for the old source or theme are dropped while no worker can take one.
    if (jobQueue)
        jobQueue->clear();
}

// Resumes the same three threads pauseEngineThreads paused; the overlay controller was never
// paused.
void MapView::proceedEngineThreads()
{
    if (zoomAnimator)
        zoomAnimator->proceed();
    if (mapWorker)
        mapWorker->proceed();
    if (mapMover)
        mapMover->proceed();
}

// --- Sources and themes --------------------------------------------------------------

std::shared_ptr<MapReader::FileOpenResult> MapView::setMapFile(const std::string& path)
{
    // Reopening the current file is skipped. An empty mapFile never matches, so a failed earlier
    // open is always retried.
    if (!mapFile.empty() && path == mapFile)
        return MapReader::FileOpenResult::SUCCESS;

    // No thread may read the old file once it closes, nor see the new one half set up.
    pauseEngineThreads();
    if (mapDatabase)
        mapDatabase->closeFile();
    // The name is cleared before the new open, so a redraw during a failed open queues nothing for
    // either file.
    setMapFileName(std::string());

    std::shared_ptr<MapReader::FileOpenResult> result;
    auto file = std::make_unique<SimpleCFile>();
    // For non-vector engines mapDatabase is null, so the result stays null and the view shows
    // nothing.
    if (mapDatabase && file->openFile(path, "rb")) {
        // The database takes the file, also when it refuses it.
        result = mapDatabase->openFile(file.release());
        if (result == MapReader::FileOpenResult::SUCCESS) {
            setMapFileName(path);
            // The view jumps to the start position only when the new file opened.
            placeViewAtStart();
        }
    }
    proceedEngineThreads();
    // Runs whether or not the open succeeded; on failure it clears the screen.
    clearAndRedrawMapView();
    return result;
}

// Re-centres the view for a database or download source, inside the same pause as a file switch,
// and redraws. It returns true in every case.
bool MapView::setupNonFileMap()
{
    pauseEngineThreads();
    placeViewAtStart();
    proceedEngineThreads();
    clearAndRedrawMapView();
    return true;
}

void MapView::placeViewAtStart()
{
    if (!mapViewPosition)
        return;
    // A start position saved in the settings wins over the one the renderer reports for its
    // source.
    const std::shared_ptr<MapCore::MapPosition> start = MapCore::MapSettings::getInstance()->startMapPosition;
    if (start) {
        mapViewPosition->setCenterInternal(start->geoPoint);
        mapViewPosition->setZoomLevelInternal(start->zoomLevel);
    } else if (mapJobProcessor) {
        mapViewPosition->setCenterInternal(mapJobProcessor->getStartPoint());
        mapViewPosition->setZoomLevelInternal(mapJobProcessor->getStartZoomLevel());
    }
}

bool MapView::setRenderTheme(const std::string& themeFile, const std::string& relativePathPrefix, bool redrawNow)
{
    // An unreadable theme file leaves the current parameters as they are.
    if (!isReadable(themeFile))
        return false;
    // The current text scale is carried over. The settings value is used only before any
    // parameters exist.
    const float textScale =
        jobParameters ? jobParameters->textScale : MapCore::MapSettings::getInstance()->textScale;
    // A new theme object is what makes the tile renderer build the theme anew.
    auto parameters =
        std::make_shared<JobParameters>(std::make_shared<MapRenderTheme::XmlRenderTheme>(themeFile, relativePathPrefix),
                                        textScale);
    // Without a redraw the parameters are only swapped, under viewMutex. Tiles already cached keep
    // the old look until they are drawn anew.
    if (!redrawNow) {
        MapCore::CoreMutexLocker locker(viewMutex, __FILE__, __LINE__);
        jobParameters = parameters;
        return true;
    }
    pauseEngineThreads();
    {
        MapCore::CoreMutexLocker locker(viewMutex, __FILE__, __LINE__);
        jobParameters = parameters;
    }
    // The memory cache is cleared for every source. Disk tiles are cleared only for vector-file
    // maps; other sources keep theirs.
    if (inMemoryTileCache)
        inMemoryTileCache->clear();
    if (fileSystemTileCache && mapJobProcessor && mapJobProcessor->mapType == MapJobProcessor::MAP_TYPE_VECTOR_FILE)
        fileSystemTileCache->clear();
    proceedEngineThreads();
    clearAndRedrawMapView();
    return true;
}

// Both counts are ignored, so nothing happens when downloads fail.
void MapView::tileDownloadsFailed(int /*failedCount*/, int /*httpStatus*/) {}

void MapView::handleSettingsChanged()
{
    MapCore::MapSettings* settings = MapCore::MapSettings::getInstance();
    // Reapplies the two settings the engine uses after it is built. The scale bar flags change
    // under its mutex, before it is redrawn with the new units.
    if (fileSystemTileCache)
        fileSystemTileCache->setPersistent(settings->persistentMapCache);
    if (mapScaleBar) {
        {
            MapCore::CoreMutexLocker locker(mapScaleBar->mutex, __FILE__, __LINE__);
            mapScaleBar->imperialUnits = !settings->useMetricUnits;
            mapScaleBar->redrawNeeded = true;
        }
        mapScaleBar->redrawScaleBar();
    }
    postInvalidate();
}

int MapView::getLoadedMapType() const
{
    // Returns 0 when no engine is built.
    return mapJobProcessor ? static_cast<int>(mapJobProcessor->mapType) : 0;
}

void MapView::onPause()
{
    // The flag is set before the threads pause, so a redraw arriving in between already does
    // nothing.
    paused = true;
    // Threads are paused only when all four exist, which holds for a built engine.
    if (mapWorker && mapMover && zoomAnimator && overlayController) {
        mapWorker->pause();
        mapMover->pause();
        zoomAnimator->pause();
        overlayController->pause();
    }
}

void MapView::onResume()
{
    if (mapWorker && mapMover && zoomAnimator && overlayController) {
        mapWorker->proceed();
        mapMover->proceed();
        zoomAnimator->proceed();
        overlayController->proceed();
    }
    // The flag is cleared only after the threads resume.
    paused = false;
}

// --- View ------------------------------------------------------------------------------

void MapView::onSizeChanged(int width, int height)
{
    // Zero or negative sizes are ignored, so a hidden or collapsed view keeps the last size.
    if (width < 1 || height < 1)
        return;
    // The size is stored even without an engine; switchMapGenerator later passes it back in
    // through getWidth/getHeight.
    viewWidth = width;
    viewHeight = height;
    if (!frameBuffer)
        return;
    // sizeKnown is set only when a frame buffer exists, so redraw stays blocked until an engine
    // has seen a real size.
    sizeKnown = true;
    {
        MapCore::CoreMutexLocker locker(viewMutex, __FILE__, __LINE__);
        // The buffer is rebuilt under viewMutex while redraw and the overlay thread may read it.
        frameBuffer->destroy(true);
        frameBuffer->onSizeChanged();
        if (overlayController)
            overlayController->requestSizeCheck();
    }
    redraw();
}

void MapView::redraw()
{
    const int width = getViewWidth();
    const int height = getViewHeight();
    // Nothing is drawn during a zoom animation, before the size is known, or while paused. The
    // animator's own frames stand in for the map until it finishes.
    if (width <= 0 || height <= 0 || isZoomAnimatorRunning() || !sizeKnown || paused)
        return;

    // One consistent set of source, parameters and debug flags for every job of this
    // redraw, even while the GUI thread switches theme or file.
    std::string file;
    std::shared_ptr<JobParameters> parameters;
    std::shared_ptr<DebugSettings> debug;
    {
        MapCore::CoreMutexLocker locker(viewMutex, __FILE__, __LINE__);
        file = mapFile;
        parameters = jobParameters;
        debug = debugSettings;
    }
    // Each engine member is copied once into a local shared pointer. A concurrent destroy cannot
    // free them in the middle of this redraw, and every use sees the same objects.
    const std::shared_ptr<JobQueue> queue = jobQueue;
    const std::shared_ptr<InMemoryTileCache> memoryCache = inMemoryTileCache;
    const std::shared_ptr<FileSystemTileCache> diskCache = fileSystemTileCache;
    const std::shared_ptr<FrameBuffer> frame = frameBuffer;
    const std::shared_ptr<MapViewPosition> position = mapViewPosition;

    // Trims the queue before the new visible tiles are added.
    if (queue)
        queue->removeLeastPriorityJobs(20);

    // An empty file name means no source is loaded, so no tiles are requested; overlays and the
    // scale bar still refresh below.
    if (!file.empty() && queue && memoryCache && diskCache && frame && position) {
        const MapCore::MapPosition centre = position->getMapPosition();
        const uint8_t zoom = centre.zoomLevel;
        const int32_t tileSize = scaledTileSizeInt();
        // The world pixel of the view's top-left corner at this zoom. The tile range comes from
        // its edges.
        const MapCore::Point origin = viewOriginWorldPixel(centre, width, height);
        const double pixelLeft = origin.x;
        const double pixelTop = origin.y;
        // Each edge is turned into a tile index by the tile size. With tiles of 256 pixels, a left
        // edge at world pixel 300 and a width of 800, the columns run from 1 (300) to 4 (1100).
        const int64_t tileLeft = MapCore::MercatorProjection::pixelXToTileX(pixelLeft, zoom, tileSize);
        const int64_t tileTop = MapCore::MercatorProjection::pixelYToTileY(pixelTop, zoom, tileSize);
        const int64_t tileRight = MapCore::MercatorProjection::pixelXToTileX(pixelLeft + width, zoom, tileSize);
        const int64_t tileBottom = MapCore::MercatorProjection::pixelYToTileY(pixelTop + height, zoom, tileSize);

        // Both ends are inclusive, so a partly visible tile at either edge is still drawn or
        // queued.
        for (int64_t y = tileTop; y <= tileBottom; ++y) {
            for (int64_t x = tileLeft; x <= tileRight; ++x) {
                auto tile = std::make_shared<MapCore::Tile>(x, y, zoom);
                // Each job carries the source, theme and debug flags snapshotted above, and caches
                // are keyed by the job. Tiles of another theme or file therefore never match.
                auto job = std::make_shared<MapGeneratorJob>(tile, file, parameters, debug);
                if (memoryCache->containsKey(job)) {
                    // May have been evicted since the test: then it counts as a miss.
                    const std::shared_ptr<MapRenderTheme::Bitmap> bitmap = memoryCache->get(job);
                    if (bitmap) {
                        frame->drawBitmap(*tile, bitmap);
                        continue;
                    }
                }
                // A tile missing from both caches goes to the render queue.
                if (!diskCache->containsKey(job)) {
                    queue->addJob(job);
                    continue;
                }
                const std::shared_ptr<MapRenderTheme::Bitmap> bitmap = diskCache->get(job);
                if (bitmap) {
                    frame->drawBitmap(*tile, bitmap);
                    // A disk hit is copied into the memory cache, so the next redraw finds it
                    // there.
                    memoryCache->put(job, *bitmap);
                } else {
                    // The disk index had the tile but reading it failed, so it is rendered again.
                    queue->addJob(job);
                }
            }
        }
        // The worker is woken once, after all jobs are queued, instead of once per tile.
        queue->setScheduleNeeded();
        if (const std::shared_ptr<AbstractMapWorker> worker = mapWorker)
            worker->wakeUp();
    }

    if (const std::shared_ptr<OverlayController> controller = overlayController)
        controller->requestRedraw();
    if (const std::shared_ptr<MapScaleBar> scaleBar = mapScaleBar) {
        bool shown = false;
        {
            MapCore::CoreMutexLocker locker(scaleBar->mutex, __FILE__, __LINE__);
            // Only the flag is read under the scale bar's lock. The redraw itself runs outside it.
            shown = scaleBar->shown;
        }
        if (shown)
            scaleBar->redrawScaleBar();
    }
    // Asks the platform view to repaint with whatever the frame buffer now holds.
    postInvalidate();
}

// Drops pending jobs and the shown picture, then redraws. Nothing from the previous source or
// theme stays on screen.
void MapView::clearAndRedrawMapView()
{
    if (jobQueue)
        jobQueue->clear();
    if (frameBuffer)
        frameBuffer->clear(true);
    redraw();
}

bool MapView::isZoomAnimatorRunning() const
{
    // Copied first, since destroy may reset the member from another thread.
    const std::shared_ptr<ZoomAnimator> animator = zoomAnimator;
    return animator && animator->isRunning();
}

unsigned char MapView::getZoomLevelMax() const
{
    // Zoom controls, when present, replace the projection's limit, and the renderer's limit then
    // caps it. For example, controls at 20 and a renderer at 18 give 18.
    unsigned char maximum = MapCore::MercatorProjection::ZOOM_LEVEL_MAX;
    if (mapZoomControls)
        maximum = mapZoomControls->getZoomLevelMax();
    if (mapJobProcessor)
        maximum = std::min<unsigned char>(maximum, mapJobProcessor->getZoomLevelMax());
    return maximum;
}

// --- The view as an image ----------------------------------------------------------------

namespace {

// Draws an engine bitmap (BGRA bytes, i.e. ARGB32 words) in place, through the
// transform, without copying its pixels.
void paintViewLayer(QPainter& painter, AGGBitmap& bitmap, const QTransform& transform)
{
    // The QImage wraps the bitmap's own buffer with a stride of 4 bytes per pixel, so the bitmap
    // must stay alive and unchanged while it is drawn; the callers hold its lock.
    const int width = bitmap.getWidth();
    const int height = bitmap.getHeight();
    unsigned char* pixels = bitmap.getPixels();
    if (!pixels || width <= 0 || height <= 0)
        return;
    const QImage image(pixels, width, height, width * 4, QImage::Format_ARGB32);
    painter.setTransform(transform);
    painter.drawImage(0, 0, image);
    // The painter is reset so the next layer starts untransformed.
    painter.resetTransform();
}

// The pending pan and zoom of a picture; rotation and shear are not shown.
QTransform pendingMovesTransform(const AGGMatrix* matrix)
{
    // With no matrix the layer is drawn where it lies.
    if (!matrix)
        return QTransform();
    double sx = 1.0;
    double sy = 1.0;
    double tx = 0.0;
    double ty = 0.0;
    // Only the scale and translation of the AGG affine matrix are kept, so the picture can be
    // shown shifted and scaled while the real redraw is pending.
    matrix->m_affine.scaling(&sx, &sy);
    matrix->m_affine.translation(&tx, &ty);
    return QTransform(sx, 0.0, 0.0, sy, tx, ty);
}

} // namespace

void MapView::composeMap(QPainter& painter, int width, int height, const QTransform* pictureTransform)
{
    // The background constant is read as packed RGBA, with red in the top byte and alpha in the
    // lowest, which is dropped.
    const unsigned int background = static_cast<unsigned int>(FrameBuffer::MAP_VIEW_BACKGROUND);
    painter.fillRect(0, 0, width, height,
                     QColor((background >> 24) & 0xFF, (background >> 16) & 0xFF, (background >> 8) & 0xFF));

    const std::shared_ptr<FrameBuffer> frame = frameBuffer;
    if (!frame)
        return;
    {
        // The front bitmap is shared with the drawing threads, so it is painted under the frame
        // buffer's lock.
        MapCore::CoreMutexLocker locker(frame->mutex, __FILE__, __LINE__);
        if (frame->frontBitmap)
            paintViewLayer(painter, *frame->frontBitmap,
                           pictureTransform ? *pictureTransform : pendingMovesTransform(frame->matrix.get()));
    }

    int zoomLevel = 0;
    if (const std::shared_ptr<MapViewPosition> position = mapViewPosition) {
        MapCore::CoreMutexLocker locker(position->mutex, __FILE__, __LINE__);
        zoomLevel = position->getZoomLevel();
    }

    const std::shared_ptr<OverlayController> overlayThread = overlayController;
    // Overlays are painted only above zoom level 3.
    if (zoomLevel > 3 && overlayThread) {
        MapCore::CoreMutexLocker locker(overlayThread->mutex, __FILE__, __LINE__);
        // A view-sized blend of nothing is skipped.
        if (overlayThread->hasPicture())
            paintViewLayer(painter, *overlayThread->frontBitmap,
                           pictureTransform ? *pictureTransform : pendingMovesTransform(overlayThread->matrix.get()));
    }

    if (const std::shared_ptr<MapScaleBar> scaleBar = mapScaleBar) {
        MapCore::CoreMutexLocker locker(scaleBar->mutex, __FILE__, __LINE__);
        const std::shared_ptr<AGGBitmap> bitmap = scaleBar->getBitmap();
        if (scaleBar->shown && bitmap) {
            // The scale bar sits 5 scaled pixels from the left and bottom edges. With a factor of
            // 2 and a height of 600, x is 10 and y is 600 - 2*BITMAP_HEIGHT - 10.
            const float factor = MapCore::MapSettings::getScaleFactor();
            const int x = static_cast<int>(5.0f * factor);
            const int y = static_cast<int>(static_cast<float>(height) -
                                           static_cast<float>(MapScaleBar::BITMAP_HEIGHT) * factor - 5.0f * factor);
            paintViewLayer(painter, *bitmap, QTransform::fromTranslate(x, y));
        }
    }
}

// Copies the view as an AGGBitmap the size of the frame buffer's front bitmap. It returns null
// without an engine or before a picture exists.
std::shared_ptr<AGGBitmap> MapView::getMapAsImage()
{
    const std::shared_ptr<FrameBuffer> frame = frameBuffer;
    if (!frame)
        return nullptr;
    int width = 0;
    int height = 0;
    {
        // The size is read under the frame buffer's lock, but the copy is painted afterwards.
        // composeMap locks again for each layer.
        MapCore::CoreMutexLocker locker(frame->mutex, __FILE__, __LINE__);
        if (frame->frontBitmap) {
            width = frame->frontBitmap->getWidth();
            height = frame->frontBitmap->getHeight();
        }
    }
    if (width < 1 || height < 1)
        return nullptr;

    auto image = std::make_shared<AGGBitmap>(width, height, 4);
    // Painted as the screen is painted, so that both blend alike to the last bit. The
    // background makes every pixel opaque, and opaque premultiplied pixels are the
    // bitmap's own.
    QImage target(image->getPixels(), width, height, width * 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    // The pictures as drawn: a zoom or pan still under way is not part of the saved map.
    const QTransform asDrawn;
    composeMap(painter, width, height, &asDrawn);
    return image;
}

bool MapView::saveMapToImage(const std::string& fileName)
{
    const std::shared_ptr<AGGBitmap> image = getMapAsImage();
    if (!image)
        return false;
    // Saves the captured view at quality 100. It fails when no picture exists or when the save
    // fails.
    return AGGBitmap::saveBitmapToFile(fileName, image.get(), std::string(), 100);
}

// --- Overlays and editing ------------------------------------------------------------------

std::shared_ptr<OverlayItem> MapView::getOverlayItemUnderPixelPosition(float x, float y)
{
    // The list is the overlay thread's and changes under that thread's lock (an overlay's
    // own lock comes after it); without an engine there is no such thread.
    const std::shared_ptr<OverlayController> controller = overlayController;
    std::optional<MapCore::CoreMutexLocker> locker;
    if (controller)
        locker.emplace(controller->mutex, __FILE__, __LINE__);
    // Overlays are asked in list order, and the first item found wins. The location overlay
    // therefore takes a click before the bookmarks.
    for (const std::shared_ptr<Overlay>& overlay : overlays) {
        if (!overlay)
            continue;
        std::shared_ptr<OverlayItem> item = overlay->isUnderPixelPosition(x, y);
        if (item)
            return item;
    }
    return nullptr;
}

// Editing is handed to the installed track manager. Without one, this call and
// stopTrackEditingMode do nothing.
void MapView::startTrackEditingMode(std::shared_ptr<AGGBitmap> waypointBitmap)
{
    if (trackManager)
        trackManager->startTrackEditingMode(std::move(waypointBitmap), nullptr);
}

void MapView::stopTrackEditingMode()
{
    if (trackManager)
        trackManager->stopTrackEditingMode();
}

std::shared_ptr<MapTrack::GpsTrack> MapView::editedTrack() const
{
    return trackManager ? trackManager->getEditedTrack() : nullptr;
}

void MapView::requestOverlayRedraw()
{
    if (overlayController)
        overlayController->requestRedraw();
}

void MapView::setLocationOverlayPosition(double latitude, double longitude, float accuracy, float bearing,
                                         bool centerView)
{
    // Works only with a built engine, since redraws go through the overlay thread.
    if (!locationOverlay || !overlayController)
        return;
    locationOverlay->setLocation(latitude, longitude, accuracy, bearing);
    // The distance is measured to the view centre, not to the previous location. Without a
    // position object the centre is a default GeoPoint.
    const MapCore::GeoPoint centre = mapViewPosition ? mapViewPosition->getCenter() : MapCore::GeoPoint();
    const double metres =
        MapCore::CoordinatesUtil::getHaversineDistanceKM(latitude, longitude, centre.latitude, centre.longitude) *
        1000.0;
    // Within 5 metres of the centre no redraw is requested, though the overlay already holds the
    // new location. A NaN distance also fails this test.
    if (!(metres > 5.0))
        return;
    requestOverlayRedraw();
    // Centering moves the map, so the overlay is redrawn again for the new centre and the view
    // repainted.
    if (centerView && mapViewPosition) {
        mapViewPosition->setCenter(MapCore::GeoPoint(latitude, longitude));
        requestOverlayRedraw();
        postInvalidate();
    }
}

void MapView::cancelMouseOperation()
{
    // Clears the press state. With pressedButton at -1, handleMouseMove ignores further moves
    // until the next press.
    draggedWaypoint.reset();
    pressedButton = -1;
    movedFlag = 0;
}

void MapView::removeWaypoint(std::shared_ptr<MapTrack::TrackWayPoint> waypoint, bool deleteFromDatabase)
{
    if (!waypoint)
        return;
    // Bookmarks live in the bookmarks overlay. Every other kind is removed from the edited track,
    // if one is being edited.
    if (waypoint->kind == MapTrack::TrackWayPoint::KIND_BOOKMARK) {
        if (bookmarksOverlay && overlayController) {
            {
                // The overlay's list is changed under the overlay thread's lock, which that thread
                // holds while drawing.
                MapCore::CoreMutexLocker locker(overlayController->mutex, __FILE__, __LINE__);
                bookmarksOverlay->removeBookmark(waypoint);
            }
            requestOverlayRedraw();
        }
    } else if (trackManager) {
        if (const std::shared_ptr<MapTrack::GpsTrack> track = editedTrack())
            track->removeWaypoint(waypoint);
        trackManager->requestEditedTrackRedraw(false, true);
    }
    // Deleting from the database is separate from the display, so it also applies to kinds with no
    // overlay.
    if (deleteFromDatabase && trackManager)
        trackManager->deleteWaypointFromDB(waypoint->dbRowId);
}

void MapView::addOrUpdateWaypoint(std::shared_ptr<MapTrack::TrackWayPoint> waypoint, std::shared_ptr<AGGBitmap> bitmap,
                                  bool databaseOnly)
{
    if (!waypoint)
        return;
    // A database row id of 1 or more marks a waypoint that already exists; anything lower is new.
    const bool stored = waypoint->dbRowId >= 1;
    // With databaseOnly the display is left alone, and only the database below is written.
    if (!databaseOnly) {
        if (waypoint->kind == MapTrack::TrackWayPoint::KIND_BOOKMARK) {
            if (bookmarksOverlay && overlayController) {
                {
                    MapCore::CoreMutexLocker locker(overlayController->mutex, __FILE__, __LINE__);
                    if (stored)
                        bookmarksOverlay->updateBookmark(waypoint);
                    else
                        bookmarksOverlay->addBookmark(waypoint, bitmap);
                }
                requestOverlayRedraw();
            }
        } else if (waypoint->kind == MapTrack::TrackWayPoint::KIND_TRACK && trackManager) {
            // A new track waypoint is drawn only while a track is edited; it is appended to that
            // track's list.
            if (!stored) {
                if (const std::shared_ptr<MapTrack::GpsTrack> track = editedTrack()) {
                    track->waypoints.push_back(waypoint);
                    trackManager->editedTrackAddWaypointForDrawing(waypoint, true);
                }
            } else {
                trackManager->requestEditedTrackWaypointRedraw(waypoint.get());
            }
        }
    }
    if (!trackManager)
        return;
    if (stored) {
        trackManager->updateWaypointInDB(waypoint);
    } else {
        const std::shared_ptr<MapTrack::GpsTrack> track = editedTrack();
        // New bookmarks, and waypoints added while no track is edited, are stored with track id
        // -1. Others are stored with the edited track's row id.
        const int64_t trackId = waypoint->kind == MapTrack::TrackWayPoint::KIND_BOOKMARK || !track ? -1 : track->dbRowId;
        trackManager->addWaypointToDB(waypoint, trackId);
    }
}

void MapView::refreshBookmarkOverlay(std::shared_ptr<AGGBitmap> bitmap)
{
    if (!overlayController || !bookmarksOverlay)
        return;
    {
        MapCore::CoreMutexLocker locker(overlayController->mutex, __FILE__, __LINE__);
        // Emptied whole: a waypoint added twice has two pins but only one entry.
        bookmarksOverlay->clearBookmarks();
        std::vector<std::shared_ptr<MapTrack::TrackWayPoint>> stored;
        if (trackManager && trackManager->getWaypointsFromDB(stored, true, -1)) {
            for (const auto& waypoint : stored) {
                if (!waypoint)
                    continue;
                // Every waypoint loaded here is marked as a bookmark before it is added, whatever
                // kind it was stored with.
                waypoint->kind = MapTrack::TrackWayPoint::KIND_BOOKMARK;
                bookmarksOverlay->addBookmark(waypoint, bitmap);
            }
        }
    }
    requestOverlayRedraw();
}

std::shared_ptr<MapTrack::TrackWayPoint> MapView::waypointAtPixel(float x, float y, float* halfHeight)
{
    std::shared_ptr<MapTrack::TrackWayPoint> waypoint;
    float itemHalfHeight = 0.0f;
    if (const std::shared_ptr<OverlayItem> item = getOverlayItemUnderPixelPosition(x, y)) {
        // Only items whose payload is a TrackWayPoint count. Other overlay items give no waypoint.
        waypoint = std::dynamic_pointer_cast<MapTrack::TrackWayPoint>(item->payload);
        if (waypoint)
            itemHalfHeight = item->getHeight() / 2.0f;
    }
    // While a track is edited only its own waypoints can be picked up.
    if (waypoint) {
        const std::shared_ptr<MapTrack::GpsTrack> track = editedTrack();
        // A waypoint not in the edited track's list is dropped, even if it lies under the cursor.
        if (track && std::find(track->waypoints.begin(), track->waypoints.end(), waypoint) == track->waypoints.end())
            waypoint.reset();
    }
    *halfHeight = waypoint ? itemHalfHeight : 0.0f;
    return waypoint;
}

bool MapView::handleMousePress(float x, float y, int button)
{
    // Press state is recorded for every button, but only the left button (1) is handled further.
    lastPressX = x;
    lastPressY = y;
    pressedButton = button;
    movedFlag = 0;
    draggedWaypoint.reset();
    pressedItemHalfHeight = 0.0f;
    if (button != 1)
        return false;
    draggedWaypoint = waypointAtPixel(x, y, &pressedItemHalfHeight);
    // A press on a waypoint is about the waypoint: the map stays where it is.
    if (!draggedWaypoint && touchEventHandler)
        touchEventHandler->onActionDown(x, y, 1);
    return true;
}

bool MapView::isDraggable(const std::shared_ptr<MapTrack::TrackWayPoint>& waypoint)
{
    // Route waypoints stay fixed; every other non-null kind can be dragged.
    return waypoint && waypoint->kind != MapTrack::TrackWayPoint::KIND_ROUTE;
}

bool MapView::handleMouseMove(float x, float y, bool pressed)
{
    // Only moves with the left button still down, after a handled press, are processed.
    if (!pressed || pressedButton != 1)
        return false;
    // Any move marks the press as a drag, so the release will not count it as a click.
    movedFlag = 1;
    if (isDraggable(draggedWaypoint)) {
        if (!mapViewPosition)
            return false;
        // The pointer is shifted by the half height taken at the press, so the pin's point follows
        // the cursor. With a half height of 20 and the cursor at y 300, the geo point is taken at
        // y 280.
        const MapCore::GeoPoint point = mapViewPosition->getGeoPointForPosition(x, y - pressedItemHalfHeight, false);
        draggedWaypoint->latitude = point.latitude;
        draggedWaypoint->longitude = point.longitude;
        if (draggedWaypoint->kind == MapTrack::TrackWayPoint::KIND_TRACK) {
            if (trackManager)
                trackManager->requestEditedTrackWaypointRedraw(draggedWaypoint.get());
        } else if (draggedWaypoint->kind == MapTrack::TrackWayPoint::KIND_BOOKMARK && bookmarksOverlay &&
                   overlayController) {
            {
                MapCore::CoreMutexLocker locker(overlayController->mutex, __FILE__, __LINE__);
                bookmarksOverlay->updateBookmark(draggedWaypoint);
            }
            requestOverlayRedraw();
        }
        return true;
    }
    // A move without a draggable waypoint pans the map through the touch handler.
    return touchEventHandler && touchEventHandler->onActionMove(x, y);
}

bool MapView::handleMouseRelease(float x, float y)
{
    bool handled = false;
    if (pressedButton == 1) {
        const std::shared_ptr<MapTrack::TrackWayPoint> waypoint = draggedWaypoint;
        const std::shared_ptr<MapTrack::GpsTrack> track = editedTrack();
        // A press and release on a waypoint with no move in between is a click; a moved draggable
        // waypoint was dragged.
        if (waypoint && movedFlag == 0) {
            wayPointClicked(waypoint);
            handled = true;
        } else if (waypoint && isDraggable(waypoint)) {
            wayPointMoved(waypoint);
            handled = true;
        } else if (!waypoint && track && movedFlag == 0 && mapViewPosition) {
            // A click, not a drag of the map, adds a point to the edited track.
            const MapCore::GeoPoint point = mapViewPosition->getGeoPointForPosition(x, y, false);
            auto trackPoint = std::make_shared<MapTrack::TrackPoint>(point.latitude, point.longitude, 0.0f, 0, 0.0f,
                                                                     int16_t(0), 0.0f, int64_t(-1));
            // A track with no segments gets one, and new points go to its first segment.
            if (track->segments.empty())
                track->segments.push_back(std::make_shared<MapTrack::TrackSegment>());
            track->segments.front()->addTrackPoint(trackPoint);
            trackManager->requestEditedTrackRedrawLastTrackPointOnly(point, 0);
            trackPointAdded(trackPoint);
            handled = true;
        }
    }
    // Runs for every release, handled or not, so the touch handler's drag always ends.
    endMousePress(x, y);
    return handled;
}

void MapView::endMousePress(float x, float y)
{
    // Ends the drag the press began, whatever the release did.
    if (pressedButton == 1 && touchEventHandler)
        touchEventHandler->onActionUp(x, y);
    // movedFlag is left as it is; the next press resets it.
    draggedWaypoint.reset();
    pressedButton = -1;
}

bool MapView::handleDoubleClick(float x, float y, bool zoomOut)
{
    const std::shared_ptr<MapViewPosition> position = mapViewPosition;
    if (!position)
        return false;
    // Zooms one level in or out around the clicked pixel, truncated to whole pixels, without
    // animation.
    position->zoomWithoutAnimation(zoomOut ? -1 : 1, static_cast<int>(x), static_cast<int>(y));
    return true;
}

} // namespace MapGenerator
