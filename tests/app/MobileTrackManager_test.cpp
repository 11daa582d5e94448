// The track database manager: opening and creating databases (also ones the mobile
// editions wrote), the two lists and their menus, renaming, adding, deleting, importing
// and exporting tracks and waypoints, every database failure reported, and handing the
// selection to the main window's map.
#include "app/CGlobalSettings.h"
#include "app/CustMapViewWidget.h"
#include "app/EditOnlineMapsDBDialog.h"
#include "app/MainWindow.h"
#include "app/MobileTrackManagerDialog.h"
#include "app/TracksListWidget.h"
#include "app/WaypointEditDialog.h"
#include "app/support/ListRows.h"
#include "app/support/FakeModalDialogs.h"
#include "app/support/GuiTestEnvironment.h"
#include "app/support/MainWindowFixture.h"
#include "app/support/ScreenPicture.h"
#include "app/support/UrlRecorder.h"
#include "core/GpsTrack.h"
#include "core/SqliteDatabase.h"
#include "core/SqliteStatement.h"
#include "core/SqliteTransaction.h"
#include "core/TrackPoint.h"
#include "core/TrackSegment.h"
#include "core/TrackWayPoint.h"
#include "mapview/MapViewPosition.h"
#include "trackreader/TrackManager.h"
#include "trackreader/support/FormattedTrackDb.h"
#include "trackreader/support/TrackFileTestHelpers.h"
#include "ui_EditOnlineMapsDBDialog.h"
#include "ui_MainWindow.h"
#include "ui_MobileTrackManagerDialog.h"
#include "ui_WaypointEditDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using AppTest::FakeModalDialogs;
using AppTest::GuiTestEnvironment;
using MapTrack::GpsTrack;
using MapTrack::TrackWayPoint;
using Kind = FakeModalDialogs::Kind;
using Interaction = FakeModalDialogs::Interaction;

// Builds an in-memory track with one segment of four points and one waypoint per name. Each point
// steps 0.001 north, 0.002 east, one metre up and 60 s later. Each waypoint steps 0.01 further
// north. For example, lat 45.75 with {"Boat", "Pier"} gives points at 45.750 to 45.753 and
// waypoints at 45.76 and 45.77. The description "about <name>" lets the rename test check that
// renaming leaves it alone.
std::shared_ptr<GpsTrack> makeTrack(const std::string& name, int64_t time, double lat, double lon,
                                    const std::vector<std::string>& waypointNames)
{
    auto track = std::make_shared<GpsTrack>();
    track->name = name;
    track->description = "about " + name;
    track->time = time;
    auto segment = std::make_shared<MapTrack::TrackSegment>();
    // Four points, because the tests that read tracks back count exactly four in the first
    // segment.
    for (int i = 0; i < 4; ++i) {
        segment->addTrackPoint(std::make_shared<MapTrack::TrackPoint>(lat + i * 0.001, lon + i * 0.002, 400.0f + i,
                                                                      time + i * 60, -1.0f, -1, 0.0f, -1));
    }
    track->segments.push_back(segment);
    // Waypoint i sits 0.01 × (i + 1) north of the track's start, so no waypoint lies on a track
    // point and each one has its own latitude.
    for (size_t i = 0; i < waypointNames.size(); ++i) {
        track->waypoints.push_back(std::make_shared<TrackWayPoint>(lat + 0.01 * double(i + 1), lon, 500.0f,
                                                                   time, waypointNames[i], "", -1, true));
    }
    return track;
}

// Every database operation syncs its file; in memory that costs nothing, on a loaded
// disk seconds per test.
QString mobileDbFolderPattern()
{
    // Uses the memory-backed /dev/shm only if it exists as a writable folder; otherwise falls back
    // to the system temp folder. QTemporaryDir replaces the trailing XXXXXX with a unique suffix,
    // so tests running side by side get separate folders.
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable())
        return QStringLiteral("/dev/shm/tesselin-mobiledb-XXXXXX");
    return QDir::tempPath() + QStringLiteral("/tesselin-mobiledb-XXXXXX");
}

QString testTracksDir()
{
    // TESSELIN_TESTDATA_DIR is a build-time string macro joined to the literal. The sample test
    // skips itself when the resulting folder does not exist.
    return QStringLiteral(TESSELIN_TESTDATA_DIR "/tracks");
}

using AppTest::rowsOf;

// Clears first so that exactly the given rows end up selected. setSelected leaves the current row
// untouched, which lets tests make the current and the selected track differ.
void selectRows(QListWidget* list, const std::vector<int>& rows)
{
    list->clearSelection();
    for (const int row : rows)
        list->item(row)->setSelected(true);
}

// Returns an empty string when the file cannot be opened, so a missing export fails the contains
// checks instead of stopping the test.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A failed open records a fatal gtest failure but returns only from this helper. Truncate makes
// the write replace a database file in place, even while a connection to it is open.
void writeText(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Writes a minimal GPX file: one `<wpt>` per name, then one track of two fixed points. Waypoint i
// gets latitude "46.4" followed by i, so three names give 46.40, 46.41 and 46.42, all at lon
// 13.75. Returns the path so callers can build the file inline in an answer list.
QString smallGpx(const QString& path, const QString& trackName, const QStringList& waypointNames = {})
{
    QString body = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n");
    // The index is substituted before the name, so a `%` in a waypoint name is never read as a
    // placeholder for the index.
    for (int i = 0; i < waypointNames.size(); ++i)
        body += QStringLiteral("<wpt lat=\"46.4%1\" lon=\"13.75\"><name>%2</name></wpt>\n").arg(i).arg(waypointNames[i]);
    body += QStringLiteral("<trk><name>%1</name><trkseg>\n"
                           "<trkpt lat=\"46.4412\" lon=\"13.7523\"><ele>1200</ele></trkpt>\n"
                           "<trkpt lat=\"46.4450\" lon=\"13.7600\"><ele>1300</ele></trkpt>\n"
                           "</trkseg></trk></gpx>\n")
                .arg(trackName);
    writeText(path, body.toUtf8());
    return path;
}

// One track of `points` points in one segment, generated.
QString writeLongTrackGpx(const QString& path, const QString& trackName, int points)
{
    // Builds the whole file in memory: one segment of `points` points, each 1e-6 further north and
    // 2e-6 further east, with elevation cycling through 800..1299. For example, i = 3 gives lat
    // "46.0000030", lon "13.5000060", ele 803.
    QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                      "<trk><name>"
        + trackName.toUtf8() + "</name><trkseg>\n";
    // About 80 bytes per point line, reserved up front so the 200000-point file is not reallocated
    // over and over as it grows.
    body.reserve(points * 80);
    for (int i = 0; i < points; ++i) {
        body += "<trkpt lat=\"" + QByteArray::number(46.0 + i * 1e-6, 'f', 7) + "\" lon=\""
            + QByteArray::number(13.5 + i * 2e-6, 'f', 7) + "\"><ele>" + QByteArray::number(800 + i % 500)
            + "</ele></trkpt>\n";
    }
    body += "</trkseg></trk></gpx>\n";
    writeText(path, body);
    return path;
}

// Rows of the table as the file holds them, read past the dialog; -1 when unreadable.
int64_t storedRowCount(const QString& database, const std::string& table)
{
    // Opens a second, read-only connection, so the count shows only what the dialog's connection
    // has committed, not its open work. Returns -1 if the open fails or COUNT(*) yields no row.
    // The table name is pasted into the SQL, so callers pass fixed names only.
    MapCore::SqliteDatabase db;
    if (!db.open(database.toStdString(), MapCore::SqliteDatabase::OpenMode::ReadOnly).ok())
        return -1;
    MapCore::SqliteStatement count = db.prepare("SELECT COUNT(*) FROM " + table);
    return count.step().isRow() ? count.columnInt64(0) : -1;
}

// Runs the action as the progress box's value (the files done) reaches the number, on
// the window's thread while the work waits to start the next file.
void atFilesDone(QProgressDialog* box, int filesDone, const std::function<void()>& action)
{
    // The QProgressDialog's bar carries the files-done value. Matching on it lets a test act
    // exactly between two files.
    auto* bar = box->findChild<QProgressBar*>();
    ASSERT_TRUE(bar);
    // The box is the connection's context, so the connection ends when the box goes away. Each
    // call adds its own connection, so several file counts can be watched on one box. An action
    // runs only when its own number is reached.
    QObject::connect(bar, &QProgressBar::valueChanged, box, [filesDone, action](int value) {
        if (value == filesDone)
            action();
    });
}

// Accepts a waypoint editor after letting the test fill it in.
std::function<int(QDialog*)> acceptWaypoint(const std::function<void(Ui_WaypointEditDialog&)>& fill)
{
    // Returns an answer for the fake modal dialogs' dialogAnswers queue: the fake calls it in
    // place of exec and uses its return value as the result. If the dialog is not a waypoint
    // editor, it counts as a failure and answers Rejected. Otherwise the test's fill runs on the
    // form, then the editor's accept handling runs before Accepted is returned.
    return [fill](QDialog* dialog) {
        auto* editor = qobject_cast<WaypointEditDialog*>(dialog);
        EXPECT_TRUE(editor);
        if (!editor)
            return int(QDialog::Rejected);
        fill(*editor->form());
        editor->handleAcceptInternal();
        return int(QDialog::Accepted);
    };
}

// Each test gets a new temporary folder and a new dialog with no database open.
class MobileTrackManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder member is built before SetUp, so its validity is checked here; the pattern is
        // printed if creation failed.
        ASSERT_TRUE(folder.isValid()) << mobileDbFolderPattern().toStdString();
        // The settings object is shared by all tests. Pointing lastTrackDir at this test's folder
        // is what makes the import dialogs start there, as the import test checks.
        CGlobalSettings::getInstance()->lastTrackDir = folder.path();
        dialog = std::make_unique<MobileTrackManagerDialog>(nullptr);
    }
    // Destroys the dialog, and with it any open database connection, while the temporary folder
    // still exists.
    void TearDown() override { dialog.reset(); }

    Ui_MobileTrackManagerDialog& ui() { return *dialog->form(); }
    FakeModalDialogs& dialogs() { return GuiTestEnvironment::dialogs(); }
    QString path(const QString& name) { return folder.filePath(name); }
    // Null until a database has been opened or created; a cancelled create leaves it null.
    std::shared_ptr<MapTrack::TrackManager> manager() { return dialog->getTrackManager(); }

    // Opens through "Open file", as the user does.
    void open(const QString& database)
    {
        // The fake file dialog takes the next queued answer. With an empty queue it acts as
        // cancelled, which the tests use to exercise cancel paths.
        dialogs().fileAnswers.push_back({database});
        ui().btnOpenFile->click();
    }
    // A database as the mobile editions write it: "Lake" (oldest, waypoints "Boat" and
    // "Pier"), "Ridge "up"" (one waypoint) and "Hut" (newest, none), and two bookmarks.
    QString mobileDatabase(const QString& name = QStringLiteral("mobile.sqlite"))
    {
        // The three tracks' times rise from Lake to Hut, so the newest-first list reads Hut,
        // Ridge, Lake. The double quotes in "Ridge "up"" are listed as single quotes. Both
        // bookmarks belong to no track (id -1); "Work" is stored as invisible.
        const QString file = path(name);
        TestSupport::FormattedTrackDb db(file.toStdString());
        EXPECT_TRUE(db.isOpen());
        // createSchema(true) lays out the tables as the mobile editions write them; the dialog
        // must read that layout.
        db.createSchema(true);
        EXPECT_GE(db.addTrack(*makeTrack("Lake", 1400000000, 45.75, 14.37, {"Boat", "Pier"})), 0);
        EXPECT_GE(db.addTrack(*makeTrack("Ridge \"up\"", 1400100000, 46.43, 13.75, {"Top"})), 0);
        EXPECT_GE(db.addTrack(*makeTrack("Hut", 1400200000, 46.40, 13.70, {})), 0);
        EXPECT_GE(db.addWaypoint(TrackWayPoint(47.0, 15.0, 300.0f, 0, "Home", "", -1, true), -1), 0);
        EXPECT_GE(db.addWaypoint(TrackWayPoint(47.1, 15.1, 310.0f, 0, "Work", "", -1, false), -1), 0);
        return file;
    }
    // All message boxes recorded so far, questions and errors alike, in the order they were shown.
    std::vector<Interaction> messages() { return dialogs().ofKind(Kind::MessageBox); }
    QString lastMessage()
    {
        const auto boxes = messages();
        return boxes.empty() ? QString() : boxes.back().text;
    }
    // Reads through the dialog's own manager, so it checks what the database holds rather than
    // what the list shows. Its order matches the list rows in the rename test.
    std::vector<std::shared_ptr<GpsTrack>> storedTracks()
    {
        std::vector<std::shared_ptr<GpsTrack>> tracks;
        EXPECT_TRUE(manager()->getListOfTracksFromDB(tracks));
        return tracks;
    }
    // A trackId of -1 reads the bookmarks.
    std::vector<std::shared_ptr<TrackWayPoint>> storedWaypoints(int64_t trackId)
    {
        std::vector<std::shared_ptr<TrackWayPoint>> waypoints;
        EXPECT_TRUE(manager()->getWaypointsFromDB(waypoints, false, trackId));
        return waypoints;
    }
    // Checks all three boxes, so a state where only some of them are enabled passes neither this
    // nor groupsDisabled.
    bool groupsEnabled()
    {
        return ui().groupBoxTracks->isEnabled() && ui().groupBoxWaypoints->isEnabled()
            && ui().groupBoxOptions->isEnabled();
    }
    bool groupsDisabled()
    {
        return !ui().groupBoxTracks->isEnabled() && !ui().groupBoxWaypoints->isEnabled()
            && !ui().groupBoxOptions->isEnabled();
    }

    // The pattern is chosen when the fixture is built, so every test of this fixture uses the same
    // kind of folder.
    QTemporaryDir folder{mobileDbFolderPattern()};
    std::unique_ptr<MobileTrackManagerDialog> dialog;
};

