#include "core/MapSettings.h"
#include "core/support/PeakMemory.h"
#include "mapview/QHttpDownloader.h"
#include "mapview/support/CoreApplication.h"
#include "mapview/support/HttpAuthenticator.h"
#include "mapview/support/TestHttpServer.h"
#include "mapview/support/TestProxy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkRequest>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>
#include <zlib.h>

#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using MapGeneratorTest::HttpAuthenticator;
using MapGeneratorTest::TestHttpServer;
using MapGeneratorTest::TestProxy;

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
    void clear() { m_lines.clear(); }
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
        server.clearRecords();
        LogCapture log;
        const Outcome outcome = get(downloader, server.url(QString::fromLatin1(c.path)));
        // A new connection that fails is not tried again.
        EXPECT_EQ(server.requestCount(), 1) << c.what;
        EXPECT_EQ(outcome.failed, 1) << c.what;
        EXPECT_EQ(outcome.finished, 0) << c.what;
        EXPECT_FALSE(downloader.isBusy()) << c.what;
        EXPECT_EQ(downloader.lastHttpStatus(), c.status) << c.what;
        if (c.reason != nullptr) {
            EXPECT_TRUE(log.contains(c.reason)) << c.what << ": " << log.all();
        } else {
            EXPECT_EQ(log.all().find("aborting"), std::string::npos) << c.what << ": " << log.all();
        }
    }
    EXPECT_EQ(otherOrigin.requestCount(), 0);
}

