// The program's window: start-up, opening each kind of map and themes, the recent
// lists, and what a second start restores.
#include "app/CGlobalSettings.h"
#include "app/CustMapViewWidget.h"
#include "app/MainWindow.h"
#include "app/OpenOnlineMapDialog.h"
#include "app/RasterMapDownloaderDialog.h"
#include "app/support/FakeModalDialogs.h"
#include "app/support/GuiTestEnvironment.h"
#include "app/support/MainWindowFixture.h"
#include "app/support/ScreenPicture.h"
#include "core/MapSettings.h"
#include "mapview/MapViewPosition.h"
#include "mapview/support/TestHttpServer.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <utime.h>

#include <ctime>
#include <functional>
#include <memory>

namespace {

using AppTest::FakeModalDialogs;
using AppTest::GuiTestEnvironment;
using AppTest::nearColour;
using MapGeneratorTest::TestHttpServer;

// The one area in every test map lies at this point, so shown positions are checked against
// offsets from it, for example 46.5 + 0.002 as a kept latitude.
constexpr double kWindowLat = 46.5;
constexpr double kWindowLon = 7.5;

// Returns what writeOneAreaMap returns; callers keep it as the map's path.
QString writeMap(const QString& path)
{
    return AppTest::writeOneAreaMap(path, MapCore::GeoPoint(kWindowLat, kWindowLon));
}

// The colour is passed as text, such as "#d02020", and the tests look for the matching qRgb at the
// map's centre.
void writeTheme(const QString& path, const char* colour)
{
    AppTest::writeOneColourTheme(path, QLatin1String(colour));
}

// The theme's modification time is kept in whole seconds: an edit is only seen when
// the time moves on.
void moveModificationTimeForward(const QString& path, int seconds)
{
    struct utimbuf times;
    // Both times are set to now plus the given seconds; with 5 the file looks five seconds newer
    // even when it was rewritten in the same second.
    times.actime = std::time(nullptr) + seconds;
    times.modtime = times.actime;
    // utime returns 0 on success; a failed ASSERT in a void helper only leaves this helper, not
    // the test that called it.
    ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
}

// An SQLite tile database holding every tile of zoom level 2 in one colour.
QString writeTileDatabase(const QString& path, QRgb colour)
{
    // A single 256 by 256 tile, filled with one colour and encoded as PNG in memory, serves as the
    // image for every row.
    QImage tile(256, 256, QImage::Format_ARGB32);
    tile.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    tile.save(&buffer, "PNG");

    sqlite3* db = nullptr;
    // sqlite3_open creates the file when it does not exist.
    EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // The four-column primary key allows only one row for each combination of x, y, z and s.
    sqlite3_exec(db, "CREATE TABLE tiles (x int, y int, z int, s int, image blob, PRIMARY KEY (x,y,z,s))", nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    // Parameters 1 and 2 take x and y and parameter 3 takes the image; each row gets the same
    // fixed z and s.
    sqlite3_prepare_v2(db, "INSERT INTO tiles VALUES (?, ?, 15, 0, ?)", -1, &insert, nullptr);
    // A 4 by 4 grid of x and y, so 16 rows.
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) {
            sqlite3_bind_int(insert, 1, x);
            sqlite3_bind_int(insert, 2, y);
            // With SQLITE_TRANSIENT, SQLite makes its own copy of the PNG bytes before the call
            // returns.
            sqlite3_bind_blob(insert, 3, png.constData(), png.size(), SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
            // Resetting lets the same prepared statement run again; the next pass rebinds all
            // three parameters.
            sqlite3_reset(insert);
        }
    }
    // The statement is finalized before the close, because sqlite3_close refuses while a prepared
    // statement is still open.
    sqlite3_finalize(insert);
    sqlite3_close(db);
    // Handing back the path lets a call be nested, as when the damaged database is built inside a
    // QFile.
    return path;
}

class MainWindowTest : public AppTest::MainWindowFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, before anything here writes into folder or calls seed.
        MainWindowFixture::SetUp();
        mapPath = writeMap(folder.filePath(QStringLiteral("valley.map")));
        // Every window starts on a local map.
        seed({{"lastMapType", 1}, {"lastMapDir", mapPath}});
        // Every seed in this file is followed by this call, and only then by start.
        GuiTestEnvironment::restartSettings();
    }

    // The colour at the map's centre once it is no longer the empty view's background
    // and satisfies the condition; an invalid answer (0) when the time runs out.
    QRgb waitForCentreColour(const std::function<bool(QRgb)>& accept)
    {
        // 0 is the "nothing found" answer, which is why callers compare the result with 0u.
        QRgb centre = 0;
        const bool found = waitForShownMap([&](const QImage& picture) {
            centre = picture.pixel(picture.width() / 2, picture.height() / 2);
            // Near the background grey counts as not drawn yet, whatever accept would say.
            return !nearColour(centre, qRgb(238, 238, 238)) && accept(centre);
        });
        return found ? centre : 0;
    }
    // True once the centre turns near the expected colour before waitForShownMap gives up.
    bool drawsColour(QRgb expected)
    {
        return waitForCentreColour([expected](QRgb c) { return nearColour(c, expected); }) != 0;
    }

    // Set in SetUp; the map every window opens first and the one the recent and failure checks
    // expect to stay.
    QString mapPath;
};