TEST_F(MobileTrackManagerTest, FormStartsWithoutADatabase)
{
    // The opening state: fixed title and size, both lists allowing extended selection, the working
    // boxes off, and only the open, create and info buttons usable.
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Mobile Database Manager"));
    EXPECT_EQ(dialog->size(), QSize(640, 480));
    EXPECT_EQ(ui().cbxShowBookmarks->text(), QStringLiteral("Show global waypoints (\"Bookmarks\")"));
    EXPECT_EQ(ui().listTracks->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(ui().listWaypoints->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(groupsDisabled());
    EXPECT_TRUE(ui().btnOpenFile->isEnabled() && ui().btnCreateNewDB->isEnabled() && ui().btnInfo->isEnabled());
    // The list boxes keep the width their spacers ask for.
    dialog->show();
    // The widths are only measurable once the dialog is shown and laid out.
    EXPECT_GE(ui().groupBoxTracks->width(), 271);
    EXPECT_GE(ui().groupBoxWaypoints->width(), 271);
}

TEST_F(MobileTrackManagerTest, CreatingANewDatabaseMakesItsTablesAndRemembersIt)
{
    // A cancelled dialog does nothing.
    ui().btnCreateNewDB->click();
    // Nothing was queued for the save dialog, so it was cancelled: no manager, boxes still off.
    EXPECT_TRUE(groupsDisabled());
    EXPECT_FALSE(manager());

    const QString file = path("new.sqlite");
    dialogs().fileAnswers.push_back({file});
    ui().btnCreateNewDB->click();
    const auto saves = dialogs().ofKind(Kind::SaveFile);
    // Two save dialogs were recorded, the cancelled one and this one, so the titles are read from
    // the second.
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[1].title, QStringLiteral("Create Tesselin Map database"));
    EXPECT_EQ(saves[1].label, QStringLiteral("Tesselin Map database (*.sqlite *.db)"));
    EXPECT_TRUE(messages().empty()) << lastMessage().toStdString();
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(groupsEnabled());
    EXPECT_EQ(ui().listTracks->count(), 0);
    // The created file becomes the remembered database straight away.
    EXPECT_EQ(CGlobalSettings::getInstance()->lastMobileDatabaseFile, file);

    // The choice is stored at once and is where the next dialog starts.
    GuiTestEnvironment::restartSettings();
    EXPECT_EQ(CGlobalSettings::getInstance()->lastMobileDatabaseFile, file);
    // Replacing the dialog closes the first one. The new dialog's open dialog starts at the
    // remembered file, as its text shows.
    dialog = std::make_unique<MobileTrackManagerDialog>(nullptr);
    ui().btnOpenFile->click();
    const auto opens = dialogs().ofKind(Kind::OpenFile);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].title, QStringLiteral("Open Tesselin Map database"));
    EXPECT_EQ(opens[0].text, file);
}

TEST_F(MobileTrackManagerTest, AMobileDatabaseListsItsTracksWaypointsAndBookmarks)
{
    // "Create new" on an existing file opens it with its contents.
    dialogs().fileAnswers.push_back({mobileDatabase()});
    // A save answer naming an existing file opens that file with its contents intact.
    ui().btnCreateNewDB->click();
    ASSERT_TRUE(messages().empty()) << lastMessage().toStdString();
    ASSERT_TRUE(groupsEnabled());

    // Newest first, each row carrying its entry's index.
    EXPECT_EQ(rowsOf(ui().listTracks), (QStringList{"Hut", "Ridge 'up'", "Lake"}));
    // Each row's UserRole holds its index into the dialog's listed tracks; here that index equals
    // the row number.
    for (int i = 0; i < ui().listTracks->count(); ++i)
        EXPECT_EQ(ui().listTracks->item(i)->data(Qt::UserRole).toUInt(), unsigned(i));
    EXPECT_EQ(ui().listTracks->currentRow(), -1);
    EXPECT_TRUE(ui().listTracks->selectedItems().isEmpty());
    EXPECT_EQ(ui().listWaypoints->count(), 0);
    bool hasTrack = true;
    // With no current row, the id is 0 and hasTrack comes back false.
    EXPECT_EQ(dialog->getCurrentTrackId(&hasTrack), 0);
    EXPECT_FALSE(hasTrack);

    // Row 2 is Lake, the oldest track, whose waypoints fill the second list.
    ui().listTracks->setCurrentRow(2);
    EXPECT_EQ(rowsOf(ui().listWaypoints), (QStringList{"Boat", "Pier"}));
    EXPECT_EQ(dialog->getCurrentTrackId(&hasTrack), dialog->listedTracks()[2]->dbRowId);
    EXPECT_TRUE(hasTrack);

    // Bookmarks, the invisible one too, while the track box is off.
    ui().cbxShowBookmarks->setChecked(true);
    EXPECT_FALSE(ui().groupBoxTracks->isEnabled());
    EXPECT_EQ(rowsOf(ui().listWaypoints), (QStringList{"Home", "Work"}));
    EXPECT_EQ(dialog->getCurrentTrackId(&hasTrack), -1);
    EXPECT_TRUE(hasTrack);
    // Unchecking restores the current track's waypoints.
    ui().cbxShowBookmarks->setChecked(false);
    EXPECT_TRUE(ui().groupBoxTracks->isEnabled());
    EXPECT_EQ(rowsOf(ui().listWaypoints), (QStringList{"Boat", "Pier"}));

    // Selected tracks come complete, in the list's selection order; selected waypoints
    // are handed over themselves in a track of their own.
    selectRows(ui().listTracks, {1, 2});
    std::vector<std::shared_ptr<GpsTrack>> selected;
    dialog->getSelectedTracks(selected);
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0]->name, "Ridge 'up'");
    EXPECT_EQ(selected[1]->name, "Lake");
    ASSERT_EQ(selected[1]->segments.size(), 1u);
    EXPECT_EQ(selected[1]->segments[0]->points.size(), 4u);
    EXPECT_EQ(selected[1]->waypoints.size(), 2u);

    selectRows(ui().listWaypoints, {1});
    // The waypoints are packed into a track named "Waypoints" with no segments. The shared_ptr
    // comparison is by pointer, so the listed objects themselves are handed over, not copies.
    const auto waypointTrack = dialog->getSelectedWaypoints();
    EXPECT_EQ(waypointTrack->name, "Waypoints");
    EXPECT_TRUE(waypointTrack->segments.empty());
    ASSERT_EQ(waypointTrack->waypoints.size(), 1u);
    EXPECT_EQ(waypointTrack->waypoints[0], dialog->listedWaypoints()[1]);
}

