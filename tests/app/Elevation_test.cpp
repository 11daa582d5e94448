// Elevations for the track editor against a local service: the request as sent (address,
// headers, the position list in the body), heights written to the points or waypoints
// that were sent, by index, from the editor's menus; replies that do not fit (no JSON,
// deeply nested, missing or mismatched heights) and failures leave every altitude as it
// was and say so; cancelling; no access key in any log line or box.
#include "app/support/ServiceRequestFixture.h"

#include "app/TracksListWidget.h"
#include "core/GpsTrack.h"
#include "core/TrackPoint.h"
#include "core/TrackSegment.h"
#include "core/TrackWayPoint.h"
#include "mapview/QHttpDownloader.h"

#include <QLabel>
#include <QProgressDialog>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using AppTest::FakeModalDialogs;
using MapGeneratorTest::TestHttpServer;

// The query ends in an empty key parameter; each test appends the expected key, so the key must
// stay the last parameter of the path.
const QByteArray kPath = "/elevation/v1/profile?inFormat=kvp&shapeFormat=raw&outShapeFormat=none&key=";

// The helpers only read and write the first segment and the waypoints of the edited track, and
// reach the elevation entries through the list context menus, so each test just picks an entry and
// checks what changed.
class ElevationTest : public AppTest::ServiceRequestFixture {
protected:
    // Three points whose altitudes start at 1, 2 and 3 m.
    void addThreePoints()
    {
        // The third point has a negative latitude and a three-digit longitude, so both the request
        // body and the row text are checked with a sign and with rounding.
        addPoints({{48.137154, 11.576124}, {48.2, 11.6}, {-33.868820, 151.209296}});
        // Starting altitudes 1, 2 and 3 make any altitude left unchanged easy to tell apart from a
        // height that was written.
        const auto& points = edited()->segments[0]->points;
        for (size_t i = 0; i < points.size(); ++i)
            points[i]->altitude = float(i + 1);
    }
    // Altitudes in list order, which is the order that reply heights are matched to by index.
    std::vector<float> altitudes()
    {
        std::vector<float> result;
        for (const auto& point : edited()->segments[0]->points)
            result.push_back(point->altitude);
        return result;
    }
    // The same for the waypoints, in their list order.
    std::vector<float> waypointAltitudes()
    {
        std::vector<float> result;
        for (const auto& waypoint : edited()->waypoints)
            result.push_back(waypoint->altitude);
        return result;
    }
    // Chooses an entry of a list's context menu.
    void chooseFromPointMenu(const QString& entry)
    {
        // The answer must be queued before the handler opens the menu, because the fake menu takes
        // it then; the position only has to lie inside the list.
        dialogs().menuAnswers.push_back(entry);
        window->createTrackListRightMouseButtonPressed(QPoint(10, 10));
    }
    void chooseFromWaypointMenu(const QString& entry)
    {
        dialogs().menuAnswers.push_back(entry);
        window->createTrackWaypointListRightMouseButtonPressed(QPoint(10, 10));
    }
    // ASSERT on the count means that with no box or several boxes the title and text checks are
    // skipped rather than reading the wrong box.
    void expectFinishedBox()
    {
        ASSERT_EQ(boxes().size(), 1u);
        const auto box = boxes()[0];
        EXPECT_EQ(box.title, "Finished");
        EXPECT_EQ(box.textFormat, Qt::RichText);
        EXPECT_TRUE(box.text.startsWith("<p><strong>Finished updating of height data.</strong></p><p>Elevation "
                                        "Courtesy of <a href=\""))
            << box.text.toStdString();
        EXPECT_TRUE(box.text.contains("target=\"_blank\">MapQuest</a>")) << box.text.toStdString();
    }
};

