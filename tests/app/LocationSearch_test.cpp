// Place search and "What is here?": the service's replies read into places (also odd,
// hostile and deeply nested ones), and the main window against a local server: the
// query as sent, the list of places, centring the map on one, the messages for empty,
// broken, oversized and stalled replies, and names shown as plain text.
#include "app/CGlobalSettings.h"
#include "app/CustMapViewWidget.h"
#include "app/LocationQueryItem.h"
#include "app/LocationQueryProcessor.h"
#include "app/MainWindow.h"
#include "app/TracksListWidget.h"
#include "app/support/FakeModalDialogs.h"
#include "app/support/GuiTestEnvironment.h"
#include "app/support/MainWindowFixture.h"
#include "app/support/ScreenPicture.h"
#include "core/BoundingBox.h"
#include "core/GeoPoint.h"
#include "core/MapPosition.h"
#include "mapview/MapViewPosition.h"
#include "mapview/QHttpDownloader.h"
#include "mapview/support/TestHttpServer.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using AppTest::FakeModalDialogs;
using AppTest::GuiTestEnvironment;
using MapAddons::LocationQueryItem;
using MapAddons::LocationQueryProcessor;
using MapGeneratorTest::TestHttpServer;
using Places = std::vector<std::shared_ptr<LocationQueryItem>>;

// --- The reply readers ---

const char* const kTwoPlaces = R"([
  {"place_id": 1, "display_name": "München, Bayern, Deutschland", "lat": "48.1371079", "lon": "11.5753822",
   "boundingbox": ["47.9936", "48.2482", "11.3608", "11.7229"], "class": "boundary"},
  {"display_name": "Munich, North Dakota, United States", "lat": "48.6694", "lon": "-98.8365"}
])";

TEST(LocationQueryProcessor, SearchReplyGivesEveryPlaceInOrder)
{
    // Under the tests' decimal-comma locale a locale-bound reader would cut 48.137 to 48.
    Places places;
    ASSERT_TRUE(LocationQueryProcessor::parseNominatimSearchQueryJSON(kTwoPlaces, places));
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0]->displayName, "München, Bayern, Deutschland");
    EXPECT_DOUBLE_EQ(places[0]->latitude, 48.1371079);
    EXPECT_DOUBLE_EQ(places[0]->longitude, 11.5753822);
    // The reply lists the box as south 47.9936, north 48.2482, west 11.3608, east 11.7229, while
    // the expected BoundingBox is built from 47.9936, 11.3608, 48.2482, 11.7229, so the reader has
    // to reorder the four strings into south, west, north, east.
    ASSERT_TRUE(places[0]->boundingBox);
    // South, north, west, east in the reply.
    EXPECT_EQ(*places[0]->boundingBox, MapCore::BoundingBox(47.9936, 11.3608, 48.2482, 11.7229));
    EXPECT_EQ(places[1]->displayName, "Munich, North Dakota, United States");
    EXPECT_DOUBLE_EQ(places[1]->longitude, -98.8365);
    // The second place has no "boundingbox" member, so the optional stays empty rather than
    // holding a zero box.
    EXPECT_FALSE(places[1]->boundingBox);

    // The vector is appended to.
    ASSERT_TRUE(LocationQueryProcessor::parseNominatimSearchQueryJSON(kTwoPlaces, places));
    // Two replies of two places each leave four entries, so the earlier two are kept. A caller
    // that wants only fresh results has to clear the vector first.
    EXPECT_EQ(places.size(), 4u);
}

// Each unusable coordinate becomes 0 on its own, and the place is marked as having no
// position to go to.
TEST(LocationQueryProcessor, CoordinatesOutOfRangeOrUnreadableBecomeZeroEachOnItsOwn)
{
    // Each row holds the members spliced into one place, the coordinates the reader must produce,
    // and whether the place counts as having a position. Every row goes through both the search
    // reader and the reverse reader.
    const struct {
        const char* members;
        double latitude;
        double longitude;
        bool hasPosition;
    } cases[] = {
        {R"("lat": "95.0", "lon": "11.5")", 0.0, 11.5, false},
        {R"("lat": "-90", "lon": "180")", -90.0, 180.0, true},
        {R"("lat": "45.5", "lon": "-180.5")", 45.5, 0.0, false},
        {R"("lat": "north", "lon": "nan")", 0.0, 0.0, false},
        {R"("lat": "1e999", "lon": "-inf")", 0.0, 0.0, false},
        {R"("lat": " 12.5 ", "lon": "7.25abc")", 12.5, 7.25, true},
        {R"("lat": "47.1")", 0.0, 0.0, false},                  // no "lon": no position at all
        {R"("lat": 47.5, "lon": 9.5)", 47.5, 9.5, true},        // numbers instead of strings
        {R"("lat": {"x": 1}, "lon": [1, 2])", 0.0, 0.0, false}, // neither
        {R"("lat": null, "lon": true)", 0.0, 0.0, false},
        {R"("lat": "0", "lon": "0")", 0.0, 0.0, true},
    };
    // Worked rows: latitude 95 is past 90, so only it falls to 0 while longitude 11.5 stays. -90
    // and 180 sit on the limits and are kept. "1e999" and "-inf" end as 0 like "nan". " 12.5 " and
    // "7.25abc" keep their leading number.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members);
        // For the first row the search reader gets [{"display_name": "P", "lat": "95.0", "lon":
        // "11.5"}].
        const std::string reply = std::string(R"([{"display_name": "P", )") + c.members + "}]";
        Places places;
        ASSERT_TRUE(LocationQueryProcessor::parseNominatimSearchQueryJSON(reply.c_str(), places));
        ASSERT_EQ(places.size(), 1u);
        // Exact equality is used because each expected value is either the literal itself or
        // exactly 0.
        EXPECT_EQ(places[0]->latitude, c.latitude);
        EXPECT_EQ(places[0]->longitude, c.longitude);
        // hasPosition separates the last row, a real place at 0, 0, from rows whose zeros stand
        // for unusable input. The first row keeps a valid longitude and still has no position.
        EXPECT_EQ(places[0]->hasPosition, c.hasPosition);

        // The reverse reader takes a bare object, not an array, so the same members are spliced in
        // without brackets and must give the same three values.
        const std::string reverse = std::string(R"({"display_name": "P", )") + c.members + "}";
        // Cleared so that the size check counts only what the reverse reader added.
        places.clear();
        ASSERT_TRUE(LocationQueryProcessor::parseNominatimReverseJSON(reverse.c_str(), places));
        ASSERT_EQ(places.size(), 1u);
        EXPECT_EQ(places[0]->latitude, c.latitude);
        EXPECT_EQ(places[0]->longitude, c.longitude);
        EXPECT_EQ(places[0]->hasPosition, c.hasPosition);
    }
}