// A track or bookmark holding a value past the bound of the file's values is left out,
// the rest listed, and the user told which.
TEST_F(MobileTrackManagerTest, ARowPastTheValueBoundIsLeftOutOfItsListAndTold)
{
    // The extra rows are written into the finished file over a separate connection, which the
    // inner scope closes before the dialog opens the file.
    const QString file = mobileDatabase();
    {
        TestSupport::FormattedTrackDb db(file.toStdString());
        // SQLite's printf with `%.*c` repeats the character the given number of times, giving a
        // text one byte past the dialog's bound.
        const std::string longText =
            "printf('%.*c', " + std::to_string(MapTrack::TrackManager::kMaxValueBytes + 1) + ", 'x')";
        // Row ids 40 and 50 are fixed here so the messages can name them.
        ASSERT_TRUE(db.run("INSERT INTO TRACKS (track_id, track_name) VALUES (40, " + longText + ")"));
        ASSERT_TRUE(db.run("INSERT INTO POI (poi_id, track_id, poi_name, poi_desc, poi_visible) VALUES (50, -1, "
                           "'Long', " + longText + ", 1)"));
    }
    open(file);
    EXPECT_EQ(rowsOf(ui().listTracks), (QStringList{"Hut", "Ridge 'up'", "Lake"}));
    // Listing the tracks reports the long track once; the long bookmark is not read until
    // bookmarks are shown.
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, QStringLiteral("Error"));
    const QString bound = QStringLiteral(", which holds a value longer than 4 MiB, the most this program reads.");
    EXPECT_EQ(messages()[0].text, QStringLiteral("Some tracks of the database could not be listed.\n\nNot listed: the "
                                                 "track of row id 40")
                                      + bound);

    // Showing the bookmarks lists the short ones and reports the long one in a second message.
    ui().cbxShowBookmarks->setChecked(true);
    EXPECT_EQ(rowsOf(ui().listWaypoints), (QStringList{"Home", "Work"}));
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[1].text, QStringLiteral("Some waypoints of the database could not be listed.\n\nNot listed: "
                                                 "the bookmark of row id 50")
                                      + bound);
}

TEST_F(MobileTrackManagerTest, ASecondOpeningReplacesTheFirstAndAFailedOneLeavesNothingUsable)
{
    // Sets up a current track and the bookmark view so the test can see the next opening reset
    // both.
    open(mobileDatabase());
    ui().listTracks->setCurrentRow(0);
    ui().cbxShowBookmarks->setChecked(true);
    const auto firstManager = manager();

    // other.db does not exist yet. Opening it gives a usable empty database with a new manager,
    // bookmarks unchecked and both lists cleared.
    open(path("other.db"));
    EXPECT_NE(manager(), firstManager);
    EXPECT_FALSE(ui().cbxShowBookmarks->isChecked());
    EXPECT_EQ(ui().listTracks->count(), 0);
    EXPECT_EQ(ui().listWaypoints->count(), 0);
    EXPECT_TRUE(groupsEnabled());

    open(mobileDatabase("again.sqlite"));
    ASSERT_EQ(ui().listTracks->count(), 3);
    ui().listTracks->setCurrentRow(2);
    ASSERT_EQ(ui().listWaypoints->count(), 2);
    EXPECT_TRUE(messages().empty());

    const QString broken = path("broken.db");
    // 4096 bytes of 'x' are not a SQLite database, so this opening fails.
    writeText(broken, QByteArray(4096, 'x'));
    open(broken);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, QStringLiteral("Error"));
    EXPECT_EQ(messages()[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(messages()[0].text.startsWith(QStringLiteral("Error while opening Tesselin Map database file.")))
        << messages()[0].text.toStdString();
    // After the failure nothing from the previous database can still be used: boxes off, lists and
    // listed tracks empty.
    EXPECT_TRUE(groupsDisabled());
    EXPECT_EQ(ui().listTracks->count(), 0);
    EXPECT_EQ(ui().listWaypoints->count(), 0);
    EXPECT_TRUE(dialog->listedTracks().empty());
    // The failed file is not remembered; the last database that opened successfully stays.
    EXPECT_EQ(CGlobalSettings::getInstance()->lastMobileDatabaseFile, path("again.sqlite"));
}

TEST_F(MobileTrackManagerTest, ContextMenusOfferWhatTheSelectionAllows)
{
    // A disabled list opens no menu.
    dialog->listTracksRightMouseButtonPressed(QPoint(5, 5));
    dialog->listWaypointsRightMouseButtonPressed(QPoint(5, 5));
    EXPECT_TRUE(dialogs().ofKind(Kind::Menu).empty());

    open(mobileDatabase());
    // The four menus cover: two tracks selected, one track selected, the waypoint list without a
    // current track, and the waypoint list with Lake current and a waypoint selected.
    selectRows(ui().listTracks, {0, 1});
    dialog->listTracksRightMouseButtonPressed(QPoint(30, 40));
    selectRows(ui().listTracks, {1});
    dialog->listTracksRightMouseButtonPressed(QPoint(30, 40));
    dialog->listWaypointsRightMouseButtonPressed(QPoint(30, 40));
    ui().listTracks->setCurrentRow(2);
    selectRows(ui().listWaypoints, {0});
    dialog->listWaypointsRightMouseButtonPressed(QPoint(30, 40));

    const auto menus = dialogs().ofKind(Kind::Menu);
    ASSERT_EQ(menus.size(), 4u);
    EXPECT_EQ(menus[0].position, QPoint(30, 40));
    // With two tracks selected there is no "Rename"; with one, it leads the menu.
    EXPECT_EQ(menus[0].menuEntries,
              (QStringList{"Add empty track", "Select all", "Export selected...", "Remove selected..."}));
    EXPECT_EQ(menus[1].menuEntries,
              (QStringList{"Rename", "Add empty track", "Select all", "Export selected...", "Remove selected..."}));
    // No current track and no bookmarks: nowhere to add a waypoint.
    EXPECT_EQ(menus[2].menuEntries, (QStringList{"Select all", "Export selected...", "Remove selected..."}));
    EXPECT_EQ(menus[3].menuEntries, (QStringList{"Edit waypoint", "Add new waypoint", "Select all",
                                                 "Export selected...", "Remove selected..."}));

    // Answering a menu picks that entry, so "Select all" selects all three tracks.
    dialogs().menuAnswers.push_back(QStringLiteral("Select all"));
    dialog->listTracksRightMouseButtonPressed(QPoint(30, 40));
    EXPECT_EQ(ui().listTracks->selectedItems().size(), 3);
}

TEST_F(MobileTrackManagerTest, RenameActsOnTheSelectedTrackAndTakesAnyText)
{
    open(mobileDatabase());
    // The current row is another track than the one selected, as after a ctrl-click.
    ui().listTracks->setCurrentRow(0);
    selectRows(ui().listTracks, {1});
    dialogs().menuAnswers.push_back(QStringLiteral("Rename"));
    dialogs().textAnswers.push_back(QStringLiteral("Grat ✓"));
    dialog->listTracksRightMouseButtonPressed(QPoint(1, 1));

    const auto texts = dialogs().ofKind(Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].title, QStringLiteral("Rename track"));
    EXPECT_EQ(texts[0].label, QStringLiteral("New name"));
    // The name is shown as listed, with the single quotes.
    EXPECT_EQ(texts[0].text, QStringLiteral("Ridge 'up'"));
    EXPECT_EQ(texts[0].windowFlags,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::FramelessWindowHint);
    // After a rename the list is rebuilt: the new name is in place and no row is current.
    EXPECT_EQ(rowsOf(ui().listTracks), (QStringList{"Hut", "Grat ✓", "Lake"}));
    const auto stored = storedTracks();
    EXPECT_EQ(stored[1]->name, "Grat ✓");
    EXPECT_EQ(stored[1]->description, "about Ridge 'up'") << "the description stays";
    EXPECT_EQ(ui().listTracks->currentRow(), -1);

    // Cancel changes nothing; an empty text is a name like any other.
    selectRows(ui().listTracks, {0});
    // No text answer is queued, so the text dialog is cancelled and the name stays.
    dialog->slot_renameTrack();
    EXPECT_EQ(storedTracks()[0]->name, "Hut");
    dialogs().textAnswers.push_back(QStringLiteral(""));
    // An empty answer is accepted and stored as the name.
    dialog->slot_renameTrack();
    EXPECT_EQ(storedTracks()[0]->name, "");
    EXPECT_EQ(rowsOf(ui().listTracks), (QStringList{"", "Grat ✓", "Lake"}));

    // A double click renames the track clicked, which is then the one selected.
    ui().listTracks->setCurrentRow(2);
    dialogs().textAnswers.push_back(QStringLiteral("Jezero"));
    // The double click is given row 2's index after that row was made current and selected, so row
    // 2 is renamed.
    dialog->listTracksDoubleClicked(ui().listTracks->model()->index(2, 0));
    EXPECT_EQ(storedTracks()[2]->name, "Jezero");

    // Nothing or several selected: nothing to rename.
    const size_t asked = dialogs().ofKind(Kind::Text).size();
    ui().listTracks->clearSelection();
    dialog->slot_renameTrack();
    selectRows(ui().listTracks, {0, 1});
    dialog->slot_renameTrack();
    EXPECT_EQ(dialogs().ofKind(Kind::Text).size(), asked);
    EXPECT_TRUE(messages().empty());
}

