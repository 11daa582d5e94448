#include "core/MapSettings.h"
#include "mapview/HttpReplyReader.h"
#include "mapview/QHttpDownloader.h"
#include "mapview/support/CoreApplication.h"
#include "mapview/support/TestHttpServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkRequest>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

using MapGenerator::HttpReplyReader;
using MapGeneratorTest::TestHttpServer;

namespace {

// A bound for a failing test only: a loaded machine under the sanitizers can take seconds
// to let a request reach the local server.
constexpr int kDownloadWaitMs = 60000;

// gzip of the piece repeated the given number of times, compressed a piece at a time.
QByteArray gzipped(const QByteArray& piece, int times)
{
    z_stream stream{};
    // 16 + 15 window bits: a gzip wrapper around a full-size window.
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + 15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out;
    QByteArray buffer(64 * 1024, '\0');
    for (int i = 0; i < times; ++i) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
        stream.avail_in = static_cast<uInt>(piece.size());
        const int flush = i + 1 == times ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = static_cast<uInt>(buffer.size());
            EXPECT_NE(deflate(&stream, flush), Z_STREAM_ERROR);
            out.append(buffer.constData(), buffer.size() - static_cast<int>(stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

// Answers one request on 127.0.0.1 with a body of unannounced size from a thread of its
// own, so that it goes on sending while the test's thread is busy. It stops when the
// client goes away.
class FloodingServer {
public:
    explicit FloodingServer(qint64 bodyBytes)
        : m_thread([this, bodyBytes]() { serve(bodyBytes); })
    {
        m_port = m_portKnown.get_future().get();
    }
    ~FloodingServer() { m_thread.join(); }
    FloodingServer(const FloodingServer&) = delete;
    FloodingServer& operator=(const FloodingServer&) = delete;

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/flood").arg(m_port); }

private:
    void serve(qint64 bodyBytes)
    {
        QTcpServer server;
        const bool listening = server.listen(QHostAddress::LocalHost, 0);
        m_portKnown.set_value(listening ? server.serverPort() : 0);
        if (!listening || !server.waitForNewConnection(kDownloadWaitMs)) {
            return;
        }
        std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
        if (!socket) {
            return;
        }
        QByteArray request;
        while (!request.contains("\r\n\r\n") && socket->waitForReadyRead(kDownloadWaitMs)) {
            request += socket->readAll();
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n");
        const QByteArray piece(256 * 1024, 'f');
        for (qint64 sent = 0; sent < bodyBytes && socket->state() == QAbstractSocket::ConnectedState;
             sent += piece.size()) {
            socket->write(piece);
            if (!socket->waitForBytesWritten(kDownloadWaitMs)) {
                break;
            }
        }
        socket->disconnectFromHost();
        if (socket->state() != QAbstractSocket::UnconnectedState) {
            socket->waitForDisconnected(kDownloadWaitMs);
        }
    }

    std::promise<quint16> m_portKnown;
    quint16 m_port = 0;
    std::thread m_thread;
};

QStringList* capturedLog = nullptr;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (capturedLog != nullptr) {
        capturedLog->append(message);
    }
}

// What the code under test writes to the debug stream while this lives.
class LogCapture {
public:
    LogCapture() : m_previous(qInstallMessageHandler(captureMessage)) { capturedLog = &m_lines; }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        capturedLog = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool contains(const char* line) const { return m_lines.contains(QString::fromLatin1(line)); }
    std::string all() const { return m_lines.join(QLatin1Char('\n')).toStdString(); }

private:
    QStringList m_lines;
    QtMessageHandler m_previous;
};

QByteArray headerLines(int lines)
{
    QByteArray text;
    for (int i = 0; i < lines; ++i) {
        text += "X-" + QByteArray::number(i) + ": v\r\n";
    }
    return text;
}

// A reply of the given header lines (Content-Length among them) and the body "ok".
QByteArray replyWithHeaderLines(int lines)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n" + headerLines(lines - 1) + "\r\nok";
}

// A reply whose head (status line, header lines and the empty line) has the given size,
// in lines of at most the line bound, and the body "ok".
QByteArray replyWithHeadBytes(int bytes)
{
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
    int left = bytes - head.size() - 2;
    while (left > 0) {
        // "Y: " and the line end take five bytes; no line is left shorter than that.
        int line = std::min(left, HttpReplyReader::MAX_LINE_BYTES);
        if (left - line > 0 && left - line < 5) {
            line -= 5;
        }
        head += "Y: " + QByteArray(line - 5, 'a') + "\r\n";
        left -= line;
    }
    return head + "\r\nok";
}

QByteArray chunkedReply(const QByteArray& chunks)
{
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks;
}

TestHttpServer::Response raw(const QByteArray& bytes)
{
    TestHttpServer::Response response;
    response.raw = bytes;
    return response;
}

struct Outcome {
    int finished = 0;
    int failed = 0;
    QByteArray body;
    QList<float> progress;
};

class QHttpDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MapGeneratorTest::ensureCoreApplication();
        ASSERT_TRUE(server.start());
        savedAgent = MapCore::MapSettings::getInstance()->userAgent;
    }

    void TearDown() override { MapCore::MapSettings::getInstance()->userAgent = savedAgent; }

    // Runs one request to its end and a moment beyond, so that a second signal for the
    // same request would be seen.
    Outcome fetch(QHttpDownloader& downloader, const std::function<void()>& start)
    {
        QSignalSpy finished(&downloader, &QHttpDownloader::downloadFinished);
        QSignalSpy failed(&downloader, &QHttpDownloader::downloadFailed);
        QSignalSpy progress(&downloader, qOverload<float>(&QHttpDownloader::downloadProgress));
        start();
        EXPECT_TRUE(QTest::qWaitFor([&]() { return finished.count() + failed.count() > 0; }, kDownloadWaitMs));
        QTest::qWait(30);
        Outcome outcome;
        outcome.finished = finished.count();
        outcome.failed = failed.count();
        outcome.body = downloader.m_downloadedData;
        for (const auto& args : progress) {
            outcome.progress.append(args.at(0).toFloat());
        }
        return outcome;
    }

    Outcome get(QHttpDownloader& downloader, const QString& url)
    {
        return fetch(downloader, [&]() { downloader.downloadData(url); });
    }

    static void dropDeletedObjects() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    TestHttpServer server;
    std::string savedAgent;
};

TEST_F(QHttpDownloaderTest, GetDeliversTheBodyWithTheSettingsUserAgentAndProgress)
{
    MapCore::MapSettings::getInstance()->userAgent = "Tesselin-Test/1.0";
    const QByteArray body(5000, 'x');
    server.setResponse("/data.bin", TestHttpServer::ok(body, "application/octet-stream"));

    QHttpDownloader downloader;
    EXPECT_EQ(downloader.getTimeout(), 20000);
    const Outcome outcome = get(downloader, server.url("/data.bin"));

    EXPECT_EQ(outcome.finished, 1);
    EXPECT_EQ(outcome.failed, 0);
    EXPECT_EQ(outcome.body, body);
    ASSERT_FALSE(outcome.progress.isEmpty());
    EXPECT_FLOAT_EQ(outcome.progress.last(), 1.0f);
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].path, "/data.bin");
    EXPECT_EQ(server.requests()[0].header("User-Agent"), "Tesselin-Test/1.0");
}

