/*
 * Runs the online tile source's download slots as a small pool. All slots are made up front and
 * owned by m_allSlots, while two sets of raw pointers record which are free and which are busy.
 * executeJob moves a slot from free to busy under m_mutex and starts its transfer after releasing
 * the lock. finishedDownload moves it back, passes the bytes to the download worker under the
 * lock, and reports failures after releasing it. After destroy stops every slot and empties both
 * sets, neither call changes anything. The built-in source list is a process-wide static filled
 * lazily under its own mutex.
 */
#include "mapview/DownloadMapRenderer.h"

#include "core/CoreMutexLocker.h"
#include "core/DownloadMapSource.h"
#include "core/GeoPoint.h"
#include "core/Tile.h"
#include "mapview/DownloadMapWorker.h"
#include "mapview/QtDownloadMapRendererThread.h"
#include "renderer/MapGeneratorJob.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <mutex>

namespace MapGenerator {

// Shared by every renderer; getAvailableDownloadSources fills it under mapSourcesMutex.
std::vector<std::shared_ptr<DownloadMapSource>> DownloadMapRenderer::m_mapSources;

namespace {

// The list of built-in sources is filled on first use, from whichever window asks.
std::mutex& mapSourcesMutex()
{
    // A function-local static is constructed on first call, thread-safely, so the mutex exists
    // before any caller locks it.
    static std::mutex mutex;
    return mutex;
}

void replaceFirst(std::string& text, const char* placeholder, const char* value)
{
    const std::string::size_type at = text.find(placeholder);
    if (at != std::string::npos) {
        // Replaces exactly the two characters of the placeholder at its first match: for example,
        // "%z/%x" with "12" gives "12/%x". A placeholder that is absent leaves the text unchanged.
        text.replace(at, 2, value);
    }
}

} // namespace

DownloadMapRenderer::DownloadMapRenderer(MapType type)
    : MapJobProcessor(type),
      m_startLatitude(MapCore::GeoPoint::isValidLatitude(51.4770578) ? 51.4770578 : 0.0),
      m_startLongitude(MapCore::GeoPoint::isValidLongitude(-0.0005038) ? -0.0005038 : 0.0)
{
    // Every slot starts free; m_allSlots keeps ownership while the sets hold only raw pointers
    // into it.
    for (int i = 0; i < m_slotCount; ++i) {
        auto slot = std::make_unique<QtDownloadMapRendererThread>(this);
        m_freeSlots.insert(slot.get());
        m_allSlots.push_back(std::move(slot));
    }
}

DownloadMapRenderer::~DownloadMapRenderer()
{
    // Skipped when destroy already ran, so the slots are not stopped twice.
    if (!m_destroyed) {
        destroy();
    }
    // The slots go first, while the renderer they might report to is still whole.
    m_allSlots.clear();
    m_mapSource.reset();
}

bool DownloadMapRenderer::executeJob(const std::shared_ptr<MapGeneratorJob>& job,
                                     const std::shared_ptr<AGGBitmap>& /*bitmap*/)
{
    // This unlocked check refuses jobs cheaply; it is repeated under the lock because destroy may
    // run in between.
    if (m_destroyed || !job || !job->tile) {
        return false;
    }
    DownloadMapRendererThread* slot = nullptr;
    std::shared_ptr<DownloadMapSource> source;
    {
        MapCore::CoreMutexLocker locker(m_mutex, __FILE__, __LINE__);
        if (m_destroyed || m_freeSlots.empty() || !m_mapSource) {
            return false;
        }
        // Any free slot serves; the first one in pointer order is taken.
        slot = *m_freeSlots.begin();
        m_freeSlots.erase(m_freeSlots.begin());
        m_busySlots.insert(slot);
        // Copying the pointer under the lock keeps the source alive while the URL is built, even
        // if setMapSource replaces it meanwhile.
        source = m_mapSource;
    }
    const std::string url = buildTileUrl(source->url, *job->tile);
    return slot->startJobDownload(job, url);
}

std::string DownloadMapRenderer::buildTileUrl(const std::string& urlTemplate, const MapCore::Tile& tile)
{
    // For example, zoom 5, column 17 and row 10 turn "t/%z/%x/%y.png" into "t/5/17/10.png".
    std::string url = urlTemplate;
    char number[128];
    // 128 bytes hold any int or long long written in decimal.
    std::snprintf(number, sizeof(number), "%d", static_cast<int>(tile.zoomLevel));
    replaceFirst(url, "%z", number);
    std::snprintf(number, sizeof(number), "%lld", static_cast<long long>(tile.tileX));
    replaceFirst(url, "%x", number);
    std::snprintf(number, sizeof(number), "%lld", static_cast<long long>(tile.tileY));
    replaceFirst(url, "%y", number);
    return url;
}

uint8_t DownloadMapRenderer::getZoomLevelMax()
{
    const std::shared_ptr<DownloadMapSource> source = getMapSource();
    if (!source) {
        return 22;
    }
    // The clamp keeps the source's int in byte range: 300 becomes 255 and -1 becomes 0; without a
    // source the limit is 22.
    return static_cast<uint8_t>(std::clamp(source->maxZoom, 0, 255));
}

MapCore::GeoPoint DownloadMapRenderer::getStartPoint()
{
    return MapCore::GeoPoint(m_startLatitude, m_startLongitude);
}

uint8_t DownloadMapRenderer::getStartZoomLevel()
{
    return m_startZoomLevel;
}

void DownloadMapRenderer::destroy()
{
    // Set before taking the lock, so executeJob and finishedDownload see it at their unlocked
    // first check even while this call waits for the lock.
    m_destroyed = true;
    MapCore::CoreMutexLocker locker(m_mutex, __FILE__, __LINE__);
    // The slots cancel their transfers without reporting, so none comes back into this
    // lock.
    for (const auto& slot : m_allSlots) {
        slot->stopThread();
    }
    // With both sets empty, no slot can be handed out and any later finishedDownload finds nothing
    // to erase.
    m_freeSlots.clear();
    m_busySlots.clear();
}

bool DownloadMapRenderer::isReadyForNewJob()
{
    MapCore::CoreMutexLocker locker(m_mutex, __FILE__, __LINE__);
    return !m_freeSlots.empty();
}

void DownloadMapRenderer::finishedDownload(DownloadMapRendererThread* slot)
{
    if (slot == nullptr || m_destroyed) {
        return;
    }
    DownloadMapWorker* worker = nullptr;
    int failedCount = 0;
    int httpStatus = 0;
    {
        MapCore::CoreMutexLocker locker(m_mutex, __FILE__, __LINE__);
        // An erase count of 0 means the slot was not busy, for example after destroy cleared the
        // sets, so that report is ignored.
        if (m_destroyed || m_busySlots.erase(slot) == 0) {
            return;
        }
        worker = m_downloadWorker;
        // A failed tile is dropped here; the next redraw asks for it again.
        const bool drawn = slot->isDownloadSuccess() && worker != nullptr &&
                           worker->downloadedJob(slot->getJob(), slot->getDataPtr(), slot->getDataSize());
        if (!drawn && worker != nullptr) {
            failedCount = ++m_failedDownloads;
            httpStatus = slot->getHttpStatus();
        }
        // The slot is free again whether or not the tile was drawn.
        m_freeSlots.insert(slot);
        // The worker sleeps while every slot is busy, whatever became of the download.
        if (worker != nullptr) {
            worker->wakeUp();
        }
    }
    // The worker goes only on this thread, so it is still there; the view hears of the
    // failure without this renderer's lock held.
    if (failedCount > 0) {
        worker->failedJobs(failedCount, httpStatus);
    }
}

int DownloadMapRenderer::getFailedDownloads()
{
    MapCore::CoreMutexLocker locker(m_mutex, __FILE__, __LINE__);
    return m_failedDownloads;
}

void DownloadMapRenderer::setMapSource(std::shared_ptr<DownloadMapSource> source)
{
    MapCore::CoreMutexLocker locker(m_mutex, __FILE__, __LINE__);
    // A job already started keeps the source it copied; only later URLs use the new template.
    m_mapSource = std::move(source);
}

std::shared_ptr<DownloadMapSource> DownloadMapRenderer::getMapSource()
{
    MapCore::CoreMutexLocker locker(m_mutex, __FILE__, __LINE__);
    return m_mapSource;
}

void DownloadMapRenderer::setDownloadWorker(DownloadMapWorker* worker)
{
    MapCore::CoreMutexLocker locker(m_mutex, __FILE__, __LINE__);
    // With null, completions are not passed on and failures are not counted.
    m_downloadWorker = worker;
}

std::vector<DownloadMapRendererThread*> DownloadMapRenderer::getSlots() const
{
    // The pointers stay valid only until the destructor clears m_allSlots.
    std::vector<DownloadMapRendererThread*> all;
    for (const auto& slot : m_allSlots) {
        all.push_back(slot.get());
    }
    return all;
}

void DownloadMapRenderer::getAvailableDownloadSources(std::vector<std::shared_ptr<DownloadMapSource>>& sources)
{
    std::lock_guard<std::mutex> guard(mapSourcesMutex());
    if (m_mapSources.empty()) {
        m_mapSources = DownloadMapSource::createBuiltInSources();
    }
    // The vector is copied out under the lock, so callers share the source objects but not the
    // vector.
    sources = m_mapSources;
}

std::shared_ptr<DownloadMapSource> DownloadMapRenderer::getDefaultOnlineMap()
{
    // Builds a fresh list on every call instead of using m_mapSources, so the result is not one of
    // the shared objects.
    const std::vector<std::shared_ptr<DownloadMapSource>> builtIn = DownloadMapSource::createBuiltInSources();
    return builtIn.front();
}

} // namespace MapGenerator
