#pragma once

#include "mapview/AbstractMapWorker.h"

#include <memory>
#include <string>

namespace MapGenerator {

class AGGBitmap;
class FrameBuffer;
class JobQueue;
class MapJobProcessor;
class MapView;
class TileCache;

// The tile worker of map files and tile databases: takes the most urgent job, has the
// tile source produce it into one reused tile bitmap, composes it into the view and
// keeps it in the caches.
class MapWorker : public AbstractMapWorker {
    Q_OBJECT

public:
    static const std::string THREAD_NAME;

    // Takes the view's job queue, caches and frame buffer, which must exist.
    MapWorker(MapView* mapView, QObject* parent = nullptr);
    ~MapWorker() override;

    void setDatabaseRenderer(std::shared_ptr<MapJobProcessor> processor) override;

protected:
    void doWork() override;
    bool hasWork() override;
    std::string getThreadName() override { return THREAD_NAME; }
    QThread::Priority getThreadPriority() override { return QThread::LowPriority; }

private:
    // Draws the job's tile from the memory or disk cache; false when neither holds it.
    bool drawFromCache(const std::shared_ptr<MapGeneratorJob>& job);

    MapView* const mapView;
    std::shared_ptr<MapJobProcessor> mapJobProcessor;
    std::shared_ptr<TileCache> fileSystemTileCache;
    std::shared_ptr<TileCache> inMemoryTileCache;
    std::shared_ptr<JobQueue> jobQueue;
    std::shared_ptr<FrameBuffer> frameBuffer;
    // One tile-sized bitmap for every job; the caches copy it.
    std::shared_ptr<AGGBitmap> tileBitmap;
};

} // namespace MapGenerator
