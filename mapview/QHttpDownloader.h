#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QUrl;

// The program's HTTP client: one request at a time, run by the event loop of the thread
// it lives on (the GUI thread). Map tiles and every online service of the main window go
// through it.
//
// A request ends with exactly one of downloadFinished() (a 2xx reply; the body is in
// m_downloadedData) or downloadFailed() (network or HTTP error, refused URL, redirect to
// another origin, time-out, body over the size limit, body in an encoding not asked for)
// unless it is aborted or the downloader is cancelled. Completions always belong to the
// latest request: starting a request drops the one still running without a signal.
//
// Bodies are asked for unencoded, so that the size limit counts the bytes that are held
// (Qt inflates a compressed reply before anyone could count it), and Qt keeps no more
// than the limit waiting to be read.
class QHttpDownloader : public QObject {
    Q_OBJECT

public:
    static constexpr int DEFAULT_TIMEOUT_MS = 20000;
    // What a transfer must bring within each time-out not to count as stalled. A server
    // that sends a byte now and then would otherwise hold a request, and the tiles queued
    // behind it, for the whole transfer limit; the slowest mobile link brings far more.
    static constexpr qint64 DEFAULT_STALL_BYTES = 2048;
    static constexpr int DEFAULT_TRANSFER_LIMIT_MS = 300000;
    static constexpr qint64 DEFAULT_MAX_BODY_SIZE = 16 * 1024 * 1024;

    explicit QHttpDownloader(QObject* parent = nullptr);
    ~QHttpDownloader() override;
    QHttpDownloader(const QHttpDownloader&) = delete;
    QHttpDownloader& operator=(const QHttpDownloader&) = delete;

    // A transfer that receives fewer than the stall bytes of body within a time-out (the
    // first one starting with the request, each later one where the last ended) is
    // aborted and reported as failed. A reply that ends within a time-out is never
    // stalled, however small.
    void setTimeout(int milliseconds) { m_timeout = milliseconds; }
    int getTimeout() const { return m_timeout; }
    void setStallBytes(qint64 bytes) { m_stallBytes = bytes; }
    qint64 getStallBytes() const { return m_stallBytes; }
    // How long a whole transfer may take, however steadily the data comes.
    void setTransferLimit(int milliseconds) { m_transferLimit = milliseconds; }
    int getTransferLimit() const { return m_transferLimit; }
    // The largest body accepted; a larger one fails the request.
    void setMaxBodySize(qint64 bytes) { m_maxBodySize = bytes; }
    qint64 getMaxBodySize() const { return m_maxBodySize; }

    // Drops the request under way without reporting it; the downloader takes the next
    // request as usual.
    void abortDownload();
    bool isCancelled() const { return m_cancelled; }
    // True while a request is under way.
    bool isBusy() const { return m_currentReply != nullptr || m_pendingFailure; }
    // Whether a request for the URL would be sent at all: http or https with a host.
    static bool isFetchableUrl(const QUrl& url);

    // The HTTP status the server gave to the latest request once it has ended; 0 while it
    // runs and when no server answered (refused URL, network failure, time-out).
    int lastHttpStatus() const { return m_lastHttpStatus; }

    // The body of the latest request, complete once downloadFinished() was emitted.
    QByteArray m_downloadedData;

signals:
    void downloadFinished();
    void downloadFailed();
    // Fraction received, 0 to 1; only when the server announced the size.
    void downloadProgress(float progress);

public slots:
    // GET of an http or https URL with the user agent of the map settings.
    void downloadData(QString url);
    // Ends this downloader for good: the request under way is aborted and neither it nor
    // any later request reports anything.
    void cancelDownload();
    // POST of the body with the caller's request (URL and headers as prepared).
    void sendPostRequest(QNetworkRequest& request, const QByteArray& body);

private slots:
    void finishedRequest(QNetworkReply* reply);
    void timeoutTimer();
    void transferLimitReached();
    void downloadReadReady();
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);

private:
    void beginRequest();
    void watchReply(QNetworkReply* reply);
    void dropCurrentReply();
    void stopTimers();
    void startStallWindow();
    void failCurrent(const char* reason);
    void failSoon();
    // Moves what the reply holds into m_downloadedData; the reason for refusing it, or
    // nullptr.
    const char* takeAvailableBytes(QNetworkReply* reply);
    static QByteArray sanitizedUserAgent();

    bool m_cancelled = false;
    int m_timeout = DEFAULT_TIMEOUT_MS;
    qint64 m_stallBytes = DEFAULT_STALL_BYTES;
    // The body bytes received when the running time-out began.
    qint64 m_windowStartBytes = 0;
    QNetworkAccessManager* m_manager = nullptr;
    QNetworkReply* m_currentReply = nullptr;
    QTimer m_timeoutTimer;
    int m_transferLimit = DEFAULT_TRANSFER_LIMIT_MS;
    qint64 m_maxBodySize = DEFAULT_MAX_BODY_SIZE;
    QTimer m_transferTimer;
    // A refused request reports its failure from the event loop, not from inside the
    // caller's call; a newer request or an abort withdraws it.
    bool m_pendingFailure = false;
    quint64 m_requestSerial = 0;
    int m_lastHttpStatus = 0;
};