TEST_F(MobileTrackManagerTest, EmptyTracksAreAddedAndSelectedTracksDeleted)
{
    open(mobileDatabase());
    dialogs().textAnswers.push_back(QStringLiteral("Plan"));
    // The name dialog is prefilled with "Track name"; the answer "Plan" replaces it.
    dialog->slot_addEmptyTrack();
    const auto texts = dialogs().ofKind(Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].title, QStringLiteral("Add track"));
    EXPECT_EQ(texts[0].label, QStringLiteral("Track name"));
    EXPECT_EQ(texts[0].text, QStringLiteral("Track name"));
    // The new track heads the list even though its time is 0 and the others have later times.
    ASSERT_EQ(rowsOf(ui().listTracks), (QStringList{"Plan", "Hut", "Ridge 'up'", "Lake"}));
    const auto plan = manager()->getFullTrackFromDB(dialog->listedTracks()[0]->dbRowId);
    ASSERT_TRUE(plan);
    // An empty track has time 0 and no segments.
    EXPECT_EQ(plan->time, 0);
    EXPECT_TRUE(plan->segments.empty());
    dialog->slot_addEmptyTrack(); // cancelled
    EXPECT_EQ(ui().listTracks->count(), 4);

    // Deleting asks first; No keeps everything.
    const int64_t lakeId = dialog->listedTracks()[3]->dbRowId;
    selectRows(ui().listTracks, {0, 3});
    // No answer is queued, so the question is answered No and all four tracks stay.
    dialog->listTracksRemovePressed();
    const auto questions = messages();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, QStringLiteral("Warning"));
    EXPECT_EQ(questions[0].text,
              QStringLiteral("Do you really want to delete the selected tracks? This cannot be undone."));
    EXPECT_EQ(questions[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(ui().listTracks->count(), 4);

    dialogs().messageBoxAnswers.push_back(QMessageBox::Yes);
    // With Yes, rows 0 and 3 (Plan and Lake) go.
    dialog->listTracksRemovePressed();
    EXPECT_EQ(rowsOf(ui().listTracks), (QStringList{"Hut", "Ridge 'up'"}));
    EXPECT_TRUE(storedWaypoints(lakeId).empty()) << "a track's waypoints go with it";
    EXPECT_EQ(storedWaypoints(-1).size(), 2u) << "bookmarks stay";

    // The Delete key in the list asks the same; with nothing selected Yes only reloads.
    ui().listTracks->clearSelection();
    dialogs().messageBoxAnswers.push_back(QMessageBox::Yes);
    // The key press raises the third question. With nothing selected, Yes deletes nothing and the
    // list still holds two tracks.
    QTest::keyClick(ui().listTracks, Qt::Key_Delete);
    EXPECT_EQ(messages().size(), 3u);
    EXPECT_EQ(ui().listTracks->count(), 2);
}

TEST_F(MobileTrackManagerTest, ImportStopsOrGoesOnAfterAnUnreadableFile)
{
    const QString first = smallGpx(path("first.gpx"), "First", {"Spring"});
    const QString unreadable = path("notes.v2.txt");
    writeText(unreadable, "not a track");
    const QString third = smallGpx(path("third.gpx"), "Third");

    struct Case {
        QMessageBox::StandardButton answer;
        QStringList expected;
    };
    // No keeps importing after the unreadable file, so Third is stored too and, being newer, is
    // listed above First. Yes stops after First.
    for (const Case& c : {Case{QMessageBox::No, {"Third", "First"}}, Case{QMessageBox::Yes, {"First"}}}) {
        // Clears the interactions of the previous round so that index 0 is this round's dialog.
        dialogs().reset();
        // The answer's enum value names the database, so each round imports into a new file.
        open(path(QStringLiteral("import-%1.sqlite").arg(int(c.answer))));
        dialogs().fileAnswers.push_back({first, unreadable, third});
        dialogs().messageBoxAnswers.push_back(c.answer);
        ui().btnImportTrack->click();

        const auto imports = dialogs().ofKind(Kind::OpenFiles);
        ASSERT_EQ(imports.size(), 1u);
        EXPECT_EQ(imports[0].title, QStringLiteral("Import GPS track(s)"));
        EXPECT_EQ(imports[0].label,
                  QStringLiteral("GPS track file (*.gpx *.kml *.kmz);;GPX (*.gpx);;KML (*.kml);;KMZ (*.kmz)"));
        // The import dialog starts in the lastTrackDir that SetUp set.
        EXPECT_EQ(imports[0].text, folder.path());
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].title, QStringLiteral("Error"));
        EXPECT_EQ(messages()[0].text,
                  QStringLiteral("Error while loading file: notes. Do you want to cancel the import now?"));
        EXPECT_EQ(messages()[0].buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(rowsOf(ui().listTracks), c.expected);
    }
    // The imported track keeps its waypoints.
    ui().listTracks->setCurrentRow(0);
    EXPECT_EQ(rowsOf(ui().listWaypoints), QStringList{"Spring"});
}

// The import runs beside the window's event loop: a lock on the database that only a
// timer of the window's thread lifts would keep the first file out otherwise. Cancel
// counts between files: the files done stay whole, the rest is not read; the question of
// an unreadable file comes after the file before it is stored.
TEST_F(MobileTrackManagerTest, ImportRunsBesideTheEventLoopAndCancelsBetweenFiles)
{
    const QString database = path("transfer.sqlite");
    open(database);
    // Only a bound for a failing run: the timer lifts the lock at once.
    manager()->databaseBusyTimeoutMs = 60000;
    // Enough points that the first file takes noticeable work, and its stored point count proves
    // it was committed whole.
    constexpr int kLongTrackPoints = 200000;
    const QString longFile = writeLongTrackGpx(path("long.gpx"), "Long", kLongTrackPoints);
    // Unreadable: gone between the choice and the import, and no track file at all.
    const QString gone = path("gone.gpx");
    const QString later = path("later.txt");
    writeText(later, "not a track");
    const QString small = smallGpx(path("small.gpx"), "Small");

    // A second connection opens an IMMEDIATE transaction, which holds the write lock, so the
    // import's first write has to wait.
    MapCore::SqliteDatabase holder;
    ASSERT_TRUE(holder.open(database.toStdString()).ok());
    auto lock = std::make_unique<MapCore::SqliteTransaction>(holder);
    ASSERT_TRUE(lock->begin(MapCore::SqliteTransaction::Mode::Immediate).ok());
    bool lockLifted = false;
    // A zero-delay timer runs only when this thread's event loop processes events, so the lock is
    // lifted only if the import keeps that loop running.
    QTimer::singleShot(0, [&] {
        lock.reset();
        lockLifted = true;
    });

    // The sentinel values -1 and 99 show whether the first-file action ran at all.
    int64_t pointsWhenSecondFileStarted = -1;
    size_t questionsWhenSecondFileStarted = 99;
    // The fake calls this watcher with the progress box as soon as the import creates it.
    dialogs().progressWatcher = [&](QProgressDialog* box) {
        atFilesDone(box, 1, [&] {
            // Read over a separate connection when the first file is counted done: all 200000
            // points are already committed, and the question about gone.gpx has not been asked
            // yet.
            pointsWhenSecondFileStarted = storedRowCount(database, "TRACK_POINT");
            questionsWhenSecondFileStarted = messages().size();
        });
        // The user presses Cancel once two files are done.
        atFilesDone(box, 2, [box] {
            auto* cancel = box->findChild<QPushButton*>();
            ASSERT_TRUE(cancel);
            cancel->click();
        });
    };
    dialogs().interactions.clear();
    dialogs().fileAnswers.push_back({longFile, gone, later, small});
    dialogs().messageBoxAnswers.push_back(QMessageBox::No);
    ui().btnImportTrack->click();

    EXPECT_TRUE(lockLifted) << "the window's timers ran during the import";
    std::vector<Kind> met;
    for (const Interaction& interaction : dialogs().interactions)
        met.push_back(interaction.kind);
    // Exactly one question was asked, for gone.gpx. later.txt raised none because it was never
    // read.
    ASSERT_EQ(met, (std::vector<Kind>{Kind::OpenFiles, Kind::Progress, Kind::MessageBox}));
    const Interaction& progress = dialogs().interactions[1];
    EXPECT_EQ(progress.title, QStringLiteral("Import GPS track(s)"));
    EXPECT_EQ(progress.parent, dialog.get());
    // The box's first label names the first file and the total of four.
    EXPECT_EQ(progress.text, QStringLiteral("Importing long.gpx (file 1 of 4)"));
    EXPECT_EQ(lastMessage(), QStringLiteral("Error while loading file: gone. Do you want to cancel the import now?"));
    EXPECT_EQ(pointsWhenSecondFileStarted, kLongTrackPoints);
    EXPECT_EQ(questionsWhenSecondFileStarted, 0u);

    EXPECT_EQ(rowsOf(ui().listTracks), QStringList{"Long"});
    // One track, one segment and all its points: the cancelled run left no partial rows.
    EXPECT_EQ(storedRowCount(database, "TRACKS"), 1);
    EXPECT_EQ(storedRowCount(database, "TRACK_SEGMENT"), 1);
    EXPECT_EQ(storedRowCount(database, "TRACK_POINT"), kLongTrackPoints);
}

