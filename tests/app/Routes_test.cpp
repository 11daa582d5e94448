// Routes for the track editor against a local service: the point count that opens the
// route options dialog, the anchors posted in order with the dialog's address, the route
// line in place of the points, the server's message escaped in the result box, "Reset"
// and new anchors, replies that hold no route (deeply nested included) and failures
// leaving the points as they were, and no access key in any log line or box.
#include "app/support/ServiceRequestFixture.h"

#include "app/RouteCreateDialog.h"
#include "app/TracksListWidget.h"
#include "app/support/ScreenPicture.h"
#include "core/GpsTrack.h"
#include "core/MapPosition.h"
#include "core/TrackPoint.h"
#include "core/TrackSegment.h"
#include "ui_RouteCreateDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using MapGeneratorTest::TestHttpServer;
using Points = std::vector<std::shared_ptr<MapTrack::TrackPoint>>;

// Runs route calculation end to end through the main window's track editor against the local
// TestHttpServer from ServiceRequestFixture. A test adds anchor points to the edited track, opens
// the route dialog with the editor's route button, sets a canned reply, clicks Calculate and waits
// for the reply. The fixture records requests, message boxes and the progress box, so tests check
// what was posted, what changed in the track and what was shown. routeReply builds a small reply
// around a shape list and messages, so each case changes only one part. The window creates the
// dialog once and keeps it, which is why TearDown hides it.
const char* const kCountWarning =
    "Add between 2 and 50 track points for route calculation. The maximum allowed distance is 8000 miles.";
// First line of each plain-text refusal; any server message or reason follows after a newline.
const char* const kNoRoute = "The Mapquest server's reply held no route; the track points were not changed.";

class RoutesTest : public AppTest::ServiceRequestFixture {
protected:
    void TearDown() override
    {
        // The window may have no dialog if the test never opened it; the dialog it keeps is hidden
        // before the fixture's own teardown runs.
        if (window && window->routeCreateDialog())
            window->routeCreateDialog()->hide();
        ServiceRequestFixture::TearDown();
    }

    // The points of the edited track's first segment, as a vector of shared pointers, so
    // comparisons check object identity.
    Points points() { return edited()->segments[0]->points; }
    RouteCreateDialog* routeDialog() { return window->routeCreateDialog(); }
    // Munich, Vienna and Graz.
    void addThreeAnchors() { addPoints({{48.137154, 11.576124}, {48.208174, 16.373819}, {47.070714, 15.439504}}); }
    void openRouteDialog()
    {
        // The editor's button, not the dialog's; it opens the dialog only for 2 to 50 points.
        QTest::mouseClick(ui().btnCalculateRoute, Qt::LeftButton);
        ASSERT_TRUE(routeDialog());
        ASSERT_TRUE(routeDialog()->isVisible());
    }
    void calculate()
    {
        QTest::mouseClick(routeDialog()->form()->btnCalculate, Qt::LeftButton);
        // Stops the test if no reply is handled in time.
        ASSERT_TRUE(waitForReply());
    }
    static QByteArray routeReply(const QByteArray& shapePoints, const QByteArray& messages = "[]")
    {
        // The shape text is spliced in raw, so cases can pass non-lists, nulls or odd counts;
        // distance, legIndexes and statuscode 0 stay fixed.
        return R"({"route": {"distance": 12.5, "shape": {"shapePoints": )" + shapePoints
            + R"(, "legIndexes": [0, 2]}}, "info": {"statuscode": 0, "messages": )" + messages + "}}";
    }
};

