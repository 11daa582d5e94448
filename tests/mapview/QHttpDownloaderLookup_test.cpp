// Name lookups that take as long as a test wants, as on a network whose name server does
// not answer (a captive portal, a dropped VPN). This program replaces the system's
// getaddrinfo for names under "held.test", so it holds nothing else.
#include "mapview/QHttpDownloader.h"
#include "mapview/support/CoreApplication.h"
#include "mapview/support/TestHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

using MapGeneratorTest::TestHttpServer;

namespace {

// A held lookup ends when the test lets it go, or after this bound, so that a client that
// waits for it shows as a failed test and not as a hung one.
constexpr std::chrono::seconds kHeldLookupBound(30);
constexpr int kWaitMs = 60000;

std::mutex g_mutex;
std::condition_variable g_changed;
int g_lookupsStarted = 0;
int g_lookupsUnderWay = 0;
bool g_letGo = false;

bool isHeld(const char* name)
{
    static const char suffix[] = "held.test";
    const std::size_t length = std::strlen(name);
    return length >= sizeof suffix - 1 && std::strcmp(name + length - (sizeof suffix - 1), suffix) == 0;
}

int lookupsStarted()
{
    const std::lock_guard<std::mutex> lock(g_mutex);
    return g_lookupsStarted;
}

int lookupsUnderWay()
{
    const std::lock_guard<std::mutex> lock(g_mutex);
    return g_lookupsUnderWay;
}

// Ends every held lookup (as failed) and waits until their threads have returned.
void letHeldLookupsGo()
{
    std::unique_lock<std::mutex> lock(g_mutex);
    g_letGo = true;
    g_changed.notify_all();
    g_changed.wait_for(lock, kHeldLookupBound, []() { return g_lookupsUnderWay == 0; });
}

// Lookups that start from now on are held again.
void holdLookups()
{
    const std::lock_guard<std::mutex> lock(g_mutex);
    g_letGo = false;
}

} // namespace

extern "C" int getaddrinfo(const char* name, const char* service, const addrinfo* hints, addrinfo** result)
{
    using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto system = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (name == nullptr || !isHeld(name)) {
        return system != nullptr ? system(name, service, hints, result) : EAI_FAIL;
    }
    std::unique_lock<std::mutex> lock(g_mutex);
    ++g_lookupsStarted;
    ++g_lookupsUnderWay;
    g_changed.notify_all();
    g_changed.wait_for(lock, kHeldLookupBound, []() { return g_letGo; });
    --g_lookupsUnderWay;
    g_changed.notify_all();
    return EAI_AGAIN;
}

namespace {

class QHttpDownloaderLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MapGeneratorTest::ensureCoreApplication();
        ASSERT_TRUE(server.start());
        server.setResponse("/next", TestHttpServer::ok("next", "text/plain"));
        holdLookups();
    }

    void TearDown() override
    {
        letHeldLookupsGo();
        EXPECT_EQ(lookupsUnderWay(), 0);
    }

    QString heldUrl() const { return QStringLiteral("http://tiles.held.test:%1/1/2/3.png").arg(server.port()); }

    // Starts a request whose name lookup is held, and returns once the lookup has begun.
    bool startHeldRequest(QHttpDownloader& downloader)
    {
        const int before = lookupsStarted();
        downloader.downloadData(heldUrl());
        return QTest::qWaitFor([before]() { return lookupsStarted() > before; }, kWaitMs);
    }

    TestHttpServer server;
};

// A request whose name is still being looked up is replaced, dropped, cancelled or deleted
// with its downloader at once: nothing waits for the lookup, which ends on its own later.
// A replacing request is served meanwhile.
TEST_F(QHttpDownloaderLookupTest, RequestsInALookupAreDroppedWithoutWaitingForIt)
{
    const struct {
        const char* what;
        std::function<void(std::unique_ptr<QHttpDownloader>&, const QString&)> drop;
        bool replaces;
    } cases[] = {
        {"replaced by a new request",
         [](std::unique_ptr<QHttpDownloader>& d, const QString& next) { d->downloadData(next); }, true},
        {"aborted", [](std::unique_ptr<QHttpDownloader>& d, const QString&) { d->abortDownload(); }, false},
        {"cancelled", [](std::unique_ptr<QHttpDownloader>& d, const QString&) { d->cancelDownload(); }, false},
        {"deleted with its downloader", [](std::unique_ptr<QHttpDownloader>& d, const QString&) { d.reset(); },
         false},
    };
    for (const auto& c : cases) {
        auto downloader = std::make_unique<QHttpDownloader>();
        QSignalSpy finished(downloader.get(), &QHttpDownloader::downloadFinished);
        QSignalSpy failed(downloader.get(), &QHttpDownloader::downloadFailed);
        ASSERT_TRUE(startHeldRequest(*downloader)) << c.what;
        QElapsedTimer clock;
        clock.start();
        c.drop(downloader, server.url(QStringLiteral("/next")));
        std::printf("%s during a lookup: returned after %.3f ms\n", c.what,
                    static_cast<double>(clock.nsecsElapsed()) / 1e6);
        EXPECT_GE(lookupsUnderWay(), 1) << c.what << ": the call waited for the lookup to end";
        if (c.replaces) {
            ASSERT_TRUE(QTest::qWaitFor([&]() { return finished.count() + failed.count() > 0; }, kWaitMs));
            EXPECT_EQ(finished.count(), 1) << c.what;
            EXPECT_EQ(downloader->m_downloadedData, "next") << c.what;
            EXPECT_GE(lookupsUnderWay(), 1) << c.what;
        } else if (downloader) {
            // Whatever the dropped request could still report would come once its lookup
            // has ended, from the events that follow.
            letHeldLookupsGo();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            EXPECT_EQ(finished.count() + failed.count(), 0) << c.what;
            EXPECT_FALSE(downloader->isBusy()) << c.what;
            holdLookups();
        }
    }
}

// The stall window runs from the request on, the lookup included: a name that does not
// resolve fails the request when the window ends, while its lookup still goes on.
TEST_F(QHttpDownloaderLookupTest, LookupThatDoesNotEndFailsWithinTheStallWindow)
{
    QHttpDownloader downloader;
    downloader.setTimeout(300);
    QSignalSpy finished(&downloader, &QHttpDownloader::downloadFinished);
    QSignalSpy failed(&downloader, &QHttpDownloader::downloadFailed);
    ASSERT_TRUE(startHeldRequest(downloader));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return finished.count() + failed.count() > 0; }, kWaitMs));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_GE(lookupsUnderWay(), 1) << "the failure waited for the lookup to end";
    EXPECT_FALSE(downloader.isBusy());

    // The downloader serves the next request as usual.
    QSignalSpy nextFinished(&downloader, &QHttpDownloader::downloadFinished);
    downloader.downloadData(server.url(QStringLiteral("/next")));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return nextFinished.count() > 0; }, kWaitMs));
    EXPECT_EQ(downloader.m_downloadedData, "next");
}

} // namespace