TEST_F(ElevationTest, AllPointsAreSentAndTheirHeightsWrittenByIndex)
{
    addThreePoints();
    // The middle entry carries -32768 and is not written, so point 1 keeps its altitude of 2; the
    // other two heights go to points 0 and 2 by index.
    server().setDefaultResponse(
        json(R"({"elevationProfile": [{"distance": 0, "height": 510.5}, {"distance": 1, "height": -32768},
                                      {"distance": 2, "height": 498}], "info": {"statuscode": 0}})"));
    chooseFromPointMenu("Get altitude from DEM for all points");

    // The progress box is up while the request runs.
    QProgressDialog* progress = progressBox();
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->windowTitle(), "Loading...");
    EXPECT_EQ(progress->labelText(), "Loading elevation data from remote server. Depending on the number of points "
                                     "this can take several seconds.");
    EXPECT_EQ(progress->windowModality(), Qt::WindowModal);
    EXPECT_EQ(progress->maximum(), 0);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_TRUE(progress->windowFlags() & Qt::FramelessWindowHint);

    // A false return means no reply arrived in time, and the test stops there.
    ASSERT_TRUE(waitForReply());
    ASSERT_EQ(server().requestCount(), 1);
    const TestHttpServer::Request& request = server().requests()[0];
    EXPECT_EQ(request.method, "POST");
    // The positions travel in the body of a POST, and only the key is in the query.
    EXPECT_EQ(request.path, kPath + kElevationKey.toLatin1());
    EXPECT_EQ(request.header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.header("referer"), server().url("/").toLatin1());
    // Six significant digits and full stops in the tests' decimal-comma locale.
    EXPECT_EQ(request.body, "?latLngCollection=48.1372,11.5761,48.2,11.6,-33.8688,151.209");

    // Result of the reply above: 510.5 and 498 written, the -32768 entry skipped.
    EXPECT_EQ(altitudes(), std::vector<float>({510.5f, 2.0f, 498.0f}));
    ASSERT_EQ(pointRows().size(), 3);
    // Rows show the altitude with two decimals, so 510.5 reads as 510.50.
    EXPECT_TRUE(pointRows()[0].endsWith("Alt: 510.50"));
    EXPECT_TRUE(pointRows()[1].endsWith("Alt: 2.00"));
    // A full row: longitude first, both coordinates with six decimals as stored, then the
    // altitude.
    EXPECT_EQ(pointRows()[2], "Lon: 151.209296, Lat: -33.868820, Alt: 498.00");
    expectFinishedBox();
    // After a successful reply no service request is kept, unlike after a failed transfer.
    EXPECT_EQ(window->serviceRequest(), nullptr);
    expectNoKeyShownOrLogged();
}

TEST_F(ElevationTest, SelectedPointAloneIsSentAndGetsTheHeight)
{
    addThreePoints();
    server().setDefaultResponse(json(R"({"elevationProfile": [{"height": 300.25}]})"));

    // Without a current row nothing is asked.
    ui().editTrackListWidget->setCurrentRow(-1);
    // Called directly with no current row, the slot shows no progress box, so no request is
    // started.
    window->getElevationDataForSelectedTrackpoint();
    EXPECT_EQ(progressBox(), nullptr);

    // Row 1 is the second point, so its position alone is sent and the single height goes to index
    // 1.
    ui().editTrackListWidget->setCurrentRow(1);
    chooseFromPointMenu("Get altitude from DEM for selected point");
    ASSERT_TRUE(waitForReply());
    ASSERT_EQ(server().requestCount(), 1);
    EXPECT_EQ(server().requests()[0].body, "?latLngCollection=48.2,11.6");
    EXPECT_EQ(altitudes(), std::vector<float>({1.0f, 300.25f, 3.0f}));
    EXPECT_TRUE(pointRows()[1].endsWith("Alt: 300.25"));
    // Writing the height refills the list, and the selection must survive that.
    EXPECT_EQ(ui().editTrackListWidget->currentRow(), 1) << "the refilled list keeps the selection";
    expectFinishedBox();
}

TEST_F(ElevationTest, WaypointsSelectedOrAll)
{
    // No waypoints: the empty list is still asked for, and nothing changes.
    server().setDefaultResponse(json(R"({"elevationProfile": []})"));
    // With no waypoints the body ends right after the equals sign, and an empty list still counts
    // as finished.
    chooseFromWaypointMenu("Get altitude from DEM for all waypoints");
    ASSERT_TRUE(waitForReply());
    ASSERT_EQ(server().requestCount(), 1);
    EXPECT_EQ(server().requests()[0].body, "?latLngCollection=");
    expectFinishedBox();

    addWaypoint(47.0, 11.0);
    addWaypoint(47.5, 12.25);
    ASSERT_EQ(waypointRows().size(), 2);
    // Dialog records and server records are cleared so the box count and requests()[0] refer to
    // this request alone.
    dialogs().reset();
    server().clearRecords();
    server().setDefaultResponse(json(R"({"elevationProfile": [{"height": 2000}, {"height": 2100.5}]})"));
    chooseFromWaypointMenu("Get altitude from DEM for all waypoints");
    ASSERT_TRUE(waitForReply());
    // 47.0 is written as 47, with no trailing decimals.
    EXPECT_EQ(server().requests()[0].body, "?latLngCollection=47,11,47.5,12.25");
    EXPECT_EQ(waypointAltitudes(), std::vector<float>({2000.0f, 2100.5f}));
    expectFinishedBox();

    dialogs().reset();
    server().clearRecords();
    // The same no-row guard as for points, this time on the waypoint list.
    ui().editWaypointListWidget->setCurrentRow(-1);
    window->getElevationDataForSelectedWaypoint();
    EXPECT_EQ(progressBox(), nullptr);
    ui().editWaypointListWidget->setCurrentRow(1);
    server().setDefaultResponse(json(R"({"elevationProfile": [{"height": 5}]})"));
    chooseFromWaypointMenu("Get altitude from DEM for selected waypoint");
    ASSERT_TRUE(waitForReply());
    EXPECT_EQ(server().requests()[0].body, "?latLngCollection=47.5,12.25");
    // Only the second waypoint changes; the first keeps the 2000 written before.
    EXPECT_EQ(waypointAltitudes(), std::vector<float>({2000.0f, 5.0f}));
    expectFinishedBox();
    expectNoKeyShownOrLogged();
}

