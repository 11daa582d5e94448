#include "mapview/MapWorker.h"

#include "canvas/AGGBitmap.h"
#include "core/MapSettings.h"
#include "mapview/FileSystemTileCache.h"
#include "mapview/FrameBuffer.h"
#include "mapview/InMemoryTileCache.h"
#include "mapview/JobQueue.h"
#include "mapview/MapView.h"
#include "renderer/MapJobProcessor.h"

#include <mutex>

namespace MapGenerator {

const std::string MapWorker::THREAD_NAME = "MapWorker";

MapWorker::MapWorker(MapView* view, QObject* parent)
    : AbstractMapWorker(parent)
    , mapView(view)
    , fileSystemTileCache(view->fileSystemTileCache)
    , inMemoryTileCache(view->inMemoryTileCache)
    , jobQueue(view->jobQueue)
    , frameBuffer(view->frameBuffer)
{
    const int tileSize = static_cast<int>(MapCore::MapSettings::getTileSizeScaled());
    tileBitmap = std::make_shared<AGGBitmap>(tileSize, tileSize, 4);
}

MapWorker::~MapWorker()
{
    stopThread();
}

void MapWorker::setDatabaseRenderer(std::shared_ptr<MapJobProcessor> processor)
{
    // The thread may already be running; the job lock keeps a step from seeing half.
    const std::lock_guard<ThreadLock> locker(mutex);
    mapJobProcessor = std::move(processor);
}

bool MapWorker::hasWork()
{
    return jobQueue && !jobQueue->isEmpty();
}

void MapWorker::doWork()
{
    std::shared_ptr<MapGeneratorJob> job = jobQueue->poll();
    if (!job || !job->tile)
        return;
    // The view queued the tile because no cache held it when it looked. One that was
    // cached since then came from a job already under way, which may have drawn into the
    // picture before a resize or a clear wiped it: the tile is drawn again from the cache,
    // never skipped, or the view would keep a hole until the next redraw.
    if (drawFromCache(job))
        return;

    bool drawn = false;
    {
        const std::lock_guard<ThreadLock> locker(mutex);
        if (!mapJobProcessor)
            return;
        const bool ok = mapJobProcessor->executeJob(job, tileBitmap);
        if (isInterrupted())
            return;
        if (!ok)
            FrameBuffer::eraseColor(tileBitmap.get(), FrameBuffer::MAP_VIEW_BACKGROUND);
        drawn = frameBuffer && frameBuffer->drawBitmap(*job->tile, tileBitmap);
        // A failed tile is shown but never kept, so the next redraw asks for it again;
        // only a tile that reached the view goes into memory, a rendered one always to
        // disk.
        if (ok && drawn && inMemoryTileCache)
            inMemoryTileCache->put(job, *tileBitmap);
        if (ok && fileSystemTileCache)
            fileSystemTileCache->put(job, *tileBitmap);
    }
    if (!isInterrupted())
        mapView->postInvalidate();
}

bool MapWorker::drawFromCache(const std::shared_ptr<MapGeneratorJob>& job)
{
    bool fromDisk = false;
    std::shared_ptr<MapRenderTheme::Bitmap> bitmap;
    if (inMemoryTileCache && inMemoryTileCache->containsKey(job))
        bitmap = inMemoryTileCache->get(job);
    if (!bitmap && fileSystemTileCache && fileSystemTileCache->containsKey(job)) {
        bitmap = fileSystemTileCache->get(job);
        fromDisk = true;
    }
    if (!bitmap)
        return false;
    const bool drawn = frameBuffer && frameBuffer->drawBitmap(*job->tile, bitmap);
    if (drawn && fromDisk && inMemoryTileCache)
        inMemoryTileCache->put(job, *bitmap);
    if (!isInterrupted())
        mapView->postInvalidate();
    return true;
}

} // namespace MapGenerator