// Text that is no JSON fails; JSON of another shape than the service's gives no
// invented place and no crash (jsoncpp throws for members of non-objects).
TEST(LocationQueryProcessor, SearchReplyOfAnyShape)
{
    // 100000 opening brackets followed by as many closing ones is well-formed JSON, but far deeper
    // than the reader accepts.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Five thousand objects, each the value of the member "a" of the one outside it, around the
    // number 1 and closed by 5000 braces.
    const std::string deepObject = [] {
        std::string text;
        for (int i = 0; i < 5000; ++i)
            text += R"({"a":)";
        text += "1";
        return text + std::string(5000, '}');
    }();
    // ok is the reader's return value; places is how many entries it must add for that reply.
    const struct {
        std::string reply;
        bool ok;
        size_t places;
    } cases[] = {
        {"[]", true, 0},
        {"", false, 0},
        {"<html><body>Bad gateway</body></html>", false, 0},
        {R"([{"display_name": "cut)", false, 0},
        {deep, false, 0},       // far past the nesting limit: refused, not a stack overflow
        {deepObject, false, 0}, // the same for objects
        {R"({"error": "Unable to geocode"})", true, 0},
        {R"("just text")", true, 0},
        {R"([1, "two", null, [3], {"display_name": "Only this"}])", true, 1},
        {R"([{"lat": "1", "lon": "2"}])", true, 1}, // no name: an empty one, as the service means it
        {R"([{"display_name": {"x": 1}}])", true, 1},
        {"// a comment\n[{\"display_name\": \"A\"} /* kept apart */]", true, 1},
        {std::string(R"([{"display_name": "A"}])") + '\0' + "garbage", true, 1}, // read up to the NUL
    };
    // The trace shows only the first 60 characters, since some replies run to 200000.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.substr(0, 60));
        Places places;
        // False comes only from text that does not parse. An error object, a bare string or "[]"
        // are valid JSON and return true with nothing added. In a mixed array only the object
        // element becomes a place. JSON comments are accepted. c_str() ends the last reply at its
        // NUL, so the trailing garbage is never read.
        EXPECT_EQ(LocationQueryProcessor::parseNominatimSearchQueryJSON(c.reply.c_str(), places), c.ok);
        EXPECT_EQ(places.size(), c.places);
    }
    Places places;
    // A null pointer gives false instead of being read.
    EXPECT_FALSE(LocationQueryProcessor::parseNominatimSearchQueryJSON(nullptr, places));

    // Nesting the service's replies could have passes.
    std::string nested = R"([{"display_name": "N", "address": )";
    // Twenty rounds of {"x": [ add 40 levels under the place's "address" member, 42 counting the
    // outer array and object. The depth limit must let this through while refusing the rows above.
    for (int i = 0; i < 20; ++i)
        nested += R"({"x": [)";
    nested += "1";
    for (int i = 0; i < 20; ++i)
        nested += "]}";
    nested += "}]";
    // The place is still read although its "address" member is deeply nested; the member itself is
    // not checked.
    ASSERT_TRUE(LocationQueryProcessor::parseNominatimSearchQueryJSON(nested.c_str(), places));
    EXPECT_EQ(places.size(), 1u);
}

