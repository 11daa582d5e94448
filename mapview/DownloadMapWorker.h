#pragma once

#include "mapview/AbstractMapWorker.h"

#include <memory>
#include <string>

namespace MapGenerator {

class AGGBitmap;
class DownloadMapRenderer;
class JobQueue;
class MapGeneratorJob;
class MapJobProcessor;
class MapView;
class TileCache;

// The tile worker of online maps: polls the most urgent job and has the online tile
// source start its download. The finished download comes back on the GUI thread through
// downloadedJob, which decodes, draws and caches it. The thread itself never waits on
// the network.
class DownloadMapWorker : public AbstractMapWorker {
    Q_OBJECT

public:
    static const std::string THREAD_NAME;

    // Takes the view's job queue and caches, which must exist.
    DownloadMapWorker(MapView* mapView, QObject* parent = nullptr);
    ~DownloadMapWorker() override;

    // The tile source; only an online tile source gets downloads started.
    void setDatabaseRenderer(std::shared_ptr<MapJobProcessor> processor) override;

    // A finished download (GUI thread, called under the tile source's lock): decodes the
    // bytes into the tile bitmap, draws it into the frame buffer and caches it. Bytes
    // that are no PNG or JPEG tile (TileImageLimits) are dropped: false then.
    bool downloadedJob(const std::shared_ptr<MapGeneratorJob>& job, unsigned char* data, int size);
    // A tile could not be had (GUI thread, outside the tile source's lock): tells the
    // view how many tiles of this source failed so far and what the server answered to
    // the last one (0: no answer).
    void failedJobs(int failedCount, int httpStatus);

protected:
    void afterRun() override {}
    void doWork() override;
    bool hasWork() override;
    std::string getThreadName() override { return THREAD_NAME; }
    QThread::Priority getThreadPriority() override { return QThread::LowPriority; }

private:
    MapView* const mapView;
    std::shared_ptr<MapJobProcessor> mapJobProcessor;
    // The same object as mapJobProcessor when that is an online tile source.
    DownloadMapRenderer* downloadRenderer = nullptr;
    std::shared_ptr<TileCache> fileSystemTileCache;
    std::shared_ptr<TileCache> inMemoryTileCache;
    std::shared_ptr<JobQueue> jobQueue;
    // One tile-sized bitmap for every download; the caches copy it.
    std::shared_ptr<AGGBitmap> tileBitmap;
};

} // namespace MapGenerator