TEST_F(QHttpDownloaderTest, UserAgentFromTheSettingsCannotAddHeaders)
{
    MapCore::MapSettings::getInstance()->userAgent = "Agent\r\nX-Injected: 1\n";
    server.setResponse("/a", TestHttpServer::ok("ok", "text/plain"));
    QHttpDownloader downloader;
    EXPECT_EQ(get(downloader, server.url("/a")).finished, 1);
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_FALSE(server.requests()[0].hasHeader("X-Injected"));
    EXPECT_EQ(server.requests()[0].header("User-Agent"), "AgentX-Injected: 1");
}

TEST_F(QHttpDownloaderTest, EveryFailureModeEndsInOneFailedSignal)
{
    TestHttpServer otherOrigin;
    ASSERT_TRUE(otherOrigin.start());
    otherOrigin.setDefaultResponse(TestHttpServer::ok("elsewhere", "text/plain"));

    const QByteArray body(4000, 'b');
    TestHttpServer::Response stall;
    stall.stall = true;
    TestHttpServer::Response closeMidBody = TestHttpServer::ok(body);
    closeMidBody.closeAfterBytes = 1000;
    TestHttpServer::Response tooLarge = TestHttpServer::ok(QByteArray(3000, 'l'));
    TestHttpServer::Response tooLargeUnannounced = tooLarge;
    tooLargeUnannounced.sendContentLength = false;
    TestHttpServer::Response steadyButLong = TestHttpServer::ok(body);
    steadyButLong.dripBytes = 100;
    steadyButLong.dripIntervalMs = 20;

    server.setResponse("/missing", TestHttpServer::status(404, "no such tile"));
    server.setResponse("/error", TestHttpServer::status(500, "broken"));
    server.setResponse("/away", TestHttpServer::redirect(otherOrigin.url("/x").toLatin1()));
    server.setResponse("/to-localhost",
                       TestHttpServer::redirect("http://localhost:" + QByteArray::number(server.port()) + "/x"));
    server.setResponse("/stall", stall);
    server.setResponse("/close", closeMidBody);
    server.setResponse("/large", tooLarge);
    server.setResponse("/large-unannounced", tooLargeUnannounced);
    server.setResponse("/long", steadyButLong);

    constexpr qint64 kNoCap = QHttpDownloader::DEFAULT_MAX_BODY_SIZE;
    const char* const otherOriginReason = "Redirect to another origin, aborting.";
    const char* const tooLargeReason = "Reply too large, aborting.";
    const struct {
        const char* path;
        qint64 maxBody;
        int timeoutMs;       // 0 for the default
        int transferLimitMs; // 0 for the default
        int status;          // lastHttpStatus() after the failure
        const char* reason;  // the line logged, or nullptr for none
        const char* what;
    } cases[] = {
        {"/missing", kNoCap, 0, 0, 404, nullptr, "404"},
        {"/error", kNoCap, 0, 0, 500, nullptr, "500"},
        {"/away", kNoCap, 0, 0, 301, otherOriginReason, "redirect to another port"},
        {"/to-localhost", kNoCap, 0, 0, 301, otherOriginReason, "redirect to another host name"},
        {"/stall", kNoCap, 200, 0, 0, "Timeout, aborting.", "nothing sent"},
        {"/close", kNoCap, 0, 0, 0, "Reply cut short, aborting.", "connection closed mid-body"},
        {"/large", 2048, 0, 0, 0, tooLargeReason, "announced body over the cap"},
        {"/large-unannounced", 2048, 0, 0, 0, tooLargeReason, "body over the cap"},
        {"/long", kNoCap, 0, 400, 0, "Transfer limit reached, aborting.", "overall limit"},
    };
    for (const auto& c : cases) {
        QHttpDownloader downloader;
        if (c.timeoutMs > 0) {
            downloader.setTimeout(c.timeoutMs);
        }
        if (c.transferLimitMs > 0) {
            downloader.setTransferLimit(c.transferLimitMs);
        }
        downloader.setMaxBodySize(c.maxBody);
        LogCapture log;
        const Outcome outcome = get(downloader, server.url(QString::fromLatin1(c.path)));
        EXPECT_EQ(outcome.failed, 1) << c.what;
        EXPECT_EQ(outcome.finished, 0) << c.what;
        EXPECT_FALSE(downloader.isBusy()) << c.what;
        EXPECT_EQ(downloader.lastHttpStatus(), c.status) << c.what;
        if (c.reason != nullptr) {
            EXPECT_TRUE(log.contains(c.reason)) << c.what << ": " << log.all();
        } else {
            EXPECT_EQ(log.all().find("aborting"), std::string::npos) << c.what << ": " << log.all();
        }
        dropDeletedObjects();
        EXPECT_TRUE(downloader.findChildren<QAbstractSocket*>().isEmpty()) << c.what << ": connection not closed";
    }
    EXPECT_EQ(otherOrigin.requestCount(), 0);
}