// The progress box names each file as it is: as plain text (a label would lay out a
// name that begins with a tag as rich text and load its pictures, of any size), and with
// a "%2" or "%3" of the name left as it is rather than filled with the count.
TEST_F(MobileTrackManagerTest, ImportProgressShowsFileNamesAsPlainText)
{
    // The first name holds an image tag, the second holds "%2" and "%3", which a chain of arg
    // calls would fill with the counts.
    const QStringList names = {
        QStringLiteral("<img src=\"data:;base64,PHN2ZyB3aWR0aD0iMjAwIiBoZWlnaHQ9IjIwMCIvPg==\">.gpx"),
        QStringLiteral("Loop %2 of %3.gpx"),
    };
    QStringList files;
    for (const QString& name : names)
        files << smallGpx(path(name), "Track");
    open(path("names.sqlite"));

    QStringList shown;
    QList<Qt::TextFormat> formats;
    dialogs().progressWatcher = [&](QProgressDialog* box) {
        // Records the label text and the text format of each QLabel in the box. One format per
        // look shows the box has a single label.
        const auto look = [&shown, &formats, box] {
            shown << box->labelText();
            for (const QLabel* label : box->findChildren<QLabel*>())
                formats << label->textFormat();
        };
        // Looks once when the box appears and again after the first file, capturing both file
        // labels.
        look();
        atFilesDone(box, 1, look);
    };
    dialogs().fileAnswers.push_back(files);
    ui().btnImportTrack->click();

    EXPECT_EQ(shown, (QStringList{"Importing " + names[0] + " (file 1 of 2)",
                                  "Importing " + names[1] + " (file 2 of 2)"}));
    EXPECT_EQ(formats, (QList<Qt::TextFormat>{Qt::PlainText, Qt::PlainText}));
    // Both files hold a track named "Track", so both rows read the same.
    EXPECT_EQ(rowsOf(ui().listTracks), (QStringList{"Track", "Track"}));
}

// Import every sample track file into a new database, rename every track, export them
// as GPX into a folder and one by one as KML, import both sets into new databases: the
// same tracks come back.
TEST_F(MobileTrackManagerTest, SampleFilesSurviveImportRenameExportAndImportAgain)
{
    const QDir samples(testTracksDir());
    if (!samples.exists())
        GTEST_SKIP() << "test data absent: " << testTracksDir().toStdString();
    QStringList files;
    QStringList expectedFailures;
    std::vector<std::shared_ptr<GpsTrack>> read;
    // Sorted by name for a fixed import order. Each sample is also read directly, so the test
    // knows which tracks should be stored and which files should raise a question.
    for (const QString& name : samples.entryList(QDir::Files, QDir::Name)) {
        const QString file = samples.filePath(name);
        files << file;
        if (auto track = MapTrack::TrackManager::openFile(file.toStdString()))
            read.push_back(track);
        else
            expectedFailures << QStringLiteral("Error while loading file: %1. Do you want to cancel the import now?")
                                    .arg(QFileInfo(file).baseName());
    }
    ASSERT_FALSE(read.empty());

    open(path("samples.sqlite"));
    dialogs().fileAnswers.push_back(files);
    ui().btnImportTrack->click(); // every unreadable file answered No: go on
    QStringList failures;
    for (const auto& box : messages())
        failures << box.text;
    // The import must raise exactly one question per file that openFile could not read, and in the
    // same order.
    EXPECT_EQ(failures, expectedFailures);
    const int count = ui().listTracks->count();
    ASSERT_EQ(count, int(read.size()));
    for (int row = 0; row < count; ++row)
        EXPECT_EQ(ui().listTracks->item(row)->text().toStdString(), read[size_t(count - 1 - row)]->name) << row;

    for (int row = 0; row < count; ++row) {
        selectRows(ui().listTracks, {row});
        // Zero-padded two-digit numbers make each name unique: row 3 becomes "Sample 03 ✓".
        dialogs().textAnswers.push_back(QStringLiteral("Sample %1 ✓").arg(row, 2, 10, QLatin1Char('0')));
        dialog->slot_renameTrack();
    }
    // The renamed tracks are read back in full and keyed by name. Equal map and read sizes confirm
    // the names are unique.
    std::map<std::string, std::shared_ptr<GpsTrack>> originals;
    for (const auto& listed : dialog->listedTracks()) {
        auto full = manager()->getFullTrackFromDB(listed->dbRowId);
        ASSERT_TRUE(full);
        originals[full->name] = full;
    }
    ASSERT_EQ(originals.size(), read.size());

    // GPX into one folder: names from the tracks' times, clashes numbered.
    const QString gpxFolder = path("gpx");
    ASSERT_TRUE(QDir().mkpath(gpxFolder));
    // With several tracks selected, export asks for a folder, not a file name, and writes one file
    // per track.
    ui().listTracks->selectAll();
    dialogs().fileAnswers.push_back({gpxFolder});
    dialog->slot_exportTracks();
    const auto directories = dialogs().ofKind(Kind::Directory);
    ASSERT_EQ(directories.size(), 1u);
    EXPECT_EQ(directories[0].title, QStringLiteral("Select a target folder"));
    QStringList gpxFiles;
    for (const QString& name : QDir(gpxFolder).entryList(QDir::Files, QDir::Name))
        gpxFiles << QDir(gpxFolder).filePath(name);
    // Each track gets its own file in the folder.
    EXPECT_EQ(gpxFiles.size(), count);

    // KML one by one. A KML track is named after its file when read.
    QStringList kmlFiles;
    std::map<std::string, std::string> nameOfKmlTrack;
    // Selecting one track at a time makes export ask for a file name, whose .kml suffix sets the
    // format.
    for (int row = 0; row < count; ++row) {
        selectRows(ui().listTracks, {row});
        kmlFiles << path(QStringLiteral("track-%1.kml").arg(row));
        // Maps a file name such as "track-2.kml" to the list name at row 2. Reading a KML file
        // names its track after the file, so this map leads back to the original.
        nameOfKmlTrack[QFileInfo(kmlFiles.back()).fileName().toStdString()] =
            ui().listTracks->item(row)->text().toStdString();
        dialogs().fileAnswers.push_back({kmlFiles.back()});
        dialog->slot_exportTracks();
    }
    // Only the one-by-one exports used a save dialog; the folder export used the folder dialog.
    EXPECT_EQ(dialogs().ofKind(Kind::SaveFile).size(), size_t(count));
    // The message count has not grown past the import's expected questions, so no export reported
    // an error.
    EXPECT_EQ(messages().size(), size_t(expectedFailures.size())) << lastMessage().toStdString();

    struct Round {
        const char* database;
        QStringList files;
        bool compareTimesAndWaypoints;
    };
    // GPX keeps names, times and waypoints, so they are compared directly. KML tracks are matched
    // through the file-name map, and times and waypoints are left out of the comparison.
    for (const Round& round : {Round{"from-gpx.sqlite", gpxFiles, true}, Round{"from-kml.sqlite", kmlFiles, false}}) {
        const size_t messagesBefore = messages().size();
        open(path(round.database));
        dialogs().fileAnswers.push_back(round.files);
        ui().btnImportTrack->click();
        // Importing the exported files must raise no new message.
        EXPECT_EQ(messages().size(), messagesBefore) << round.database << ": " << lastMessage().toStdString();
        ASSERT_EQ(ui().listTracks->count(), count) << round.database;
        for (const auto& listed : dialog->listedTracks()) {
            const auto back = manager()->getFullTrackFromDB(listed->dbRowId);
            ASSERT_TRUE(back);
            const auto original = originals.find(
                round.compareTimesAndWaypoints ? back->name : nameOfKmlTrack[back->name]);
            ASSERT_NE(original, originals.end()) << round.database << ": " << back->name;
            TestSupport::expectSameTracks(*original->second, *back, round.compareTimesAndWaypoints,
                                          round.compareTimesAndWaypoints,
                                          std::string(round.database) + " " + back->name);
        }
    }
}