TEST_F(RoutesTest, DialogOpensForTwoToFiftyPoints)
{
    const struct {
        int points;
        bool opens;
    } cases[] = {{0, false}, {1, false}, {2, true}, {50, true}, {51, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        // Each case starts from an empty track, with points 0.001 degrees apart in latitude.
        window->createTrackListRemoveAllPointsPressed();
        for (int i = 0; i < c.points; ++i)
            window->slot_addTrackpoint(kLat + i * 0.001, kLon);
        if (routeDialog())
            routeDialog()->hide();
        // Reset so boxes from earlier cases are not counted.
        dialogs().reset();
        QTest::mouseClick(ui().btnCalculateRoute, Qt::LeftButton);
        if (c.opens) {
            EXPECT_TRUE(boxes().empty());
            ASSERT_TRUE(routeDialog());
            EXPECT_TRUE(routeDialog()->isVisible());
            EXPECT_FALSE(routeDialog()->isModal());
            EXPECT_EQ(routeDialog()->parentWidget(), window.get());
            // The title bar has no close, minimise or help button; the dialog is closed with its
            // own Close button.
            EXPECT_FALSE(routeDialog()->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                                                         | Qt::WindowContextHelpButtonHint));
            // The dialog gets the track's own point objects, because vector equality compares the
            // shared pointers.
            EXPECT_EQ(routeDialog()->originalTrackPoints(), points()) << "the very point objects";
        } else {
            expectErrorBox(kCountWarning);
            EXPECT_TRUE(!routeDialog() || !routeDialog()->isVisible());
        }
    }
    // The dialog is made once and kept.
    RouteCreateDialog* first = routeDialog();
    // Row 50 is the 51st point; removing it leaves 50, so the dialog can open again.
    ui().editTrackListWidget->setCurrentRow(50);
    window->createTrackListViewRemoveSelectedTrack();
    openRouteDialog();
    // The same pointer shows the window reuses the dialog.
    EXPECT_EQ(routeDialog(), first);
}

TEST_F(RoutesTest, AnchorsArePostedInOrderAndTheRouteReplacesThePoints)
{
    addThreeAnchors();
    const Points anchors = points();
    openRouteDialog();
    routeDialog()->form()->cbxFerry->setChecked(true);
    // Seven numbers and one message; the message ends up in the result box.
    server().setDefaultResponse(json(routeReply("[48.1, 11.5, 48.2, 11.6, 48.3, 11.7, 48.4]",
                                                R"(["Rough road ahead"])")));
    QTest::mouseClick(routeDialog()->form()->btnCalculate, Qt::LeftButton);

    // The progress box exists while the request is in flight, before the reply is handled.
    QProgressDialog* progress = progressBox();
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->windowTitle(), "Loading...");
    EXPECT_EQ(progress->labelText(), "Loading route data from remote server. Depending on the number of points this "
                                     "can take several seconds.");
    // Window modal, so it blocks the main window but not other windows.
    EXPECT_EQ(progress->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(waitForReply());

    ASSERT_EQ(server().requestCount(), 1);
    const TestHttpServer::Request& request = server().requests()[0];
    EXPECT_EQ(request.method, "POST");
    const QString address = routeDialog()->requestAddress();
    EXPECT_TRUE(address.startsWith(server().url("/directions/v2/route?")));
    EXPECT_TRUE(address.contains("&avoids=Ferry&"));
    // Server root plus request path equals the dialog's address, so the options travel in the URL
    // and only the anchors are in the body.
    EXPECT_EQ(server().url(QString::fromLatin1(request.path)), address);
    EXPECT_EQ(request.header("content-type"), "application/x-www-form-urlencoded");
    // The referer is the service's root address.
    EXPECT_EQ(request.header("referer"), server().url("/").toLatin1());
    // "from" first, then one "to" per further anchor; six significant digits with full
    // stops in the tests' decimal-comma locale.
    EXPECT_EQ(request.body, "?from=48.1372,11.5761&to=48.2082,16.3738&to=47.0707,15.4395");

    // Six numbers make three points; the unpaired seventh is left out.
    const Points route = points();
    ASSERT_EQ(route.size(), 3u);
    EXPECT_DOUBLE_EQ(route[0]->latitude, 48.1);
    EXPECT_DOUBLE_EQ(route[2]->longitude, 11.7);
    // Route points carry no recorded altitude, time, course or database row.
    for (const auto& point : route) {
        EXPECT_EQ(point->altitude, 0.0f);
        EXPECT_EQ(point->time, 0);
        EXPECT_EQ(point->course, -1);
        EXPECT_EQ(point->dbRowId, -1);
    }
    // List rows show longitude first, with six decimals.
    EXPECT_EQ(pointRows(), QStringList({"Lon: 11.500000, Lat: 48.100000, Alt: 0.00",
                                        "Lon: 11.600000, Lat: 48.200000, Alt: 0.00",
                                        "Lon: 11.700000, Lat: 48.300000, Alt: 0.00"}));
    EXPECT_TRUE(ui().lblTrackEditDistance->text().endsWith(" km"));
    // The distance is recomputed from the route, so it is no longer zero.
    EXPECT_NE(ui().lblTrackEditDistance->text(), "0.00 km");

    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Finished");
    // Rich text lets the attribution link work while the server's message is part of the text.
    EXPECT_EQ(boxes()[0].textFormat, Qt::RichText);
    EXPECT_TRUE(boxes()[0].text.startsWith("<p><strong>Finished route calculation Rough road ahead.</strong></p>"
                                           "<p>Directions Courtesy of <a href=\""))
        << boxes()[0].text.toStdString();
    EXPECT_TRUE(boxes()[0].text.contains("target=\"_blank\">MapQuest</a>"));

    // The dialog keeps the anchors and stays open; Reset brings the same objects back.
    EXPECT_TRUE(routeDialog()->isVisible());
    // The dialog still holds the original anchors, so Reset puts those objects back.
    EXPECT_EQ(routeDialog()->originalTrackPoints(), anchors);
    QTest::mouseClick(routeDialog()->form()->btnReset, Qt::LeftButton);
    EXPECT_EQ(points(), anchors);
    ASSERT_EQ(pointRows().size(), 3);
    EXPECT_EQ(pointRows()[1], "Lon: 16.373819, Lat: 48.208174, Alt: 0.00");
    // The fixture checks that the access key is in no log line or box.
    expectNoKeyShownOrLogged();
}

