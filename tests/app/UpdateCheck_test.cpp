// The update check against a local update site: the update file's build number against
// the running build, the download page opened only for a plain file name on the update
// site, hostile, short, oversized and stalled replies, the check at start-up, and the
// web map permalink of the map's context menu.
#include "app/CGlobalSettings.h"
#include "app/CustMapViewWidget.h"
#include "app/MainWindow.h"
#include "app/support/FakeModalDialogs.h"
#include "app/support/GuiTestEnvironment.h"
#include "app/support/MainWindowFixture.h"
#include "app/support/ScreenPicture.h"
#include "app/support/UrlRecorder.h"
#include "core/GeoPoint.h"
#include "core/MapPosition.h"
#include "mapview/MapViewPosition.h"
#include "mapview/QHttpDownloader.h"
#include "mapview/support/TestHttpServer.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using AppTest::FakeModalDialogs;
using AppTest::GuiTestEnvironment;
using MapGeneratorTest::TestHttpServer;

const QString kLatest = "You alread have the latest version installed.";
const QString kFailed = "Error while checking for updates. Note that an internet connection is required.";
const QString kQuestion = "An update has been found. Do you want to download the update now?";
const QString kNotOffered =
    "An update has been found, but it cannot be offered: the update site gave no valid file name for its download.";

class UpdateCheckTest : public AppTest::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(server.start());
        GuiTestEnvironment::seedSettings(server.url(""));
        seedTileDatabaseMap(folder.path(), MapCore::GeoPoint(48.137154712, 11.5753822), 14, 2);
    }

    // Starts from the settings in the store, as the program starts.
    void start()
    {
        GuiTestEnvironment::restartSettings();
        MainWindowFixture::start();
        mapView()->downloader()->setTimeout(5000);
    }
    QList<QUrl>& opened() { return GuiTestEnvironment::urls().urls; }
    // "Check for updates" from the menu with the update file's body on the site.
    bool check(const TestHttpServer::Response& response)
    {
        server.setResponse("/updates/mac.txt", response);
        window->form()->actionCheck_for_updates->trigger();
        return waitForIdle();
    }

    TestHttpServer server;
};

TEST_F(UpdateCheckTest, NewerBuildOffersItsDownloadPage)
{
    start();
    const struct {
        const char* name;
        QByteArray file;
        QMessageBox::StandardButton answer;
        QString box; // the text of the one box shown; empty: none
        QString page; // opened below the site; empty: nothing
    } cases[] = {
        {"newer, yes", "161\nsetup-161.zip\n", QMessageBox::Yes, kQuestion, "/dl/setup-161.zip"},
        {"newer, no", "161\nsetup-161.zip\n", QMessageBox::No, kQuestion, ""},
        {"further lines ignored", "\r\n200\r\n\r\nTesselin_2.0.tar.gz\r\nnotes\n", QMessageBox::Yes, kQuestion,
         "/dl/Tesselin_2.0.tar.gz"},
        {"longest plain name", "161\n" + QByteArray(124, 'a') + ".zip", QMessageBox::Yes, kQuestion,
         "/dl/" + QString(124, 'a') + ".zip"},
        {"same build, CR LF", "160\r\nsetup.zip", QMessageBox::Yes, kLatest, ""},
        {"older build", "159\nx", QMessageBox::Yes, kLatest, ""},
        {"first line no number", "latest\nsetup.zip", QMessageBox::Yes, kLatest, ""},
        {"one line after empty ones", "\n\n161", QMessageBox::Yes, "", ""},
        {"empty", "", QMessageBox::Yes, "", ""},
        {"cut at NUL", QByteArray("161\0\nsetup.zip", 14), QMessageBox::Yes, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs().reset();
        opened().clear();
        dialogs().messageBoxAnswers.push_back(c.answer);
        ASSERT_TRUE(check(TestHttpServer::ok(c.file, "text/plain")));
        const auto boxes = dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
        if (c.box.isEmpty()) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.box);
            EXPECT_EQ(boxes[0].title, c.box == kQuestion ? "Download update" : "Information");
            EXPECT_EQ(boxes[0].buttons, c.box == kQuestion ? QMessageBox::Yes | QMessageBox::No
                                                           : QMessageBox::StandardButtons(QMessageBox::Ok));
        }
        if (c.page.isEmpty()) {
            EXPECT_TRUE(opened().isEmpty());
        } else {
            ASSERT_EQ(opened().size(), 1);
            EXPECT_EQ(opened()[0], QUrl(server.url(c.page)));
        }
        EXPECT_EQ(server.requests().last().path, "/updates/mac.txt");
    }
}