TEST_F(MainWindowTest, StartsWithTheFormsSizeAndHiddenExtras)
{
    // start builds the window from the seeded settings, so a test that changes them calls start
    // afterwards.
    start();
    EXPECT_EQ(window->size(), QSize(1028, 606));
    EXPECT_EQ(window->centralWidget(), mapView());
    // All three are in the form but hidden once the window is running.
    for (QAction* hidden : {ui().actionTest, ui().actionTesselin_Map_support_forum, ui().actionRaster_map_downloader})
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    EXPECT_TRUE(ui().actionOpenMap->isVisible());
    // The form's placeholder separator is gone after start: any entries left are real ones.
    for (QMenu* recent : {ui().menuRecent_maps, ui().menuRecent_styles, ui().menuRecent_tracks}) {
        for (const QAction* entry : recent->actions())
            EXPECT_FALSE(entry->isSeparator()) << recent->objectName().toStdString();
    }
    EXPECT_FALSE(ui().dockWidgetSearch->isHidden());
    EXPECT_FALSE(ui().dockWidgetTracks->isHidden());
    EXPECT_TRUE(ui().dockWidgetTrackEdit->isHidden());
    EXPECT_EQ(window->dockWidgetArea(ui().dockWidgetTracks), Qt::LeftDockWidgetArea);
    // Both docks sit in the left area, so a larger y means the tracks dock is placed below search.
    EXPECT_GT(ui().dockWidgetTracks->y(), ui().dockWidgetSearch->y()) << "tracks below search";
}

TEST_F(MainWindowTest, ShowHideEntriesBringClosedDocksBack)
{
    start();
    // Closing a dock only hides it, so the show/hide entries can bring it back.
    ui().dockWidgetSearch->close();
    EXPECT_TRUE(ui().dockWidgetSearch->isHidden());
    ui().actionShow_hide_search_window->trigger();
    EXPECT_FALSE(ui().dockWidgetSearch->isHidden());
    // A dock that is showing gets hidden by the same entry, so each trigger toggles it.
    ui().actionShow_hide_tracks_window->trigger();
    EXPECT_TRUE(ui().dockWidgetTracks->isHidden());
    ui().actionShow_hide_tracks_window->trigger();
    EXPECT_FALSE(ui().dockWidgetTracks->isHidden());
}

TEST_F(MainWindowTest, RasterMapDownloaderIsOneWindow)
{
    start();
    // Called directly rather than through the menu entry, because the form hides that entry.
    window->actionRasterMapDownloader();
    auto* first = window->findChild<RasterMapDownloaderDialog*>();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    first->close();
    // The second call shows the existing dialog again instead of making a new child.
    window->actionRasterMapDownloader();
    EXPECT_EQ(window->findChildren<RasterMapDownloaderDialog*>().size(), 1);
    EXPECT_TRUE(first->isVisible());
}

TEST_F(MainWindowTest, AboutBoxRunsModally)
{
    start();
    QString title;
    // The queued answer stands in for the user: it records the title and sets Rejected as the
    // dialog's result.
    dialogs().dialogAnswers.push_back([&title](QDialog* dialog) {
        title = dialog->windowTitle();
        return int(QDialog::Rejected);
    });
    ui().actionInfo->trigger();
    EXPECT_EQ(title, QStringLiteral("Info"));
}

TEST_F(MainWindowTest, MapFileOpensAtStartAndDraws)
{
    writeTheme(folder.filePath(QStringLiteral("red.xml")), "#d02020");
    // The theme is seeded as the last one, so the very first drawing already uses red.
    seed({{"lastStyleDir", folder.filePath(QStringLiteral("red.xml"))}});
    GuiTestEnvironment::restartSettings();
    start();
    EXPECT_TRUE(drawsColour(qRgb(0xd0, 0x20, 0x20)));
    EXPECT_TRUE(dialogs().interactions.empty()) << "the start asks nothing";
    // 15 is the map's own starting zoom, which tests 484 and 586 also see.
    EXPECT_EQ(mapView()->getMapViewPosition()->getZoomLevel(), 15);
}