TEST_F(RoutesTest, ServerMessageIsShownAsTextNotMarkup)
{
    addThreeAnchors();
    openRouteDialog();
    const struct {
        QByteArray messages;
        QString bold;
    } cases[] = {
        {"[]", "<p><strong>Finished route calculation.</strong></p>"},
        {R"(["<img src=x onerror=alert(1)> & <a href='http://evil'>here</a>", "second"])",
         "<p><strong>Finished route calculation &lt;img src=x onerror=alert(1)&gt; &amp; &lt;a "
         "href='http://evil'&gt;here&lt;/a&gt;.</strong></p>"},
        {R"(["%1 %2"])", "<p><strong>Finished route calculation %1 %2.</strong></p>"},
    };
    // In each case the message is escaped: "<", ">" and "&" become entities, only the first
    // message appears in the bold part, and "%1 %2" stays literal text rather than being filled in
    // as placeholders.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.messages.toStdString());
        dialogs().reset();
        server().setDefaultResponse(json(routeReply("[48.1, 11.5, 48.2, 11.6]", c.messages)));
        calculate();
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_TRUE(boxes()[0].text.startsWith(c.bold)) << boxes()[0].text.toStdString();
        EXPECT_FALSE(boxes()[0].text.contains("<img") || boxes()[0].text.contains("<a href='"));
        // The route is still applied: two points from four numbers.
        EXPECT_EQ(points().size(), 2u);
    }
}

