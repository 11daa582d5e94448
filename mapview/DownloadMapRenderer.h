#pragma once

#include "canvas/AGGMutex.h"
#include "renderer/MapJobProcessor.h"

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace MapCore {
class Tile;
} // namespace MapCore

namespace MapGenerator {

class DownloadMapRendererThread;
class DownloadMapSource;
class DownloadMapWorker;

// The tile source of an online map: instead of drawing a tile it turns the job into a
// URL from the source's template and hands it to one of its four download slots. A
// finished download comes back through finishedDownload and goes on to the download
// worker, which decodes, draws and caches it.
//
// Made, given its map source and destroyed on the GUI thread, where its slots live.
// executeJob and isReadyForNewJob run on the download worker's thread, finishedDownload
// on the GUI thread. Lock order: this renderer's lock, then the worker's.
class DownloadMapRenderer : public MapJobProcessor {
public:
    static constexpr int SLOT_COUNT = 4;

    explicit DownloadMapRenderer(MapType type = MAP_TYPE_ONLINE);
    ~DownloadMapRenderer() override;

    // Starts the download of the job's tile in a free slot; the bitmap is not used. False
    // when the renderer is destroyed, has no source or no free slot, or the job no tile.
    bool executeJob(const std::shared_ptr<MapGeneratorJob>& job, const std::shared_ptr<AGGBitmap>& bitmap) override;
    uint8_t getZoomLevelMax() override;
    MapCore::GeoPoint getStartPoint() override;
    uint8_t getStartZoomLevel() override;
    // Stops every slot; afterwards no job starts and no completion is passed on.
    void destroy() override;

    bool isReadyForNewJob();
    // Called by a slot on the GUI thread when its transfer has ended, well or not.
    void finishedDownload(DownloadMapRendererThread* slot);

    // The source whose template the URLs are made from; set before the first job.
    void setMapSource(std::shared_ptr<DownloadMapSource> source);
    std::shared_ptr<DownloadMapSource> getMapSource();
    // The worker that receives the finished downloads (may be null).
    void setDownloadWorker(DownloadMapWorker* worker);

    // Tiles whose download failed or brought no picture, since the renderer was made.
    int getFailedDownloads();

    // The slots in the order they were made; they stay the renderer's.
    std::vector<DownloadMapRendererThread*> getSlots() const;

    // The template with its first "%z", "%x" and "%y" replaced by the tile's zoom level,
    // column and row.
    static std::string buildTileUrl(const std::string& urlTemplate, const MapCore::Tile& tile);

    // Fills the vector with the shared built-in sources, made once per process.
    static void getAvailableDownloadSources(std::vector<std::shared_ptr<DownloadMapSource>>& sources);
    // A new copy of the first built-in source.
    static std::shared_ptr<DownloadMapSource> getDefaultOnlineMap();

    static std::vector<std::shared_ptr<DownloadMapSource>> m_mapSources;

private:
    const int m_slotCount = SLOT_COUNT;
    AGGMutex m_mutex;
    std::atomic<bool> m_destroyed{false};
    DownloadMapWorker* m_downloadWorker = nullptr;
    double m_startLatitude;
    double m_startLongitude;
    uint8_t m_startZoomLevel = 2;
    std::set<DownloadMapRendererThread*> m_freeSlots;
    std::set<DownloadMapRendererThread*> m_busySlots;
    std::vector<std::unique_ptr<DownloadMapRendererThread>> m_allSlots;
    std::shared_ptr<DownloadMapSource> m_mapSource;
    int m_failedDownloads = 0;
};

} // namespace MapGenerator