// A file name that is more than a plain name could lead the browser anywhere: nothing
// is offered or opened, and the check says that the update cannot be offered.
TEST_F(UpdateCheckTest, HostileFileNameIsRefused)
{
    start();
    const QByteArray names[] = {
        "../../evil.exe",
        "https://evil.example/setup.exe",
        "//evil.example/setup.exe",
        "setup.zip?redirect=https://evil.example",
        "setup.zip#x",
        "a/b.zip",
        "a\\b.zip",
        "setup%2F..%2Fx.zip",
        ".hidden",
        "..",
        "setup 161.zip",
        "setup\t161.zip",
        "javascript:alert(1)",
        "setup\xe9.zip",
        QByteArray(129, 'a'),
    };
    for (const QByteArray& name : names) {
        SCOPED_TRACE(name.toStdString());
        dialogs().reset();
        opened().clear();
        dialogs().messageBoxAnswers.push_back(QMessageBox::Yes);
        ASSERT_TRUE(check(TestHttpServer::ok("999\n" + name + "\n", "text/plain")));
        const auto boxes = dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Error");
        EXPECT_EQ(boxes[0].text, kNotOffered);
        EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
        EXPECT_TRUE(opened().isEmpty());
    }
}

TEST_F(UpdateCheckTest, FailedTransfersWarn)
{
    start();
    TestHttpServer::Response stalled;
    stalled.stall = true;
    // Only the stalled reply is meant to reach the time-out; for every other reply it is
    // no more than a bound, which a busy machine must not reach.
    const int answered = GuiTestEnvironment::waitMs();
    const struct {
        const char* name;
        TestHttpServer::Response response;
        int timeoutMs;
        QString text;
    } cases[] = {
        {"not found", TestHttpServer::status(404, "161\nsetup.zip"), answered,
         "Error while checking for updates: the server answered 404."},
        {"server error", TestHttpServer::status(503), answered,
         "Error while checking for updates: the server answered 503."},
        {"over the size limit",
         TestHttpServer::ok("161\nsetup.zip\n" + QByteArray(int(CustMapViewWidget::MAX_SERVICE_REPLY_BYTES), 'x'),
                            "text/plain"),
         answered, kFailed},
        {"stalled", stalled, 300, kFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mapView()->downloader()->setTimeout(c.timeoutMs);
        dialogs().reset();
        opened().clear();
        ASSERT_TRUE(check(c.response));
        const auto boxes = dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Error");
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_TRUE(opened().isEmpty());
    }
    server.releaseStalled(TestHttpServer::ok("161\nsetup.zip", "text/plain"));
}

TEST_F(UpdateCheckTest, RunsAtStartWhenTheSettingAsks)
{
    server.setResponse("/updates/mac.txt", TestHttpServer::ok("161\nsetup-161.zip", "text/plain"));
    seed({{"checkForUpdatesOnStart", true}});
    dialogs().messageBoxAnswers.push_back(QMessageBox::Yes);
    start();
    ASSERT_TRUE(waitForIdle());
    ASSERT_EQ(server.requestCount(), 1);
    const auto boxes = dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kQuestion);
    ASSERT_EQ(opened().size(), 1);
    EXPECT_EQ(opened()[0], QUrl(server.url("/dl/setup-161.zip")));

    // Without the setting nothing is asked at start.
    window.reset();
    dialogs().reset();
    seed({{"checkForUpdatesOnStart", false}});
    start();
    QTest::qWait(100);
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(mapView()->pendingRequest(), CustMapViewWidget::None);
}