// Replies that play for the client's time and memory: a head of 200,000 lines, 16,000
// cookies, a body in 2,000,000 chunks of one byte, and a compressed body nobody asked for
// (it would inflate to 256 MiB). libcurl refuses the heads, the chunks cost what their
// bytes cost, the body unasked for is refused at its first bytes; none costs more than
// 150 MB, and each ends within the wait of the test.
TEST_F(QHttpDownloaderTest, HostileRepliesStayBounded)
{
    constexpr long long kMemoryBound = 150LL << 20;
    constexpr qint64 kLimit = 1024 * 1024;
    QByteArray cookies;
    for (int i = 0; i < 16000; ++i) {
        cookies += "Set-Cookie: c" + QByteArray::number(i) + "=" + QByteArray(20, 'v') + "; Path=/\r\n";
    }
    QByteArray oneByteChunks;
    oneByteChunks.reserve(12 * 1000 * 1000);
    for (int i = 0; i < 2000000; ++i) {
        oneByteChunks += "1\r\n";
        oneByteChunks += static_cast<char>('a' + i % 26);
        oneByteChunks += "\r\n";
    }
    TestHttpServer::Response bomb = TestHttpServer::ok(gzipped(QByteArray(1024 * 1024, '\0'), 256));
    bomb.contentEncoding = "gzip";
    ASSERT_LT(bomb.body.size(), kLimit / 2);
    const struct {
        const char* what;
        TestHttpServer::Response response;
        qint64 maxBody;
        qint64 bodyBytes; // of a reply that is read, or -1 for a refused one
    } cases[] = {
        {"200,000 header lines", raw(replyWithHeaderLines(200000)), QHttpDownloader::DEFAULT_MAX_BODY_SIZE, -1},
        {"16,000 cookies", raw("HTTP/1.1 200 OK\r\n" + cookies + "Content-Length: 2\r\n\r\nok"),
         QHttpDownloader::DEFAULT_MAX_BODY_SIZE, -1},
        {"2,000,000 chunks of one byte", raw(chunkedReply(oneByteChunks + "0\r\n\r\n")),
         QHttpDownloader::DEFAULT_MAX_BODY_SIZE, 2000000},
        {"compressed body not asked for", bomb, kLimit, -1},
    };
    for (const auto& c : cases) {
        server.clearRecords();
        server.setResponse("/hostile", c.response);
        QHttpDownloader downloader;
        downloader.setMaxBodySize(c.maxBody);
        TestSupport::PeakMemory peak;
        ASSERT_TRUE(peak.start()) << peak.error();
        const Outcome outcome = get(downloader, server.url("/hostile"));
        const long long growth = peak.growth();
        std::printf("%s: peak memory grew by %lld KiB\n", c.what, growth / 1024);
        EXPECT_LT(growth, kMemoryBound) << c.what;
        const bool read = c.bodyBytes >= 0;
        EXPECT_EQ(outcome.finished, read ? 1 : 0) << c.what;
        EXPECT_EQ(outcome.failed, read ? 0 : 1) << c.what;
        EXPECT_LE(outcome.body.size(), c.maxBody) << c.what;
        if (read) {
            EXPECT_EQ(outcome.body.size(), c.bodyBytes) << c.what;
        }
        ASSERT_EQ(server.requestCount(), 1) << c.what;
        EXPECT_EQ(server.requests()[0].header("Accept-Encoding"), "identity") << c.what;
    }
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
// fails as a time-out does, long before the transfer limit. So does a reply head that
// trickles line after line and never ends: a head counts once it is whole.
TEST_F(QHttpDownloaderTest, TrickledReplyIsStoppedAsStalled)
{
    TestHttpServer::Response trickle = TestHttpServer::ok(QByteArray(2000, 't'));
    trickle.dripBytes = 1;
    trickle.dripIntervalMs = 20;
    server.setResponse("/trickle", trickle);
    // Some 500 bytes of header lines come within a time-out, 50 KB in all.
    TestHttpServer::Response endlessHead = raw("HTTP/1.1 200 OK\r\n" + headerLines(5000));
    endlessHead.dripBytes = 20;
    endlessHead.dripIntervalMs = 20;
    server.setResponse("/endless-head", endlessHead);

    for (const char* path : {"/trickle", "/endless-head"}) {
        QHttpDownloader downloader;
        EXPECT_EQ(downloader.getStallBytes(), 2048);
        downloader.setTimeout(500);
        downloader.setStallBytes(100); // some 25 body bytes come within a time-out
        downloader.setTransferLimit(kDownloadWaitMs / 2);
        LogCapture log;
        const Outcome outcome = get(downloader, server.url(QString::fromLatin1(path)));
        EXPECT_EQ(outcome.failed, 1) << path;
        EXPECT_EQ(outcome.finished, 0) << path;
        EXPECT_LT(outcome.body.size(), 200) << path;
        EXPECT_TRUE(log.contains("Timeout, aborting.")) << path << ": " << log.all();
        EXPECT_FALSE(downloader.isBusy()) << path;
    }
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

// Heads that real servers send are read: a long policy header, more lines than a small
// reply has, interim replies before the reply, and a reply of HTTP/1.0 that the close
// ends.
TEST_F(QHttpDownloaderTest, RepliesThatServersSendAreRead)
{
    const QByteArray policy = "Content-Security-Policy: default-src 'self'; " + QByteArray(16 * 1024, 'p') + "\r\n";
    const struct {
        const char* what;
        QByteArray reply;
    } cases[] = {
        {"a header line of 16 KB", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n" + policy + "\r\nok"},
        {"300 header lines", replyWithHeaderLines(300)},
        {"interim replies before the reply", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"
                                             "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
                                             "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
        {"HTTP/1.0 reply ended by the close", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nok"},
    };
    for (const auto& c : cases) {
        server.setResponse("/head", raw(c.reply));
        QHttpDownloader downloader;
        LogCapture log;
        const Outcome outcome = get(downloader, server.url("/head"));
        EXPECT_EQ(outcome.finished, 1) << c.what << ": " << log.all();
        EXPECT_EQ(outcome.failed, 0) << c.what;
        EXPECT_EQ(outcome.body, "ok") << c.what;
        EXPECT_EQ(downloader.lastHttpStatus(), 200) << c.what;
    }
}

// A chunked body arrives whole within the body limit, with extensions and a trailer; one
// over the limit, a chunk that breaks its frame and a coding libcurl was not asked to
// decode fail the request.
TEST_F(QHttpDownloaderTest, ChunkedBodyIsDecodedWithinTheLimits)
{
    QByteArray body;
    for (int i = 0; i < 100000; ++i) {
        body += static_cast<char>('a' + i % 26);
    }
    TestHttpServer::Response oneByteChunks = TestHttpServer::ok(body);
    oneByteChunks.chunkBytes = 1;
    const QByteArray longExtension = ";x=" + QByteArray(2048, 'e');
    constexpr qint64 kNoCap = QHttpDownloader::DEFAULT_MAX_BODY_SIZE;
    const struct {
        const char* what;
        TestHttpServer::Response response;
        qint64 maxBody;
        QByteArray expected; // the body, or empty for a failure
        const char* message; // the line logged for a failure, or nullptr for any
    } cases[] = {
        {"100,000 chunks of one byte", oneByteChunks, kNoCap, body, nullptr},
        {"the same over the body limit", oneByteChunks, body.size() - 1, QByteArray(), "Reply too large, aborting."},
        {"extension and trailer", raw(chunkedReply("2;name=value\r\nok\r\n0\r\nT: 1\r\n\r\n")), kNoCap, "ok", nullptr},
        {"a long extension", raw(chunkedReply("2" + longExtension + "\r\nok\r\n0\r\n\r\n")), kNoCap, "ok", nullptr},
        {"size past the bytes sent", raw(chunkedReply("1000000000000000\r\nok\r\n0\r\n\r\n")), kNoCap, QByteArray(),
         nullptr},
        {"chunk longer than its size", raw(chunkedReply("1\r\nok\r\n0\r\n\r\n")), kNoCap, QByteArray(), nullptr},
        {"a coding other than chunked",
         raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n"), kNoCap, QByteArray(),
         nullptr},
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
            if (c.message != nullptr) {
                EXPECT_TRUE(log.contains(c.message)) << c.what << ": " << log.all();
            }
            EXPECT_LE(outcome.body.size(), c.maxBody) << c.what;
        }
    }
}

// Cookies that servers set go back to them for the downloader's life, as a browser keeps
// them for a session: a site that sets its cookie on a redirect, and sends a request
// without it back to that redirect, works. A new downloader starts without them.
TEST_F(QHttpDownloaderTest, CookiesAreKeptForTheDownloadersLife)
{
    TestHttpServer::Response login = TestHttpServer::ok("ok", "text/plain");
    login.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("session=abc; Path=/")));
    server.setResponse("/login", login);
    server.setResponse("/next", TestHttpServer::ok("next", "text/plain"));
    TestHttpServer::Response consent = TestHttpServer::redirect("/gated");
    consent.status = 302;
    consent.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("gate=open; Path=/")));
    server.setResponse("/consent", consent);
    TestHttpServer::Response gated = TestHttpServer::ok("behind the gate", "text/plain");
    gated.requiredCookie = "gate=open";
    gated.locationWithoutCookie = "/consent";
    server.setResponse("/gated", gated);

    QHttpDownloader downloader;
    EXPECT_EQ(get(downloader, server.url("/login")).finished, 1);
    EXPECT_EQ(get(downloader, server.url("/next")).body, "next");
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_FALSE(server.requests()[0].hasHeader("Cookie"));
    EXPECT_EQ(server.requests()[1].header("Cookie"), "session=abc");

    server.clearRecords();
    QHttpDownloader fresh;
    const Outcome outcome = get(fresh, server.url("/gated"));
    EXPECT_EQ(outcome.finished, 1);
    EXPECT_EQ(outcome.body, "behind the gate");
    ASSERT_EQ(server.requestCount(), 3);
    EXPECT_FALSE(server.requests()[0].hasHeader("Cookie"));
    EXPECT_EQ(server.requests()[2].header("Cookie"), "gate=open");
}