TEST_F(MainWindowTest, MissingLastMapFallsBackToTheOnlineMap)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    server.setDefaultResponse(TestHttpServer::ok(TestHttpServer::pngTile(256, 0xFF2060C0)));
    // The last map file is missing, and the seeded URL holds the %z, %x and %y placeholders the
    // tile requests fill in.
    seed({{"lastMapDir", folder.filePath(QStringLiteral("gone.map"))},
          {"lastOnlineMapUrl", server.url(QStringLiteral("/%z/%x/%y.png"))}});
    GuiTestEnvironment::restartSettings();
    start();
    EXPECT_TRUE(drawsColour(qRgb(0x20, 0x60, 0xC0)));
    EXPECT_TRUE(dialogs().interactions.empty());
    EXPECT_EQ(settings()->lastMapType, 1) << "the next start tries the file again";
    // Proves the blue came from the local server and not from some other source.
    EXPECT_GT(server.requestCount(), 0);
}

TEST_F(MainWindowTest, TileDatabaseOpensAsTypeTwoWhateverItsSuffix)
{
    start();
    // The upper-case .DB suffix shows that the file type is found from the content, not the name.
    const QString database = writeTileDatabase(folder.filePath(QStringLiteral("tiles.DB")), qRgb(0x30, 0xA0, 0x40));
    // Answers are used in queue order: the file dialog takes the path, then the position question
    // takes No.
    dialogs().fileAnswers.push_back({database});
    dialogs().messageBoxAnswers.push_back(QMessageBox::No);
    ui().actionOpenMap->trigger();
    const auto questions = dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, QStringLiteral("Question"));
    EXPECT_EQ(questions[0].text, QStringLiteral("Do you want to keep the current map position?"));
    const auto files = dialogs().ofKind(FakeModalDialogs::Kind::OpenFile);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].title, QStringLiteral("Open offline map"));
    // The open dialog's starting text is compared with the map the window opened at start.
    EXPECT_EQ(files[0].text, mapPath) << "starts at the last map";

    EXPECT_TRUE(drawsColour(qRgb(0x30, 0xA0, 0x40)));
    // Type 2 is what a tile database is stored as, whatever its suffix.
    EXPECT_EQ(settings()->lastMapType, 2);
    EXPECT_EQ(settings()->lastMapDir, database);
    EXPECT_EQ(settings()->recentMaps.first(), database);
}

TEST_F(MainWindowTest, KeepingThePositionAcrossMaps)
{
    start();
    mapView()->getMapViewPosition()->setMapPosition(
        std::make_shared<MapCore::MapPosition>(MapCore::GeoPoint(kWindowLat + 0.002, kWindowLon + 0.003), 16));
    const QString second = writeMap(folder.filePath(QStringLiteral("second.MAP")));
    dialogs().messageBoxAnswers.push_back(QMessageBox::Yes);
    // With true the position question is asked and takes the queued Yes; the calls at 582 and 637
    // pass false and show no dialog.
    ASSERT_TRUE(window->openOfflineMap(second, true));
    auto position = mapView()->getMapViewPosition();
    EXPECT_NEAR(position->getLatitude(), kWindowLat + 0.002, 1e-6);
    EXPECT_NEAR(position->getLongitude(), kWindowLon + 0.003, 1e-6);
    EXPECT_EQ(position->getZoomLevel(), 16);
    EXPECT_EQ(settings()->lastMapType, 1) << "\".MAP\" is a map file too";

    // Answering No puts the view back at the map's own start: 46.5 and zoom 15.
    dialogs().messageBoxAnswers.push_back(QMessageBox::No);
    ASSERT_TRUE(window->openOfflineMap(mapPath, true));
    position = mapView()->getMapViewPosition();
    EXPECT_NEAR(position->getLatitude(), kWindowLat, 1e-6) << "the map's own start";
    EXPECT_EQ(position->getZoomLevel(), 15);
}