TEST_F(UpdateCheckTest, PermalinkOpensTheWebMapAtThePressedPlace)
{
    start();
    const auto position = mapView()->getMapViewPosition();
    ASSERT_TRUE(position);
    position->setMapPosition(std::make_shared<MapCore::MapPosition>(MapCore::GeoPoint(48.137154712, 11.5753822), 14));
    const QPoint centre(mapView()->width() / 2, mapView()->height() / 2);
    const MapCore::GeoPoint pressed = position->getGeoPointForPosition(float(centre.x()), float(centre.y()), false);
    dialogs().menuAnswers.push_back("Open in OpenStreetMap");
    QTest::mouseClick(mapView(), Qt::RightButton, Qt::NoModifier, centre);
    const QString place = QString("/#map=%1/%2/%3&layers=C")
                              .arg(position->getZoomLevel())
                              .arg(pressed.latitude, 0, 'g', 11)
                              .arg(pressed.longitude, 0, 'g', 11);
    ASSERT_EQ(opened().size(), 1);
    EXPECT_EQ(opened()[0], QUrl(server.url(place)));
    EXPECT_TRUE(opened()[0].toString().contains("/#map=14/48.1371"));

    // The web map's address from the settings keeps its percent escapes.
    CGlobalSettings::getInstance()->webMapUrl = server.url("/maps%2Fosm");
    dialogs().menuAnswers.push_back("Open in OpenStreetMap");
    QTest::mouseClick(mapView(), Qt::RightButton, Qt::NoModifier, centre);
    ASSERT_EQ(opened().size(), 2);
    EXPECT_EQ(opened()[1], QUrl(server.url("/maps%2Fosm" + place)));
}

// A picture of the update question over the window, for a person to look at. Run under
// xvfb-run with QT_QPA_PLATFORM=xcb; the offscreen platform has no screen to grab.
TEST_F(UpdateCheckTest, Screenshot)
{
    if (const QString missing = AppTest::ScreenPicture::missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    start();
    window->move(0, 0);
    window->resize(1200, 760);
    // Where the sample tiles are.
    mapView()->getMapViewPosition()->setMapPosition(
        std::make_shared<MapCore::MapPosition>(MapCore::GeoPoint(48.137154712, 11.5753822), 14));
    QTest::qWait(1000);
    server.setResponse("/updates/mac.txt", TestHttpServer::ok("161\nsetup-161.zip", "text/plain"));
    window->form()->actionCheck_for_updates->trigger();
    ASSERT_EQ(mapView()->pendingRequest(), CustMapViewWidget::UpdateCheck);

    // Qt's own box this time; closing it answers No.
    EXPECT_TRUE(AppTest::ScreenPicture::saveWhileBoxShows("update_check_question.png",
                                                           [&] { EXPECT_TRUE(waitForIdle()); }));
    EXPECT_TRUE(opened().isEmpty());

    // An update whose file name is refused, and a check the server answered with an error.
    server.setResponse("/updates/mac.txt", TestHttpServer::ok("161\n../setup-161.zip", "text/plain"));
    EXPECT_TRUE(AppTest::ScreenPicture::saveWhileBoxShows("update_check_not_offered.png", [&] {
        window->form()->actionCheck_for_updates->trigger();
        EXPECT_TRUE(waitForIdle());
    }));
    server.setResponse("/updates/mac.txt", TestHttpServer::status(500));
    EXPECT_TRUE(AppTest::ScreenPicture::saveWhileBoxShows("update_check_server_error.png", [&] {
        window->form()->actionCheck_for_updates->trigger();
        EXPECT_TRUE(waitForIdle());
    }));
    EXPECT_TRUE(opened().isEmpty());
}

} // namespace
