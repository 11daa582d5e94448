/*
 * Adapts a QHttpDownloader to the renderer's download slot interface. Starts and cancels reach the
 * downloader only through the sig_downloadData and sig_cancelDownload signals. Its finished and
 * failed signals come back here, set m_success and report to the renderer with finishedDownload.
 * The downloaded bytes are read straight from the downloader's buffer. m_stopped is set by
 * stopThread and the destructor and cleared by each start; while set, it hides the data and keeps
 * reports from the renderer.
 */
#include "mapview/QtDownloadMapRendererThread.h"

#include "mapview/DownloadMapRenderer.h"
#include "mapview/QHttpDownloader.h"
#include "renderer/MapGeneratorJob.h"

QtDownloadMapRendererThread::QtDownloadMapRendererThread(MapGenerator::DownloadMapRenderer* renderer,
                                                         QObject* parent)
    : QObject(parent), MapGenerator::DownloadMapRendererThread(renderer), m_downloader(new QHttpDownloader(this))
{
    // The downloader's three signals are wired to this slot's handlers, and the two request
    // signals go the other way.
    connect(m_downloader, &QHttpDownloader::downloadFailed, this, &QtDownloadMapRendererThread::downloadFailed);
    connect(m_downloader, &QHttpDownloader::downloadFinished, this, &QtDownloadMapRendererThread::downloadFinished);
    connect(m_downloader, qOverload<float>(&QHttpDownloader::downloadProgress), this,
            &QtDownloadMapRendererThread::downloadProgress);
    connect(this, &QtDownloadMapRendererThread::sig_downloadData, m_downloader, &QHttpDownloader::downloadData);
    connect(this, &QtDownloadMapRendererThread::sig_cancelDownload, m_downloader, &QHttpDownloader::cancelDownload);
}

QtDownloadMapRendererThread::~QtDownloadMapRendererThread()
{
    // Stopped first, so a completion that still arrives does not call back into the renderer.
    m_stopped = true;
    emit sig_cancelDownload();
    m_job.reset();
}

bool QtDownloadMapRendererThread::startJobDownload(std::shared_ptr<MapGenerator::MapGeneratorJob> job,
                                                   const std::string& url)
{
    // Each start clears the stopped flag and the last result before the request goes out, so a
    // reused slot cannot report an earlier outcome.
    m_stopped = false;
    m_job = std::move(job);
    m_success = false;
    emit sig_downloadData(QString::fromUtf8(url.c_str()));
    // Always true: whether the download worked is only known later, in downloadFinished or
    // downloadFailed.
    return true;
}

void QtDownloadMapRendererThread::stopThread()
{
    m_stopped = true;
    emit sig_cancelDownload();
}

unsigned char* QtDownloadMapRendererThread::getDataPtr()
{
    // A stopped slot shows no data, whatever the downloader still holds.
    if (m_stopped) {
        return nullptr;
    }
    return reinterpret_cast<unsigned char*>(m_downloader->m_downloadedData.data());
}

int QtDownloadMapRendererThread::getDataSize()
{
    if (m_stopped) {
        return 0;
    }
    return m_downloader->m_downloadedData.size();
}

int QtDownloadMapRendererThread::getHttpStatus()
{
    return m_downloader->lastHttpStatus();
}

void QtDownloadMapRendererThread::downloadFinished()
{
    // A tile server that answers 2xx without a body has no tile to give.
    m_success = !m_downloader->m_downloadedData.isEmpty();
    // Reports only while running and with a renderer; the renderer then reads the outcome through
    // isDownloadSuccess and the data getters.
    if (!m_stopped && m_renderer != nullptr) {
        m_renderer->finishedDownload(this);
    }
}

void QtDownloadMapRendererThread::downloadFailed()
{
    m_success = false;
    if (!m_stopped && m_renderer != nullptr) {
        m_renderer->finishedDownload(this);
    }
}

void QtDownloadMapRendererThread::downloadProgress(float /*progress*/) {}