// A box is taken only from an array of at least four strings. In the second row the north value
// "x" becomes 0.0 on its own and the fifth element is ignored. Four numbers give no box, unlike
// coordinates, which accept numbers.
TEST(LocationQueryProcessor, BoundingBoxOnlyInTheServicesShape)
{
    const struct {
        const char* box;
        bool present;
        MapCore::BoundingBox expected;
    } cases[] = {
        {R"(["1.5", "2.5", "3.5", "4.5"])", true, MapCore::BoundingBox(1.5, 3.5, 2.5, 4.5)},
        {R"(["1.5", "x", "3.5", "4.5", "9"])", true, MapCore::BoundingBox(1.5, 3.5, 0.0, 4.5)},
        {R"(["1.5", "2.5", "3.5"])", false, {}},
        {R"([1.5, 2.5, 3.5, 4.5])", false, {}},
        {R"("1.5,2.5,3.5,4.5")", false, {}},
        {R"({"south": "1"})", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        // The box text is spliced as the value of "boundingbox" in a single named place.
        const std::string reply = std::string(R"([{"display_name": "B", "boundingbox": )") + c.box + "}]";
        Places places;
        ASSERT_TRUE(LocationQueryProcessor::parseNominatimSearchQueryJSON(reply.c_str(), places));
        ASSERT_EQ(places.size(), 1u);
        // Presence is checked first so that the dereference below only happens when a box exists.
        ASSERT_EQ(static_cast<bool>(places[0]->boundingBox), c.present);
        if (c.present) {
            EXPECT_EQ(*places[0]->boundingBox, c.expected);
        }
    }
}

// Only a root object counts as a reverse answer. An array root, "null" and an error object parse
// but add nothing, while "{" and 50000 braces fail to parse.
TEST(LocationQueryProcessor, ReverseReplyGivesTheOnePlaceOrNothing)
{
    const struct {
        std::string reply;
        bool ok;
        size_t places;
    } cases[] = {
        {R"({"place_id": 7, "display_name": "Marienplatz 1, München", "lat": "48.13", "lon": "11.57",
             "boundingbox": ["1", "2", "3", "4"]})",
         true, 1},
        {R"({"error": "Unable to geocode"})", true, 0},
        {R"([{"display_name": "in an array"}])", true, 0},
        {"null", true, 0},
        {"{", false, 0},
        {std::string(50000, '{'), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.substr(0, 60));
        Places places;
        EXPECT_EQ(LocationQueryProcessor::parseNominatimReverseJSON(c.reply.c_str(), places), c.ok);
        ASSERT_EQ(places.size(), c.places);
        // Only the first row yields a place, so the expected values are those of that row.
        if (!places.empty()) {
            EXPECT_EQ(places[0]->displayName, "Marienplatz 1, München");
            EXPECT_DOUBLE_EQ(places[0]->latitude, 48.13);
            EXPECT_DOUBLE_EQ(places[0]->longitude, 11.57);
            EXPECT_FALSE(places[0]->boundingBox); // the reverse reader takes no box
        }
    }
}

// A reply keeps its first places and cuts long names after whole characters.
TEST(LocationQueryProcessor, PlacesAndNamesAreBounded)
{
    // For a count of 2 this builds [1, {"display_name": "p0"}, {"display_name": "p1"}]: a leading
    // number, then that many named places.
    const auto placesNamed = [](int count) {
        std::string reply = "[1";
        for (int i = 0; i < count; ++i)
            reply += ", {\"display_name\": \"p" + std::to_string(i) + "\"}";
        return reply + "]";
    };
    // The marker appended when a name is cut.
    const std::string ellipsis = "\xE2\x80\xA6";
    // 1500 copies of a two-byte UTF-8 sequence: 3000 bytes and 1500 characters.
    std::string umlauts;
    for (int i = 0; i < 1500; ++i)
        umlauts += "\xC3\xBC";
    // The leading 1 is no place and counts for nothing.
    const struct {
        const char* name;
        std::string reply;
        size_t places;
        std::string lastName;
    } cases[] = {
        {"at the bound", placesNamed(50), 50, "p49"},
        {"past the bound", placesNamed(51), 50, "p49"},
        {"name at the bound", "[{\"display_name\": \"" + std::string(1000, 'n') + "\"}]", 1, std::string(1000, 'n')},
        {"name past the bound", "[{\"display_name\": \"" + std::string(1001, 'n') + "\"}]", 1,
         std::string(1000, 'n') + ellipsis},
        {"two-byte characters", "[{\"display_name\": \"" + umlauts + "\"}]", 1, umlauts.substr(0, 2000) + ellipsis},
    };
    // With 51 places, p0 to p49 remain, so the first 50 are kept. A 1000-character name stays
    // whole, while 1001 is cut to 1000 plus the marker. The two-byte name is cut to 2000 bytes,
    // that is 1000 characters, so the bound counts characters and never splits one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Places places;
        ASSERT_TRUE(LocationQueryProcessor::parseNominatimSearchQueryJSON(c.reply.c_str(), places));
        ASSERT_EQ(places.size(), c.places);
        EXPECT_EQ(places.back()->displayName, c.lastName);
    }
    // The reverse reader applies the same name bound: 5000 characters become 1000 plus the marker.
    Places reverse;
    const std::string longName = "{\"display_name\": \"" + std::string(5000, 'r') + "\"}";
    ASSERT_TRUE(LocationQueryProcessor::parseNominatimReverseJSON(longName.c_str(), reverse));
    ASSERT_EQ(reverse.size(), 1u);
    EXPECT_EQ(reverse[0]->displayName, std::string(1000, 'r') + ellipsis);
}

// --- The main window against a local service ---

constexpr double kLat = 48.15;
// The centre and zoom the suite's map is seeded around, and the position each test is reset to.
constexpr double kLon = 11.55;
constexpr uint8_t kZoom = 12;

// QTextStream defaults to the C locale and six significant digits. So 11.5753822 becomes "11.5754"
// and 48.15 stays "48.15", with a full stop. Expected query strings are built with it to get the
// same rounding as the paths they are compared with.
QString sixDigits(double value)
{
    QString text;
    QTextStream(&text) << value;
    return text;
}