TEST_F(RoutesTest, RepliesWithoutARouteLeaveThePointsAndSaySo)
{
    addThreeAnchors();
    // Kept to check later that the same point objects and rows remain.
    const Points before = points();
    const QStringList rowsBefore = pointRows();
    openRouteDialog();
    // Each reply lacks a usable route: empty, not JSON, nested too deep to parse, a shape nested
    // 5000 deep, no route object, fewer than two points, a shape that is no list, numbers as
    // strings, or a null. A message from the server is added after a newline as plain text.
    const struct {
        const char* name;
        QByteArray reply;
        QString text;
    } cases[] = {
        {"empty", "", kNoRoute},
        {"no JSON", "<html>Service unavailable</html>", kNoRoute},
        {"deeply nested", deeplyNested(200000), kNoRoute},
        {"deeply nested shape", routeReply(deeplyNested(5000)), kNoRoute},
        {"no route", R"({"info": {"statuscode": 402, "messages": ["We are unable to route with the given locations."]}})",
         QString(kNoRoute) + "\nWe are unable to route with the given locations."},
        {"one point", routeReply("[48.1, 11.5]"), kNoRoute},
        {"one point and a half", routeReply("[48.1, 11.5, 48.2]"), kNoRoute},
        {"no points", routeReply("[]"), kNoRoute},
        {"shape not a list", routeReply(R"({"0": 48.1})"), kNoRoute},
        {"numbers as text", routeReply(R"(["48.1", "11.5", "48.2", "11.6"])"), kNoRoute},
        {"a null among the numbers", routeReply("[48.1, 11.5, null, 11.6]"), kNoRoute},
        {"message markup stays text", routeReply("[]", R"(["<b>no</b>"])"), QString(kNoRoute) + "\n<b>no</b>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs().reset();
        server().setDefaultResponse(json(c.reply));
        calculate();
        // The track still holds the same point objects and list rows.
        EXPECT_EQ(points(), before);
        EXPECT_EQ(pointRows(), rowsBefore);
        expectErrorBox(c.text);
        // Plain text, so markup in a message shows as written.
        EXPECT_EQ(boxes()[0].textFormat, Qt::PlainText);
    }

    // A failed transfer says its own sentence.
    dialogs().reset();
    // A 503 status with a valid route body is still refused, so the status is checked before the
    // body is read.
    server().setDefaultResponse(TestHttpServer::status(503, routeReply("[1, 2, 3, 4]")));
    calculate();
    EXPECT_EQ(points(), before);
    expectErrorBox("Error while loading data from Mapquest server.");
    expectNoKeyShownOrLogged();
}

// A route line is bounded in points before any point changes, and the server's message
// in the characters a box shows.
TEST_F(RoutesTest, LongRoutesAndMessagesAreBounded)
{
    addThreeAnchors();
    openRouteDialog();
    // shape(n) gives a list of n ones; every two numbers make one point.
    const auto shape = [](int numbers) { return "[" + QByteArray("1,").repeated(numbers - 1) + "1]"; };
    const QByteArray longMessage = "[\"" + QByteArray(5000, 'm') + "\"]";
    // The first 1000 characters of a long message, then an ellipsis.
    const QString shown = QString(1000, QLatin1Char('m')) + QChar(0x2026);
    // 200002 numbers make 100001 points, one past the bound of 100000; 200001 numbers make exactly
    // 100000 points, and the unpaired last number is dropped.
    const struct {
        const char* name;
        QByteArray reply;
        // 0: refused, the points stay.
        size_t points;
        QString text;
    } cases[] = {
        {"one point past the bound", routeReply(shape(200002)), 0,
         QString(kNoRoute) + "\nIts route has more than 100,000 points, the most the track editor takes."},
        {"long message, no route", routeReply("[]", longMessage), 0, QString(kNoRoute) + "\n" + shown},
        {"at the bound, with a number unpaired", routeReply(shape(200001)), 100000,
         "<p><strong>Finished route calculation.</strong></p>"},
        {"long message", routeReply("[48.1, 11.5, 48.2, 11.6]", longMessage), 2,
         "<p><strong>Finished route calculation " + shown + ".</strong></p>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Points before = points();
        dialogs().reset();
        server().setDefaultResponse(json(c.reply));
        calculate();
        // A points value of 0 marks a refused reply.
        if (c.points == 0) {
            EXPECT_EQ(points(), before);
            EXPECT_EQ(size_t(pointRows().size()), before.size());
            expectErrorBox(c.text);
            continue;
        }
        EXPECT_EQ(points().size(), c.points);
        EXPECT_EQ(size_t(pointRows().size()), c.points);
        ASSERT_EQ(boxes().size(), 1u);
        // Only the start of the text is printed on failure, to keep the output short.
        EXPECT_TRUE(boxes()[0].text.startsWith(c.text)) << boxes()[0].text.left(200).toStdString();
    }
}

TEST_F(RoutesTest, OutOfRangeCoordinatesBecomeZero)
{
    addThreeAnchors();
    openRouteDialog();
    // Six numbers make three points: latitude 95 lies past 90, longitude -181 past -180, and
    // latitude 1e300 is far out of range.
    server().setDefaultResponse(json(routeReply("[95, 11.5, 48.2, -181, 1e300, 2]")));
    calculate();
    ASSERT_EQ(points().size(), 3u);
    // Only the out-of-range coordinate becomes zero; its partner 11.5 is kept.
    EXPECT_EQ(points()[0]->latitude, 0.0);
    EXPECT_EQ(points()[0]->longitude, 11.5);
    EXPECT_EQ(points()[1]->longitude, 0.0);
    EXPECT_EQ(points()[2]->latitude, 0.0);
}

TEST_F(RoutesTest, AnchorsAreCountedWhenSentAndCanBeRenewed)
{
    addThreeAnchors();
    openRouteDialog();
    // The current single point becomes the anchors: no count test then, one when sending.
    window->createTrackListRemoveAllPointsPressed();
    window->slot_addTrackpoint(47.0, 11.0);
    // This button takes the current points with no count check.
    QTest::mouseClick(routeDialog()->form()->btnSetAnchorsPoints, Qt::LeftButton);
    ASSERT_EQ(routeDialog()->originalTrackPoints().size(), 1u);
    EXPECT_EQ(routeDialog()->originalTrackPoints()[0], points()[0]);
    dialogs().reset();
    QTest::mouseClick(routeDialog()->form()->btnCalculate, Qt::LeftButton);
    // The count is checked on Calculate, with its own sentence about anchor points, and nothing is
    // sent.
    expectErrorBox("Add between 2 and 50 track anchor points for route calculation.");
    EXPECT_EQ(progressBox(), nullptr);
    // A short wait gives a stray request time to reach the server before the count is read.
    QTest::qWait(20);
    EXPECT_EQ(server().requestCount(), 0);

    // Fifty-one anchors are refused the same way.
    for (int i = 0; i < 50; ++i)
        window->slot_addTrackpoint(47.0 + i * 0.001, 11.0);
    // One point plus fifty more makes 51 anchors.
    QTest::mouseClick(routeDialog()->form()->btnSetAnchorsPoints, Qt::LeftButton);
    ASSERT_EQ(routeDialog()->originalTrackPoints().size(), 51u);
    dialogs().reset();
    QTest::mouseClick(routeDialog()->form()->btnCalculate, Qt::LeftButton);
    expectErrorBox("Add between 2 and 50 track anchor points for route calculation.");
    EXPECT_EQ(server().requestCount(), 0);
}

TEST_F(RoutesTest, CancellingAbortsTheTransferAndTheEndOfEditingStopsTheRoute)
{
    addThreeAnchors();
    const Points before = points();
    openRouteDialog();
    // The server holds its responses until releaseStalled.
    stallReplies();
    QTest::mouseClick(routeDialog()->form()->btnCalculate, Qt::LeftButton);
    ASSERT_TRUE(progressBox());
    // The request must reach the server before cancelling, so cancelling aborts a transfer in
    // flight.
    ASSERT_TRUE(waitForRequests());
    ASSERT_TRUE(pressProgressCancel());
    EXPECT_EQ(progressBox(), nullptr);
    server().releaseStalled(json(routeReply("[1, 2, 3, 4]")));
    // Gives a late reply time to arrive; it must change nothing and show no box.
    QTest::qWait(100);
    EXPECT_EQ(points(), before);
    EXPECT_TRUE(boxes().empty());

    // A reply after the editor closed has no track to go to.
    server().clearRecords();
    stallReplies();
    QTest::mouseClick(routeDialog()->form()->btnCalculate, Qt::LeftButton);
    ASSERT_TRUE(waitForRequests());
    // Editing ends while the request is still pending.
    window->cleanupTrackEditing();
    server().releaseStalled(json(routeReply("[1, 2, 3, 4]")));
    ASSERT_TRUE(waitForReply());
    // The original anchor object is unchanged after the late reply.
    EXPECT_EQ(before[0]->latitude, 48.137154);
    EXPECT_TRUE(boxes().empty());

    // Without an edited track the route operations do nothing.
    server().clearRecords();
    // With no edited track, Calculate, Reset and actionCreateRoute show no progress or box and
    // send nothing.
    QTest::mouseClick(routeDialog()->form()->btnCalculate, Qt::LeftButton);
    QTest::mouseClick(routeDialog()->form()->btnReset, Qt::LeftButton);
    window->actionCreateRoute();
    EXPECT_EQ(progressBox(), nullptr);
    EXPECT_TRUE(boxes().empty());
    QTest::qWait(20);
    EXPECT_EQ(server().requestCount(), 0);
}

// Pictures for a person to look at: the route options dialog, and the track editor with
// a computed route over a real map in the default style. Run under xvfb-run with
// QT_QPA_PLATFORM=xcb; the offscreen platform has no screen to grab.
TEST_F(RoutesTest, Screenshot)
{
    const QString map = AppTest::ScreenPicture::liechtensteinMap();
    // Skipped when the map the picture needs is not available.
    if (const QString missing = AppTest::ScreenPicture::missing(map); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ASSERT_TRUE(window->openOfflineMap(map, false));
    window->move(0, 0);
    window->resize(1280, 780);
    position()->setMapPosition(std::make_shared<MapCore::MapPosition>(MapCore::GeoPoint(47.1530, 9.5160), 14));

    // Vaduz and Schaan; the route follows the main road along the valley between them.
    addPoints({{47.1395, 9.5245}, {47.1658, 9.5089}});
    openRouteDialog();
    Ui_RouteCreateDialog& form = *routeDialog()->form();
    form.cbxTollRoads->setChecked(true);
    form.cbxFerry->setChecked(true);
    // Index 2 is "Bicycle" and grade index 1 is "Avoid uphill".
    form.cboRouteType->setCurrentIndex(2);
    form.cboRouteGrade->setCurrentIndex(1);
    routeDialog()->move(320, 160);
    // Ten route points from the first anchor to the second, with one message.
    server().setDefaultResponse(json(routeReply(
        "[47.1395, 9.5245, 47.1429, 9.52184, 47.14553, 9.51926, 47.14786, 9.51669, 47.14991, 9.51411,"
        " 47.15195, 9.51197, 47.15458, 9.51025, 47.15866, 9.50896, 47.16275, 9.50853, 47.1658, 9.5089]",
        R"(["Route goes along a bicycle lane"])")));
    calculate();
    ASSERT_EQ(points().size(), 10u);
    // Selects one route point so it is highlighted in the picture.
    ui().editTrackListWidget->setCurrentRow(4);
    // Gives the map time to draw before the screen is grabbed.
    QTest::qWait(3000);

    EXPECT_TRUE(AppTest::ScreenPicture::save("route_options_dialog.png", routeDialog()->frameGeometry()));
    // The dialog closed, the editor with the route over the map.
    routeDialog()->form()->buttonBox->button(QDialogButtonBox::Close)->click();
    // Gives the window time to redraw without the dialog.
    QTest::qWait(500);
    EXPECT_TRUE(AppTest::ScreenPicture::save("route_editor.png"));
}

} // namespace