TEST_F(MobileTrackManagerTest, FolderExportNamesFilesByTimeAndNeverOverwrites)
{
    // The time is built from a local date and time, as the file names are.
    const int64_t t = QDateTime(QDate(2014, 5, 3), QTime(17, 45, 9)).toSecsSinceEpoch();
    const QString file = path("rides.sqlite");
    {
        TestSupport::FormattedTrackDb db(file.toStdString());
        db.createSchema(true);
        // Two "Ride" tracks share a time, and "Later" is one second newer.
        db.addTrack(*makeTrack("Ride", t, 46.0, 14.0, {}));
        db.addTrack(*makeTrack("Ride", t, 46.1, 14.1, {}));
        db.addTrack(*makeTrack("Later", t + 1, 46.2, 14.2, {}));
    }
    open(file);
    const QString out = path("out");
    ASSERT_TRUE(QDir().mkpath(out));
    // A file already holds the name "Later" would get; it must survive.
    writeText(out + "/2014-05-03 17_45_10.gpx", "keep");

    ui().listTracks->selectAll();
    dialogs().fileAnswers.push_back({out}); // no trailing separator
    dialog->slot_exportTracks();
    EXPECT_TRUE(messages().empty()) << lastMessage().toStdString();
    // The second "Ride" gets " (2)", and "Later" gets " (2)" because its plain name was taken. The
    // names use "yyyy-MM-dd hh_mm_ss".
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name),
              (QStringList{"2014-05-03 17_45_09 (2).gpx", "2014-05-03 17_45_09.gpx", "2014-05-03 17_45_10 (2).gpx",
                           "2014-05-03 17_45_10.gpx"}));
    EXPECT_EQ(readText(out + "/2014-05-03 17_45_10.gpx"), QStringLiteral("keep"));
    // Both Ride files hold Ride, and the (2) file of 17_45_10 holds Later, so no track was written
    // under another's name.
    for (const char* name : {"2014-05-03 17_45_09.gpx", "2014-05-03 17_45_09 (2).gpx"}) {
        const auto track = MapTrack::TrackManager::openFile((out + "/" + name).toStdString());
        ASSERT_TRUE(track) << name;
        EXPECT_EQ(track->name, "Ride");
    }
    const auto later = MapTrack::TrackManager::openFile((out + "/2014-05-03 17_45_10 (2).gpx").toStdString());
    ASSERT_TRUE(later);
    EXPECT_EQ(later->name, "Later");

    // A cancelled folder choice writes nothing; an empty track is named after the epoch.
    const int before = QDir(out).count();
    ui().listTracks->selectAll();
    // No folder answer is queued, so the choice is cancelled and the file count stays as it was.
    dialog->slot_exportTracks();
    EXPECT_EQ(int(QDir(out).count()), before);
    dialogs().textAnswers.push_back(QStringLiteral("Empty"));
    dialog->slot_addEmptyTrack();
    // Rows 0 and 1 are the new empty track and one other. Two tracks selected means a folder
    // export.
    selectRows(ui().listTracks, {0, 1});
    const QString epoch = path("epoch");
    ASSERT_TRUE(QDir().mkpath(epoch));
    // A trailing separator on the folder is accepted too.
    dialogs().fileAnswers.push_back({epoch + "/"});
    dialog->slot_exportTracks();
    // The empty track's time is 0, so its file is named after the epoch in local time.
    EXPECT_TRUE(QFileInfo::exists(
        epoch + "/" + QDateTime::fromSecsSinceEpoch(0).toString(QStringLiteral("yyyy-MM-dd hh_mm_ss")) + ".gpx"));
}

TEST_F(MobileTrackManagerTest, SingleExportWritesTheSelectedTrackInTheFormatOfItsSuffix)
{
    open(mobileDatabase());
    // Current row 0 (Hut) with only row 2 (Lake) selected: the export must use the selection.
    ui().listTracks->setCurrentRow(0);
    selectRows(ui().listTracks, {2});

    const QString kml = path("lake.kml");
    dialogs().fileAnswers.push_back({kml});
    dialog->slot_exportTracks();
    const auto saves = dialogs().ofKind(Kind::SaveFile);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].title, QStringLiteral("Save track to file"));
    // The filter offers GPX, but the ".kml" suffix still makes the file KML.
    EXPECT_EQ(saves[0].label, QStringLiteral("(*.gpx)"));
    EXPECT_TRUE(readText(kml).contains(QStringLiteral("<kml")));
    EXPECT_TRUE(readText(kml).contains(QStringLiteral("<name>Lake</name>")))
        << "the selected track, not the current one";
    const auto lake = MapTrack::TrackManager::openFile(kml.toStdString());
    ASSERT_TRUE(lake);
    ASSERT_EQ(lake->segments.size(), 1u);
    // The first point of Lake is its start latitude from makeTrack.
    EXPECT_NEAR(lake->segments[0]->points.at(0)->latitude, 45.75, 1e-8);

    const QString bare = path("lake");
    // A name without a suffix gives no format, so the export reports an error and writes nothing.
    dialogs().fileAnswers.push_back({bare});
    dialog->slot_exportTracks();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, QStringLiteral("Error"));
    EXPECT_EQ(messages()[0].text, QStringLiteral("Error while exporting track Lake to ") + bare);
    EXPECT_FALSE(QFileInfo::exists(bare));

    // Nothing selected: nothing asked.
    ui().listTracks->clearSelection();
    // With nothing selected, export opens no dialog of either kind; the two save dialogs counted
    // are the KML one and the suffixless one.
    dialog->slot_exportTracks();
    EXPECT_EQ(dialogs().ofKind(Kind::SaveFile).size(), 2u);
    EXPECT_TRUE(dialogs().ofKind(Kind::Directory).empty());
}

TEST_F(MobileTrackManagerTest, WaypointsAreAddedEditedDeletedImportedAndExported)
{
    open(mobileDatabase());
    // Clears what the opening recorded, so the next check sees only this test's actions.
    dialogs().reset();
    // No current track and no bookmarks: adding and importing have no target.
    dialog->slot_addWaypoint();
    ui().btnImportWaypoints->click();
    EXPECT_TRUE(dialogs().interactions.empty());

    ui().listTracks->setCurrentRow(2); // Lake
    const int64_t lakeId = dialog->listedTracks()[2]->dbRowId;
    QString shownName, shownLat;
    // Records the prefilled name and latitude, then enters a new name and latitude before
    // accepting.
    dialogs().dialogAnswers.push_back(acceptWaypoint([&](Ui_WaypointEditDialog& form) {
        shownName = form.edtName->text();
        shownLat = form.edtLat->text();
        form.edtName->setText(QStringLiteral("Izvir"));
        form.edtLat->setText(QStringLiteral("45.5"));
    }));
    dialog->slot_addWaypoint();
    const auto editors = dialogs().ofKind(Kind::Dialog);
    ASSERT_EQ(editors.size(), 1u);
    EXPECT_EQ(editors[0].title, QStringLiteral("Modify waypoint"));
    EXPECT_EQ(editors[0].parent, dialog.get());
    EXPECT_EQ(shownName, QStringLiteral("Waypoint"));
    // Latitude is shown with eight decimals.
    EXPECT_EQ(shownLat, QStringLiteral("0.00000000")) << "without a map view the centre is 0, 0";
    // The new waypoint is appended after the existing ones.
    EXPECT_EQ(rowsOf(ui().listWaypoints), (QStringList{"Boat", "Pier", "Izvir"}));
    EXPECT_DOUBLE_EQ(storedWaypoints(lakeId)[2]->latitude, 45.5);
    // No answer is queued, so the editor is rejected and the count stays at three.
    dialog->slot_addWaypoint(); // rejected: nothing stored
    EXPECT_EQ(storedWaypoints(lakeId).size(), 3u);

    // Editing acts on the one selected waypoint; a rejected editor stores nothing.
    ui().listWaypoints->setCurrentRow(0);
    selectRows(ui().listWaypoints, {1});
    dialogs().dialogAnswers.push_back(
        acceptWaypoint([](Ui_WaypointEditDialog& form) { form.edtAltitude->setText(QStringLiteral("2.5")); }));
    // Even with an invalid index, the double click edits the one selected waypoint.
    dialog->listWaypointsDoubleClicked(QModelIndex());
    EXPECT_FLOAT_EQ(storedWaypoints(lakeId)[1]->altitude, 2.5f);
    EXPECT_FLOAT_EQ(storedWaypoints(lakeId)[0]->altitude, 500.0f);
    selectRows(ui().listWaypoints, {0});
    // The name is changed in the form, but the editor is rejected, so nothing is stored.
    dialogs().dialogAnswers.push_back([](QDialog* editor) {
        qobject_cast<WaypointEditDialog*>(editor)->form()->edtName->setText(QStringLiteral("Changed"));
        return int(QDialog::Rejected);
    });
    dialog->slot_editWaypoint();
    EXPECT_EQ(storedWaypoints(lakeId)[0]->name, "Boat");

    // Export of the selection, also of none.
    selectRows(ui().listWaypoints, {0, 2});
    const QString two = path("two.gpx");
    dialogs().fileAnswers.push_back({two});
    dialog->slot_exportWaypoints();
    const auto exported = MapTrack::TrackManager::openFile(two.toStdString());
    ASSERT_TRUE(exported);
    ASSERT_EQ(exported->waypoints.size(), 2u);
    EXPECT_EQ(exported->waypoints[0]->name, "Boat");
    EXPECT_EQ(exported->waypoints[1]->name, "Izvir");
    ui().listWaypoints->clearSelection();
    const QString none = path("none.gpx");
    dialogs().fileAnswers.push_back({none});
    // With nothing selected, the file is still written, holding no waypoint.
    dialog->slot_exportWaypoints();
    EXPECT_TRUE(QFileInfo::exists(none));
    EXPECT_FALSE(readText(none).contains(QStringLiteral("<wpt")));
    // A name without a suffix gets the export error.
    dialogs().fileAnswers.push_back({path("none")});
    dialog->slot_exportWaypoints();
    EXPECT_EQ(lastMessage(), QStringLiteral("Error while exporting waypoints to ") + path("none"));

    // Deleting asks first.
    selectRows(ui().listWaypoints, {0, 1});
    // No answer is queued, so the question is answered No and all three waypoints stay.
    dialog->listWaypointsRemovePressed();
    EXPECT_EQ(lastMessage(),
              QStringLiteral("Do you really want to delete the selected waypoints? This cannot be undone."));
    EXPECT_EQ(storedWaypoints(lakeId).size(), 3u);
    dialogs().messageBoxAnswers.push_back(QMessageBox::Yes);
    dialog->listWaypointsRemovePressed();
    EXPECT_EQ(rowsOf(ui().listWaypoints), QStringList{"Izvir"});

    // Imported waypoints go to the bookmarks while they are shown; the file's track not.
    ui().cbxShowBookmarks->setChecked(true);
    const QString gpx = smallGpx(path("points.gpx"), "Ignored", {"Cave", "Spring"});
    dialogs().fileAnswers.push_back({gpx});
    ui().btnImportWaypoints->click();
    const auto imports = dialogs().ofKind(Kind::OpenFiles);
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0].title, QStringLiteral("Import waypoints"));
    EXPECT_EQ(imports[0].label, QStringLiteral("GPX (*.gpx)"));
    EXPECT_EQ(rowsOf(ui().listWaypoints), (QStringList{"Home", "Work", "Cave", "Spring"}));
    // The track count stays at three, proving the file's track was left out.
    EXPECT_EQ(storedTracks().size(), 3u);
}

