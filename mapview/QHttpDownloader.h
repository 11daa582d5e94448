#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <memory>

class QNetworkProxy;
class QNetworkRequest;
class QTcpSocket;

namespace MapGenerator {
class HttpReplyReader;
}

// The program's HTTP client: one request at a time, run by the event loop of the thread
// it lives on (the GUI thread). Map tiles and every online service of the main window go
// through it.
//
// A request ends with exactly one of downloadFinished() (a 2xx reply; the body is in
// m_downloadedData) or downloadFailed() (network or HTTP error, refused URL, redirect to
// another origin or one too many, time-out, head or body over its limit, body in an
// encoding not asked for, untrusted certificate) unless it is aborted or the downloader is
// cancelled. Completions always belong to the latest request: starting a request drops
// the one still running without a signal.
//
// It speaks HTTP/1.1 itself over a socket (TLS for https, with the system's trusted
// certificates), reading replies through MapGenerator::HttpReplyReader, which bounds
// every head and chunk, so that no reply costs more than its bytes are worth. One
// connection is kept open between requests while the server allows it and the next
// request goes to the same place. Cookies are neither kept nor sent. Proxies are those of
// the application (the system's, unless set otherwise).
//
// Bodies are asked for unencoded, so that the size limit counts the bytes that are held.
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
    // Redirects one request follows. Servers move a resource once, at most twice (http to
    // https, then a new path); a longer chain is a loop or a server playing for time.
    static constexpr int MAX_REDIRECTS = 5;
    // What the socket holds for us at most, so that a thread that is busy for a while
    // finds no more than this waiting, and a reply is read in slices of this size.
    static constexpr qint64 READ_BUFFER_BYTES = 64 * 1024;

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
    bool isBusy() const { return m_active || m_pendingFailure; }
    // Whether a request for the URL would be sent at all: http or https with a host.
    static bool isFetchableUrl(const QUrl& url);

    // The HTTP status the server gave to the latest request once it has ended; 0 while it
    // runs, when no server answered (refused URL, network failure, time-out) and when its
    // reply was refused (too large, malformed, in an encoding not asked for).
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
    void timeoutTimer();
    void transferLimitReached();
    void connectionReady();
    void connectionReadable();
    void connectionLost();

private:
    // One request as it goes out, kept for its redirects and for a second attempt.
    struct Exchange {
        QByteArray method;
        QUrl url;
        // Besides Host, Content-Length and credentials, which are added as it is written.
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // "user:password" of the first URL, for the same origin only.
        QByteArray credentials;
        bool onlyIdentity = true;
        int redirects = 0;
        bool resent = false;
    };

    void beginRequest();
    void startRequest(Exchange exchange);
    void startExchange();
    void openConnection(const QNetworkProxy& proxy);
    void writeRequest();
    // These return false once the request has ended and its signal was emitted: the
    // caller then touches nothing more.
    bool readReply();
    bool takeSlice(const QByteArray& slice);
    bool takeBody(qint64 gained);
    bool finishReply(bool bytesLeftOver);
    bool followRedirect(int status, const QByteArray& location);
    // Whether the request may go once more on a new connection: the kept one it went on
    // ended before a byte of the reply, and it has not been sent again yet.
    bool mayResend() const;
    void resend();
    void closeConnection();
    void stopTimers();
    void startStallWindow();
    void failCurrent(const char* reason);
    void failSoon();
    static QByteArray sanitizedUserAgent();

    bool m_cancelled = false;
    int m_timeout = DEFAULT_TIMEOUT_MS;
    qint64 m_stallBytes = DEFAULT_STALL_BYTES;
    // Body bytes of the request (its redirects included) and their count when the running
    // time-out began.
    qint64 m_receivedBytes = 0;
    qint64 m_windowStartBytes = 0;
    QTimer m_timeoutTimer;
    int m_transferLimit = DEFAULT_TRANSFER_LIMIT_MS;
    qint64 m_maxBodySize = DEFAULT_MAX_BODY_SIZE;
    QTimer m_transferTimer;
    // A refused request reports its failure from the event loop, not from inside the
    // caller's call; a newer request or an abort withdraws it.
    bool m_pendingFailure = false;
    quint64 m_requestSerial = 0;
    int m_lastHttpStatus = 0;

    bool m_active = false;
    Exchange m_exchange;
    // The connection (a child of this object) and where it leads; it outlives a request
    // while the server keeps it open.
    QTcpSocket* m_socket = nullptr;
    QString m_connectionKey;
    // Requests go to a proxy as whole URLs (http through an HTTP proxy).
    bool m_viaForwardProxy = false;
    QByteArray m_proxyCredentials;
    // The connection has carried a whole exchange and was kept. The server may let it go
    // while it is idle, or before it reads the next request: then a request on it is sent
    // once more on a new one.
    bool m_connectionReused = false;
    std::unique_ptr<MapGenerator::HttpReplyReader> m_reader;
    bool m_headJudged = false;
    bool m_redirecting = false;
    bool m_refuseBody = false;
};