// One window for the whole suite: starting the program's window with its engine is what
// costs the time here, and each test puts back what it changes.
class LocationSearchTest : public AppTest::SharedMainWindowFixture {
protected:
    // The folder and server are created before the asserts, so TearDownTestSuite always has
    // something to reset. The settings store is cleared, then seeded with the local server's base
    // URL, and the tile map is seeded before the window starts, which reads both.
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<QTemporaryDir>();
        s_server = std::make_unique<TestHttpServer>();
        ASSERT_TRUE(s_folder->isValid());
        ASSERT_TRUE(s_server->start());
        GuiTestEnvironment::clearSettingsStore();
        GuiTestEnvironment::seedSettings(s_server->url(""));
        seedTileDatabaseMap(s_folder->path(), MapCore::GeoPoint(kLat, kLon), kZoom, 3);
        startSuiteWindow(QSize(1000, 700));
    }
    // The base teardown runs first, so the shared window goes before the server and folder it was
    // given.
    static void TearDownTestSuite()
    {
        SharedMainWindowFixture::TearDownTestSuite();
        s_server.reset();
        s_folder.reset();
    }

    // Undoes what earlier tests change: the request log, the default answer, the map position, the
    // download timeout, the limit checkbox, the query field and the result list.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SharedMainWindowFixture::SetUp());
        ASSERT_TRUE(position());
        server.clearRecords();
        // A test that sets no answer gets an HTTP 404 rather than a reply left over from an
        // earlier test.
        server.setDefaultResponse(TestHttpServer::status(404));
        position()->setMapPosition(std::make_shared<MapCore::MapPosition>(MapCore::GeoPoint(kLat, kLon), kZoom));
        // Puts back the 5000 ms timeout after StalledReplyEndsInTheFailureWarning lowers it to
        // 300.
        mapView()->downloader()->setTimeout(5000);
        ui().cbxLimitSearchToBoundingBox->setChecked(false);
        ui().edtSearchLocation->clear();
        ui().searchResultListWidget->clear();
    }
    void TearDown() override
    {
        // A test that fails while a track is edited would leave the shared window in editing mode.
        // The window check covers a window that never started.
        if (window && mapView()->isTrackEditing())
            mapView()->stopTrackEditingMode();
        SharedMainWindowFixture::TearDown();
    }

    static std::unique_ptr<QTemporaryDir> s_folder;
    static std::unique_ptr<TestHttpServer> s_server;
    // Bound from the static pointer when each test object is built, which works only because
    // SetUpTestSuite has already run.
    TestHttpServer& server = *s_server;

    // A 200 reply with a JSON content type and the given body.
    static TestHttpServer::Response json(const QByteArray& body)
    {
        return TestHttpServer::ok(body, "application/json; charset=utf-8");
    }

    // Types the query and presses the search button, then waits for the answer.
    bool search(const QString& query)
    {
        ui().edtSearchLocation->setText(query);
        QTest::mouseClick(ui().btnSeachLocation, Qt::LeftButton);
        // Callers ASSERT on this, so a search that never settles stops the test.
        return waitForIdle();
    }
    // "What is here?" from the map's context menu at a pixel of the map.
    bool whatIsHere(const QPoint& pixel)
    {
        // The answer is queued before the click, because the fake menu takes its choice from the
        // queue when the click opens it.
        dialogs().menuAnswers.push_back("What is here?");
        QTest::mouseClick(mapView(), Qt::RightButton, Qt::NoModifier, pixel);
        return waitForIdle();
    }
    // The list's texts in row order, for comparing whole lists at once.
    QStringList rows()
    {
        QStringList texts;
        for (int i = 0; i < ui().searchResultListWidget->count(); ++i)
            texts << ui().searchResultListWidget->item(i)->text();
        return texts;
    }
    std::vector<FakeModalDialogs::Interaction> boxes() { return dialogs().ofKind(FakeModalDialogs::Kind::MessageBox); }
    // Empty when nothing was requested, so a path check fails plainly instead of reading past an
    // empty list.
    QByteArray lastPath() { return server.requests().isEmpty() ? QByteArray() : server.requests().last().path; }

};

std::unique_ptr<QTemporaryDir> LocationSearchTest::s_folder;
std::unique_ptr<TestHttpServer> LocationSearchTest::s_server;

TEST_F(LocationSearchTest, PlacesAreListedAndADoubleClickCentresTheMap)
{
    server.setDefaultResponse(json(kTwoPlaces));
    ASSERT_TRUE(search("Munich"));
    // The server's base URL is the settings' root, so the path starts at /search; limit=20 is sent
    // with each search.
    EXPECT_EQ(lastPath(), "/search?format=json&q=Munich&limit=20");
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(rows(), QStringList({"München, Bayern, Deutschland", "Munich, North Dakota, United States"}));
    // The query is kept in memory and written to the settings store, which a QSettings built from
    // the program's organisation and application names reads back.
    EXPECT_EQ(CGlobalSettings::getInstance()->lastSearchQuery, "Munich");
    QSettings store{QString::fromLatin1(CGlobalSettings::ORGANIZATION_NAME),
                    QString::fromLatin1(CGlobalSettings::APPLICATION_NAME)};
    EXPECT_EQ(store.value("lastSearchQuery").toString(), "Munich");

    // Return in the field searches too; the same answer replaces the list.
    QTest::keyClick(ui().edtSearchLocation, Qt::Key_Return);
    ASSERT_TRUE(waitForIdle());
    // The Return key sent a second request. The list still has two rows, so new results replace
    // the old ones even though the reader appends to its vector.
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_EQ(rows().size(), 2);

    // Kept to show that centring on a place leaves the zoom as it was.
    const int zoom = position()->getZoomLevel();
    QListWidget* list = ui().searchResultListWidget;
    const QRect second = list->visualItemRect(list->item(1));
    // A double click as the window system sends it: press, release, then the double click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    // The second row is the North Dakota place, so the centre takes its coordinates.
    EXPECT_NEAR(position()->getCenter().latitude, 48.6694, 1e-9);
    EXPECT_NEAR(position()->getCenter().longitude, -98.8365, 1e-9);
    EXPECT_EQ(position()->getZoomLevel(), zoom);

    // Row 0 through the slot directly moves the centre back to the first place.
    window->searchResultListViewDoubleClicked(list->model()->index(0, 0));
    EXPECT_NEAR(position()->getCenter().latitude, 48.1371079, 1e-9);
    // Rows outside the results are ignored.
    window->searchResultListViewDoubleClicked(QModelIndex());
    EXPECT_NEAR(position()->getCenter().latitude, 48.1371079, 1e-9);
}