// Files a user may pick as a map that cannot be shown: each is refused with its reason
// in one box, before any question, and the map on the screen, its view and the lists
// stay as they were.
TEST_F(MainWindowTest, FailedMapIsReportedWithItsReasonAndTheOpenMapStays)
{
    start();
    // Waits for the map to be drawn at all before the position is moved.
    ASSERT_NE(waitForCentreColour([](QRgb) { return true; }), 0u);
    const MapCore::GeoPoint centre(kWindowLat + 0.001, kWindowLon - 0.002);
    // Zoom 16 and an offset centre are set so that any reset of the view by a failed open would
    // show.
    position()->setMapPosition(std::make_shared<MapCore::MapPosition>(centre, 16));
    const QStringList recent = settings()->recentMaps;

    QFile whole(mapPath);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray map = whole.readAll();
    const QString realMap = AppTest::ScreenPicture::liechtensteinMap();
    QByteArray real;
    // The file is scoped to this if statement and closes right after the read.
    if (QFile realFile(realMap); realFile.open(QIODevice::ReadOnly))
        real = realFile.readAll();

    const QString mapError = QStringLiteral("Error while opening map file!\n\n");
    const QString typeError = QStringLiteral("Error while opening map file! Only Mapsforge (.map) and OSMDroid SQLite "
                                             "(.sdlitedb) offline maps are supported.\n\n");
    const QString cutShort = QStringLiteral("The file is cut short or damaged: its size is not the one its header gives.");
    // A tile database whose first page (its list of tables) a broken copy overwrote.
    QByteArray damagedTiles;
    {
        QFile made(writeTileDatabase(folder.filePath(QStringLiteral("made.sqlitedb")), qRgb(0x30, 0xA0, 0x40)));
        ASSERT_TRUE(made.open(QIODevice::ReadOnly));
        damagedTiles = made.readAll();
        // The file must be longer than 4096 bytes, so that the range replaced below lies inside
        // it.
        ASSERT_GT(damagedTiles.size(), 4096);
        // Bytes 100 to 4095 become 0xFF; the 100-byte SQLite header stays, so the file still looks
        // like SQLite but its first 4096-byte page, the table list, is garbage.
        damagedTiles.replace(100, 3996, QByteArray(3996, '\xff'));
    }
    // "empty.map" has a non-null empty array, so an empty file is written; "gone.map" has a null
    // array, so no file exists at all.
    const struct {
        const char* name;
        QByteArray content; // null: no file
        QString text;
    } cases[] = {
        {"half.map", map.left(map.size() / 2), mapError + cutShort},
        {"real-half.map", real.left(real.size() / 2), mapError + cutShort},
        {"header-only.map", map.left(30), mapError + "The file is cut short: its header is incomplete."},
        {"notes.map", "Shopping list\nbread\nmilk\n", mapError + "The file is not a Mapsforge map file."},
        {"empty.map", QByteArray(""), mapError + "The file is not a Mapsforge map file."},
        {"gone.map", QByteArray(), mapError + "The file does not exist or cannot be read."},
        {"notes.sqlitedb", "Shopping list\n", typeError + "The file is no SQLite tile database."},
        {"damaged.sqlitedb", damagedTiles,
         mapError + "The SQLite tile database is damaged (database disk image is malformed)."},
    };
    for (const auto& c : cases) {
        // real.isEmpty() means the shared map could not be read, so this one case is skipped.
        if (QLatin1String(c.name) == QLatin1String("real-half.map") && real.isEmpty())
            continue; // the shared test data is absent
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QLatin1String(c.name));
        // A null content means no file is written, which is how the missing-file case is made.
        if (!c.content.isNull()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        // Clears the previous case's interactions and queued answers, so ofKind only sees this
        // case's dialogs.
        dialogs().reset();
        dialogs().fileAnswers.push_back({path});
        ui().actionOpenMap->trigger();
        const auto boxes = dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
        // The refusal comes before the position question, so exactly one box is shown, and it is
        // the error.
        ASSERT_EQ(boxes.size(), 1u) << "no question about a map that cannot be shown";
        EXPECT_EQ(boxes[0].title, QStringLiteral("Error"));
        EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
        EXPECT_EQ(boxes[0].text, c.text);

        // The view still shows the old file at the same centre and zoom, and the stored settings
        // and recent list are unchanged.
        EXPECT_EQ(QString::fromStdString(mapView()->mapFile), mapPath);
        EXPECT_EQ(position()->getZoomLevel(), 16);
        EXPECT_NEAR(position()->getLatitude(), centre.latitude, 1e-9);
        EXPECT_NEAR(position()->getLongitude(), centre.longitude, 1e-9);
        EXPECT_EQ(settings()->recentMaps, recent);
        EXPECT_EQ(settings()->lastMapDir, mapPath);
        EXPECT_EQ(settings()->lastMapType, 1);
    }
    // The loop only inspected state, so this checks that the old map is still actually drawn.
    EXPECT_NE(waitForCentreColour([](QRgb) { return true; }), 0u) << "the map is still drawn";

    dialogs().reset();
    // notes.map is left over from the loop; with false the call just returns false and shows no
    // box.
    EXPECT_FALSE(window->openOfflineMap(folder.filePath(QStringLiteral("notes.map")), false));
    EXPECT_TRUE(dialogs().interactions.empty()) << "silent when not interactive";
}