TEST_F(ElevationTest, HeightsThatAreMissingOrNoHeightAreSkipped)
{
    addThreePoints();
    // The first entry has no height and the second gives its height as a string, so both are
    // skipped; -32767.5 is not the -32768 of the first test and is written.
    server().setDefaultResponse(
        json(R"({"elevationProfile": [{"distance": 0}, {"height": "700"}, {"height": -32767.5}]})"));
    window->getElevationDataForAllPoints();
    ASSERT_TRUE(waitForReply());
    EXPECT_EQ(altitudes(), std::vector<float>({1.0f, 2.0f, -32767.5f}));
    expectFinishedBox();
}

TEST_F(ElevationTest, RepliesThatDoNotFitChangeNothingAndSaySo)
{
    addThreePoints();
    addWaypoint(47.0, 11.0);
    const QStringList rowsBefore = pointRows();
    // Counts other than three, fewer as well as more, are refused as a whole: not even the heights
    // that would fit by index are written.
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", ""},
        {"no JSON", "<html><body>Gateway timeout</body></html>"},
        {"cut short", R"({"elevationProfile": [{"height": 1})"},
        {"deeply nested", deeplyNested(200000)},
        {"deeply nested inside the list", R"({"elevationProfile": )" + deeplyNested(5000) + "}"},
        {"a list, not an object", R"([{"height": 1}, {"height": 2}, {"height": 3}])"},
        {"no elevationProfile", R"({"info": {"statuscode": 601, "messages": ["Error processing request"]}})"},
        {"elevationProfile not a list", R"({"elevationProfile": {"height": 1}})"},
        {"fewer heights than points", R"({"elevationProfile": [{"height": 10}, {"height": 20}]})"},
        {"more heights than points",
         R"({"elevationProfile": [{"height": 10}, {"height": 20}, {"height": 30}, {"height": 40}]})"},
        {"text after a NUL", QByteArray("{\"elevationProfile\": [", 22) + '\0' + "]}"},
    };
    // Each reply is tried for the three points and then for the single waypoint, with fresh dialog
    // records each time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        dialogs().reset();
        server().setDefaultResponse(json(c.second));
        window->getElevationDataForAllPoints();
        ASSERT_TRUE(waitForReply());
        EXPECT_EQ(altitudes(), std::vector<float>({1.0f, 2.0f, 3.0f}));
        // The rows are compared as well, so the list must not be refilled with changed text.
        EXPECT_EQ(pointRows(), rowsBefore);
        expectErrorBox("The Mapquest server's reply held no usable height data; no altitude was changed.");

        dialogs().reset();
        window->getElevationDataForAllWaypoints();
        ASSERT_TRUE(waitForReply());
        // A waypoint added by addWaypoint starts at altitude 0.
        EXPECT_EQ(waypointAltitudes(), std::vector<float>({0.0f}));
        expectErrorBox("The Mapquest server's reply held no usable height data; no altitude was changed.");
    }
    expectNoKeyShownOrLogged();
}