TEST_F(LocationSearchTest, QueryTextIsSearchedForNotReadAsPartOfTheAddress)
{
    server.setDefaultResponse(json("[]"));
    // Each character that would change the URL is escaped: "&" would start a new parameter, "#"
    // would end the query, "+" would read as a space, and "%20" goes out as "%2520", so a percent
    // sign is never taken as an escape. Non-ASCII text is sent as percent-encoded UTF-8.
    const struct {
        QString query;
        QByteArray sent;
    } cases[] = {
        {"Fish & Chips #1 + more", "Fish%20%26%20Chips%20%231%20%2B%20more"},
        {"Zürich", "Z%C3%BCrich"},
        {"a=b;c/d?e%20", "a%3Db%3Bc%2Fd%3Fe%2520"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        ASSERT_TRUE(search(c.query));
        EXPECT_EQ(lastPath(), "/search?format=json&q=" + c.sent + "&limit=20");
    }
    // Three searches, three requests.
    EXPECT_EQ(server.requestCount(), 3);
}

TEST_F(LocationSearchTest, LimitedSearchSendsTheVisibleArea)
{
    server.setDefaultResponse(json("[]"));
    ui().cbxLimitSearchToBoundingBox->setChecked(true);
    ASSERT_TRUE(search("Munich"));
    // The box is read from the current view. The two checks show that it surrounds the centre, so
    // the numbers in the path are real ones.
    const auto box = position()->getBoundingBox();
    ASSERT_TRUE(box);
    EXPECT_LT(box->minLongitude, kLon);
    EXPECT_GT(box->maxLatitude, kLat);
    // The viewbox order is min longitude, min latitude, max longitude, max latitude, each
    // formatted by sixDigits.
    const QString expected = "/search?format=json&q=Munich&limit=20&bounded=1&viewbox=" + sixDigits(box->minLongitude)
        + "," + sixDigits(box->minLatitude) + "," + sixDigits(box->maxLongitude) + "," + sixDigits(box->maxLatitude);
    EXPECT_EQ(QString::fromLatin1(lastPath()), expected);
    // Numbers with a full stop whatever the locale.
    EXPECT_FALSE(expected.contains(QRegularExpression("\\d,\\d+,\\d+,\\d+,\\d")));
}

// An empty query clears the list, sends nothing (the count stays 1), stores an empty last query
// and leaves no progress dialog open.
TEST_F(LocationSearchTest, EmptyQueryClearsTheListAndSendsNothing)
{
    server.setDefaultResponse(json(kTwoPlaces));
    ASSERT_TRUE(search("Munich"));
    ASSERT_EQ(rows().size(), 2);
    ASSERT_TRUE(search(""));
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(CGlobalSettings::getInstance()->lastSearchQuery, "");
    EXPECT_EQ(mapView()->progressDialog(), nullptr);
}

// Every bad answer ends in the right box and the next search works as usual.
TEST_F(LocationSearchTest, BadRepliesGiveTheirMessageAndTheProgramGoesOn)
{
    // MAX_SERVICE_REPLY_BYTES spaces between two brackets: two bytes past the limit, yet valid
    // JSON for an empty list. So its "Error" comes from the size, not the content.
    const QByteArray tooLarge = "[" + QByteArray(int(CustMapViewWidget::MAX_SERVICE_REPLY_BYTES), ' ') + "]";
    const QString nothing = "Nothing found.";
    const QString failed = "Error while searching. Note that an internet connection is required.";
    const QString answered502 = "Error while searching: the server answered 502.";
    // Replies that arrive but give no place end in "Search"/"Nothing found.". An HTTP status or an
    // oversized body ends in "Error" with its own text.
    const struct {
        const char* name;
        TestHttpServer::Response response;
        QString title;
        QString text;
    } cases[] = {
        {"empty list", json("[]"), "Search", nothing},
        {"empty body", json(""), "Search", nothing},
        {"not JSON", TestHttpServer::ok("<html>Service unavailable</html>", "text/html"), "Search", nothing},
        {"error object", json(R"({"error": "Bad request"})"), "Search", nothing},
        {"nested deeply", json(QByteArray(200000, '[') + QByteArray(200000, ']')), "Search", nothing},
        {"only odd elements", json("[1, [2], \"three\"]"), "Search", nothing},
        {"HTTP error", TestHttpServer::status(502, "[]"), "Error", answered502},
        {"over the size limit", json(tooLarge), "Error", failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset so that each row counts only its own boxes.
        dialogs().reset();
        server.setDefaultResponse(c.response);
        ASSERT_TRUE(search("Munich"));
        const auto shown = boxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, c.title);
        EXPECT_EQ(shown[0].text, c.text);
        // The icon follows the title: Warning for errors, Information for an empty result.
        EXPECT_EQ(shown[0].icon, c.title == "Error" ? QMessageBox::Warning : QMessageBox::Information);
        EXPECT_EQ(shown[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        EXPECT_TRUE(rows().isEmpty());
        // No progress dialog is left open after any row.
        EXPECT_EQ(mapView()->progressDialog(), nullptr);
    }

    // After every bad row, a good reply lists both places and shows no box.
    dialogs().reset();
    server.setDefaultResponse(json(kTwoPlaces));
    ASSERT_TRUE(search("Munich"));
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(rows().size(), 2);
}

TEST_F(LocationSearchTest, StalledReplyEndsInTheFailureWarning)
{
    // The server holds this reply back until releaseStalled. The 300 ms timeout makes the download
    // give up quickly; SetUp puts back 5000.
    TestHttpServer::Response stalled;
    stalled.stall = true;
    server.setDefaultResponse(stalled);
    mapView()->downloader()->setTimeout(300);
    ASSERT_TRUE(search("Munich"));
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Error");
    EXPECT_EQ(shown[0].text, "Error while searching. Note that an internet connection is required.");

    // A late answer changes nothing.
    server.releaseStalled(json(kTwoPlaces));
    // Gives the late reply time to arrive and be handled before the checks.
    QTest::qWait(100);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(boxes().size(), 1u);
}

// Rows 0 to 2 have latitude 95, longitude 200 and no coordinates. Row 3 is a valid place at 0, 0.
const char* const kPlacesOffTheMap = R"([
  {"display_name": "Nowhere North", "lat": "95.0", "lon": "11.5"},
  {"display_name": "Nowhere East", "lat": "48.1", "lon": "200"},
  {"display_name": "No position"},
  {"display_name": "Null Island", "lat": "0", "lon": "0"}
])";
const QString kNoPosition = "This place cannot be shown: the search service gave no valid coordinates for it "
                            "(latitude -90 to 90, longitude -180 to 180).";

// A place whose coordinates are out of range or missing is refused with a message; the
// map is not sent to latitude 0, longitude 0. A place really at 0, 0 is gone to.
TEST_F(LocationSearchTest, PlacesWithoutUsableCoordinatesAreRefused)
{
    server.setDefaultResponse(json(kPlacesOffTheMap));
    ASSERT_TRUE(search("Nowhere"));
    // Places without a position are still listed; only going to them is refused.
    ASSERT_EQ(rows().size(), 4);
    QListWidget* list = ui().searchResultListWidget;
    const MapCore::GeoPoint before = position()->getCenter();
    // Each of the first three rows shows exactly one warning and leaves the centre where it was.
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        dialogs().reset();
        const QPoint place = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, place);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, place);
        const auto shown = boxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, "Error");
        EXPECT_EQ(shown[0].text, kNoPosition);
        EXPECT_EQ(shown[0].icon, QMessageBox::Warning);
        EXPECT_EQ(position()->getCenter(), before);
    }

    // Nor does such a place become a waypoint while a track is edited.
    mapView()->startTrackEditingMode(nullptr);
    dialogs().reset();
    list->setCurrentRow(0);
    window->searchResults_AddAsWaypoint();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, kNoPosition);
    EXPECT_TRUE(dialogs().ofKind(FakeModalDialogs::Kind::Dialog).empty());
    // Editing ends here; TearDown only covers a test that stops early.
    mapView()->stopTrackEditingMode();

    dialogs().reset();
    // Row 3 passes because it has a position, not because of its values, so the map really goes to
    // 0, 0 without a box.
    window->searchResultListViewDoubleClicked(list->model()->index(3, 0));
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(position()->getCenter(), MapCore::GeoPoint(0.0, 0.0));
}