TEST_F(MainWindowTest, PositionQuestionOnlyWhileAMapIsOpen)
{
    start();
    // A map that failed to open leaves the view without one.
    ASSERT_FALSE(mapView()->switchMapGenerator(MapGenerator::MapJobProcessor::MAP_TYPE_VECTOR_FILE, -1, window.get(),
                                               folder.filePath(QStringLiteral("gone.map")).toStdString()));
    ASSERT_TRUE(mapView()->mapFile.empty());
    MapCore::MapSettings::getInstance()->startMapPosition =
        std::make_shared<MapCore::MapPosition>(MapCore::GeoPoint(10.0, 20.0), 3);

    dialogs().fileAnswers.push_back({mapPath});
    ui().actionOpenMap->trigger();
    // With no map open there is nothing to keep, so no question is asked.
    EXPECT_TRUE(dialogs().ofKind(FakeModalDialogs::Kind::MessageBox).empty()) << "no position to keep";
    EXPECT_EQ(QString::fromStdString(mapView()->mapFile), mapPath);
    EXPECT_NEAR(position()->getLatitude(), kWindowLat, 1e-6) << "the map's own start";
    EXPECT_EQ(position()->getZoomLevel(), 15);

    const QString second = writeMap(folder.filePath(QStringLiteral("second.map")));
    dialogs().fileAnswers.push_back({second});
    // Now that a map is open, the same menu action asks, and Yes answers it.
    dialogs().messageBoxAnswers.push_back(QMessageBox::Yes);
    ui().actionOpenMap->trigger();
    const auto questions = dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, QStringLiteral("Do you want to keep the current map position?"));
}

TEST(RecentList, PutsThePathFirstOnceAndKeepsEleven)
{
    QStringList list;
    // Adds twelve paths, 0 to 11; the list is capped at 11, so the first one added, 0, falls out.
    for (int i = 0; i < 12; ++i)
        MainWindow::addToRecentList(list, QStringLiteral("/maps/%1.map").arg(i));
    ASSERT_EQ(list.size(), 11);
    EXPECT_EQ(list.first(), QStringLiteral("/maps/11.map"));
    EXPECT_EQ(list.last(), QStringLiteral("/maps/1.map"));

    // A path already in the list moves to the front rather than being added twice.
    MainWindow::addToRecentList(list, QStringLiteral("/maps/5.map"));
    EXPECT_EQ(list.size(), 11);
    EXPECT_EQ(list.first(), QStringLiteral("/maps/5.map"));
    EXPECT_EQ(list.count(QStringLiteral("/maps/5.map")), 1);

    // The list is 5, 11, 10, … 2, 1 here; adding 5.MAP as a new entry puts it first and drops 1
    // from the end.
    MainWindow::addToRecentList(list, QStringLiteral("/maps/5.MAP"));
    EXPECT_EQ(list.size(), 11) << "a path differing in case is another entry; the oldest goes";
    EXPECT_EQ(list.mid(0, 2), (QStringList{"/maps/5.MAP", "/maps/5.map"}));
}

TEST_F(MainWindowTest, RecentMenusShowFileNamesAndReopen)
{
    // Same file name in another folder, so the menu text alone cannot tell the two apart.
    const QString other = folder.filePath(QStringLiteral("sub/valley.map"));
    QDir().mkpath(folder.filePath(QStringLiteral("sub")));
    writeMap(other);
    start();
    // Opened in this order so that mapPath ends up newest, first in the list.
    ASSERT_TRUE(window->openOfflineMap(other, false));
    ASSERT_TRUE(window->openOfflineMap(mapPath, false));
    EXPECT_EQ(settings()->recentMaps, (QStringList{mapPath, other}));
    const QList<QAction*> entries = ui().menuRecent_maps->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("valley.map"));
    EXPECT_EQ(entries[1]->text(), QStringLiteral("valley.map"));
    // The full path travels in the action's data, and that is what a trigger reopens.
    EXPECT_EQ(entries[1]->data().toString(), other);

    // Reopening from the recent menu asks the position question, which No answers.
    dialogs().messageBoxAnswers.push_back(QMessageBox::No);
    entries[1]->trigger();
    // The reopened map moves to the front of the list.
    EXPECT_EQ(settings()->recentMaps, (QStringList{other, mapPath}));
    EXPECT_EQ(settings()->lastMapDir, other);
}

