#include "core/MapSettings.h"
#include "mapview/QHttpDownloader.h"
#include "mapview/support/CoreApplication.h"
#include "mapview/support/TestHttpServer.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using MapGeneratorTest::TestHttpServer;

namespace {

// A bound for a failing test only: a loaded machine under the sanitizers can take seconds
// to let a request reach the local server.
constexpr int kDownloadWaitMs = 60000;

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

    static void dropDeletedReplies() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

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
    const struct {
        const char* path;
        qint64 maxBody;
        const char* what;
    } cases[] = {
        {"/missing", kNoCap, "404"},
        {"/error", kNoCap, "500"},
        {"/away", kNoCap, "redirect to another port"},
        {"/to-localhost", kNoCap, "redirect to another host name"},
        {"/stall", kNoCap, "nothing sent"},
        {"/close", kNoCap, "connection closed mid-body"},
        {"/large", 2048, "announced body over the cap"},
        {"/large-unannounced", 2048, "body over the cap"},
        {"/long", kNoCap, "overall limit"},
    };
    for (const auto& c : cases) {
        QHttpDownloader downloader;
        downloader.setTimeout(200);
        downloader.setTransferLimit(400);
        downloader.setMaxBodySize(c.maxBody);
        const Outcome outcome = get(downloader, server.url(QString::fromLatin1(c.path)));
        EXPECT_EQ(outcome.failed, 1) << c.what;
        EXPECT_EQ(outcome.finished, 0) << c.what;
        EXPECT_FALSE(downloader.isBusy()) << c.what;
        dropDeletedReplies();
        EXPECT_TRUE(downloader.findChildren<QNetworkReply*>().isEmpty()) << c.what << ": reply not deleted";
    }
    EXPECT_EQ(otherOrigin.requestCount(), 0);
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
    const Outcome outcome = get(downloader, server.url("/drip"));
    EXPECT_EQ(outcome.finished, 1);
    EXPECT_EQ(outcome.failed, 0);
    EXPECT_EQ(outcome.body, body);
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

QStringList* capturedLog = nullptr;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (capturedLog != nullptr) {
        capturedLog->append(message);
    }
}

// Service addresses carry access keys in their query: refusals are logged without it,
// and without a password or fragment.
TEST_F(QHttpDownloaderTest, RefusalLogsTheAddressWithoutQueryOrCredentials)
{
    QStringList log;
    capturedLog = &log;
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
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
    qInstallMessageHandler(previous);
    capturedLog = nullptr;

    const QString all = log.join(QLatin1Char('\n'));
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
    const Outcome outcome = fetch(downloader, [&]() {
        downloader.downloadData(server.url("/stall"));
        downloader.downloadData(server.url("/second"));
    });
    server.releaseStalled(TestHttpServer::ok("first", "text/plain"));
    QTest::qWait(50);
    EXPECT_EQ(outcome.finished, 1);
    EXPECT_EQ(outcome.failed, 0);
    EXPECT_EQ(downloader.m_downloadedData, "second");
}

} // namespace