// Names from the service may hold markup: shown exactly as text, never interpreted.
TEST_F(LocationSearchTest, PlaceNamesAreShownAsPlainText)
{
    // Tags, an entity, a link and an image, each of which would change if it were read as rich
    // text.
    const QString hostile = "<b>Bold</b> &amp; <a href=\"https://example.invalid\">link</a><img src=x>";
    QByteArray escaped = hostile.toUtf8();
    // Only the double quotes need escaping for the name to stay one JSON string.
    escaped.replace("\"", "\\\"");
    server.setDefaultResponse(json("[{\"display_name\": \"" + escaped + "\", \"lat\": \"1\", \"lon\": \"2\"}]"));
    ASSERT_TRUE(search("x"));
    // The row holds the exact string: the entity is not turned into "&" and the tags remain.
    EXPECT_EQ(rows(), QStringList({hostile}));

    // The same name as a reverse answer, shown in a box.
    server.setDefaultResponse(json("{\"display_name\": \"" + escaped + "\", \"lat\": \"1\", \"lon\": \"2\"}"));
    ASSERT_TRUE(whatIsHere(QPoint(200, 150)));
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, hostile);
    // The box's PlainText format keeps the markup from being rendered.
    EXPECT_EQ(shown[0].textFormat, Qt::PlainText);
}

// A reply of many places lists the kept number of rows; a name of megabytes is shown cut.
TEST_F(LocationSearchTest, LongRepliesShowWhatIsKept)
{
    // 100001 empty objects, each a place with an empty name. The list stops at MAX_PLACES rows.
    server.setDefaultResponse(json("[" + QByteArray("{},").repeated(100000) + "{}]"));
    ASSERT_TRUE(search("x"));
    EXPECT_EQ(size_t(rows().size()), LocationQueryProcessor::MAX_PLACES);

    // A name of 1000000 characters is shown as its first 1000 followed by one more character, the
    // marker.
    server.setDefaultResponse(json("{\"display_name\": \"" + QByteArray(1000000, 'n') + "\"}"));
    dialogs().reset();
    ASSERT_TRUE(whatIsHere(QPoint(200, 150)));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, QString(1000, QLatin1Char('n')) + QChar(0x2026));
}