TEST_F(MainWindowTest, ThemeOpenReloadAndResetChangeTheTiles)
{
    start();
    const QString theme = folder.filePath(QStringLiteral("style.xml"));
    writeTheme(theme, "#d02020");
    dialogs().fileAnswers.push_back({theme});
    ui().actionOpenStyle->trigger();
    EXPECT_TRUE(drawsColour(qRgb(0xd0, 0x20, 0x20)));
    EXPECT_EQ(settings()->recentStyles, QStringList{theme});
    EXPECT_EQ(settings()->lastStyleDir, theme);
    const auto files = dialogs().ofKind(FakeModalDialogs::Kind::OpenFile);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].title, QStringLiteral("Open Mapsforge XML theme"));
    // The label is the file dialog's name filter, limiting the choice to .xml files.
    EXPECT_EQ(files[0].label, QStringLiteral("Mapsforge XML theme (*.xml)"));
    ASSERT_EQ(ui().menuRecent_styles->actions().size(), 1);
    EXPECT_EQ(ui().menuRecent_styles->actions()[0]->text(), QStringLiteral("style.xml"));

    writeTheme(theme, "#2040d0");
    // The rewrite may fall within the same second as the first write, so the time is moved forward
    // for the reload to see the new file.
    moveModificationTimeForward(theme, 5);
    ui().actionReloadTheme->trigger();
    EXPECT_TRUE(drawsColour(qRgb(0x20, 0x40, 0xd0)));

    ui().actionReset_theme->trigger();
    // Accepts any drawn colour other than the two theme colours, since the default style's colour
    // is not fixed here.
    const QRgb reset = waitForCentreColour(
        [](QRgb c) { return !nearColour(c, qRgb(0x20, 0x40, 0xd0)) && !nearColour(c, qRgb(0xd0, 0x20, 0x20)); });
    EXPECT_NE(reset, 0u) << "the default style draws the area in its own colour";
    // After a reset, the folder of the last theme, ending in a separator, is what is kept.
    EXPECT_EQ(settings()->lastStyleDir, CGlobalSettings::checkPathEndsWithSeparator(folder.path()));
    EXPECT_EQ(settings()->recentStyles, QStringList{theme}) << "the default style stays out of the list";
    const auto* engine = MapCore::MapSettings::getInstance();
    EXPECT_EQ(engine->themeFile, engine->defaultThemeFile);

    // A reload with the default theme in use adds the default file at the front of the recent
    // list.
    ui().actionReloadTheme->trigger();
    EXPECT_EQ(settings()->recentStyles.first(), QString::fromStdString(engine->defaultThemeFile));
}

TEST_F(MainWindowTest, ResetThemeLeavesADirectoryInLastStyleDir)
{
    start();
    const QString sub = folder.filePath(QStringLiteral("styles"));
    // Each stored value goes through one reset: a file gives its folder, a folder ending in "/"
    // stays, and a path without a trailing "/" is taken as a file whose parent folder is kept.
    const struct {
        QString stored;
        QString expected;
    } cases[] = {
        {sub + QStringLiteral("/style.xml"), sub + QLatin1Char('/')},
        {sub + QLatin1Char('/'), sub + QLatin1Char('/')},
        {sub, folder.path() + QLatin1Char('/')},
    };
    for (const auto& c : cases) {
        settings()->lastStyleDir = c.stored;
        ui().actionReset_theme->trigger();
        EXPECT_EQ(settings()->lastStyleDir, c.expected) << c.stored.toStdString();
    }
    // A reset never adds anything to the recent themes.
    EXPECT_TRUE(settings()->recentStyles.isEmpty());
    EXPECT_TRUE(dialogs().interactions.empty()) << "the default style opens";
}

// Files a user may pick as a theme that are no theme: each is refused with its reason
// in one box, and the theme, the map and the recent list stay, also at the next start.
TEST_F(MainWindowTest, FileThatIsNoThemeIsRefusedWithItsReasonAndTheOldOneStays)
{
    start();
    const QString theme = folder.filePath(QStringLiteral("style.xml"));
    writeTheme(theme, "#d02020");
    // Arguments true and false open it with dialogs shown, the same as the map calls with true.
    ASSERT_TRUE(window->openThemeFile(theme, true, false));
    EXPECT_TRUE(drawsColour(qRgb(0xd0, 0x20, 0x20)));
    const QStringList recent = settings()->recentStyles;

    const QString error = QStringLiteral("Error while Mapsforge XML render theme.\n\n");
    // Only the start and end of each reason are fixed; the middle of the invalid-XML text is never
    // compared.
    const struct {
        const char* name;
        QByteArray content; // null: no file
        QString reasonStart;
        QString reasonEnd;
    } cases[] = {
        {"none.xml", QByteArray(), "The file does not exist or cannot be read.", ""},
        {"empty.xml", QByteArray(""), "The file is not valid XML: ", " at line 1."},
        {"notes.xml", "Shopping list\nbread\n", "The file is not valid XML: ", " at line 1."},
        {"cut.xml", "<?xml version=\"1.0\"?>\n<rendertheme version=\"1\">\n  <rule e=\"way\" k=\"*\" v=\"*\">\n",
         "The file is not valid XML: ", " at line 4."},
        {"track.xml", "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\">\n  <trk/>\n</gpx>\n",
         "The file is XML but no render theme: its root element is \"gpx\", not \"rendertheme\".", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QLatin1String(c.name));
        if (!c.content.isNull()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        dialogs().reset();
        dialogs().fileAnswers.push_back({path});
        ui().actionOpenStyle->trigger();
        const auto boxes = dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, QStringLiteral("Error"));
        EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
        EXPECT_TRUE(boxes[0].text.startsWith(error + c.reasonStart)) << boxes[0].text.toStdString();
        EXPECT_TRUE(boxes[0].text.endsWith(c.reasonEnd)) << boxes[0].text.toStdString();
        EXPECT_EQ(settings()->recentStyles, recent);
        // The last good theme stays both in the settings and in the engine.
        EXPECT_EQ(settings()->lastStyleDir, theme);
        EXPECT_EQ(MapCore::MapSettings::getInstance()->themeFile, theme.toStdString());
    }
    EXPECT_TRUE(drawsColour(qRgb(0xd0, 0x20, 0x20)));
    // Restarting proves that the refused files were never stored as the theme to start with.
    restart();
    EXPECT_TRUE(drawsColour(qRgb(0xd0, 0x20, 0x20))) << "the next start draws with the last good theme";
}

