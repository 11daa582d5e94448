/*
 * Drives the window's track editor against a local HTTP server that stands in for the elevation
 * and directions services. SetUpTestSuite captures Qt log messages, starts the server, seeds the
 * store with its address, a tile database and two service keys, and starts the shared window. Each
 * SetUp resets position, units, server records and log and starts a new edited track, which
 * TearDown ends. Helpers add points, stall replies, wait for requests or replies and check message
 * boxes and the log for the keys.
 */
#include "app/support/ServiceRequestFixture.h"

#include "app/SettingsKeys.h"
#include "app/TracksListWidget.h"
#include "app/support/SampleTileDatabase.h"
#include "core/GpsTrack.h"
#include "core/MapPosition.h"
#include "core/MapSettings.h"
#include "core/MercatorProjection.h"
#include "trackreader/TrackManager.h"

#include <QAction>
#include <QDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

namespace AppTest {

namespace {

// Used for both the tile database and the start position, so the view opens on the written tiles.
constexpr uint8_t kZoom = 14;

QMutex s_logMutex;
QStringList s_log;
QtMessageHandler s_previousHandler = nullptr;

// May run on any thread that logs, hence the mutex; the previous handler still gets every message.
void keepMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker locker(&s_logMutex);
        s_log << message;
    }
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

QStringList rowsOf(const QListWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

} // namespace

// Percent escapes and letters as the services hand them out.
const QString ServiceRequestFixture::kElevationKey = QStringLiteral("Elev%7CSecretKey0123456789abcdefghij");
const QString ServiceRequestFixture::kDirectionsKey = QStringLiteral("Dirs%7CSecretKey0123456789abcdefghij");
std::unique_ptr<QTemporaryDir> ServiceRequestFixture::s_folder;
std::unique_ptr<MapGeneratorTest::TestHttpServer> ServiceRequestFixture::s_server;

void ServiceRequestFixture::SetUpTestSuite()
{
    // Installed for the whole suite; TearDownTestSuite restores the handler it replaced.
    s_previousHandler = qInstallMessageHandler(keepMessage);
    s_folder = std::make_unique<QTemporaryDir>();
    s_server = std::make_unique<MapGeneratorTest::TestHttpServer>();
    ASSERT_TRUE(s_folder->isValid());
    ASSERT_TRUE(s_server->start());
    GuiTestEnvironment::clearSettingsStore();
    GuiTestEnvironment::seedSettings(s_server->url(""));
    // Reach 2 writes 5 x 5 tiles around the start.
    const std::string tiles = SampleTileDatabase::write(
        s_folder->filePath("munich.sqlitedb"), MapCore::MercatorProjection::longitudeToTileX(kLon, kZoom),
        MapCore::MercatorProjection::latitudeToTileY(kLat, kZoom), kZoom, 2);
    seed({{SettingsKeys::lastMapType.key(), 2},
          {SettingsKeys::lastMapDir.key(), QString::fromStdString(tiles)},
          {SettingsKeys::persistentMapCache.key(), false},
          {SettingsKeys::cacheDir.key(), s_folder->filePath("cache")},
          {SettingsKeys::elevationKey.key(), kElevationKey},
          {SettingsKeys::directionsKey.key(), kDirectionsKey}});
    // A fixed size so every test sees the same view.
    startSuiteWindow(QSize(1000, 700));
}

void ServiceRequestFixture::TearDownTestSuite()
{
    // Window and settings end before the server and folder they used.
    SharedMainWindowFixture::TearDownTestSuite();
    s_server.reset();
    s_folder.reset();
    qInstallMessageHandler(s_previousHandler);
}

void ServiceRequestFixture::SetUp()
{
    SharedMainWindowFixture::SetUp();
    ASSERT_TRUE(position());
    ASSERT_EQ(settings()->elevationAccessKey, kElevationKey);
    // Each test starts at the same place and zoom, whatever an earlier test moved.
    position()->setMapPosition(std::make_shared<MapCore::MapPosition>(MapCore::GeoPoint(kLat, kLon), kZoom));
    CGlobalSettings::engineSettings()->useMetricUnits = true;
    server().clearRecords();
    // Any request a test does not answer gets a 404.
    server().setDefaultResponse(MapGeneratorTest::TestHttpServer::status(404));
    {
        QMutexLocker locker(&s_logMutex);
        s_log.clear();
    }
    // Through the menu action, as a person starts it; the checks below need exactly one segment.
    ui().actionTrack_Create->trigger();
    ASSERT_TRUE(edited());
    ASSERT_EQ(edited()->segments.size(), 1u);
}

void ServiceRequestFixture::TearDown()
{
    // No window when SetUp failed; otherwise the running request and the track edit end, so the
    // next test starts without them.
    if (window) {
        window->progressDialogCanceled();
        window->cleanupTrackEditing();
    }
    SharedMainWindowFixture::TearDown();
}

std::shared_ptr<MapTrack::GpsTrack> ServiceRequestFixture::edited()
{
    return mapView()->getTrackManager()->getEditedTrack();
}

QStringList ServiceRequestFixture::pointRows()
{
    return rowsOf(ui().editTrackListWidget);
}

QStringList ServiceRequestFixture::waypointRows()
{
    return rowsOf(ui().editWaypointListWidget);
}

void ServiceRequestFixture::addPoints(const std::vector<std::pair<double, double>>& positions)
{
    for (const auto& position : positions)
        window->slot_addTrackpoint(position.first, position.second);
}

void ServiceRequestFixture::addWaypoint(double latitude, double longitude)
{
    // Queued before the slot opens the waypoint dialog, which the fake dialogs then accept.
    dialogs().dialogAnswers.push_back([](QDialog*) { return int(QDialog::Accepted); });
    window->slot_addWaypoint(latitude, longitude);
}

void ServiceRequestFixture::stallReplies()
{
    MapGeneratorTest::TestHttpServer::Response stalled;
    stalled.stall = true;
    server().setDefaultResponse(stalled);
}

bool ServiceRequestFixture::waitForRequests(int count)
{
    // Equality with the server's request count since clearRecords in SetUp.
    return QTest::qWaitFor([&] { return server().requestCount() == count; }, GuiTestEnvironment::waitMs());
}

bool ServiceRequestFixture::waitForReply()
{
    // The reply counts as handled once the window has dropped its progress box.
    return QTest::qWaitFor([&] { return window->serviceProgressDialog() == nullptr; }, GuiTestEnvironment::waitMs());
}

QProgressDialog* ServiceRequestFixture::progressBox()
{
    return window->serviceProgressDialog();
}

bool ServiceRequestFixture::pressProgressCancel()
{
    QProgressDialog* box = progressBox();
    // The first push button inside the box is taken as Cancel; no box or no button gives false.
    QPushButton* cancel = box ? box->findChild<QPushButton*>() : nullptr;
    if (!cancel)
        return false;
    cancel->click();
    return true;
}

std::vector<FakeModalDialogs::Interaction> ServiceRequestFixture::boxes()
{
    return dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
}

void ServiceRequestFixture::expectErrorBox(const QString& text)
{
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Error");
    EXPECT_EQ(boxes()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes()[0].text, text);
}

void ServiceRequestFixture::expectNoKeyShownOrLogged()
{
    QStringList texts;
    {
        QMutexLocker locker(&s_logMutex);
        texts = s_log;
    }
    for (const auto& box : boxes())
        texts << box.title << box.text;
    // Decoded too: a log that writes the key readable is as bad.
    for (const QString& key : {kElevationKey, kDirectionsKey}) {
        // The part from "Secret" on has no percent escapes, so it is found whether a text holds
        // the key escaped or decoded.
        const QString secret = key.mid(key.indexOf(QLatin1String("Secret")));
        for (const QString& text : texts) {
            EXPECT_FALSE(text.contains(secret)) << text.toStdString();
        }
    }
}

MapGeneratorTest::TestHttpServer::Response ServiceRequestFixture::json(const QByteArray& body)
{
    return MapGeneratorTest::TestHttpServer::ok(body, "application/json");
}

QByteArray ServiceRequestFixture::deeplyNested(int depth)
{
    // E.g. depth 3 gives [[[1]]].
    return QByteArray(depth, '[') + "1" + QByteArray(depth, ']');
}

} // namespace AppTest