// Unless a request names the encodings it takes, a server may send a compressed body,
// which would be any size once inflated. A server that compresses without being asked is
// refused, and the downloader never holds more than the limit.
TEST_F(QHttpDownloaderTest, CompressedReplyNeverCostsMoreThanTheLimit)
{
    constexpr qint64 kLimit = 1024 * 1024;
    const QByteArray bomb = gzipped(QByteArray(1024 * 1024, '\0'), 256); // inflates to 256 MiB
    ASSERT_LT(bomb.size(), kLimit / 2);
    TestHttpServer::Response response = TestHttpServer::ok(bomb);
    response.contentEncoding = "gzip";
    server.setResponse("/bomb.png", response);

    QHttpDownloader downloader;
    downloader.setMaxBodySize(kLimit);
    const Outcome outcome = get(downloader, server.url("/bomb.png"));
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(outcome.finished, 0);
    EXPECT_LE(outcome.body.size(), kLimit);
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests()[0].header("Accept-Encoding"), "identity");
}

// While the downloader's thread is busy, the socket goes on receiving only until it holds
// one read buffer: that is all the thread finds waiting when it comes back.
TEST_F(QHttpDownloaderTest, BusyThreadFindsNoMoreThanOneReadBufferWaiting)
{
    constexpr qint64 kLimit = 1024 * 1024;
    FloodingServer flood(256 * kLimit);
    QHttpDownloader downloader;
    downloader.setMaxBodySize(kLimit);
    QObject probe;
    qint64 seen = 0;
    qint64 mostAtOnce = 0;
    bool busy = false;
    const Outcome outcome = fetch(downloader, [&]() {
        downloader.downloadData(flood.url());
        // The connection is opened from the event loop.
        ASSERT_TRUE(QTest::qWaitFor([&]() { return !downloader.findChildren<QTcpSocket*>().isEmpty(); },
                                    kDownloadWaitMs));
        QTcpSocket* socket = downloader.findChildren<QTcpSocket*>().first();
        // Called after the downloader took what arrived.
        QObject::connect(socket, &QTcpSocket::readyRead, &probe, [&]() {
            mostAtOnce = std::max<qint64>(mostAtOnce, downloader.m_downloadedData.size() - seen);
            seen = downloader.m_downloadedData.size();
            if (!busy) {
                busy = true;
                // Long enough for the server to send far more than one buffer.
                QThread::msleep(500);
            }
        });
    });
    EXPECT_TRUE(busy);
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(outcome.finished, 0);
    EXPECT_GT(mostAtOnce, 0);
    EXPECT_LE(mostAtOnce, QHttpDownloader::READ_BUFFER_BYTES);
}

