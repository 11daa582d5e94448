#pragma once

#include "app/support/MainWindowFixture.h"
#include "mapview/support/TestHttpServer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QProgressDialog;

namespace MapTrack {
class GpsTrack;
}

namespace AppTest {

// One window for a suite of elevation or route tests: a small tile map around Munich,
// the services at a local server and secret access keys in the settings. Everything Qt
// logs meanwhile is kept, so that a test can check that no key leaks into it. Each test
// starts with the track editor open on an empty track and ends with it closed.
class ServiceRequestFixture : public SharedMainWindowFixture {
public:
    static constexpr double kLat = 48.15;
    static constexpr double kLon = 11.55;
    static const QString kElevationKey;
    static const QString kDirectionsKey;

    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;

    MapGeneratorTest::TestHttpServer& server() { return *s_server; }
    std::shared_ptr<MapTrack::GpsTrack> edited();
    QStringList pointRows();
    QStringList waypointRows();
    // Appends track points through the editor, as clicks on the map do.
    void addPoints(const std::vector<std::pair<double, double>>& positions);
    // Appends a waypoint through the editor, accepted in its dialog as it stands.
    void addWaypoint(double latitude, double longitude);

    // The server holds every reply until the test releases it.
    void stallReplies();
    // Handles events until the server has received `count` requests; false after the
    // test time-out.
    bool waitForRequests(int count = 1);
    // Handles events until no progress box is shown; false after the test time-out.
    bool waitForReply();
    QProgressDialog* progressBox();
    // Clicks the progress box's Cancel button, as the user presses it; false when no box
    // or button is shown.
    bool pressProgressCancel();
    // The message boxes shown since the test began.
    std::vector<FakeModalDialogs::Interaction> boxes();
    // The one box shown is the warning "Error" with this text.
    void expectErrorBox(const QString& text);
    // Every log line and box text of the test holds neither key.
    void expectNoKeyShownOrLogged();

    static MapGeneratorTest::TestHttpServer::Response json(const QByteArray& body);
    // "[[[...1...]]]" nested `depth` times.
    static QByteArray deeplyNested(int depth);

private:
    static std::unique_ptr<QTemporaryDir> s_folder;
    static std::unique_ptr<MapGeneratorTest::TestHttpServer> s_server;
};

} // namespace AppTest
