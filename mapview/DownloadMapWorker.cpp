#include "mapview/DownloadMapWorker.h"

#include "canvas/AGGBitmap.h"
#include "core/MapSettings.h"
#include "mapview/DownloadMapRenderer.h"
#include "mapview/FileSystemTileCache.h"
#include "mapview/FrameBuffer.h"
#include "mapview/InMemoryTileCache.h"
#include "mapview/JobQueue.h"
#include "mapview/MapView.h"
#include "renderer/MapGeneratorJob.h"

#include <mutex>

namespace MapGenerator {

const std::string DownloadMapWorker::THREAD_NAME = "DownloadMapWorker";

DownloadMapWorker::DownloadMapWorker(MapView* view, QObject* parent)
    : AbstractMapWorker(parent),
      mapView(view),
      fileSystemTileCache(view->fileSystemTileCache),
      inMemoryTileCache(view->inMemoryTileCache),
      jobQueue(view->jobQueue)
{
    const int tileSize = static_cast<int>(MapCore::MapSettings::getTileSizeScaled());
    tileBitmap = std::make_shared<AGGBitmap>(tileSize, tileSize, 4);
}

DownloadMapWorker::~DownloadMapWorker()
{
    stopThread();
    // The tile source may outlive this worker; it must not hand it another download.
    DownloadMapRenderer* renderer = nullptr;
    {
        const std::lock_guard<ThreadLock> locker(mutex);
        renderer = downloadRenderer;
    }
    if (renderer != nullptr) {
        renderer->setDownloadWorker(nullptr);
    }
}

void DownloadMapWorker::setDatabaseRenderer(std::shared_ptr<MapJobProcessor> processor)
{
    DownloadMapRenderer* previous = nullptr;
    DownloadMapRenderer* next = dynamic_cast<DownloadMapRenderer*>(processor.get());
    {
        const std::lock_guard<ThreadLock> locker(mutex);
        previous = downloadRenderer;
        mapJobProcessor = std::move(processor);
        downloadRenderer = next;
    }
    // Outside the worker lock: the tile source's lock comes first in the lock order.
    if (previous != nullptr && previous != next) {
        previous->setDownloadWorker(nullptr);
    }
    if (next != nullptr) {
        next->setDownloadWorker(this);
    }
    // Jobs may have waited for a tile source.
    wakeUp();
}

bool DownloadMapWorker::hasWork()
{
    if (!jobQueue || jobQueue->isEmpty()) {
        return false;
    }
    DownloadMapRenderer* renderer = nullptr;
    {
        const std::lock_guard<ThreadLock> locker(mutex);
        renderer = downloadRenderer;
    }
    // Without a free slot (or any tile source yet) the jobs wait in the queue and the
    // thread sleeps where an interrupt ends the wait at once; a freed slot and a new
    // tile source wake it.
    return renderer != nullptr && renderer->isReadyForNewJob();
}

void DownloadMapWorker::doWork()
{
    std::shared_ptr<MapJobProcessor> processor;
    DownloadMapRenderer* renderer = nullptr;
    {
        const std::lock_guard<ThreadLock> locker(mutex);
        processor = mapJobProcessor;
        renderer = downloadRenderer;
    }
    // The tile source may have been replaced since hasWork; the next look sends the
    // thread to sleep.
    if (renderer == nullptr || !renderer->isReadyForNewJob()) {
        return;
    }
    const std::shared_ptr<MapGeneratorJob> job = jobQueue->poll();
    if (!job) {
        return;
    }
    if ((inMemoryTileCache && inMemoryTileCache->containsKey(job)) ||
        (fileSystemTileCache && fileSystemTileCache->containsKey(job))) {
        return;
    }
    renderer->executeJob(job, std::shared_ptr<AGGBitmap>());
}

bool DownloadMapWorker::downloadedJob(const std::shared_ptr<MapGeneratorJob>& job, unsigned char* data, int size)
{
    if (data == nullptr || size <= 0) {
        return false;
    }
    const std::lock_guard<ThreadLock> locker(mutex);
    // The decoder refuses bytes that are no tile before it allocates anything.
    const std::shared_ptr<AGGBitmap> bitmap =
        AGGBitmap::getBitmapFromCompressedData(data, static_cast<std::size_t>(size), "auto", tileBitmap);
    if (!bitmap) {
        return false;
    }
    const std::shared_ptr<FrameBuffer> frameBuffer = mapView->frameBuffer;
    if (!frameBuffer || !job || !job->tile) {
        return true;
    }
    const bool drawn = frameBuffer->drawBitmap(*job->tile, bitmap);
    // Only a tile the view shows goes into memory; the disk cache keeps every tile when
    // the settings keep tiles between runs.
    if (drawn && inMemoryTileCache) {
        inMemoryTileCache->put(job, *bitmap);
    }
    mapView->postInvalidate();
    if (fileSystemTileCache) {
        fileSystemTileCache->put(job, *bitmap);
    }
    return true;
}

void DownloadMapWorker::failedJobs(int failedCount, int httpStatus)
{
    mapView->tileDownloadsFailed(failedCount, httpStatus);
}

} // namespace MapGenerator