// Asked for the body as it is, a server that encodes it anyway sends bytes that no caller
// reads: the request fails rather than hand them on. A caller that names the encodings
// it takes gets the bytes as they came.
TEST_F(QHttpDownloaderTest, BodyInAnEncodingNotAskedForFails)
{
    const QByteArray text = "{\"display_name\":\"Vaduz\"}";
    const QByteArray compressed = gzipped(text, 1);
    const struct {
        bool post;
        const char* callerAccepts; // the caller's Accept-Encoding, or none
        const char* encoding;      // what the server says it sent
        QByteArray body;
        bool finishes;
        const char* what;
    } cases[] = {
        {false, nullptr, "gzip", compressed, false, "GET, gzip not asked for"},
        {false, nullptr, "identity", text, true, "GET, identity named"},
        {true, nullptr, "gzip", compressed, false, "POST, gzip not asked for"},
        {true, "gzip", "gzip", compressed, true, "POST, gzip asked for by the caller"},
    };
    for (const auto& c : cases) {
        server.clearRecords();
        TestHttpServer::Response response = TestHttpServer::ok(c.body, "application/json");
        response.contentEncoding = c.encoding;
        server.setResponse("/reply", response);
        QHttpDownloader downloader;
        QNetworkRequest request(QUrl(server.url("/reply")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        if (c.callerAccepts != nullptr) {
            request.setRawHeader("Accept-Encoding", c.callerAccepts);
        }
        const Outcome outcome = fetch(downloader, [&]() {
            if (c.post) {
                downloader.sendPostRequest(request, "q=Vaduz");
            } else {
                downloader.downloadData(server.url("/reply"));
            }
        });
        EXPECT_EQ(outcome.finished, c.finishes ? 1 : 0) << c.what;
        EXPECT_EQ(outcome.failed, c.finishes ? 0 : 1) << c.what;
        if (c.finishes) {
            EXPECT_EQ(outcome.body, c.body) << c.what;
        }
        ASSERT_EQ(server.requestCount(), 1) << c.what;
        EXPECT_EQ(server.requests()[0].header("Accept-Encoding"),
                  QByteArray(c.callerAccepts != nullptr ? c.callerAccepts : "identity"))
            << c.what;
    }
}

TEST_F(QHttpDownloaderTest, SlowButSteadyTransferIsNotTimedOut)
{
    const QByteArray body(1000, 'd');
    TestHttpServer::Response drip = TestHttpServer::ok(body);
    drip.dripBytes = 100;
    drip.dripIntervalMs = 150;
    server.setResponse("/drip", drip);

    QHttpDownloader downloader;
    downloader.setTimeout(1000); // shorter than the whole transfer, far longer than any gap
    downloader.setStallBytes(300); // about half of what a time-out brings
    const Outcome outcome = get(downloader, server.url("/drip"));
    EXPECT_EQ(outcome.finished, 1);
    EXPECT_EQ(outcome.failed, 0);
    EXPECT_EQ(outcome.body, body);
}

// A server that sends a byte now and then would hold the request, and the tiles queued
// behind it, for the whole transfer limit: each time-out must bring the stall bytes. It
// fails as a time-out does, long before the transfer limit.
TEST_F(QHttpDownloaderTest, TrickledReplyIsStoppedAsStalled)
{
    TestHttpServer::Response trickle = TestHttpServer::ok(QByteArray(2000, 't'));
    trickle.dripBytes = 1;
    trickle.dripIntervalMs = 20;
    server.setResponse("/trickle", trickle);

    QHttpDownloader downloader;
    EXPECT_EQ(downloader.getStallBytes(), 2048);
    downloader.setTimeout(500);
    downloader.setStallBytes(100); // some 25 bytes come within a time-out
    downloader.setTransferLimit(kDownloadWaitMs / 2);
    LogCapture log;
    const Outcome outcome = get(downloader, server.url("/trickle"));
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(outcome.finished, 0);
    EXPECT_LT(outcome.body.size(), 200);
    EXPECT_TRUE(log.contains("Timeout, aborting.")) << log.all();
    EXPECT_FALSE(downloader.isBusy());
}

TEST_F(QHttpDownloaderTest, RedirectWithinTheSameOriginIsFollowed)
{
    server.setResponse("/old", TestHttpServer::redirect("/new"));
    server.setResponse("/new", TestHttpServer::ok("moved here", "text/plain"));
    QHttpDownloader downloader;
    const Outcome outcome = get(downloader, server.url("/old"));
    EXPECT_EQ(outcome.finished, 1);
    EXPECT_EQ(outcome.body, "moved here");
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests()[1].path, "/new");
}

TEST_F(QHttpDownloaderTest, ReplyWithoutSizeGivesNoProgress)
{
    TestHttpServer::Response unsized = TestHttpServer::ok(QByteArray(3000, 'u'));
    unsized.sendContentLength = false;
    server.setResponse("/unsized", unsized);
    QHttpDownloader downloader;
    const Outcome outcome = get(downloader, server.url("/unsized"));
    EXPECT_EQ(outcome.finished, 1);
    EXPECT_EQ(outcome.body.size(), 3000);
    EXPECT_TRUE(outcome.progress.isEmpty());
}

TEST_F(QHttpDownloaderTest, OnlyHttpAndHttpsAreFetchedAndRefusalIsReportedLater)
{
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "javascript:alert(1)", "", "http://"}) {
        QHttpDownloader downloader;
        QSignalSpy failed(&downloader, &QHttpDownloader::downloadFailed);
        downloader.downloadData(QString::fromLatin1(url));
        // Reported from the event loop, so a caller can connect or show a dialog first.
        EXPECT_EQ(failed.count(), 0) << url;
        EXPECT_TRUE(QTest::qWaitFor([&]() { return failed.count() > 0; }, kDownloadWaitMs)) << url;
        EXPECT_EQ(failed.count(), 1) << url;
    }
}