TEST_F(LocationSearchTest, WhatIsHereAsksForThePressedPlaceAndShowsTheName)
{
    server.setDefaultResponse(json(R"({"display_name": "Marienplatz, Altstadt, München", "lat": "48.137",
                                       "lon": "11.575"})"));
    const QPoint pixel(300, 200);
    ASSERT_TRUE(whatIsHere(pixel));
    // The pressed pixel is turned into a map point. The path must carry it in sixDigits form, with
    // zoom=18 and addressdetails=0.
    const MapCore::GeoPoint pressed =
        position()->getGeoPointForPosition(float(pixel.x()), float(pixel.y()), false);
    EXPECT_EQ(QString::fromLatin1(lastPath()), "/reverse?format=json&lat=" + sixDigits(pressed.latitude)
                                                   + "&lon=" + sixDigits(pressed.longitude)
                                                   + "&zoom=18&addressdetails=0");
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "What is here?");
    EXPECT_EQ(shown[0].text, "Marienplatz, Altstadt, München");
    EXPECT_EQ(shown[0].icon, QMessageBox::Information);
    // Outside track editing the box belongs to the map view.
    EXPECT_EQ(shown[0].parent, mapView());

    // Replies that give no place end in "Nothing found." under "What is here?". An HTTP status
    // ends in "Error" with its code.
    const struct {
        const char* name;
        TestHttpServer::Response response;
        QString text;
    } failures[] = {
        {"error object", json(R"({"error": "Unable to geocode"})"), "Nothing found."},
        {"not JSON", json("Internal error"), "Nothing found."},
        {"nested deeply", json(QByteArray(100000, '{')), "Nothing found."},
        {"HTTP error", TestHttpServer::status(404), "Error while querying: the server answered 404."},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        dialogs().reset();
        server.setDefaultResponse(c.response);
        ASSERT_TRUE(whatIsHere(pixel));
        const auto boxesShown = boxes();
        ASSERT_EQ(boxesShown.size(), 1u);
        // The title follows from the text: "Error" for texts starting with it, otherwise "What is
        // here?".
        EXPECT_EQ(boxesShown[0].title, QString(c.text.startsWith("Error") ? "Error" : "What is here?"));
        EXPECT_EQ(boxesShown[0].text, c.text);
    }
}

// While a track is edited the answer offers to become a waypoint, and the search list
// has its context menu; otherwise neither.
TEST_F(LocationSearchTest, WaypointOffersOnlyWhileATrackIsEdited)
{
    server.setDefaultResponse(json(kTwoPlaces));
    ASSERT_TRUE(search("Munich"));
    const QPoint inList = ui().searchResultListWidget->visualItemRect(ui().searchResultListWidget->item(0)).center();
    QTest::mouseClick(ui().searchResultListWidget->viewport(), Qt::RightButton, Qt::NoModifier, inList);
    // Without track editing, a right click on the list opens no menu.
    EXPECT_TRUE(dialogs().ofKind(FakeModalDialogs::Kind::Menu).empty());

    std::vector<LocationQueryItem> offered;
    QObject::connect(mapView(), &CustMapViewWidget::sig_addWhatIsHereResultAsWaypoint,
                     [&](const LocationQueryItem& item) { offered.push_back(item); });
    mapView()->startTrackEditingMode(nullptr);
    ASSERT_TRUE(mapView()->isTrackEditing());

    dialogs().reset();
    // While editing, the same click opens a one-entry menu owned by the window, at the click's
    // screen position.
    QTest::mouseClick(ui().searchResultListWidget->viewport(), Qt::RightButton, Qt::NoModifier, inList);
    const auto menus = dialogs().ofKind(FakeModalDialogs::Kind::Menu);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].menuEntries, QStringList({"Add as waypoint"}));
    EXPECT_EQ(menus[0].parent, window.get());
    EXPECT_EQ(menus[0].position, ui().searchResultListWidget->viewport()->mapToGlobal(inList));

    server.setDefaultResponse(json(R"({"display_name": "Viktualienmarkt", "lat": "48.1351", "lon": "11.5762"})"));
    const struct {
        QMessageBox::StandardButton answer;
        size_t offers;
    } answers[] = {{QMessageBox::Yes, 0}, {QMessageBox::No, 1}};
    for (const auto& a : answers) {
        dialogs().reset();
        offered.clear();
        // The fake box returns this queued button.
        dialogs().messageBoxAnswers.push_back(a.answer);
        // The map's menu has "Add waypoint" first while editing.
        ASSERT_TRUE(whatIsHere(QPoint(100, 100)));
        const auto shown = boxes();
        ASSERT_EQ(shown.size(), 1u);
        // While editing, the box has no parent, unlike the map-view parent outside editing.
        EXPECT_EQ(shown[0].parent, nullptr);
        EXPECT_EQ(shown[0].title, "What is here?");
        EXPECT_EQ(shown[0].text, "Viktualienmarkt");
        EXPECT_EQ(shown[0].textFormat, Qt::PlainText);
        EXPECT_EQ(shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(shown[0].buttonTexts.value(QMessageBox::Yes), "Close");
        EXPECT_EQ(shown[0].buttonTexts.value(QMessageBox::No), "Add as waypoint");
        EXPECT_EQ(shown[0].windowFlags, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
        ASSERT_EQ(offered.size(), a.offers);
        if (a.offers) {
            EXPECT_EQ(offered[0].displayName, "Viktualienmarkt");
            EXPECT_DOUBLE_EQ(offered[0].latitude, 48.1351);
            // The emitted item carries the reverse answer's name and coordinates.
            EXPECT_DOUBLE_EQ(offered[0].longitude, 11.5762);
        }
    }
    mapView()->stopTrackEditingMode();
}

// Escape and closing the answer's own box mean its "Close", never "Add as waypoint".
TEST_F(LocationSearchTest, EscapeOrClosingTheWhatIsHereAnswerAddsNoWaypoint)
{
    std::vector<LocationQueryItem> offered;
    QObject::connect(mapView(), &CustMapViewWidget::sig_addWhatIsHereResultAsWaypoint,
                     [&](const LocationQueryItem& item) { offered.push_back(item); });
    mapView()->startTrackEditingMode(nullptr);
    server.setDefaultResponse(json(R"({"display_name": "Viktualienmarkt", "lat": "48.1351", "lon": "11.5762"})"));

    // The fake without an answer gives the box's escape button.
    ASSERT_TRUE(whatIsHere(QPoint(100, 100)));
    ASSERT_EQ(boxes().size(), 1u);
    // Yes is the "Close" button, so the fake's default answer emits nothing.
    EXPECT_EQ(boxes()[0].escapeButton, QMessageBox::Yes);
    EXPECT_TRUE(offered.empty());

    // Escape presses the box's escape button, while close() closes the window without a button.
    // Both must end as "Close".
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "closed");
        offered.clear();
        // The menu still goes through the fake; the answer is Qt's own box.
        dialogs().menuAnswers.push_back("What is here?");
        QTest::mouseClick(mapView(), Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
        // The fake is taken out only after the click, and install returns it so it can be restored
        // at the end. The reply then opens a real box during waitForIdle.
        std::unique_ptr<ModalDialogs> fake = ModalDialogs::install(nullptr);
        bool answered = false;
        // The real box runs its own modal loop inside waitForIdle, so only a timer can reach it.
        // It fires every 20 ms.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* box = qobject_cast<QMessageBox*>(modal);
            // answered makes sure the box is handled once. Any dialog that appears later is
            // rejected, so the loop ends.
            if (box && !answered) {
                answered = true;
                if (escape)
                    QTest::keyClick(box, Qt::Key_Escape);
                else
                    box->close();
            } else if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && answered) {
                // A waypoint dialog would be the fault itself: closed so that it fails, not waits.
                dialog->reject();
            }
        });
        poll.start();
        const bool idle = waitForIdle();
        poll.stop();
        // The fake is restored before the checks, so later tests still run against it.
        ModalDialogs::install(std::move(fake));
        EXPECT_TRUE(idle);
        EXPECT_TRUE(answered) << "the answer was shown";
        EXPECT_TRUE(offered.empty());
    }
    mapView()->stopTrackEditingMode();
}