// Redirects stay within the origin and within their bound; a form sent on by 301, 302 or
// 303 becomes a plain request, by 307 or 308 it is sent again.
TEST_F(QHttpDownloaderTest, RedirectsAreBoundedAndFormsBecomePlainRequests)
{
    // What browsers follow; sites chain six and more.
    constexpr int kBound = 20;
    static_assert(QHttpDownloader::MAX_REDIRECTS == kBound, "redirects followed");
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
            // The request goes out from the event loop, after the close has arrived.
            downloader.downloadData(local.url("/a"));
            local.closeIdleConnections(c.parting);
        });
        EXPECT_EQ(outcome.finished, 1) << c.what;
        EXPECT_EQ(outcome.failed, 0) << c.what;
        EXPECT_EQ(outcome.body, "a") << c.what;
        EXPECT_EQ(local.requestCount(), 2) << c.what;
        EXPECT_EQ(local.connectionCount(), 2) << c.what;
    }
}

// A server (or a proxy) may let a kept connection go just as it reads the next request,
// with a close or a reset, before any byte of the reply. However often that happens in a
// downloader's life, each such request goes once more on a new connection and succeeds.
TEST_F(QHttpDownloaderTest, EveryRequestOnAKeptConnectionLetGoGoesOnceMore)
{
    constexpr int kRequests = 15;
    for (const bool reset : {false, true}) {
        const char* const what = reset ? "reset" : "closed";
        TestHttpServer local;
        ASSERT_TRUE(local.start());
        local.setKeepAlive(true, true);
        local.setResetOnHangUp(reset);
        local.serveTiles(16);
        QHttpDownloader downloader;
        LogCapture log;
        int finished = 0;
        for (int i = 0; i < kRequests; ++i) {
            const Outcome outcome = get(downloader, local.url(QStringLiteral("/5/%1/7.png").arg(i)));
            finished += outcome.finished;
            EXPECT_EQ(outcome.finished, 1) << what << ", request " << i << ": " << log.all();
        }
        EXPECT_EQ(finished, kRequests) << what;
        EXPECT_EQ(local.requestCount(), kRequests) << what;
        EXPECT_EQ(local.connectionCount(), kRequests) << what;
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

// The test's own certificates, made with the openssl command in a folder that lives as long
// as this: certificates signed by one key for 127.0.0.1 and tiles.test, for another name
// only, and for 127.0.0.1 and tiles.test but expired since yesterday. Each is its own
// authority; a downloader trusts those written to a file for it. Null when the command is
// not installed.
class TestCertificates {
public:
    TestCertificates()
    {
        m_openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (m_openssl.isEmpty() || !m_folder.isValid()
            || !run({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("EC"),
                     QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                     QStringLiteral("-out"), path("key.pem")})) {
            return;
        }
        QFile keyFile(path("key.pem"));
        if (keyFile.open(QIODevice::ReadOnly)) {
            key = QSslKey(keyFile.readAll(), QSsl::Ec);
        }
        const QString names = QStringLiteral("IP:127.0.0.1,DNS:tiles.test");
        certificate = sign("valid", names, 2);
        wrongName = sign("elsewhere", QStringLiteral("DNS:elsewhere.test"), 2);
        expired = sign("expired", names, -1);
    }

    bool isNull() const { return key.isNull() || certificate.isNull() || wrongName.isNull() || expired.isNull(); }

    // A file of the certificate, to be trusted.
    QString trustFile(const QSslCertificate& trusted)
    {
        const QString file = path(QByteArray("trusted-" + QByteArray::number(++m_files) + ".pem").constData());
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(trusted.toPem()) < 0) {
            return QString();
        }
        return file;
    }

    QSslKey key;
    QSslCertificate certificate;
    QSslCertificate wrongName;
    QSslCertificate expired;

private:
    QString path(const char* name) const { return m_folder.filePath(QString::fromLatin1(name)); }

    bool run(const QStringList& arguments) const
    {
        QProcess process;
        process.start(m_openssl, arguments);
        return process.waitForFinished(kDownloadWaitMs) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    }

    // A certificate for the subject's alternative names, valid from now for the days given
    // (expired since yesterday for -1).
    QSslCertificate sign(const char* name, const QString& altNames, int days) const
    {
        const QString base = QString::fromLatin1(name);
        QFile extensions(m_folder.filePath(base + QStringLiteral(".ext")));
        if (!extensions.open(QIODevice::WriteOnly)
            || extensions.write("subjectAltName=" + altNames.toLatin1() + "\n") < 0) {
            return QSslCertificate();
        }
        extensions.close();
        const QString request = m_folder.filePath(base + QStringLiteral(".csr"));
        const QString certificateFile = m_folder.filePath(base + QStringLiteral(".pem"));
        if (!run({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-key"), path("key.pem"),
                  QStringLiteral("-subj"), QStringLiteral("/CN=") + base, QStringLiteral("-out"), request})
            || !run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
                     QStringLiteral("-signkey"), path("key.pem"), QStringLiteral("-days"), QString::number(days),
                     QStringLiteral("-extfile"), extensions.fileName(), QStringLiteral("-out"), certificateFile})) {
            return QSslCertificate();
        }
        QFile in(certificateFile);
        return in.open(QIODevice::ReadOnly) ? QSslCertificate(in.readAll()) : QSslCertificate();
    }

    QString m_openssl;
    QTemporaryDir m_folder;
    int m_files = 0;
};