// Service addresses carry access keys in their query: refusals are logged without it,
// and without a password or fragment.
TEST_F(QHttpDownloaderTest, RefusalLogsTheAddressWithoutQueryOrCredentials)
{
    LogCapture log;
    const QString secret = QStringLiteral("S3cretKey");
    for (const QString& url : {"ftp://user:" + secret + "@127.0.0.1/elevation?key=" + secret,
                               "file:///route?points=1,2&key=" + secret + "#" + secret}) {
        QHttpDownloader downloader;
        QSignalSpy failed(&downloader, &QHttpDownloader::downloadFailed);
        downloader.downloadData(url);
        QNetworkRequest request{QUrl(url)};
        QHttpDownloader poster;
        QSignalSpy postFailed(&poster, &QHttpDownloader::downloadFailed);
        poster.sendPostRequest(request, "key=" + secret.toUtf8());
        EXPECT_TRUE(QTest::qWaitFor([&]() { return failed.count() > 0 && postFailed.count() > 0; }, kDownloadWaitMs));
    }

    const QString all = QString::fromStdString(log.all());
    EXPECT_FALSE(all.contains(secret)) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("127.0.0.1/elevation"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Refusing to post to"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("/route"))) << all.toStdString();
}

TEST_F(QHttpDownloaderTest, PostSendsThePreparedRequestAndBody)
{
    MapCore::MapSettings::getInstance()->userAgent = "Agent-Not-For-Post";
    server.setResponse("/route", TestHttpServer::ok("{\"ok\":1}", "application/json"));
    QHttpDownloader downloader;
    QNetworkRequest request(QUrl(server.url("/route")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    const QByteArray body = "key=abc&points=1,2";
    const Outcome outcome = fetch(downloader, [&]() { downloader.sendPostRequest(request, body); });
    EXPECT_EQ(outcome.finished, 1);
    EXPECT_EQ(outcome.body, "{\"ok\":1}");
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests()[0].method, "POST");
    EXPECT_EQ(server.requests()[0].body, body);
    EXPECT_EQ(server.requests()[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_NE(server.requests()[0].header("User-Agent"), "Agent-Not-For-Post");
}

TEST_F(QHttpDownloaderTest, CancelSilencesThisAndEveryLaterRequest)
{
    TestHttpServer::Response stall;
    stall.stall = true;
    server.setResponse("/stall", stall);
    server.setResponse("/fine", TestHttpServer::ok("fine", "text/plain"));

    QHttpDownloader downloader;
    downloader.setTimeout(100);
    QSignalSpy finished(&downloader, &QHttpDownloader::downloadFinished);
    QSignalSpy failed(&downloader, &QHttpDownloader::downloadFailed);
    downloader.downloadData(server.url("/stall"));
    // On a loaded machine the short time-out may end the stalled request before the
    // cancel, even before the server has read it; what counts is that nothing is
    // reported, and nothing asked, after the cancel.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return server.requestCount() == 1 || failed.count() > 0; },
                                kDownloadWaitMs));
    downloader.cancelDownload();
    const int reportedBeforeCancel = finished.count() + failed.count();
    EXPECT_TRUE(downloader.isCancelled());
    downloader.downloadData(server.url("/fine"));
    QTest::qWait(300); // past the time-out of the cancelled request
    EXPECT_EQ(finished.count() + failed.count(), reportedBeforeCancel);
    for (const TestHttpServer::Request& request : server.requests())
        EXPECT_NE(request.path, QByteArray("/fine"));
}

TEST_F(QHttpDownloaderTest, AbortDropsTheCurrentRequestAndLeavesTheDownloaderUsable)
{
    TestHttpServer::Response stall;
    stall.stall = true;
    server.setResponse("/stall", stall);
    server.setResponse("/fine", TestHttpServer::ok("fine", "text/plain"));

    QHttpDownloader downloader;
    {
        QSignalSpy finished(&downloader, &QHttpDownloader::downloadFinished);
        QSignalSpy failed(&downloader, &QHttpDownloader::downloadFailed);
        downloader.downloadData(server.url("/stall"));
        ASSERT_TRUE(QTest::qWaitFor([&]() { return server.requestCount() == 1; }, kDownloadWaitMs));
        downloader.abortDownload();
        QTest::qWait(50);
        EXPECT_EQ(finished.count() + failed.count(), 0);
        EXPECT_FALSE(downloader.isBusy());
    }
    const Outcome outcome = get(downloader, server.url("/fine"));
    EXPECT_EQ(outcome.finished, 1);
    EXPECT_EQ(outcome.failed, 0);
    EXPECT_EQ(outcome.body, "fine");
}

TEST_F(QHttpDownloaderTest, NewRequestReplacesTheOneStillRunning)
{
    TestHttpServer::Response stall;
    stall.stall = true;
    server.setResponse("/stall", stall);
    server.setResponse("/second", TestHttpServer::ok("second", "text/plain"));

    QHttpDownloader downloader;
    QSignalSpy finished(&downloader, &QHttpDownloader::downloadFinished);
    QSignalSpy failed(&downloader, &QHttpDownloader::downloadFailed);
    downloader.downloadData(server.url("/stall"));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return server.requestCount() == 1; }, kDownloadWaitMs));
    downloader.downloadData(server.url("/second"));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return finished.count() + failed.count() > 0; }, kDownloadWaitMs));
    // The first request's reply, had it come now, belongs to nobody.
    server.releaseStalled(TestHttpServer::ok("first", "text/plain"));
    QTest::qWait(50);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(failed.count(), 0);
    EXPECT_EQ(downloader.m_downloadedData, "second");
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests()[1].path, "/second");
}