// Pictures of the window with places listed over the sample map in the default style,
// and of the "What is here?" answer, for a person to look at. Run under xvfb-run with
// QT_QPA_PLATFORM=xcb; the offscreen platform has no screen to grab.
TEST_F(LocationSearchTest, Screenshot)
{
    // missing() says why no picture can be taken, such as an absent map or screen, and the test is
    // skipped then.
    const QString map = AppTest::ScreenPicture::liechtensteinMap();
    if (const QString missing = AppTest::ScreenPicture::missing(map); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ASSERT_TRUE(window->openOfflineMap(map, false));
    server.setDefaultResponse(json(R"([
      {"display_name": "Vaduz, Oberland, 9490, Liechtenstein", "lat": "47.1410", "lon": "9.5209"},
      {"display_name": "Schloss Vaduz, Schlossstrasse, Vaduz, Oberland, 9490, Liechtenstein", "lat": "47.1395",
       "lon": "9.5245"},
      {"display_name": "Vaduz Bahnhof, Schaan, Oberland, 9494, Liechtenstein", "lat": "47.1658", "lon": "9.5089"},
      {"display_name": "<b>Not bold</b> & shown as plain text", "lat": "47.15", "lon": "9.52"}
    ])"));
    // A fixed place and size give pictures of a known extent.
    window->move(0, 0);
    window->resize(1200, 760);
    ASSERT_TRUE(search("Vaduz"));
    ASSERT_EQ(rows().size(), 4);
    QListWidget* list = ui().searchResultListWidget;
    // Row 1 is selected and centred, then the map zooms to 15 around that centre.
    list->setCurrentRow(1);
    window->searchResultListViewDoubleClicked(list->model()->index(1, 0));
    position()->setMapPosition(std::make_shared<MapCore::MapPosition>(position()->getCenter(), 15));
    // Three seconds for the map to draw before the grab.
    QTest::qWait(3000);
    EXPECT_TRUE(AppTest::ScreenPicture::save("location_search.png"));

    server.setDefaultResponse(json(R"({"display_name": "Schloss Vaduz, Schlossstrasse, Vaduz, Oberland, 9490, )"
                                   R"(Liechtenstein", "lat": "47.1395", "lon": "9.5245"})"));
    // The fake dialogs answer the menu; the box that the answer opens is Qt's own.
    dialogs().menuAnswers.push_back("What is here?");
    QTest::mouseClick(mapView(), Qt::RightButton, Qt::NoModifier,
                      QPoint(mapView()->width() / 2, mapView()->height() / 2));
    // The reverse request is in flight, so the box appears only during waitForIdle, while
    // saveWhileBoxShows can capture it.
    ASSERT_EQ(mapView()->pendingRequest(), CustMapViewWidget::ReverseGeocoding);
    EXPECT_TRUE(AppTest::ScreenPicture::saveWhileBoxShows("location_what_is_here.png",
                                                       [&] { EXPECT_TRUE(waitForIdle()); }));
}

// Pictures of the refusal of a place without usable coordinates and of a search that the
// server answered with an error.
TEST_F(LocationSearchTest, ScreenshotOfRefusedPlaceAndServerError)
{
    if (const QString missing = AppTest::ScreenPicture::missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    window->move(0, 0);
    window->resize(1200, 760);
    server.setDefaultResponse(json(kPlacesOffTheMap));
    ASSERT_TRUE(search("Nowhere"));
    // Row 0 has latitude 95, so double-clicking it shows the refusal box captured here.
    EXPECT_TRUE(AppTest::ScreenPicture::saveWhileBoxShows("location_place_without_position.png", [&] {
        window->searchResultListViewDoubleClicked(ui().searchResultListWidget->model()->index(0, 0));
    }));
    // A 500 answer makes the next search end in the server-error box.
    server.setDefaultResponse(TestHttpServer::status(500, "Internal Server Error"));
    EXPECT_TRUE(AppTest::ScreenPicture::saveWhileBoxShows("location_search_server_error.png",
                                                       [&] { EXPECT_TRUE(search("Vaduz")); }));
}

} // namespace