// Tests of https: certificates made for them, and a server on 127.0.0.1 that presents the
// valid one.
class QHttpDownloaderTlsTest : public QHttpDownloaderTest {
protected:
    void SetUp() override
    {
        QHttpDownloaderTest::SetUp();
        if (made.isNull()) {
            GTEST_SKIP() << "the openssl command is needed to make test certificates";
        }
        ASSERT_TRUE(secure.startTls(made.certificate, made.key));
    }

    TestCertificates made;
    TestHttpServer secure;
};

// https is read over TLS with the system's trust: a certificate nobody trusts fails the
// request before it is sent; a trusted one carries requests on one connection.
TEST_F(QHttpDownloaderTlsTest, HttpsNeedsATrustedCertificate)
{
    secure.setKeepAlive(true);
    secure.setResponse("/tile.png", TestHttpServer::ok("secure tile"));

    QHttpDownloader downloader;
    LogCapture log;
    const Outcome untrusted = get(downloader, secure.url("/tile.png"));
    EXPECT_EQ(untrusted.failed, 1);
    EXPECT_EQ(downloader.lastHttpStatus(), 0);
    EXPECT_EQ(secure.requestCount(), 0);

    const int connectionsBefore = secure.connectionCount();
    QHttpDownloader trustingDownloader;
    trustingDownloader.setTrustedCertificatesForTests(made.trustFile(made.certificate));
    const Outcome first = get(trustingDownloader, secure.url("/tile.png"));
    const Outcome second = get(trustingDownloader, secure.url("/tile.png"));

    EXPECT_EQ(first.body, "secure tile");
    EXPECT_EQ(second.body, "secure tile");
    EXPECT_EQ(secure.requestCount(), 2);
    EXPECT_EQ(secure.connectionCount() - connectionsBefore, 1);
}

// What is trusted stays as strict as the system's check makes it: a certificate of an
// authority not trusted, one for another name and one that has expired fail the request
// before it is sent.
TEST_F(QHttpDownloaderTlsTest, HttpsRefusesUntrustedWrongNameAndExpiredCertificates)
{
    const struct {
        const char* what;
        const QSslCertificate& presented;
        const QSslCertificate& trusted;
        const char* host;
        bool finishes;
    } cases[] = {
        {"trusted, by address", made.certificate, made.certificate, "127.0.0.1", true},
        {"trusted, by name", made.certificate, made.certificate, "tiles.test", true},
        {"authority not trusted", made.certificate, made.wrongName, "127.0.0.1", false},
        {"another name", made.wrongName, made.wrongName, "127.0.0.1", false},
        {"expired", made.expired, made.expired, "tiles.test", false},
    };
    for (const auto& c : cases) {
        TestHttpServer presenting;
        ASSERT_TRUE(presenting.startTls(c.presented, made.key)) << c.what;
        presenting.setDefaultResponse(TestHttpServer::ok("secure tile"));
        QHttpDownloader downloader;
        downloader.setTrustedCertificatesForTests(made.trustFile(c.trusted));
        downloader.setResolveOverrides({QStringLiteral("tiles.test:%1:127.0.0.1").arg(presenting.port())});
        LogCapture log;
        const QString url = QStringLiteral("https://%1:%2/1/2/3.png").arg(QLatin1String(c.host)).arg(presenting.port());
        const Outcome outcome = get(downloader, url);
        EXPECT_EQ(outcome.finished, c.finishes ? 1 : 0) << c.what << ": " << log.all();
        EXPECT_EQ(presenting.requestCount(), c.finishes ? 1 : 0) << c.what;
    }
}