// A head counts lines and bytes against its budgets as they arrive, so that no number of
// lines costs more than the budget; a head past either fails the request at once.
TEST_F(QHttpDownloaderTest, ReplyHeadIsReadWithinItsBudgets)
{
    constexpr int kLines = HttpReplyReader::MAX_HEADER_LINES;
    constexpr int kBytes = HttpReplyReader::MAX_HEADER_BYTES;
    ASSERT_EQ(replyWithHeadBytes(kBytes).indexOf("\r\n\r\n") + 4, kBytes);
    const struct {
        const char* what;
        QByteArray reply;
        bool passes;
    } cases[] = {
        {"header lines at the bound", replyWithHeaderLines(kLines), true},
        {"one header line more", replyWithHeaderLines(kLines + 1), false},
        {"head bytes at the bound", replyWithHeadBytes(kBytes), true},
        {"one head byte more", replyWithHeadBytes(kBytes + 1), false},
        {"one line over the line bound",
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX: " + QByteArray(HttpReplyReader::MAX_LINE_BYTES, 'a') + "\r\n\r\nok",
         false},
        {"interim replies before the reply", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
                                             "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         true},
        {"interim reply and reply past the line bound together",
         "HTTP/1.1 103 Early Hints\r\n" + headerLines(kLines / 2 + 1) + "\r\n" + replyWithHeaderLines(kLines / 2),
         false},
        {"HTTP/1.0 reply ended by the close", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nok", true},
    };
    for (const auto& c : cases) {
        server.setResponse("/head", raw(c.reply));
        QHttpDownloader downloader;
        LogCapture log;
        const Outcome outcome = get(downloader, server.url("/head"));
        EXPECT_EQ(outcome.finished, c.passes ? 1 : 0) << c.what;
        EXPECT_EQ(outcome.failed, c.passes ? 0 : 1) << c.what;
        if (c.passes) {
            EXPECT_EQ(outcome.body, "ok") << c.what;
            EXPECT_EQ(downloader.lastHttpStatus(), 200) << c.what;
        } else {
            EXPECT_TRUE(log.contains("Reply header too large, aborting.")) << c.what << ": " << log.all();
            EXPECT_EQ(downloader.lastHttpStatus(), 0) << c.what;
        }
    }
}

// Each chunk costs what its bytes cost: a body of one-byte chunks arrives whole within the
// body limit. The size line of a chunk and the trailer are bounded like header lines.
TEST_F(QHttpDownloaderTest, ChunkedBodyIsDecodedWithinTheLimits)
{
    QByteArray body;
    for (int i = 0; i < 100000; ++i) {
        body += static_cast<char>('a' + i % 26);
    }
    TestHttpServer::Response oneByteChunks = TestHttpServer::ok(body);
    oneByteChunks.chunkBytes = 1;
    const QByteArray longTrailer = headerLines(HttpReplyReader::MAX_HEADER_LINES + 1);
    const QByteArray longExtension = ";x=" + QByteArray(HttpReplyReader::MAX_CHUNK_LINE_BYTES, 'e');
    const struct {
        const char* what;
        TestHttpServer::Response response;
        qint64 maxBody;
        QByteArray expected; // the body, or empty for a failure
        const char* message;
    } cases[] = {
        {"100,000 chunks of one byte", oneByteChunks, QHttpDownloader::DEFAULT_MAX_BODY_SIZE, body, nullptr},
        {"the same over the body limit", oneByteChunks, body.size() - 1, QByteArray(), "Reply too large, aborting."},
        {"extension and trailer", raw(chunkedReply("2;name=value\r\nok\r\n0\r\nT: 1\r\n\r\n")),
         QHttpDownloader::DEFAULT_MAX_BODY_SIZE, "ok", nullptr},
        {"size line over its bound", raw(chunkedReply("2" + longExtension + "\r\nok\r\n0\r\n\r\n")),
         QHttpDownloader::DEFAULT_MAX_BODY_SIZE, QByteArray(), "Malformed reply, aborting."},
        {"size past any body", raw(chunkedReply("1000000000000000\r\nok\r\n0\r\n\r\n")),
         QHttpDownloader::DEFAULT_MAX_BODY_SIZE, QByteArray(), "Malformed reply, aborting."},
        {"chunk longer than its size", raw(chunkedReply("1\r\nok\r\n0\r\n\r\n")), QHttpDownloader::DEFAULT_MAX_BODY_SIZE,
         QByteArray(), "Malformed reply, aborting."},
        {"trailer past the line bound", raw(chunkedReply("2\r\nok\r\n0\r\n" + longTrailer + "\r\n")),
         QHttpDownloader::DEFAULT_MAX_BODY_SIZE, QByteArray(), "Reply header too large, aborting."},
        {"a coding other than chunked",
         raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n"),
         QHttpDownloader::DEFAULT_MAX_BODY_SIZE, QByteArray(), "Reply in a transfer coding not asked for, aborting."},
    };
    for (const auto& c : cases) {
        server.setResponse("/chunked", c.response);
        QHttpDownloader downloader;
        downloader.setMaxBodySize(c.maxBody);
        LogCapture log;
        const Outcome outcome = get(downloader, server.url("/chunked"));
        const bool passes = !c.expected.isEmpty();
        EXPECT_EQ(outcome.finished, passes ? 1 : 0) << c.what;
        EXPECT_EQ(outcome.failed, passes ? 0 : 1) << c.what;
        if (passes) {
            EXPECT_EQ(outcome.body, c.expected) << c.what;
        } else {
            EXPECT_TRUE(log.contains(c.message)) << c.what << ": " << log.all();
            EXPECT_LE(outcome.body.size(), c.maxBody) << c.what;
        }
    }
}

// A tile server could otherwise make the downloader carry cookies from reply to reply
// for the whole session.
TEST_F(QHttpDownloaderTest, CookiesAreNeitherKeptNorSent)
{
    const QByteArray cookies = "Set-Cookie: session=abc; Path=/\r\nSet-Cookie: id=1\r\n";
    server.setResponse("/login", raw("HTTP/1.1 200 OK\r\n" + cookies + "Content-Length: 2\r\n\r\nok"));
    server.setResponse("/moved", raw("HTTP/1.1 302 Found\r\n" + cookies + "Location: /next\r\nContent-Length: 0\r\n\r\n"));
    server.setResponse("/next", TestHttpServer::ok("next", "text/plain"));
    QHttpDownloader downloader;
    EXPECT_EQ(get(downloader, server.url("/login")).finished, 1);
    EXPECT_EQ(get(downloader, server.url("/next")).finished, 1);
    EXPECT_EQ(get(downloader, server.url("/moved")).body, "next");
    ASSERT_EQ(server.requestCount(), 4);
    for (const TestHttpServer::Request& request : server.requests()) {
        EXPECT_FALSE(request.hasHeader("Cookie")) << request.path.constData();
    }
}

// Redirects stay within the origin and within their bound; a form sent on by 301, 302 or
// 303 becomes a plain request, by 307 or 308 it is sent again.
TEST_F(QHttpDownloaderTest, RedirectsAreBoundedAndFormsBecomePlainRequests)
{
    constexpr int kBound = QHttpDownloader::MAX_REDIRECTS;
    for (int i = 0; i <= kBound + 1; ++i) {
        server.setResponse("/r" + QByteArray::number(i), TestHttpServer::redirect("/r" + QByteArray::number(i + 1)));
    }
    for (const int chain : {kBound, kBound + 1}) {
        server.clearRecords();
        server.setResponse("/r" + QByteArray::number(chain), TestHttpServer::ok("end", "text/plain"));
        QHttpDownloader downloader;
        LogCapture log;
        const Outcome outcome = get(downloader, server.url("/r0"));
        const bool withinBound = chain <= kBound;
        EXPECT_EQ(outcome.finished, withinBound ? 1 : 0) << chain;
        EXPECT_EQ(outcome.body, withinBound ? QByteArray("end") : QByteArray()) << chain;
        // Past the bound, the last redirect is not followed.
        EXPECT_EQ(server.requestCount(), std::min(chain, kBound) + 1) << chain;
        EXPECT_EQ(log.contains("Too many redirects, aborting."), !withinBound) << chain << log.all();
        EXPECT_EQ(downloader.lastHttpStatus(), withinBound ? 200 : 301) << chain;
        server.setResponse("/r" + QByteArray::number(chain),
                           TestHttpServer::redirect("/r" + QByteArray::number(chain + 1)));
    }

    server.setResponse("/form-result", TestHttpServer::ok("result", "text/plain"));
    const struct {
        int status;
        const char* method;
    } cases[] = {{301, "GET"}, {302, "GET"}, {303, "GET"}, {307, "POST"}, {308, "POST"}};
    for (const auto& c : cases) {
        server.clearRecords();
        TestHttpServer::Response redirect = TestHttpServer::redirect("/form-result");
        redirect.status = c.status;
        server.setResponse("/form", redirect);
        QHttpDownloader downloader;
        QNetworkRequest request(QUrl(server.url("/form")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        const Outcome outcome = fetch(downloader, [&]() { downloader.sendPostRequest(request, "q=1"); });
        EXPECT_EQ(outcome.body, "result") << c.status;
        ASSERT_EQ(server.requestCount(), 2) << c.status;
        const TestHttpServer::Request& second = server.requests()[1];
        EXPECT_EQ(second.method, c.method) << c.status;
        const bool post = second.method == "POST";
        EXPECT_EQ(second.body, post ? QByteArray("q=1") : QByteArray()) << c.status;
        EXPECT_EQ(second.hasHeader("Content-Type"), post) << c.status;
    }
}

// One connection carries request after request while the server keeps it, so that tiles
// do not pay a connection (and over https a handshake) each. A kept connection that the
// server closes just as a request arrives costs a new one, not the request.
TEST_F(QHttpDownloaderTest, KeptConnectionCarriesTheNextRequests)
{
    server.setResponse("/a", TestHttpServer::ok("a", "text/plain"));
    TestHttpServer::Response chunked = TestHttpServer::ok("chunked body", "text/plain");
    chunked.chunkBytes = 5;
    server.setResponse("/b", chunked);
    const struct {
        const char* what;
        bool keepAlive;
        bool hangUpOnReuse;
        int connections;
    } cases[] = {
        {"server keeps connections", true, false, 1},
        {"server closes each", false, false, 3},
        {"server closes kept ones at the next request", true, true, 3},
    };
    for (const auto& c : cases) {
        TestHttpServer local;
        ASSERT_TRUE(local.start());
        local.setKeepAlive(c.keepAlive, c.hangUpOnReuse);
        local.setResponse("/a", TestHttpServer::ok("a", "text/plain"));
        local.setResponse("/b", chunked);
        QHttpDownloader downloader;
        EXPECT_EQ(get(downloader, local.url("/a")).body, "a") << c.what;
        QNetworkRequest request(QUrl(local.url("/b")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
        EXPECT_EQ(fetch(downloader, [&]() { downloader.sendPostRequest(request, "form"); }).body, "chunked body")
            << c.what;
        EXPECT_EQ(get(downloader, local.url("/a")).body, "a") << c.what;
        EXPECT_EQ(local.requestCount(), 3) << c.what;
        EXPECT_EQ(local.connectionCount(), c.connections) << c.what;
    }
}

// A server lets an idle kept connection go when it likes, and may say so first (a 408).
// When that comes as the next request is about to go out on it, the request goes on a new
// connection.
TEST_F(QHttpDownloaderTest, KeptConnectionLetGoBeforeTheNextRequestCostsNoRequest)
{
    const struct {
        const char* what;
        QByteArray parting;
    } cases[] = {
        {"closed", QByteArray()},
        {"closed after a 408", "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"},
    };
    for (const auto& c : cases) {
        TestHttpServer local;
        ASSERT_TRUE(local.start());
        local.setKeepAlive(true);
        local.setResponse("/a", TestHttpServer::ok("a", "text/plain"));
        QHttpDownloader downloader;
        EXPECT_EQ(get(downloader, local.url("/a")).finished, 1) << c.what;
        const Outcome outcome = fetch(downloader, [&]() {
            // The request goes out from the event loop; the close is read before that.
            downloader.downloadData(local.url("/a"));
            local.closeIdleConnections(c.parting);
            const QList<QTcpSocket*> sockets = downloader.findChildren<QTcpSocket*>();
            EXPECT_EQ(sockets.size(), 1) << c.what;
            for (QTcpSocket* socket : sockets) {
                socket->waitForDisconnected(kDownloadWaitMs);
            }
        });
        EXPECT_EQ(outcome.finished, 1) << c.what;
        EXPECT_EQ(outcome.failed, 0) << c.what;
        EXPECT_EQ(outcome.body, "a") << c.what;
        EXPECT_EQ(local.requestCount(), 2) << c.what;
        EXPECT_EQ(local.connectionCount(), 2) << c.what;
    }
}

// A kept connection that went silent, its packets dropped without a close, costs one
// time-out and a new connection, not the request.
TEST_F(QHttpDownloaderTest, SilentKeptConnectionCostsOneTimeOutNotTheRequest)
{
    TestHttpServer local;
    ASSERT_TRUE(local.start());
    local.setKeepAlive(true);
    local.setSilentOnReuse(true);
    local.setResponse("/a", TestHttpServer::ok("a", "text/plain"));
    QHttpDownloader downloader;
    EXPECT_EQ(get(downloader, local.url("/a")).finished, 1);
    downloader.setTimeout(500);
    const Outcome outcome = get(downloader, local.url("/a"));
    EXPECT_EQ(outcome.finished, 1);
    EXPECT_EQ(outcome.failed, 0);
    EXPECT_EQ(outcome.body, "a");
    EXPECT_EQ(local.requestCount(), 2);
    EXPECT_EQ(local.connectionCount(), 2);
}

// The test's own certificate authority and server certificate for 127.0.0.1, made with the
// openssl command; empty when it is not installed.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
};

TestCertificate makeTestCertificate()
{
    TestCertificate made;
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    QTemporaryDir folder;
    if (openssl.isEmpty() || !folder.isValid()) {
        return made;
    }
    QProcess process;
    process.start(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                            QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                            QStringLiteral("-keyout"), folder.filePath(QStringLiteral("key.pem")),
                            QStringLiteral("-out"), folder.filePath(QStringLiteral("cert.pem")),
                            QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                            QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                            QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (!process.waitForFinished(kDownloadWaitMs) || process.exitCode() != 0) {
        return made;
    }
    QFile certificate(folder.filePath(QStringLiteral("cert.pem")));
    QFile key(folder.filePath(QStringLiteral("key.pem")));
    if (certificate.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
        made.certificate = QSslCertificate(certificate.readAll());
        made.key = QSslKey(key.readAll(), QSsl::Ec);
    }
    return made;
}

// https is read over TLS with the system's trust: a certificate nobody trusts fails the
// request before it is sent; a trusted one carries requests on one connection.
TEST_F(QHttpDownloaderTest, HttpsNeedsATrustedCertificate)
{
    const TestCertificate made = makeTestCertificate();
    if (made.certificate.isNull() || made.key.isNull()) {
        GTEST_SKIP() << "the openssl command is needed to make a test certificate";
    }
    TestHttpServer secure;
    ASSERT_TRUE(secure.startTls(made.certificate, made.key));
    secure.setKeepAlive(true);
    secure.setResponse("/tile.png", TestHttpServer::ok("secure tile"));

    QHttpDownloader downloader;
    LogCapture log;
    const Outcome untrusted = get(downloader, secure.url("/tile.png"));
    EXPECT_EQ(untrusted.failed, 1);
    EXPECT_EQ(downloader.lastHttpStatus(), 0);
    EXPECT_EQ(secure.requestCount(), 0);

    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificate(made.certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    const int connectionsBefore = secure.connectionCount();
    QHttpDownloader trustingDownloader;
    const Outcome first = get(trustingDownloader, secure.url("/tile.png"));
    const Outcome second = get(trustingDownloader, secure.url("/tile.png"));
    QSslConfiguration::setDefaultConfiguration(saved);

    EXPECT_EQ(first.body, "secure tile");
    EXPECT_EQ(second.body, "secure tile");
    EXPECT_EQ(secure.requestCount(), 2);
    EXPECT_EQ(secure.connectionCount() - connectionsBefore, 1);
}

} // namespace
