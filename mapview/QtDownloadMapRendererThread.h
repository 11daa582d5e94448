#pragma once

#include "mapview/DownloadMapRendererThread.h"

#include <QObject>
#include <QString>

#include <atomic>

class QHttpDownloader;

// The download slot over a QHttpDownloader. It must be made on the GUI thread: the
// request is handed to the downloader by a signal, so a start from the download worker
// thread arrives queued and the transfer and its completion run on the GUI thread.
class QtDownloadMapRendererThread : public QObject, public MapGenerator::DownloadMapRendererThread {
    Q_OBJECT

public:
    explicit QtDownloadMapRendererThread(MapGenerator::DownloadMapRenderer* renderer, QObject* parent = nullptr);
    ~QtDownloadMapRendererThread() override;

    bool startJobDownload(std::shared_ptr<MapGenerator::MapGeneratorJob> job, const std::string& url) override;
    void stopThread() override;
    bool isDownloadSuccess() override { return m_success.load(); }
    unsigned char* getDataPtr() override;
    int getDataSize() override;
    int getHttpStatus() override;

    // The downloader of this slot, for its time-outs and limits.
    QHttpDownloader* getDownloader() const { return m_downloader; }

signals:
    void sig_downloadData(QString url);
    void sig_cancelDownload();

public slots:
    void downloadFinished();
    void downloadFailed();
    void downloadProgress(float progress);

private:
    QHttpDownloader* m_downloader;
    std::atomic<bool> m_success{false};
    std::atomic<bool> m_stopped{false};
};