TEST_F(ElevationTest, FailedTransfersChangeNothing)
{
    addThreePoints();
    // The 500 status alone decides: the body would otherwise give a usable height.
    server().setDefaultResponse(TestHttpServer::status(500, R"({"elevationProfile": [{"height": 9}]})"));
    window->getElevationDataForAllPoints();
    ASSERT_TRUE(waitForReply());
    EXPECT_EQ(altitudes(), std::vector<float>({1.0f, 2.0f, 3.0f}));
    expectErrorBox("Error while loading data from Mapquest server.");
    // The failed downloader stays until the next request replaces it.
    EXPECT_NE(window->serviceRequest(), nullptr);

    // A redirect to another origin is not followed: the key would go along.
    dialogs().reset();
    // Port 1 on localhost is a different origin from the test server.
    server().setDefaultResponse(TestHttpServer::redirect("http://localhost:1/elevation/v1/profile"));
    window->getElevationDataForAllPoints();
    ASSERT_TRUE(waitForReply());
    expectErrorBox("Error while loading data from Mapquest server.");
    EXPECT_EQ(altitudes(), std::vector<float>({1.0f, 2.0f, 3.0f}));

    // An address the downloader refuses: logged without its query, which holds the key.
    dialogs().reset();
    // The address is saved and restored right after the reply, so the later steps reach the test
    // server again.
    const QString address = settings()->elevationServiceUrl;
    settings()->elevationServiceUrl = QStringLiteral("file:///tmp");
    window->getElevationDataForAllPoints();
    ASSERT_TRUE(waitForReply());
    settings()->elevationServiceUrl = address;
    expectErrorBox("Error while loading data from Mapquest server.");
    EXPECT_EQ(altitudes(), std::vector<float>({1.0f, 2.0f, 3.0f}));

    // A key with characters that would end its parameter stays one value.
    dialogs().reset();
    server().clearRecords();
    // The %7C already in the key is passed on unchanged, while &, = and # become %26, %3D and %23,
    // as the expected path below shows.
    settings()->elevationAccessKey = QStringLiteral("Elev%7CSecretKey&x=1#frag");
    server().setDefaultResponse(json(R"({"elevationProfile": [{"height": 1}, {"height": 2}, {"height": 3}]})"));
    window->getElevationDataForAllPoints();
    ASSERT_TRUE(waitForReply());
    // The normal key is restored before the checks, for any test that follows.
    settings()->elevationAccessKey = kElevationKey;
    ASSERT_EQ(server().requestCount(), 1);
    EXPECT_EQ(server().requests()[0].path, kPath + "Elev%7CSecretKey%26x%3D1%23frag");
    expectNoKeyShownOrLogged();
}

TEST_F(ElevationTest, CancellingAbortsTheTransferAndNoReplyIsRead)
{
    addThreePoints();
    // Replies are held at the server until releaseStalled, so the transfer is still running when
    // Cancel is pressed.
    stallReplies();
    window->getElevationDataForAllPoints();
    ASSERT_TRUE(progressBox());
    // Waiting until the request has reached the server means the cancel aborts a transfer that is
    // already under way.
    ASSERT_TRUE(waitForRequests());
    ASSERT_TRUE(pressProgressCancel());
    EXPECT_EQ(progressBox(), nullptr);
    EXPECT_EQ(window->serviceRequest(), nullptr);

    server().releaseStalled(json(R"({"elevationProfile": [{"height": 10}, {"height": 20}, {"height": 30}]})"));
    // The wait lets the event loop deliver anything from the released reply; nothing may be
    // written and no box may appear.
    QTest::qWait(100);
    EXPECT_EQ(altitudes(), std::vector<float>({1.0f, 2.0f, 3.0f}));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ElevationTest, ReplyAfterEditingEndedWritesNothing)
{
    addThreePoints();
    // A copy of the point list taken before editing ends lets the test read these points
    // afterwards.
    const auto points = edited()->segments[0]->points;
    stallReplies();
    window->getElevationDataForAllPoints();
    ASSERT_TRUE(waitForRequests());
    window->cleanupTrackEditing();
    server().releaseStalled(json(R"({"elevationProfile": [{"height": 10}, {"height": 20}, {"height": 30}]})"));
    // The reply still arrives, but with editing ended it writes nothing and shows no box.
    ASSERT_TRUE(waitForReply());
    EXPECT_EQ(points[0]->altitude, 1.0f);
    EXPECT_EQ(points[2]->altitude, 3.0f);
    EXPECT_TRUE(boxes().empty());

    // Without an edited track the entries ask nothing.
    server().clearRecords();
    window->getElevationDataForAllPoints();
    window->getElevationDataForAllWaypoints();
    EXPECT_EQ(progressBox(), nullptr);
    // The short wait gives any request that was started time to reach the server before the count
    // is checked.
    QTest::qWait(20);
    EXPECT_EQ(server().requestCount(), 0);
}

TEST_F(ElevationTest, EditorMenusOfferTheElevationEntries)
{
    window->createTrackListRightMouseButtonPressed(QPoint(5, 5));
    window->createTrackWaypointListRightMouseButtonPressed(QPoint(5, 5));
    // The menus are recorded in the order they were opened; with no answer queued, neither entry
    // is chosen.
    const auto menus = dialogs().ofKind(FakeModalDialogs::Kind::Menu);
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0].menuEntries,
              QStringList({"Show track point in map", "Get altitude from DEM for selected point",
                           "Get altitude from DEM for all points", "Remove track point", "Remove all track points"}));
    EXPECT_EQ(menus[1].menuEntries,
              QStringList({"Show waypoint in map", "Get altitude from DEM for selected waypoint",
                           "Get altitude from DEM for all waypoints", "Remove waypoint"}));
}

} // namespace