// A file's waypoints are stored together or not at all: the database refuses one of
// them, and the others of that file stay out too.
TEST_F(MobileTrackManagerTest, AWaypointFileIsStoredWhollyOrNotAtAll)
{
    const QString database = path("refusing.sqlite");
    open(database);
    {
        MapCore::SqliteDatabase db;
        ASSERT_TRUE(db.open(database.toStdString()).ok());
        // A partial unique index lets only one waypoint be named 'Refused'. The row inserted here
        // takes that name, so the import's 'Refused' is turned down. Its track id 0 keeps it out
        // of the bookmark list.
        ASSERT_TRUE(db.exec("CREATE UNIQUE INDEX refuse_waypoint ON POI(poi_name) WHERE poi_name = 'Refused'; "
                            "INSERT INTO POI (track_id, poi_name) VALUES (0, 'Refused');")
                        .ok());
    }
    ui().cbxShowBookmarks->setChecked(true);
    // Cave comes before and Spring after the refused waypoint; neither may be stored.
    const QString refused = smallGpx(path("refused.gpx"), "R", {"Cave", "Refused", "Spring"});
    const QString accepted = smallGpx(path("accepted.gpx"), "A", {"Hut"});
    dialogs().fileAnswers.push_back({refused, accepted});
    // No continues to the second file after the error.
    dialogs().messageBoxAnswers.push_back(QMessageBox::No);
    ui().btnImportWaypoints->click();

    EXPECT_TRUE(lastMessage().startsWith(
        QStringLiteral("Error while storing the waypoints of file refused in the database.")))
        << lastMessage().toStdString();
    // Only Hut from accepted.gpx is in the bookmarks; nothing from refused.gpx.
    EXPECT_EQ(rowsOf(ui().listWaypoints), QStringList{"Hut"});
}

// Every database failure reaches the user: the file is made unreadable between the
// listing and the operation.
TEST_F(MobileTrackManagerTest, EveryDatabaseFailureIsShown)
{
    const QString good = mobileDatabase();
    const QString working = path("working.sqlite");
    const QString gpx = smallGpx(path("one.gpx"), "One", {"Spring"});

    struct Case {
        const char* name;
        // prepare runs while the file is still intact; act runs after it has been overwritten.
        std::function<void()> prepare; // selection and answers, on the intact database
        std::function<void()> act;
        QString sentence;
    };
    // Returns a selector for one row, either called at once in prepare or passed as prepare
    // itself.
    auto selectTrack = [this](int row) { return [this, row] { selectRows(ui().listTracks, {row}); }; };
    auto selectWaypoint = [this] {
        // Lake is current, so its first waypoint, Boat, is the one selected.
        ui().listTracks->setCurrentRow(2);
        selectRows(ui().listWaypoints, {0});
    };
    const std::vector<Case> cases = {
        {"rename", [&] { selectTrack(0)(); dialogs().textAnswers.push_back("X"); },
         [&] { dialog->slot_renameTrack(); }, "Error while renaming the track."},
        {"add track", [&] { dialogs().textAnswers.push_back("X"); }, [&] { dialog->slot_addEmptyTrack(); },
         "Error while adding the track."},
        {"delete tracks", [&] { selectTrack(1)(); dialogs().messageBoxAnswers.push_back(QMessageBox::Yes); },
         [&] { dialog->listTracksRemovePressed(); }, "Error while deleting these tracks: Ridge 'up'"},
        {"import track", [&] { dialogs().fileAnswers.push_back({gpx}); }, [&] { ui().btnImportTrack->click(); },
         "Error while storing the track of file one in the database."},
        {"export track", [&] { selectTrack(0)(); dialogs().fileAnswers.push_back({path("x.gpx")}); },
         [&] { dialog->slot_exportTracks(); }, "Error while reading the track Hut from the database."},
        {"show tracks", selectTrack(2),
         [&] {
             // A failed read hands over no tracks.
             std::vector<std::shared_ptr<GpsTrack>> tracks;
             dialog->getSelectedTracks(tracks);
             EXPECT_TRUE(tracks.empty());
         },
         "Error while reading these tracks from the database: Lake"},
        {"list tracks", [] {}, [&] { dialog->reloadTrackList(); }, "Error while reading the tracks from the database."},
        {"list waypoints", [] {}, [&] { ui().listTracks->setCurrentRow(1); },
         "Error while reading the waypoints from the database."},
        {"add waypoint",
         [&] {
             ui().listTracks->setCurrentRow(2);
             dialogs().dialogAnswers.push_back(acceptWaypoint([](Ui_WaypointEditDialog&) {}));
         },
         [&] { dialog->slot_addWaypoint(); }, "Error while adding the waypoint."},
        {"edit waypoint",
         [&] {
             selectWaypoint();
             dialogs().dialogAnswers.push_back(acceptWaypoint([](Ui_WaypointEditDialog&) {}));
         },
         [&] { dialog->slot_editWaypoint(); }, "Error while saving the waypoint."},
        {"delete waypoints",
         [&] {
             selectWaypoint();
             dialogs().messageBoxAnswers.push_back(QMessageBox::Yes);
         },
         [&] { dialog->listWaypointsRemovePressed(); }, "Error while deleting these waypoints: Boat"},
        {"import waypoints",
         [&] {
             ui().listTracks->setCurrentRow(2);
             dialogs().fileAnswers.push_back({gpx});
         },
         [&] { ui().btnImportWaypoints->click(); }, "Error while storing the waypoints of file one in the database."},
        {"online maps", [] {}, [&] { ui().btnOnlineMaps->click(); },
         "Error while reading the online maps from the database."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // QFile::copy does not overwrite an existing file, so the previous round's copy is removed
        // first.
        QFile::remove(working);
        ASSERT_TRUE(QFile::copy(good, working));
        // Each round opens a fresh copy, which replaces the previous manager.
        open(working);
        c.prepare();
        // Only messages raised by the act are searched.
        dialogs().interactions.clear();
        // The file is overwritten under the open connection with 8192 bytes that are not a
        // database, so the next access fails.
        writeText(working, QByteArray(8192, 'x'));
        c.act();
        // The first error; a deletion asks its question before.
        QString error;
        // Deletions ask a "Warning" question first, so the first box titled "Error" is taken.
        for (const auto& box : messages()) {
            if (box.title == QLatin1String("Error")) {
                error = box.text;
                break;
            }
        }
        EXPECT_TRUE(error.startsWith(c.sentence)) << error.toStdString();
        // The database's own text follows a blank line after the sentence.
        EXPECT_TRUE(error.contains(QStringLiteral("\n\n"))) << "what the database said follows";
    }
}

TEST_F(MobileTrackManagerTest, ShowingOnTheMapNeedsASelectionAndHidesTheWindow)
{
    open(mobileDatabase());
    dialog->show();
    // The spies count each emission of the two signals that hand the selection to the map.
    QSignalSpy tracksShown(dialog.get(), &MobileTrackManagerDialog::sig_showTracksInMap);
    QSignalSpy waypointsShown(dialog.get(), &MobileTrackManagerDialog::sig_showWaypointsInMap);

    // With nothing selected, each button shows its own message, emits nothing and leaves the
    // window open.
    ui().btnShowTracksInMap->click();
    ui().btnShowWaypointsInMap->click();
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0].text, QStringLiteral("Select at least one track."));
    EXPECT_EQ(messages()[1].text, QStringLiteral("Select at least one waypoint."));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(tracksShown.count() + waypointsShown.count(), 0);

    selectRows(ui().listTracks, {1});
    // With one track selected, the window hides and the signal fires once.
    ui().btnShowTracksInMap->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(tracksShown.count(), 1);
    EXPECT_EQ(ui().listTracks->selectedItems().size(), 1) << "the selection outlives the hiding";

    dialog->show();
    // Lake made current and Boat selected give one waypoint to show.
    ui().listTracks->setCurrentRow(2);
    selectRows(ui().listWaypoints, {0});
    ui().btnShowWaypointsInMap->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(waypointsShown.count(), 1);
}

