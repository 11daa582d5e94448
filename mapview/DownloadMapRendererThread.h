#pragma once

#include <memory>
#include <string>

namespace MapGenerator {

class DownloadMapRenderer;
class MapGeneratorJob;

// One download slot of an online tile source: fetches one tile at a time and reports
// back to the source when the transfer has ended. Despite the name it is no thread: the
// transfers run in the event loop of the GUI thread.
class DownloadMapRendererThread {
public:
    explicit DownloadMapRendererThread(DownloadMapRenderer* renderer);
    virtual ~DownloadMapRendererThread();
    DownloadMapRendererThread(const DownloadMapRendererThread&) = delete;
    DownloadMapRendererThread& operator=(const DownloadMapRendererThread&) = delete;

    // Starts fetching the job's tile from the URL and returns at once; the result
    // arrives later through the source's finishedDownload. Callable from any thread.
    virtual bool startJobDownload(std::shared_ptr<MapGeneratorJob> job, const std::string& url) = 0;
    // Ends the slot for good: the transfer under way is cancelled and nothing is
    // reported any more.
    virtual void stopThread() = 0;
    // Whether the last transfer brought a tile body.
    virtual bool isDownloadSuccess() = 0;
    // The body of the last transfer; null and 0 once the slot is stopped.
    virtual unsigned char* getDataPtr() = 0;
    virtual int getDataSize() = 0;
    // The HTTP status the tile server gave to the last transfer; 0 when none answered.
    virtual int getHttpStatus() = 0;

    // The job of the current or last download.
    std::shared_ptr<MapGeneratorJob> getJob() const { return m_job; }

protected:
    DownloadMapRenderer* const m_renderer;
    std::shared_ptr<MapGeneratorJob> m_job;
};

} // namespace MapGenerator
