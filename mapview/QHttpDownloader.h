#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <cstddef>
#include <map>
#include <memory>

class QNetworkRequest;
class QSocketNotifier;
struct curl_slist;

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
// The transfers are libcurl's, driven from this thread's event loop through its multi
// interface (a socket notifier per socket and one timer), so that no thread waits on the
// network and host names resolve in the background; a request dropped during its lookup
// leaves the lookup to end on its own. libcurl speaks the protocol and bounds what a
// reply's head may cost; it falls back from one address of a host to the next, answers a
// server's or a proxy's challenge in the scheme asked for, checks TLS against the
// system's trusted certificates and applies no_proxy. The downloader chooses the proxy
// from the environment (this machine's own addresses directly), and adds the budgets of a
// request: body size, stall, overall time, redirects (same origin only, followed here)
// and the encodings asked for. One connection and the cookies the servers set are kept
// for the downloader's life, in memory only.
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
    // Redirects one request follows: what browsers allow. Sites chain a few (http to
    // https, a login or consent page, a new path); a longer chain is a loop.
    static constexpr int MAX_REDIRECTS = 20;

    explicit QHttpDownloader(QObject* parent = nullptr);
    ~QHttpDownloader() override;
    QHttpDownloader(const QHttpDownloader&) = delete;
    QHttpDownloader& operator=(const QHttpDownloader&) = delete;

    // A transfer that receives fewer than the stall bytes within a time-out (the first one
    // starting with the request, each later one where the last ended) is aborted and
    // reported as failed; so is one whose connection is not made within it. A reply that
    // ends within a time-out is never stalled, however small.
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

    // For tests only: host names that resolve to the given addresses, each entry
    // "host:port:address[,address...]" (IPv6 addresses in brackets), so that a test can
    // give a name addresses of the loopback interface. The program resolves every name
    // through the system.
    void setResolveOverrides(const QStringList& entries) { m_resolveOverrides = entries; }
    // For tests only: a file of the certificates (PEM) that https servers are checked
    // against in place of the system's trusted ones, so that a test's own authority can
    // sign a local server's certificate. The program always uses the system's.
    void setTrustedCertificatesForTests(const QString& file) { m_testCertificatesFile = file; }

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
    void curlTimerExpired();

private:
    // One request as it goes out, kept for its redirects and for a second attempt.
    struct Exchange {
        bool post = false;
        QUrl url;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // User name and password of the first URL, given to the same origin only, and only
        // after it asks for them.
        QByteArray user;
        QByteArray password;
        bool onlyIdentity = true;
        int redirects = 0;
        bool resent = false;
    };

    // What libcurl's callbacks saw of the attempt under way; read once libcurl returns.
    struct Attempt {
        // Reply heads begun (interim and challenged replies among them).
        bool replyStarted = false;
        // The head of the reply whose body is coming has been judged.
        bool headJudged = false;
        bool redirecting = false;
        // Body bytes of the current reply, also of one passed over.
        qint64 replyBodyBytes = 0;
        // Bytes of the head being read, not yet counted as received.
        qint64 headBytes = 0;
        // Why the downloader stopped the transfer from a callback, or nullptr.
        const char* refusal = nullptr;
    };

    struct CurlEasyDeleter {
        void operator()(void* easy) const;
    };
    struct CurlMultiDeleter {
        void operator()(void* multi) const;
    };
    struct CurlListDeleter {
        void operator()(curl_slist* list) const;
    };
    using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

    // Descriptors whose switched-off notifiers are kept for their next use.
    static constexpr std::size_t IDLE_SOCKET_WATCHES = 4;
    // The notifiers of one socket that libcurl watches or watched; they go with this
    // object.
    struct SocketWatch {
        QPointer<QSocketNotifier> read;
        QPointer<QSocketNotifier> write;
    };

    static int onSocket(void* easy, int socket, int what, void* self, void* socketData);
    static int onCurlTimer(void* multi, long timeoutMs, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    void watchSocket(int socket, int what);
    // Runs libcurl for the socket (or its timers), then handles what its callbacks saw.
    // False once the request has ended and its signal was emitted.
    bool drive(int socket, int eventMask);
    // These return false once the request has ended and its signal was emitted (or a
    // receiver dropped it): the caller then touches nothing more.
    bool afterCurl();
    bool finishTransfer(int result);
    bool followRedirect(int status);
    size_t takeBody(const char* data, size_t bytes);
    void takeHeaderLine(const char* data, size_t bytes);
    const char* judgeHead();

    // The options of the transfer handle that every request shares.
    void setHandleOptions();
    void beginRequest();
    void startRequest(Exchange exchange);
    void forgetAuthenticationOfOthers(const Exchange& exchange);
    // Hands the exchange to libcurl; false when libcurl refused it.
    bool startTransfer(bool freshConnection);
    void stopTransfer();
    bool connectionWasReused() const;
    // Whether the request went out on a kept connection that ended before any byte of the
    // reply came, and may go once more on a new one: a GET not sent again yet.
    bool mayResend() const;
    bool resend();
    void stopTimers();
    void startStallWindow();
    void failCurrent(const char* reason);
    void failSoon();
    static QByteArray sanitizedUserAgent();

    bool m_cancelled = false;
    int m_timeout = DEFAULT_TIMEOUT_MS;
    qint64 m_stallBytes = DEFAULT_STALL_BYTES;
    // Bytes of the request (its redirects included) and their count when the running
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
    QStringList m_resolveOverrides;
    QString m_testCertificatesFile;

    bool m_active = false;
    Exchange m_exchange;
    Attempt m_attempt;
    // The body fraction last reported, so that a progress signal goes out when it grows.
    qint64 m_reportedBodyBytes = -1;

    // One easy handle for every request keeps the connection and the cookies between
    // them; the multi handle runs it from the event loop.
    std::unique_ptr<void, CurlMultiDeleter> m_multi;
    std::unique_ptr<void, CurlEasyDeleter> m_easy;
    bool m_easyInMulti = false;
    // The origin given credentials since the handle last forgot what it learned of
    // authentication; invalid for none.
    QUrl m_credentialsOrigin;
    CurlList m_requestHeaders;
    CurlList m_resolveList;
    QTimer m_curlTimer;
    std::map<int, SocketWatch> m_sockets;
};