// The opens of a file, counted by the system as they happen.
class FileOpenCounter {
public:
    explicit FileOpenCounter(const QString& file) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        m_watching = m_fd >= 0 && ::inotify_add_watch(m_fd, QFile::encodeName(file).constData(), IN_OPEN) >= 0;
    }
    ~FileOpenCounter()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileOpenCounter(const FileOpenCounter&) = delete;
    FileOpenCounter& operator=(const FileOpenCounter&) = delete;

    bool isWatching() const { return m_watching; }
    // Opens since the last call. The system makes one event of opens that follow each other
    // unread, so a count is taken whenever one could have happened.
    int opens()
    {
        alignas(inotify_event) char buffer[4096];
        int count = 0;
        ssize_t got = 0;
        while ((got = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                count += (event->mask & IN_OPEN) != 0 ? 1 : 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    int m_fd;
    bool m_watching = false;
};

// The trusted certificates are read once for a downloader, not at every new connection:
// tiles from a server that closes each connection cost a handshake each, not a reading of
// the whole trust store.
TEST_F(QHttpDownloaderTlsTest, TrustedCertificatesAreReadOnceForManyConnections)
{
    secure.serveTiles(16);
    const QString trusted = made.trustFile(made.certificate);
    FileOpenCounter counter(trusted);
    ASSERT_TRUE(counter.isWatching());

    constexpr int kTiles = 20;
    QHttpDownloader downloader;
    downloader.setTrustedCertificatesForTests(trusted);
    LogCapture log;
    int reads = counter.opens();
    for (int i = 0; i < kTiles; ++i) {
        EXPECT_EQ(get(downloader, secure.url(QStringLiteral("/9/%1/5.png").arg(i))).finished, 1) << i << log.all();
        reads += counter.opens();
    }
    EXPECT_EQ(secure.connectionCount(), kTiles);
    EXPECT_EQ(reads, 1);
}

// A listening socket on [::1] at the port that drops every connection attempt: its queue
// of connections not yet accepted is full, and Linux then drops further attempts without
// an answer, as a broken IPv6 path does.
class DeafIpv6Listener {
public:
    explicit DeafIpv6Listener(quint16 port)
    {
        m_listener = ::socket(AF_INET6, SOCK_STREAM, 0);
        if (m_listener < 0) {
            return;
        }
        const int yes = 1;
        ::setsockopt(m_listener, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        address.sin6_port = htons(port);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_listener, 0) != 0) {
            return;
        }
        // One connection fills a queue of no places; it is never accepted.
        const int filler = ::socket(AF_INET6, SOCK_STREAM, 0);
        if (filler >= 0) {
            m_fillers.push_back(filler);
            m_ready = ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        }
    }
    ~DeafIpv6Listener()
    {
        for (const int filler : m_fillers) {
            ::close(filler);
        }
        if (m_listener >= 0) {
            ::close(m_listener);
        }
    }
    DeafIpv6Listener(const DeafIpv6Listener&) = delete;
    DeafIpv6Listener& operator=(const DeafIpv6Listener&) = delete;

    bool isReady() const { return m_ready; }

private:
    int m_listener = -1;
    std::vector<int> m_fillers;
    bool m_ready = false;
};

// A name whose first address drops connection attempts (an IPv6 address on a broken path)
// and whose second serves: the tiles come from the second, long before a time-out.
TEST_F(QHttpDownloaderTest, NameWhoseFirstAddressIsDeadIsReachedThroughTheNext)
{
    DeafIpv6Listener deaf(server.port());
    if (!deaf.isReady()) {
        GTEST_SKIP() << "no [::1] on this machine's loopback, or its port is taken";
    }
    server.setKeepAlive(true);
    server.serveTiles(64);
    QHttpDownloader downloader;
    const QString port = QString::number(server.port());
    downloader.setResolveOverrides({QStringLiteral("tiles.test:") + port + QStringLiteral(":[::1],127.0.0.1")});
    LogCapture log;
    for (const char* tile : {"/3/4/2.png", "/3/4/3.png"}) {
        const Outcome outcome = get(downloader, QStringLiteral("http://tiles.test:") + port + QLatin1String(tile));
        EXPECT_EQ(outcome.finished, 1) << tile << ": " << log.all();
        EXPECT_TRUE(outcome.body.startsWith("\x89PNG")) << tile;
    }
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests()[0].header("Host"), "tiles.test:" + port.toLatin1());

    // With no other address, a connection that is never made fails on the stall rule.
    QHttpDownloader stranded;
    stranded.setTimeout(300);
    stranded.setResolveOverrides({QStringLiteral("dead.test:") + port + QStringLiteral(":[::1]")});
    log.clear();
    QElapsedTimer clock;
    clock.start();
    const Outcome outcome = get(stranded, QStringLiteral("http://dead.test:") + port + QStringLiteral("/3/4/2.png"));
    std::printf("a name with a dead address alone failed after %lld ms\n", static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_TRUE(log.contains("Timeout, aborting.")) << log.all();
    EXPECT_EQ(server.requestCount(), 2);
}

// Credentials in the URL go only after the server asks for them, in the scheme it asks
// for, so that a password never travels in the clear to a server that wants a digest of
// it, nor to one that wants none.
TEST_F(QHttpDownloaderTest, CredentialsOfTheUrlGoOnlyWhenAskedInTheSchemeAsked)
{
    using Scheme = HttpAuthenticator::Scheme;
    const struct {
        const char* what;
        Scheme scheme;
        const char* userInfo;
        bool finishes;
        const char* answer; // the scheme of the Authorization that is sent, or nullptr for none
    } cases[] = {
        {"Digest asked", Scheme::Digest, "walker:s3cret", true, "Digest "},
        {"Basic asked", Scheme::Basic, "walker:s3cret", true, "Basic "},
        {"nothing asked", Scheme::None, "walker:s3cret", true, nullptr},
        {"Digest asked, wrong password", Scheme::Digest, "walker:wrong", false, "Digest "},
    };
    for (const auto& c : cases) {
        TestHttpServer local;
        ASSERT_TRUE(local.start());
        local.requireAuthorization(HttpAuthenticator(c.scheme, "walker", "s3cret"));
        local.setDefaultResponse(TestHttpServer::ok("elevations", "application/json"));
        QHttpDownloader downloader;
        const QString url = QStringLiteral("http://%1@127.0.0.1:%2/profile?key=1")
                                .arg(QLatin1String(c.userInfo))
                                .arg(local.port());
        const Outcome outcome = get(downloader, url);
        EXPECT_EQ(outcome.finished, c.finishes ? 1 : 0) << c.what;
        if (c.finishes) {
            EXPECT_EQ(outcome.body, "elevations") << c.what;
        }
        EXPECT_EQ(downloader.lastHttpStatus(), c.finishes ? 200 : 401) << c.what;
        ASSERT_GE(local.requestCount(), 1) << c.what;
        EXPECT_FALSE(local.requests()[0].hasHeader("Authorization")) << c.what << ": sent before it was asked for";
        for (int i = 1; i < local.requestCount(); ++i) {
            EXPECT_TRUE(local.requests()[i].header("Authorization").startsWith(c.answer)) << c.what;
        }
        EXPECT_EQ(local.requestCount(), c.answer != nullptr ? 2 : 1) << c.what;
    }
}

// What one server asked for is no answer for the next: after a server has asked for the
// user name and password of its address, those of another address go to that server only
// once it asks too, over plain http as well. The first server's cookies and kept
// connection serve it again afterwards.
TEST_F(QHttpDownloaderTest, CredentialsGoOnlyToTheServerThatAskedForThem)
{
    using Scheme = HttpAuthenticator::Scheme;
    for (const Scheme firstScheme : {Scheme::Basic, Scheme::Digest}) {
        const char* const what = firstScheme == Scheme::Basic ? "after Basic" : "after Digest";
        TestHttpServer first;
        ASSERT_TRUE(first.start());
        first.setKeepAlive(true);
        first.requireAuthorization(HttpAuthenticator(firstScheme, "walker", "s3cret"));
        TestHttpServer::Response withCookie = TestHttpServer::ok("first", "text/plain");
        withCookie.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("visit=1; Path=/")));
        first.setDefaultResponse(withCookie);
        TestHttpServer second;
        ASSERT_TRUE(second.start());
        second.requireAuthorization(HttpAuthenticator(Scheme::Basic, "hiker", "tr41l"));
        second.setDefaultResponse(TestHttpServer::ok("second", "text/plain"));
        const QString firstUrl = QStringLiteral("http://walker:s3cret@127.0.0.1:%1/profile").arg(first.port());
        const QString secondUrl = QStringLiteral("http://hiker:tr41l@127.0.0.1:%1/route").arg(second.port());

        QHttpDownloader downloader;
        LogCapture log;
        EXPECT_EQ(get(downloader, firstUrl).body, "first") << what << ": " << log.all();
        EXPECT_EQ(get(downloader, secondUrl).body, "second") << what << ": " << log.all();
        ASSERT_EQ(second.requestCount(), 2) << what;
        EXPECT_FALSE(second.requests()[0].hasHeader("Authorization")) << what << ": sent before it was asked for";
        EXPECT_TRUE(second.requests()[1].header("Authorization").startsWith("Basic ")) << what;

        first.clearRecords();
        EXPECT_EQ(get(downloader, firstUrl).body, "first") << what << ": " << log.all();
        ASSERT_GE(first.requestCount(), 1) << what;
        EXPECT_EQ(first.requests()[0].header("Cookie"), "visit=1") << what;
        EXPECT_EQ(first.connectionCount(), 1) << what;
    }
}