// On a machine without a documents folder the settings name that missing folder as the
// last theme place, and every save writes it back.
TEST_F(MainWindowTest, WithoutADocumentsFolderTheDefaultThemeStaysAtEveryStart)
{
    const QString documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
    // The documents folder must lie under the test's temporary root, so deleting it touches only
    // test data.
    ASSERT_TRUE(documents.startsWith(GuiTestEnvironment::temporaryRoot())) << documents.toStdString();
    ASSERT_TRUE(QDir(documents).removeRecursively());
    // Three starts in a row, each saving the settings again, so the missing folder is written back
    // each time.
    start();
    restart();
    restart();
    EXPECT_EQ(MapCore::MapSettings::getInstance()->themeFile, MapCore::MapSettings::getInstance()->defaultThemeFile);
    ui().actionReloadTheme->trigger();
    // The reload opens the default theme without asking, and its file then becomes the only recent
    // entry.
    EXPECT_TRUE(dialogs().interactions.empty());
    EXPECT_EQ(settings()->recentStyles,
              QStringList{QString::fromStdString(MapCore::MapSettings::getInstance()->defaultThemeFile)});
}

TEST_F(MainWindowTest, RecentMenusOwnTheirEntries)
{
    start();
    const QString theme = folder.filePath(QStringLiteral("style.xml"));
    writeTheme(theme, "#d02020");
    ASSERT_TRUE(window->openThemeFile(theme, true, false));
    // Counts every action in the whole tree, the recent menus' entries included.
    const int actions = window->findChildren<QAction*>().size();
    // Each reload rebuilds the recent menus; 50 times shows whether old entries pile up.
    for (int i = 0; i < 50; ++i)
        ui().actionReloadTheme->trigger();
    // Same count as before, so every rebuild deleted the entries it replaced.
    EXPECT_EQ(window->findChildren<QAction*>().size(), actions);
    EXPECT_EQ(ui().menuRecent_styles->actions().size(), 1);
    EXPECT_EQ(ui().menuRecent_maps->actions().size(), 1);
    EXPECT_TRUE(dialogs().interactions.empty());
}

TEST_F(MainWindowTest, OnlineMapFromTheDialogDrawsFromTheLocalServer)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    server.setDefaultResponse(TestHttpServer::ok(TestHttpServer::pngTile(256, 0xFFC08020)));
    start();
    const QString url = server.url(QStringLiteral("/tiles/%z/%x/%y.png"));
    // The queued answer fills the dialog's two fields, presses accept in code and returns the
    // result that set.
    dialogs().dialogAnswers.push_back([&url](QDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("edtMapUrl"))->setText(url);
        dialog->findChild<QLineEdit*>(QStringLiteral("edtUserAgent"))->setText(QStringLiteral("Test agent"));
        static_cast<OpenOnlineMapDialog*>(dialog)->acceptedPressed();
        return dialog->result();
    });
    ui().actionOnline_map->trigger();
    EXPECT_TRUE(drawsColour(qRgb(0xC0, 0x80, 0x20)));
    // Type 3 marks an online map.
    EXPECT_EQ(settings()->lastMapType, 3);
    EXPECT_EQ(settings()->lastOnlineMapUrl, url);
    EXPECT_EQ(MapCore::MapSettings::getInstance()->userAgent, "Test agent");
    ASSERT_GT(server.requestCount(), 0);
    // The request path comes from the URL pattern, so the /tiles/ prefix shows the entered URL was
    // used.
    EXPECT_TRUE(server.requests().first().path.startsWith("/tiles/"));

    // Cancelling changes nothing.
    dialogs().dialogAnswers.push_back([](QDialog*) { return int(QDialog::Rejected); });
    // The dialog is rejected, so the URL entered earlier stays as it was.
    ui().actionOnline_map->trigger();
    EXPECT_EQ(settings()->lastOnlineMapUrl, url);
}