TEST_F(MobileTrackManagerTest, InfoOffersTheUsagePageAndOnlineMapsOpenTheirEditor)
{
    // No answer is queued, so the first info box is answered No and opens no page.
    ui().btnInfo->click();
    dialogs().messageBoxAnswers.push_back(QMessageBox::Yes);
    ui().btnInfo->click();
    const auto boxes = messages();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Information"));
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("The mobile database manager can be used")));
    EXPECT_EQ(boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
    // Only the Yes answer opened a link, and that link ends in the usage page's path.
    const QList<QUrl> urls = GuiTestEnvironment::urls().urls;
    ASSERT_EQ(urls.size(), 1) << "only Yes opens the page";
    EXPECT_TRUE(urls[0].toString().endsWith(QStringLiteral("/mobiledbmanager"))) << urls[0].toString().toStdString();

    open(mobileDatabase());
    int listed = -1;
    Qt::WindowFlags flags;
    // Records the editor's entry count and window flags, then rejects the editor.
    dialogs().dialogAnswers.push_back([&](QDialog* editor) {
        auto* online = qobject_cast<EditOnlineMapsDBDialog*>(editor);
        EXPECT_TRUE(online);
        if (online) {
            listed = online->form()->listWidget->count();
            flags = online->windowFlags();
        }
        return int(QDialog::Rejected);
    });
    ui().btnOnlineMaps->click();
    const auto runs = dialogs().ofKind(Kind::Dialog);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].title, QStringLiteral("Manage online maps"));
    EXPECT_EQ(runs[0].parent, dialog.get());
    // The editor lists four entries for this database.
    EXPECT_EQ(listed, 4);
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
}

// A picture for a person to look at. Run under xvfb-run with QT_QPA_PLATFORM=xcb.
TEST_F(MobileTrackManagerTest, Screenshot)
{
    // Skips with the reason the helper gives when no picture can be taken.
    if (const QString missing = AppTest::ScreenPicture::missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    open(mobileDatabase());
    // The imported track is newest, so it heads the list and Lake ends up at row 3.
    dialogs().fileAnswers.push_back({smallGpx(path("Mojstrovka.gpx"), "Mojstrovka ✓", {"Vršič", "Sleme"})});
    ui().btnImportTrack->click();
    // Lake is current, so its waypoints are shown, with rows 1 and 3 selected in the track list.
    ui().listTracks->setCurrentRow(3);
    selectRows(ui().listTracks, {1, 3});
    selectRows(ui().listWaypoints, {1});
    ASSERT_TRUE(AppTest::ScreenPicture::showAndSave(dialog.get(), "mobile_track_manager.png"));

    ui().cbxShowBookmarks->setChecked(true);
    // Gives the window time to repaint after the switch before the second picture.
    QTest::qWait(300);
    EXPECT_TRUE(AppTest::ScreenPicture::save("mobile_track_manager_bookmarks.png"));
}

// The progress box of an import while the second of three files waits for a lock, and
// after Cancel, which lets that file end. The second file's name is markup, shown as it is.
TEST_F(MobileTrackManagerTest, ScreenshotOfImportProgress)
{
    if (const QString missing = AppTest::ScreenPicture::missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const QString database = path("progress.sqlite");
    open(database);
    dialog->move(0, 0);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));

    // A second connection to the same file; its write lock is what makes the second file wait.
    MapCore::SqliteDatabase holder;
    ASSERT_TRUE(holder.open(database.toStdString()).ok());
    // Declared outside the watcher so the lock outlives the callbacks until it is reset.
    std::unique_ptr<MapCore::SqliteTransaction> lock;
    bool saved = false;
    dialogs().progressWatcher = [&](QProgressDialog* box) {
        // The fake box is shown explicitly so it appears in the picture.
        box->show();
        atFilesDone(box, 1, [&, box] {
            // The work waits for this answer: the second file is stored only once the
            // picture is taken.
            lock = std::make_unique<MapCore::SqliteTransaction>(holder);
            EXPECT_TRUE(lock->begin(MapCore::SqliteTransaction::Mode::Immediate).ok());
            // Queued on the box so the pictures are taken from the event loop while the import
            // waits on the lock.
            QTimer::singleShot(0, box, [&, box] {
                EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
                QTest::qWait(300);
                saved = AppTest::ScreenPicture::save("track-import-progress.png");
                auto* cancel = box->findChild<QPushButton*>();
                ASSERT_TRUE(cancel);
                cancel->click();
                QTest::qWait(300);
                // After Cancel, the box stays open because the waiting second file is still being
                // stored.
                EXPECT_TRUE(box->isVisible()) << "the box stays until the file at hand is done";
                saved = AppTest::ScreenPicture::save("track-import-stopping.png") && saved;
                // Releasing the lock lets the second file finish; Cancel keeps the third from
                // being read.
                lock.reset();
            });
        });
    };
    // The second file's name holds markup and "%2", to show that the label prints it unchanged.
    dialogs().fileAnswers.push_back({smallGpx(path("Mojstrovka.gpx"), "Mojstrovka"),
                                     smallGpx(path("<b>Triglav <img src=\"data:;base64,PHN2ZyB3aWR0aD0iMjAwIiBoZWlnaHQ9IjIwMCIvPg==\"> %2.gpx"), "Triglav"),
                                     smallGpx(path("Vršič.gpx"), "Vršič")});
    ui().btnImportTrack->click();
    EXPECT_TRUE(saved);
    // Triglav, the second file, was stored after Cancel and heads the list; Vršič was never read.
    EXPECT_EQ(rowsOf(ui().listTracks), (QStringList{"Triglav", "Mojstrovka"}));
}

// The main window's side: one manager for the whole run, and what it hands over for
// the map.
class MobileTrackManagerWindowTest : public AppTest::MainWindowFixture {
protected:
    // Null unless the window holds exactly one manager dialog, so a second instance fails the
    // checks.
    MobileTrackManagerDialog* manager()
    {
        const auto managers = window->findChildren<MobileTrackManagerDialog*>();
        return managers.size() == 1 ? managers.front() : nullptr;
    }
};

TEST_F(MobileTrackManagerWindowTest, TheActionShowsOneManagerWhoseSelectionGoesOnTheMap)
{
    // Stores the folder as lastTrackDir, reloads the settings, and only then starts the window.
    AppTest::MainWindowFixture::seed({{"lastTrackDir", folder.path()}});
    GuiTestEnvironment::restartSettings();
    start();

    // The menu action creates the manager and shows it without a close button.
    ui().actionMobile_track_manager->trigger();
    ASSERT_TRUE(manager());
    EXPECT_TRUE(manager()->isVisible());
    EXPECT_FALSE(manager()->windowFlags().testFlag(Qt::WindowCloseButtonHint));

    const QString file = folder.filePath("mobile.sqlite");
    {
        TestSupport::FormattedTrackDb db(file.toStdString());
        db.createSchema(true);
        db.addTrack(*makeTrack("Lake", 1400000000, 45.75, 14.37, {"Boat", "Pier"}));
        db.addTrack(*makeTrack("Hut", 1400200000, 46.40, 13.70, {}));
    }
    // Opens the database directly, without going through a file dialog.
    ASSERT_TRUE(manager()->openTesselinMapDatabase(file));
    Ui_MobileTrackManagerDialog& form = *manager()->form();
    selectRows(form.listTracks, {0, 1});
    form.btnShowTracksInMap->click();
    EXPECT_FALSE(manager()->isVisible());
    // The window lists both tracks newest first; the second shown track has all four points.
    const QStringList rows = rowsOf(ui().tracksListWidget);
    EXPECT_EQ(rows, (QStringList{"Hut", "Lake"}));
    ASSERT_EQ(window->shownTracks().size(), 2u);
    EXPECT_EQ(window->shownTracks()[1]->segments.at(0)->points.size(), 4u) << "complete tracks";
    // Tracks handed over from the database are not remembered as loaded files.
    EXPECT_TRUE(settings()->loadedTracks.isEmpty()) << "no file is remembered";

    // Shown again: the same window with its database and selection.
    ui().actionMobile_track_manager->trigger();
    EXPECT_EQ(window->findChildren<MobileTrackManagerDialog*>().size(), 1);
    EXPECT_TRUE(manager()->isVisible());
    EXPECT_EQ(form.listTracks->selectedItems().size(), 2);

    // A new waypoint lies at the map's centre.
    position()->setCenter(MapCore::GeoPoint(45.5, 14.25));
    // Row 1 is Lake, whose two waypoints plus the new one give three rows.
    form.listTracks->setCurrentRow(1);
    QString latitude, longitude;
    GuiTestEnvironment::dialogs().dialogAnswers.push_back(acceptWaypoint([&](Ui_WaypointEditDialog& editor) {
        latitude = editor.edtLat->text();
        longitude = editor.edtLng->text();
    }));
    manager()->slot_addWaypoint();
    // The editor's text matches the centre as the position reports it, and that centre lies near
    // the value that was set.
    EXPECT_NEAR(latitude.toDouble(), position()->getCenter().latitude, 1e-7);
    EXPECT_NEAR(longitude.toDouble(), position()->getCenter().longitude, 1e-7);
    EXPECT_NEAR(latitude.toDouble(), 45.5, 1e-3);
    ASSERT_EQ(form.listWaypoints->count(), 3);

    // Waypoints go on the map as one track, centred on the first.
    selectRows(form.listWaypoints, {1, 0});
    form.btnShowWaypointsInMap->click();
    ASSERT_EQ(ui().tracksListWidget->count(), 3);
    EXPECT_EQ(ui().tracksListWidget->item(2)->text(), QStringLiteral("Waypoints"));
    const auto& shown = window->shownTracks()[2];
    ASSERT_EQ(shown->waypoints.size(), 2u);
    // The map is centred on the first waypoint of the shown track.
    EXPECT_NEAR(position()->getCenter().latitude, shown->waypoints[0]->latitude, 1e-6);
    EXPECT_NEAR(position()->getCenter().longitude, shown->waypoints[0]->longitude, 1e-6);
}

} // namespace