// Sets an environment variable, or removes it, for the life of this object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    ~ScopedEnvironment()
    {
        if (m_had) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// A proxy from the environment that asks for Digest gets Digest, and only after it has
// asked; the server behind it sees none of the proxy's credentials.
TEST_F(QHttpDownloaderTest, ProxyAskingForDigestGetsDigest)
{
    TestProxy proxy(HttpAuthenticator(HttpAuthenticator::Scheme::Digest, "relay", "pr0xy"));
    ASSERT_TRUE(proxy.start());
    proxy.addHost(QStringLiteral("tiles.test"), QStringLiteral("127.0.0.1"));
    const ScopedEnvironment httpProxy(
        "http_proxy", "http://relay:pr0xy@127.0.0.1:" + QByteArray::number(proxy.port()));
    const ScopedEnvironment noProxy("no_proxy", QByteArray());
    const ScopedEnvironment noProxyUpper("NO_PROXY", QByteArray());
    server.setResponse("/3/4/2.png", TestHttpServer::ok("through the proxy"));
    const QString url = QStringLiteral("http://tiles.test:%1/3/4/2.png").arg(server.port());

    QHttpDownloader downloader;
    LogCapture log;
    const Outcome outcome = get(downloader, url);
    EXPECT_EQ(outcome.finished, 1) << log.all();
    EXPECT_EQ(outcome.body, "through the proxy");
    ASSERT_EQ(proxy.requests().size(), 2);
    EXPECT_TRUE(proxy.requests()[0].header("Proxy-Authorization").isEmpty());
    EXPECT_TRUE(proxy.requests()[1].header("Proxy-Authorization").startsWith("Digest "));
    EXPECT_EQ(proxy.requests()[1].path, url.toLatin1());
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_FALSE(server.requests()[0].hasHeader("Proxy-Authorization"));
}

// A port of 127.0.0.1 on which nothing listens, as at a proxy that is down.
quint16 portWithoutListener()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Proxies are taken from the environment as users set them: https goes through the http
// proxy when none of its own is named, the upper-case HTTP_PROXY (which a web server sets
// from a request's header for the programs it runs) is not read, and no_proxy names hosts
// reached directly. So are this machine's own addresses, which no proxy can reach for it.
TEST_F(QHttpDownloaderTlsTest, ProxyIsTheEnvironmentsAndThisMachineIsReachedDirectly)
{
    secure.setDefaultResponse(TestHttpServer::ok("secure"));
    server.setDefaultResponse(TestHttpServer::ok("plain"));
    TestHttpServer ipv6;
    const bool hasIpv6 = ipv6.start(QHostAddress(QHostAddress::LocalHostIPv6));
    ipv6.setDefaultResponse(TestHttpServer::ok("plain"));
    TestProxy proxy{HttpAuthenticator()};
    ASSERT_TRUE(proxy.start());
    proxy.addHost(QStringLiteral("tiles.test"), QStringLiteral("127.0.0.1"));
    const QByteArray live = "http://127.0.0.1:" + QByteArray::number(proxy.port());
    const QByteArray dead = "http://127.0.0.1:" + QByteArray::number(portWithoutListener());
    const QString plainPort = QString::number(server.port());
    const QString securePort = QString::number(secure.port());
    const QString plainName = QStringLiteral("http://tiles.test:%1/1/1/1.png").arg(plainPort);
    const QString secureName = QStringLiteral("https://tiles.test:%1/1/1/1.png").arg(securePort);

    enum class Way { Proxy, Direct, Fails };
    const struct {
        const char* what;
        const char* variable; // the one proxy variable set
        QByteArray proxy;
        const char* noProxy;
        QString url;
        Way way;
    } cases[] = {
        {"http through http_proxy", "http_proxy", live, nullptr, plainName, Way::Proxy},
        {"https through http_proxy, none of its own named", "http_proxy", live, nullptr, secureName, Way::Proxy},
        {"https through https_proxy", "https_proxy", live, nullptr, secureName, Way::Proxy},
        {"https through a dead http_proxy", "http_proxy", dead, nullptr, secureName, Way::Fails},
        {"http, HTTP_PROXY not read", "HTTP_PROXY", live, nullptr, plainName, Way::Direct},
        {"https, HTTP_PROXY not read", "HTTP_PROXY", live, nullptr, secureName, Way::Direct},
        {"http, host in no_proxy", "http_proxy", live, "tiles.test", plainName, Way::Direct},
        {"https, host in no_proxy", "http_proxy", live, "example.org,tiles.test", secureName, Way::Direct},
        {"127.0.0.1", "http_proxy", dead, nullptr, server.url(QStringLiteral("/1/1/1.png")), Way::Direct},
        {"https to 127.0.0.1", "http_proxy", dead, nullptr, secure.url(QStringLiteral("/1/1/1.png")), Way::Direct},
        {"localhost", "http_proxy", dead, nullptr, QStringLiteral("http://localhost:%1/1/1/1.png").arg(plainPort),
         Way::Direct},
        {"::1", "http_proxy", dead, nullptr,
         QStringLiteral("http://[::1]:%1/1/1/1.png").arg(hasIpv6 ? ipv6.port() : 0), Way::Direct},
    };
    for (const auto& c : cases) {
        if (c.url.contains(QLatin1String("[::1]")) && !hasIpv6) {
            std::printf("%s: skipped, no [::1] on this machine's loopback\n", c.what);
            continue;
        }
        std::vector<std::unique_ptr<ScopedEnvironment>> environment;
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "NO_PROXY"}) {
            environment.push_back(
                std::make_unique<ScopedEnvironment>(name, qstrcmp(name, c.variable) == 0 ? c.proxy : QByteArray()));
        }
        environment.push_back(std::make_unique<ScopedEnvironment>(
            "no_proxy", c.noProxy != nullptr ? QByteArray(c.noProxy) : QByteArray()));
        const int proxyRequests = proxy.requests().size();
        const int served = server.requestCount() + secure.requestCount() + ipv6.requestCount();

        QHttpDownloader downloader;
        downloader.setTrustedCertificatesForTests(made.trustFile(made.certificate));
        downloader.setResolveOverrides({QStringLiteral("tiles.test:%1:127.0.0.1").arg(plainPort),
                                        QStringLiteral("tiles.test:%1:127.0.0.1").arg(securePort)});
        LogCapture log;
        const Outcome outcome = get(downloader, c.url);
        EXPECT_EQ(outcome.finished, c.way == Way::Fails ? 0 : 1) << c.what << ": " << log.all();
        EXPECT_EQ(proxy.requests().size() > proxyRequests, c.way == Way::Proxy) << c.what;
        EXPECT_EQ(server.requestCount() + secure.requestCount() + ipv6.requestCount() - served,
                  c.way == Way::Fails ? 0 : 1)
            << c.what;
        if (c.way == Way::Proxy && proxy.requests().size() > proxyRequests) {
            const TestProxy::Request& request = proxy.requests().last();
            const bool tunnel = c.url.startsWith(QLatin1String("https:"));
            EXPECT_EQ(request.method, tunnel ? QByteArray("CONNECT") : QByteArray("GET")) << c.what;
            EXPECT_EQ(request.path, tunnel ? "tiles.test:" + securePort.toLatin1() : c.url.toLatin1()) << c.what;
        }
    }
}