TEST_F(MainWindowTest, SecondStartRestoresWindowDocksPositionAndMap)
{
    start();
    // Waits for the first drawing, so the window is fully up before it is changed.
    ASSERT_NE(waitForCentreColour([](QRgb) { return true; }), 0u);
    window->resize(900, 560);
    ui().dockWidgetTracks->close();
    mapView()->getMapViewPosition()->setMapPosition(
        std::make_shared<MapCore::MapPosition>(MapCore::GeoPoint(kWindowLat + 0.001, kWindowLon - 0.002), 17));
    // Destroying the window is what saves its state, as the settings read after the restart show.
    window.reset();

    GuiTestEnvironment::restartSettings();
    EXPECT_TRUE(settings()->hideTrackDockWidget);
    EXPECT_FALSE(settings()->hideSearchDockWidget);
    start();
    EXPECT_EQ(window->size(), QSize(900, 560));
    EXPECT_TRUE(ui().dockWidgetTracks->isHidden());
    EXPECT_FALSE(ui().dockWidgetSearch->isHidden());
    EXPECT_TRUE(ui().dockWidgetTrackEdit->isHidden());
    auto position = mapView()->getMapViewPosition();
    ASSERT_TRUE(position);
    EXPECT_NEAR(position->getLatitude(), kWindowLat + 0.001, 1e-6);
    EXPECT_NEAR(position->getLongitude(), kWindowLon - 0.002, 1e-6);
    EXPECT_EQ(position->getZoomLevel(), 17);
    EXPECT_EQ(QString::fromStdString(mapView()->mapFile), mapPath);
    // The latitude field shows up to 11 significant digits, so 46.501 appears as "46.501".
    EXPECT_EQ(ui().edtLatitude->text(), QString::number(kWindowLat + 0.001, 'g', 11));
}

TEST_F(MainWindowTest, PositionIsForgottenWhenNotRemembered)
{
    // rememberMapPosition is off, so the store should not be marked as holding a position.
    seed({{"rememberMapPosition", false}});
    GuiTestEnvironment::restartSettings();
    start();
    window.reset();
    // Reads the stored settings directly, under the same organization and application names the
    // program uses.
    QSettings store{QString::fromLatin1(CGlobalSettings::ORGANIZATION_NAME),
                    QString::fromLatin1(CGlobalSettings::APPLICATION_NAME)};
    EXPECT_FALSE(store.value(QStringLiteral("positionIsDefined")).toBool());
}

// Pictures of the boxes that refuse a map or a theme, for a person to look at. Run under
// xvfb-run with QT_QPA_PLATFORM=xcb; the offscreen platform has no screen to grab.
TEST_F(MainWindowTest, ScreenshotsOfRefusedMapsAndThemes)
{
    // Skips with the reason when the screen grab cannot work in this environment.
    if (const QString missing = AppTest::ScreenPicture::missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    start();
    window->move(0, 0);
    // Waits until the map has been drawn, so it shows behind each box.
    ASSERT_NE(waitForCentreColour([](QRgb) { return true; }), 0u);
    QFile whole(mapPath);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray map = whole.readAll();
    const struct {
        const char* name;
        QByteArray content;
        const char* picture;
    } files[] = {
        {"cut.map", map.left(map.size() / 2), "map_cut_short_box.png"},
        {"notes.map", "Shopping list\n", "map_not_a_map_box.png"},
        {"notes.xml", "Shopping list\n", "theme_not_xml_box.png"},
        {"track.xml", "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"/>\n", "theme_not_a_theme_box.png"},
    };
    for (const auto& f : files) {
        const QString path = folder.filePath(QLatin1String(f.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(f.content);
        file.close();
        // The suffix alone decides whether the file is opened as a map or as a theme.
        const bool isMap = path.endsWith(QLatin1String(".map"));
        // Passes code that opens the file with dialogs shown, so that the refusal box comes up.
        EXPECT_TRUE(AppTest::ScreenPicture::saveWhileBoxShows(QLatin1String(f.picture), [&] {
            if (isMap)
                window->openOfflineMap(path, true);
            else
                window->openThemeFile(path, true, false);
        })) << f.picture;
    }
}

TEST_F(MainWindowTest, ScreenshotOfTheWindow)
{
    start();
    ASSERT_NE(waitForCentreColour([](QRgb) { return true; }), 0u);
    // Waits another 200 ms after the first drawing before the window is grabbed.
    QTest::qWait(200);
    // grab renders the window into an image, which is saved to ScreenPicture's folder.
    EXPECT_TRUE(window->grab().save(AppTest::ScreenPicture::folder() + "/main_window.png"));
}

} // namespace