// https goes through such a proxy in a tunnel: the CONNECT carries the proxy's Digest
// answer, and the server's certificate is checked at the far end as without a proxy.
TEST_F(QHttpDownloaderTlsTest, HttpsThroughAProxyAskingForDigest)
{
    secure.setResponse("/7/66/42.png", TestHttpServer::ok("secure tile through the proxy"));
    TestProxy proxy(HttpAuthenticator(HttpAuthenticator::Scheme::Digest, "relay", "pr0xy"));
    ASSERT_TRUE(proxy.start());
    proxy.addHost(QStringLiteral("tiles.test"), QStringLiteral("127.0.0.1"));
    const ScopedEnvironment httpsProxy(
        "https_proxy", "http://relay:pr0xy@127.0.0.1:" + QByteArray::number(proxy.port()));
    const ScopedEnvironment noProxy("no_proxy", QByteArray());
    const ScopedEnvironment noProxyUpper("NO_PROXY", QByteArray());

    const QString url = QStringLiteral("https://tiles.test:%1/7/66/42.png").arg(secure.port());

    QHttpDownloader untrusting;
    EXPECT_EQ(get(untrusting, url).failed, 1);
    EXPECT_EQ(secure.requestCount(), 0);

    QHttpDownloader downloader;
    downloader.setTrustedCertificatesForTests(made.trustFile(made.certificate));
    LogCapture log;
    const Outcome outcome = get(downloader, url);
    EXPECT_EQ(outcome.finished, 1) << log.all();
    EXPECT_EQ(outcome.body, "secure tile through the proxy");
    const QByteArray target = "tiles.test:" + QByteArray::number(secure.port());
    QList<QByteArray> answers;
    for (const auto& request : proxy.requests()) {
        EXPECT_EQ(request.method, "CONNECT");
        EXPECT_EQ(request.path, target);
        answers.append(request.header("Proxy-Authorization"));
    }
    ASSERT_GE(answers.size(), 2);
    EXPECT_TRUE(answers[answers.size() - 2].isEmpty());
    EXPECT_TRUE(answers.last().startsWith("Digest "));
    ASSERT_EQ(secure.requestCount(), 1);
    EXPECT_FALSE(secure.requests()[0].hasHeader("Proxy-Authorization"));
}

} // namespace
