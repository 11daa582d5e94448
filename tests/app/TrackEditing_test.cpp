// The main window's track editor over a map read from an SQLite tile database: tracks
// drawn by clicks, waypoints through their dialog, removals, the distance, saving as GPX
// and KML and reading the files back, stopping with the listed file read back as it
// was, the context menus, places of the search list as waypoints, and a screenshot.
#include "app/LocationQueryItem.h"
#include "app/TracksListWidget.h"
#include "app/WaypointEditDialog.h"
#include "app/support/ListRows.h"
#include "app/support/MainWindowFixture.h"
#include "app/support/SampleTileDatabase.h"
#include "app/support/ScreenPicture.h"
#include "core/CoordinatesUtil.h"
#include "core/GpsTrack.h"
#include "core/MapPosition.h"
#include "core/MapSettings.h"
#include "core/MercatorProjection.h"
#include "mapreader/support/MapFileWriter.h"
#include "trackreader/TrackManager.h"
#include "ui_WaypointEditDialog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <memory>

namespace {

using AppTest::FakeModalDialogs;
using AppTest::GuiTestEnvironment;
using MapTrack::GpsTrack;

// The centre of the sample tile database and of the map in every test; the database is written
// around the tile that holds this point at zoom 14.
constexpr double kEditLat = 48.15;
constexpr double kEditLon = 11.55;
constexpr uint8_t kEditZoom = 14;

// One degree of latitude on the sphere the distances are measured on.
double kmPerDegree()
{
    // The arc of one degree is R·π/180, so 1/kmPerDegree() degrees of latitude is exactly 1 km.
    // This is how the tests get round distances such as "4.00 km".
    return MapCore::CoordinatesUtil::EARTH_RADIUS_KM * M_PI / 180.0;
}

using AppTest::rowsOf;

// Three segments of 2, 3 and 2 points, 1 km of latitude per step, and two waypoints.
QString writeThreeSegmentGpx(const QString& path)
{
    QFile file(path);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // step is 1 km as degrees of latitude. index keeps counting across segments, so the seven
    // points lie 0 to 6 km north with elevations 500 to 506. Within the segments the steps add up
    // to 1 + 2 + 1 km.
    const double step = 1.0 / kmPerDegree();
    QString segments;
    int index = 0;
    for (int points : {2, 3, 2}) {
        segments += QStringLiteral("<trkseg>\n");
        for (int i = 0; i < points; ++i, ++index)
            segments += QString::asprintf("<trkpt lat=\"%0.8f\" lon=\"%0.8f\"><ele>%d</ele></trkpt>\n",
                                          kEditLat + index * step, kEditLon, 500 + index);
        segments += QStringLiteral("</trkseg>\n");
    }
    // The waypoints Hut and Spring, in that order, and the track name "Three parts" are checked in
    // later tests.
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                              "<wpt lat=\"48.151\" lon=\"11.551\"><name>Hut</name></wpt>\n"
                              "<wpt lat=\"48.152\" lon=\"11.552\"><name>Spring</name></wpt>\n"
                              "<trk><name>Three parts</name>\n%1</trk>\n</gpx>\n")
                   .arg(segments)
                   .toUtf8());
    return path;
}

// The waypoint dialog's answer: checks how the window set it up, types a name and
// presses OK; a null name presses Cancel.
std::function<int(QDialog*)> waypointAnswer(const QString& name, QWidget* expectedParent)
{
    // The returned function is queued in dialogs().dialogAnswers and is called with the dialog the
    // window opens; its int result is taken as the dialog's result.
    return [name, expectedParent](QDialog* dialog) {
        // For any other dialog the cast gives null; the test then fails and Rejected is returned,
        // so the window goes on as if the dialog had been cancelled.
        auto* waypointDialog = qobject_cast<WaypointEditDialog*>(dialog);
        EXPECT_TRUE(waypointDialog);
        if (!waypointDialog)
            return int(QDialog::Rejected);
        // The dialog must be a child of the expected parent and have no close, minimise or help
        // buttons, so only its own buttons can end it.
        EXPECT_EQ(dialog->parentWidget(), expectedParent);
        const Qt::WindowFlags flags = dialog->windowFlags();
        EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowContextHelpButtonHint));
        if (name.isNull())
            return int(QDialog::Rejected);
        // The name is put into the form and the dialog's accept handling runs before Accepted is
        // returned, so the window finds the state a real OK would leave.
        waypointDialog->form()->edtName->setText(name);
        waypointDialog->handleAcceptInternal();
        return int(QDialog::Accepted);
    };
}

// KML files hold the lines only.
void expectSameTrack(const GpsTrack& read, const GpsTrack& edited, bool withWaypoints = true)
{
    // Sizes are compared with ASSERT so the indexing below stays in range. Positions must match
    // within 1e-7 degrees. Waypoints are compared by order, name and position unless withWaypoints
    // is false.
    ASSERT_EQ(read.segments.size(), edited.segments.size());
    for (size_t s = 0; s < edited.segments.size(); ++s) {
        const auto& want = edited.segments[s]->points;
        const auto& got = read.segments[s]->points;
        ASSERT_EQ(got.size(), want.size()) << "segment " << s;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(got[i]->latitude, want[i]->latitude, 1e-7) << s << "/" << i;
            EXPECT_NEAR(got[i]->longitude, want[i]->longitude, 1e-7) << s << "/" << i;
        }
    }
    if (!withWaypoints)
        return;
    ASSERT_EQ(read.waypoints.size(), edited.waypoints.size());
    for (size_t i = 0; i < edited.waypoints.size(); ++i) {
        EXPECT_EQ(read.waypoints[i]->name, edited.waypoints[i]->name);
        EXPECT_NEAR(read.waypoints[i]->latitude, edited.waypoints[i]->latitude, 1e-7);
        EXPECT_NEAR(read.waypoints[i]->longitude, edited.waypoints[i]->longitude, 1e-7);
    }
}

// One window over a tile database around Munich for the whole suite; each test leaves
// the editor closed and the track list empty.
class TrackEditingTest : public AppTest::SharedMainWindowFixture {
protected:
    static void SetUpTestSuite()
    {
        // The store is cleared and seeded before the window starts, so it opens on the sample
        // database (map type 2, its folder), with no persistent cache and a cache folder inside
        // the temporary folder.
        s_folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_folder->isValid());
        GuiTestEnvironment::clearSettingsStore();
        GuiTestEnvironment::seedSettings(GuiTestEnvironment::closedServerBase());
        // The tile at the edit point, at kEditZoom, is where the database is centred.
        const std::string tiles = AppTest::SampleTileDatabase::write(
            s_folder->filePath("munich.sqlitedb"), MapCore::MercatorProjection::longitudeToTileX(kEditLon, kEditZoom),
            MapCore::MercatorProjection::latitudeToTileY(kEditLat, kEditZoom), kEditZoom, 3);
        seed({{"lastMapType", 2}, {"lastMapDir", QString::fromStdString(tiles)},
              {"mapsettings/persistentMapCache", false}, {"cacheDir", s_folder->filePath("cache")}});
        // The window is 1000x700; the map clicks in the tests use coordinates in this map view.
        startSuiteWindow(QSize(1000, 700));
    }
    static void TearDownTestSuite()
    {
        // The base teardown closes the window first; only then is the folder holding the database
        // deleted.
        SharedMainWindowFixture::TearDownTestSuite();
        s_folder.reset();
    }

    // Every test starts centred on the edit point at zoom 14, in metric units. lastTrackDir is the
    // test's folder with a trailing "/", so a new track's save dialog proposes folder/track.gpx.
    void SetUp() override
    {
        SharedMainWindowFixture::SetUp();
        ASSERT_TRUE(position());
        position()->setMapPosition(std::make_shared<MapCore::MapPosition>(MapCore::GeoPoint(kEditLat, kEditLon), kEditZoom));
        CGlobalSettings::engineSettings()->useMetricUnits = true;
        settings()->lastTrackDir = folder.path() + "/";
    }
    void TearDown() override
    {
        // Closes the editor, then selects row 0 and removes it until the list is empty, so the
        // shared window is clean for the next test.
        if (window) {
            window->cleanupTrackEditing();
            while (ui().tracksListWidget->count() > 0) {
                ui().tracksListWidget->setCurrentRow(0);
                window->tracksListViewRemoveSelectedTrack();
            }
        }
        SharedMainWindowFixture::TearDown();
    }

    // Null while no track is being edited, which is what editorClosed relies on.
    std::shared_ptr<GpsTrack> edited() { return mapView()->getTrackManager()->getEditedTrack(); }
    QStringList pointRows() { return rowsOf(ui().editTrackListWidget); }
    QStringList waypointRows() { return rowsOf(ui().editWaypointListWidget); }
    QString distance() { return ui().lblTrackEditDistance->text(); }
    // Open means the dock is shown, the map is in editing mode, a track is being edited, and both
    // create actions are disabled; editorClosed checks the reverse and also that both lists are
    // empty.
    bool editorOpen()
    {
        return !ui().dockWidgetTrackEdit->isHidden() && mapView()->isTrackEditing() && edited()
            && !ui().actionTrack_Create->isEnabled() && !ui().actionCreateRoute->isEnabled();
    }
    bool editorClosed()
    {
        return ui().dockWidgetTrackEdit->isHidden() && !mapView()->isTrackEditing() && !edited()
            && ui().actionTrack_Create->isEnabled() && ui().actionCreateRoute->isEnabled() && pointRows().isEmpty()
            && waypointRows().isEmpty();
    }
    void clickMap(const QPoint& at) { QTest::mouseClick(mapView(), Qt::LeftButton, Qt::NoModifier, at); }
    void pressDelete(QListWidget* list) { QTest::keyClick(list, Qt::Key_Delete); }
    // Adds count points due north of the edit point, stepKm apart, through the slot instead of
    // mouse clicks.
    void addPoints(int count, double stepKm)
    {
        for (int i = 0; i < count; ++i)
            window->slot_addTrackpoint(kEditLat + i * stepKm / kmPerDegree(), kEditLon);
    }
    QString openListed(const QString& path)
    {
        // The file's row is made current, which is where the edit and save tests below start; the
        // path is returned so calls can be chained.
        EXPECT_TRUE(window->openTrackFile(path, false, true));
        ui().tracksListWidget->setCurrentRow(ui().tracksListWidget->count() - 1);
        return path;
    }

    static std::unique_ptr<QTemporaryDir> s_folder;
};

std::unique_ptr<QTemporaryDir> TrackEditingTest::s_folder;

// The whole road of a new track: clicks, a waypoint from the map's menu, a removal, a
// save as GPX that keeps editing and one as KML that ends it; both files read back to
// the edited track.
TEST_F(TrackEditingTest, ScriptedSequenceSavesFilesThatReadBackToTheEditedTrack)
{
    // A new track starts with one empty segment, and its distance shows "-" until it has a point.
    EXPECT_TRUE(editorClosed());
    ui().actionTrack_Create->trigger();
    ASSERT_TRUE(editorOpen());
    EXPECT_EQ(distance(), "-");
    ASSERT_EQ(edited()->segments.size(), 1u);

    // The x coordinates grow from click to click, so every point lies east of the one before.
    const QPoint clicks[] = {{300, 350}, {400, 300}, {500, 330}, {600, 250}};
    for (const QPoint& at : clicks)
        clickMap(at);
    // A reference into the edited track, so later checks see removals without reading the track
    // again.
    const auto& points = edited()->segments[0]->points;
    ASSERT_EQ(points.size(), 4u);
    ASSERT_EQ(pointRows().size(), 4);
    for (size_t i = 0; i < points.size(); ++i) {
        // Full stops in a decimal-comma locale, and the altitude of a clicked point.
        EXPECT_EQ(pointRows()[int(i)],
                  QString::asprintf("Lon: %f, Lat: %f, Alt: 0.00", points[i]->longitude, points[i]->latitude));
        EXPECT_NEAR(points[i]->latitude, kEditLat, 0.05);
        if (i > 0) {
            EXPECT_GT(points[i]->longitude, points[i - 1]->longitude) << "clicks go east";
        }
    }
    EXPECT_TRUE(distance().endsWith(" km")) << distance().toStdString();
    EXPECT_NE(distance(), "0.00 km");

    // "Add waypoint" of the map's own menu, named in the dialog.
    dialogs().menuAnswers.push_back("Add waypoint");
    dialogs().dialogAnswers.push_back(waypointAnswer("Summit", window.get()));
    // The right button opens the map's menu. The queued answers pick "Add waypoint" and then name
    // the new waypoint in its dialog.
    QTest::mousePress(mapView(), Qt::RightButton, Qt::NoModifier, QPoint(450, 200));
    EXPECT_EQ(waypointRows(), QStringList{"Summit"});
    ASSERT_EQ(edited()->waypoints.size(), 1u);
    // x = 450 lies halfway between the clicks at 400 and 500, so the waypoint's longitude is close
    // to the mean of points 1 and 2.
    EXPECT_NEAR(edited()->waypoints[0]->longitude, (points[1]->longitude + points[2]->longitude) / 2, 0.002);

    // Delete takes the current point out and selects the one above it.
    const QString before = distance();
    // Row 2 is the third of four points; after it goes, row 1 is current.
    ui().editTrackListWidget->setCurrentRow(2);
    pressDelete(ui().editTrackListWidget);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(pointRows().size(), 3);
    EXPECT_EQ(ui().editTrackListWidget->currentRow(), 1);
    EXPECT_NE(distance(), before);

    const QString gpx = folder.filePath("walk.gpx");
    dialogs().fileAnswers.push_back({gpx});
    // The No answers the question of whether to close the editor after the save.
    dialogs().messageBoxAnswers.push_back(QMessageBox::No);
    ui().btnSaveTrack->click();
    const auto saves = dialogs().ofKind(FakeModalDialogs::Kind::SaveFile);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].title, "Save track");
    // lastTrackDir is folder + "/" from SetUp, so the proposal is track.gpx in that folder.
    EXPECT_EQ(saves[0].text, folder.filePath("track.gpx")) << "a new track starts in the last track folder";
    EXPECT_EQ(saves[0].label, "(*.gpx)");
    auto boxes = dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Question");
    EXPECT_EQ(boxes[0].text, "Successfully saved track to file. Do you want to close the track edit mode now?");
    EXPECT_TRUE(editorOpen()) << "No keeps editing";
    {
        // The block scope keeps this read from clashing with the read of the KML file below.
        const auto read = MapTrack::TrackManager::openFile(gpx.toStdString());
        ASSERT_TRUE(read);
        expectSameTrack(*read, *edited());
    }

    // Upper case suffixes choose the format as well; Yes lists the file and ends editing.
    const QString kml = folder.filePath("walk.KML");
    // Kept because closing the editor makes edited() null.
    const std::shared_ptr<GpsTrack> editedBefore = edited();
    // Clears the queued answers and the recorded dialogs, so ofKind sees only this save.
    dialogs().reset();
    dialogs().fileAnswers.push_back({kml});
    dialogs().messageBoxAnswers.push_back(QMessageBox::Yes);
    ui().btnSaveTrack->click();
    EXPECT_TRUE(editorClosed());
    QFile written(kml);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("<kml"));
    const auto read = MapTrack::TrackManager::openFile(kml.toStdString());
    ASSERT_TRUE(read);
    // KML holds lines only, so the waypoints are not compared.
    expectSameTrack(*read, *editedBefore, false);
    // After the Yes the saved file is listed as a shown track, comes first in recentTracks and is
    // in loadedTracks.
    ASSERT_EQ(window->shownTracks().size(), 1u);
    expectSameTrack(*window->shownTracks().back(), *editedBefore, false);
    EXPECT_EQ(settings()->recentTracks.value(0), kml);
    EXPECT_TRUE(settings()->loadedTracks.contains(kml));
}

// A listed track taken into editing leaves the list and "loadedTracks"; only its first
// segment is listed and emptied, the distance counts all three; stopping reads the file
// back as it was, as the last row and not into "loadedTracks".
TEST_F(TrackEditingTest, StoppingWithoutSavingRestoresTheListedTrack)
{
    // "other" is opened first, so the edited file is row 1 and has a listed track before it.
    const QString other = openListed(writeThreeSegmentGpx(folder.filePath("other.gpx")));
    const QString path = openListed(writeThreeSegmentGpx(folder.filePath("three.gpx")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    file.close();
    ASSERT_EQ(settings()->loadedTracks, (QStringList{other, path}));

    ui().tracksListWidget->setCurrentRow(1);
    dialogs().menuAnswers.push_back("Edit track and waypoints");
    // The track list's menu; its queued answer picks "Edit track and waypoints" for the current
    // row, 1.
    window->trackListRightMouseButtonPressed(QPoint(50, 50));
    ASSERT_TRUE(editorOpen());
    // The edited track leaves the shown tracks; only "other" is left.
    EXPECT_EQ(window->shownTracks().size(), 1u);
    EXPECT_EQ(settings()->loadedTracks, QStringList{other});
    EXPECT_EQ(edited()->name, "Three parts");
    EXPECT_EQ(edited()->fileName, path.toStdString());
    EXPECT_EQ(edited()->segments.size(), 3u);
    EXPECT_EQ(waypointRows(), (QStringList{"Hut", "Spring"}));
    EXPECT_EQ(pointRows().size(), 2);
    // Row 1 is point index 1: 1 km north of the edit point, at elevation 501.
    EXPECT_EQ(pointRows().value(1), QString::asprintf("Lon: %f, Lat: %f, Alt: 501.00", kEditLon, kEditLat + 1 / kmPerDegree()));
    // The steps within the segments add up to 1 + 2 + 1; the 1 km jumps between segments, from
    // point 1 to 2 and from 4 to 5, are not counted.
    EXPECT_EQ(distance(), "4.00 km") << "1 + 2 + 1 km over three segments";

    // A second start while editing changes nothing.
    ui().actionTrack_Create->setEnabled(true);
    ui().actionTrack_Create->trigger();
    window->editExistingTrack();
    EXPECT_EQ(edited()->segments.size(), 3u);
    EXPECT_EQ(window->shownTracks().size(), 1u);
    ui().actionTrack_Create->setEnabled(false);

    dialogs().menuAnswers.push_back("Remove all track points");
    // Empties segment 0 only, so the distance loses that segment's 1 km: 4 − 1 = 3.
    window->createTrackListRightMouseButtonPressed(QPoint(60, 60));
    EXPECT_TRUE(edited()->segments[0]->points.empty());
    EXPECT_EQ(edited()->segments[1]->points.size(), 3u);
    EXPECT_TRUE(pointRows().isEmpty());
    EXPECT_EQ(distance(), "3.00 km");

    ui().editWaypointListWidget->setCurrentRow(0);
    // Row 0 is Hut, so only Spring is left.
    pressDelete(ui().editWaypointListWidget);
    EXPECT_EQ(waypointRows(), QStringList{"Spring"});
    EXPECT_EQ(edited()->waypoints.size(), 1u);

    // No to the cancel question leaves the editor open.
    dialogs().messageBoxAnswers.push_back(QMessageBox::No);
    ui().btnCancelCreateTrack->click();
    auto boxes = dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Question");
    EXPECT_EQ(boxes[0].text, "Do you really want to cancel track editing?");
    EXPECT_EQ(boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_TRUE(editorOpen());

    // After the Yes the file is unchanged and is read again as it was: three segments, two points
    // in the first, both waypoints. It is added as the last row, and loadedTracks keeps only
    // "other".
    dialogs().messageBoxAnswers.push_back(QMessageBox::Yes);
    ui().btnCancelCreateTrack->click();
    EXPECT_TRUE(editorClosed());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), original) << "stopping writes nothing";
    ASSERT_EQ(window->shownTracks().size(), 2u);
    const GpsTrack& back = *window->shownTracks().back();
    EXPECT_EQ(back.fileName, path.toStdString());
    ASSERT_EQ(back.segments.size(), 3u);
    EXPECT_EQ(back.segments[0]->points.size(), 2u);
    EXPECT_EQ(back.waypoints.size(), 2u);
    EXPECT_EQ(rowsOf(ui().tracksListWidget).value(1), "Three parts");
    EXPECT_EQ(settings()->loadedTracks, QStringList{other});
    EXPECT_TRUE(dialogs().ofKind(FakeModalDialogs::Kind::SaveFile).empty());
}

TEST_F(TrackEditingTest, StoppingANewTrackDropsItSilently)
{
    window->actionCreateTrackPressed();
    addPoints(3, 0.5);
    dialogs().messageBoxAnswers.push_back(QMessageBox::Yes);
    // The Yes answers the cancel question. A new track is not listed, and no other box follows.
    window->btnCancelTrackPressed();
    EXPECT_TRUE(editorClosed());
    EXPECT_TRUE(window->shownTracks().empty());
    EXPECT_EQ(dialogs().ofKind(FakeModalDialogs::Kind::MessageBox).size(), 1u) << "only the question";

    // The action of the tool bar opens the editor too.
    ui().actionCreateRoute->trigger();
    EXPECT_TRUE(editorOpen());
}

TEST_F(TrackEditingTest, DistanceInKilometresOrMiles)
{
    const struct {
        bool metric;
        const char* twoPoints;
    } cases[] = {{true, "1.00 km"}, {false, "0.62 miles"}};
    for (const auto& c : cases) {
        CGlobalSettings::engineSettings()->useMetricUnits = c.metric;
        window->actionCreateTrackPressed();
        EXPECT_EQ(distance(), "-");
        addPoints(1, 1.0);
        // One point gives a distance of zero, shown in the chosen unit.
        EXPECT_EQ(distance(), c.metric ? "0.00 km" : "0.00 miles");
        // A second point 1 km north gives 1.00 km, or 1 / 1.609 ≈ 0.62 miles.
        window->slot_addTrackpoint(kEditLat + 1.0 / kmPerDegree(), kEditLon);
        EXPECT_EQ(distance(), c.twoPoints);
        // The statistics are written into the points as well.
        EXPECT_NEAR(edited()->segments[0]->points[1]->distance, 1.0, 1e-3);
        // The editor is closed each time, so the next case starts a new track.
        window->cleanupTrackEditing();
    }
}

// Removing a point selects the one above it, or nothing after the first; rows that name
// no point change nothing; the waypoint list does the same and leaves the distance.
TEST_F(TrackEditingTest, RemovingRowsKeepsListsTrackAndSelectionTogether)
{
    window->actionCreateTrackPressed();
    // Five points 1 km apart, at 0, 1, 2, 3 and 4 km: 4 km in all.
    addPoints(5, 1.0);
    ASSERT_EQ(distance(), "4.00 km");

    // There is no current row yet, so Delete takes nothing out.
    pressDelete(ui().editTrackListWidget);
    EXPECT_EQ(pointRows().size(), 5) << "no current row";

    // Row 3 is the point at 3 km. The points left are at 0, 1, 2 and 4 km, so the distance stays 1
    // + 1 + 2 = 4 km.
    ui().editTrackListWidget->setCurrentRow(3);
    pressDelete(ui().editTrackListWidget);
    EXPECT_EQ(ui().editTrackListWidget->currentRow(), 2);
    EXPECT_TRUE(ui().editTrackListWidget->item(2)->isSelected());
    EXPECT_EQ(distance(), "4.00 km") << "the last point now follows the third";
    // Removing row 0 leaves nothing selected, so the second Delete takes nothing out. The points
    // at 1, 2 and 4 km remain: 3 km.
    ui().editTrackListWidget->setCurrentRow(0);
    pressDelete(ui().editTrackListWidget);
    EXPECT_TRUE(ui().editTrackListWidget->selectedItems().isEmpty());
    pressDelete(ui().editTrackListWidget);
    EXPECT_EQ(pointRows().size(), 3) << "nothing current after the first row went";

    const auto& points = edited()->segments[0]->points;
    ASSERT_EQ(points.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pointRows()[i], QString::asprintf("Lon: %f, Lat: %f, Alt: 0.00", points[size_t(i)]->longitude,
                                                    points[size_t(i)]->latitude));
    EXPECT_EQ(distance(), "3.00 km");

    // Three waypoints at the same place, each named by its own queued answer.
    for (const char* name : {"A", "B", "C"}) {
        dialogs().dialogAnswers.push_back(waypointAnswer(name, window.get()));
        window->slot_addWaypoint(kEditLat, kEditLon);
    }
    ASSERT_EQ(waypointRows(), (QStringList{"A", "B", "C"}));
    // Removing the last row selects the row above it.
    ui().editWaypointListWidget->setCurrentRow(2);
    pressDelete(ui().editWaypointListWidget);
    EXPECT_EQ(waypointRows(), (QStringList{"A", "B"}));
    EXPECT_EQ(ui().editWaypointListWidget->currentRow(), 1);
    ui().editWaypointListWidget->setCurrentRow(0);
    // The removal slot, called directly, removes the current row 0, so B is left.
    window->createTrackWaypointListViewRemoveSelectedTrack();
    EXPECT_EQ(waypointRows(), QStringList{"B"});
    EXPECT_EQ(edited()->waypoints.size(), 1u);
    EXPECT_EQ(edited()->waypoints[0]->name, "B");
    EXPECT_EQ(distance(), "3.00 km");
}

TEST_F(TrackEditingTest, WaypointDialogAddsRenamesOrDropsWaypoints)
{
    window->actionCreateTrackPressed();

    // Cancelled, a new waypoint is dropped.
    window->slot_addWaypoint(kEditLat, kEditLon);
    const auto asked = dialogs().ofKind(FakeModalDialogs::Kind::Dialog);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Modify waypoint");
    EXPECT_TRUE(waypointRows().isEmpty());
    EXPECT_TRUE(edited()->waypoints.empty());

    // The dialog's default name for a new waypoint, accepted as it stands.
    dialogs().dialogAnswers.push_back([](QDialog* dialog) {
        EXPECT_EQ(static_cast<WaypointEditDialog*>(dialog)->form()->edtName->text(), "Waypoint");
        static_cast<WaypointEditDialog*>(dialog)->handleAcceptInternal();
        return int(QDialog::Accepted);
    });
    window->slot_addWaypoint(kEditLat + 0.001, kEditLon + 0.002);
    dialogs().dialogAnswers.push_back(waypointAnswer("Second", window.get()));
    window->slot_addWaypoint(kEditLat, kEditLon);
    ASSERT_EQ(waypointRows(), (QStringList{"Waypoint", "Second"}));
    EXPECT_NEAR(edited()->waypoints[0]->latitude, kEditLat + 0.001, 1e-9);
    EXPECT_NEAR(edited()->waypoints[0]->longitude, kEditLon + 0.002, 1e-9);

    // A double click renames in place and the selected row stays.
    ui().editWaypointListWidget->setCurrentRow(1);
    dialogs().dialogAnswers.push_back(waypointAnswer("Renamed", window.get()));
    window->createTrackWaypointListViewDoubleClicked(ui().editWaypointListWidget->model()->index(0, 0));
    EXPECT_EQ(waypointRows(), (QStringList{"Renamed", "Second"}));
    EXPECT_EQ(ui().editWaypointListWidget->currentRow(), 1);
    EXPECT_EQ(edited()->waypoints.size(), 2u);

    // The map widget's click on a waypoint; cancelled, nothing changes.
    const auto second = edited()->waypoints[1];
    dialogs().dialogAnswers.push_back(waypointAnswer(QString(), window.get()));
    emit mapView()->sig_editWaypoint(second);
    dialogs().dialogAnswers.push_back(waypointAnswer("Moved", window.get()));
    emit mapView()->sig_editWaypoint(second);
    EXPECT_EQ(waypointRows(), (QStringList{"Renamed", "Moved"}));

    // Rows that name no waypoint open nothing.
    dialogs().reset();
    // Row 5 is beyond the two rows, and the second index is invalid.
    window->createTrackWaypointListViewDoubleClicked(ui().editWaypointListWidget->model()->index(5, 0));
    window->createTrackWaypointListViewDoubleClicked(QModelIndex());
    EXPECT_TRUE(dialogs().ofKind(FakeModalDialogs::Kind::Dialog).empty());
}

// The two menus: their entries around the elevation requests' place, where they open,
// and showing a row on the map.
TEST_F(TrackEditingTest, ContextMenusShowRowsOnTheMap)
{
    // With no edited track neither menu opens.
    window->createTrackListRightMouseButtonPressed(QPoint(5, 5));
    window->createTrackWaypointListRightMouseButtonPressed(QPoint(5, 5));
    EXPECT_TRUE(dialogs().ofKind(FakeModalDialogs::Kind::Menu).empty()) << "no menus without an edited track";

    window->actionCreateTrackPressed();
    window->slot_addTrackpoint(kEditLat + 0.01, kEditLon + 0.02);
    window->slot_addTrackpoint(kEditLat - 0.01, kEditLon - 0.02);
    dialogs().dialogAnswers.push_back(waypointAnswer("Bench", window.get()));
    window->slot_addWaypoint(kEditLat + 0.005, kEditLon - 0.006);

    // Both menus open with the window as parent and at the given point. The checks read the first
    // entry and the last ones, whatever lies between them.
    window->createTrackListRightMouseButtonPressed(QPoint(70, 80));
    window->createTrackWaypointListRightMouseButtonPressed(QPoint(90, 100));
    auto menus = dialogs().ofKind(FakeModalDialogs::Kind::Menu);
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0].parent, window.get());
    EXPECT_EQ(menus[0].position, QPoint(70, 80));
    EXPECT_EQ(menus[0].menuEntries.value(0), "Show track point in map");
    EXPECT_EQ(menus[0].menuEntries.mid(menus[0].menuEntries.size() - 2),
              (QStringList{"Remove track point", "Remove all track points"}));
    EXPECT_EQ(menus[1].position, QPoint(90, 100));
    EXPECT_EQ(menus[1].menuEntries.value(0), "Show waypoint in map");
    EXPECT_EQ(menus[1].menuEntries.mid(menus[1].menuEntries.size() - 1), QStringList{"Remove waypoint"});

    // Without a current row the entries do nothing.
    dialogs().menuAnswers.push_back("Show track point in map");
    dialogs().menuAnswers.push_back("Remove track point");
    window->createTrackListRightMouseButtonPressed(QPoint(70, 80));
    window->createTrackListRightMouseButtonPressed(QPoint(70, 80));
    EXPECT_NEAR(position()->getLatitude(), kEditLat, 1e-9);
    EXPECT_EQ(pointRows().size(), 2);

    // For each list, a row is selected and "show" is picked; the map must then centre on that item
    // with the zoom unchanged.
    const struct {
        QListWidget* list;
        const char* entry;
        int row;
        double lat, lon;
    } shows[] = {{ui().editTrackListWidget, "Show track point in map", 1, kEditLat - 0.01, kEditLon - 0.02},
                 {ui().editWaypointListWidget, "Show waypoint in map", 0, kEditLat + 0.005, kEditLon - 0.006}};
    for (const auto& s : shows) {
        s.list->setCurrentRow(s.row);
        dialogs().menuAnswers.push_back(s.entry);
        if (s.list == ui().editTrackListWidget)
            window->createTrackListRightMouseButtonPressed(QPoint(1, 1));
        else
            window->createTrackWaypointListRightMouseButtonPressed(QPoint(1, 1));
        EXPECT_NEAR(position()->getLatitude(), s.lat, 1e-6) << s.entry;
        EXPECT_NEAR(position()->getLongitude(), s.lon, 1e-6) << s.entry;
        EXPECT_EQ(position()->getZoomLevel(), kEditZoom) << "the zoom stays";
    }
    // A double click on a point shows it too.
    window->createTrackListViewDoubleClicked(ui().editTrackListWidget->model()->index(0, 0));
    EXPECT_NEAR(position()->getLatitude(), kEditLat + 0.01, 1e-6);
    EXPECT_NEAR(position()->getLongitude(), kEditLon + 0.02, 1e-6);
}

TEST_F(TrackEditingTest, SaveFailuresAndTheStartOfASecondSave)
{
    // The edited track comes from a listed file, so its save dialog proposes that file.
    const QString path = openListed(writeThreeSegmentGpx(folder.filePath("start.gpx")));
    window->editExistingTrack();
    ASSERT_TRUE(editorOpen());

    // Each failure says why.
    ASSERT_TRUE(QDir(folder.path()).mkdir("taken.gpx"));
    const struct {
        QString target;
        QString reason;
    } cases[] = {
        {folder.filePath("track.txt"), "Tracks are saved as GPX (.gpx) or KML (.kml, .kmz) files."},
        {folder.filePath("missing/dir/track.gpx"), qt_error_string(ENOENT)},
        {folder.filePath("missing/dir/track.kmz"), qt_error_string(ENOENT)},
        {folder.filePath("taken.gpx"), qt_error_string(EISDIR)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        dialogs().reset();
        dialogs().fileAnswers.push_back({c.target});
        window->btnSaveTrackPressed();
        const auto saves = dialogs().ofKind(FakeModalDialogs::Kind::SaveFile);
        ASSERT_EQ(saves.size(), 1u);
        EXPECT_EQ(saves[0].text, path) << "a listed track starts at its own file";
        const auto boxes = dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Error");
        EXPECT_EQ(boxes[0].text, "Error while saving track.\n" + c.reason);
        // A failed save leaves no file and keeps the editor open.
        EXPECT_FALSE(QFileInfo(c.target).isFile());
        EXPECT_TRUE(editorOpen());
    }

    // No name chosen: nothing at all; a save answered No leaves the file name.
    dialogs().reset();
    window->btnSaveTrackPressed();
    EXPECT_TRUE(dialogs().ofKind(FakeModalDialogs::Kind::MessageBox).empty());
    // After a copy is saved to copy.gpx and editing goes on, the next proposal is still the listed
    // file's path.
    dialogs().fileAnswers.push_back({folder.filePath("copy.gpx")});
    dialogs().messageBoxAnswers.push_back(QMessageBox::No);
    window->btnSaveTrackPressed();
    dialogs().reset();
    window->btnSaveTrackPressed();
    const auto saves = dialogs().ofKind(FakeModalDialogs::Kind::SaveFile);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].text, path);
}

// A new track's save dialog proposes a file of its own beside the last track file, never
// that file; a name typed without a suffix is saved as GPX, asking before it replaces
// a file.
TEST_F(TrackEditingTest, NewTracksAreSavedUnderNamesOfTheirOwn)
{
    // Opening a file sets lastTrackDir to the file's full path, as checked next, not to a folder
    // as in SetUp.
    const QString last = openListed(writeThreeSegmentGpx(folder.filePath("last-opened.gpx")));
    ASSERT_EQ(settings()->lastTrackDir, last);
    window->actionCreateTrackPressed();
    addPoints(2, 1.0);

    // Opens one save dialog with no file answer queued, so nothing is saved, and returns what it
    // proposed, or an empty string.
    const auto proposal = [&] {
        dialogs().reset();
        window->btnSaveTrackPressed();
        const auto saves = dialogs().ofKind(FakeModalDialogs::Kind::SaveFile);
        return saves.size() == 1u ? saves[0].text : QString();
    };
    EXPECT_EQ(proposal(), folder.filePath("track.gpx"));
    // Once track.gpx exists, the proposal moves on to "-2".
    QFile(folder.filePath("track.gpx")).open(QIODevice::WriteOnly);
    EXPECT_EQ(proposal(), folder.filePath("track-2.gpx")) << "track.gpx is taken";
    // "%2" is a placeholder for QString::arg; it has to stay literal in the file name.
    edited()->name = "Lap %2";
    QFile(folder.filePath("Lap %2.gpx")).open(QIODevice::WriteOnly);
    EXPECT_EQ(proposal(), folder.filePath("Lap %2-2.gpx")) << "the name's \"%2\" is kept, not numbered";
    // The "/" of the name becomes "-", so the name cannot lead into a sub folder.
    edited()->name = "Evening walk/part 2";
    EXPECT_EQ(proposal(), folder.filePath("Evening walk-part 2.gpx"));
    // A lastTrackDir whose file and folder are gone still gives its folder.
    settings()->lastTrackDir = folder.filePath("gone/old.gpx");
    EXPECT_EQ(proposal(), folder.filePath("gone/Evening walk-part 2.gpx")) << "the folder of a file no longer there";
    settings()->lastTrackDir = last;

    // Typed without a suffix: saved as GPX under the name with ".gpx".
    dialogs().reset();
    // "my-track" is typed without a suffix: my-track.gpx is written instead, and it reads back to
    // the edited track.
    dialogs().fileAnswers.push_back({folder.filePath("my-track")});
    dialogs().messageBoxAnswers.push_back(QMessageBox::No);
    window->btnSaveTrackPressed();
    EXPECT_FALSE(QFile::exists(folder.filePath("my-track")));
    const auto read = MapTrack::TrackManager::openFile(folder.filePath("my-track.gpx").toStdString());
    ASSERT_TRUE(read);
    expectSameTrack(*read, *edited());
    auto boxes = dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Successfully saved track to file. Do you want to close the track edit mode now?");

    // The file dialog asked about "my-track" only: replacing my-track.gpx needs a yes.
    QFile file(folder.filePath("my-track.gpx"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("kept");
    file.close();
    dialogs().reset();
    dialogs().fileAnswers.push_back({folder.filePath("my-track")});
    dialogs().messageBoxAnswers.push_back(QMessageBox::No);
    window->btnSaveTrackPressed();
    boxes = dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Question");
    EXPECT_EQ(boxes[0].text, "my-track.gpx already exists.\nDo you want to replace it?");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("kept"));
    file.close();

    dialogs().reset();
    dialogs().fileAnswers.push_back({folder.filePath("my-track")});
    // The first Yes replaces the file and the second closes the editor; the track is then listed
    // after last-opened.gpx.
    dialogs().messageBoxAnswers = {QMessageBox::Yes, QMessageBox::Yes};
    window->btnSaveTrackPressed();
    EXPECT_TRUE(editorClosed());
    ASSERT_EQ(window->shownTracks().size(), 2u);
    EXPECT_EQ(window->shownTracks().back()->fileName, folder.filePath("my-track.gpx").toStdString());
}

// Real mouse input on the map as the window system delivers it: a click adds a point, a
// drag pans and a double click zooms, neither adding one.
TEST_F(TrackEditingTest, PansAndDoubleClicksAddNoPoints)
{
    // One level below the tile database's highest, so that a double click can zoom in.
    position()->setMapPosition(std::make_shared<MapCore::MapPosition>(MapCore::GeoPoint(kEditLat, kEditLon), kEditZoom - 1));
    ui().actionTrack_Create->trigger();
    // The events go through the QWindow, so Qt routes them to the map as it does real input and
    // detects the double click itself.
    QWindow* handle = window->windowHandle();
    ASSERT_TRUE(handle);
    // Places on the map by fractions of its size: the docks leave it narrow.
    const auto at = [this](double x, double y) {
        return mapView()->mapTo(window.get(), QPoint(int(x * mapView()->width()), int(y * mapView()->height())));
    };
    const auto& points = edited()->segments[0]->points;

    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, at(0.25, 0.6));
    ASSERT_EQ(points.size(), 1u);

    const MapCore::GeoPoint centre = position()->getCenter();
    // A press, two moves and a release across the map make a pan, which must move the centre.
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at(0.5, 0.3));
    QTest::mouseMove(handle, at(0.6, 0.35));
    QTest::mouseMove(handle, at(0.7, 0.4));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at(0.7, 0.4));
    EXPECT_NE(position()->getCenter(), centre) << "the map moved";
    EXPECT_EQ(points.size(), 1u) << "a pan adds no point";

    // The double click zooms in by one level, to kEditZoom; the single point still gives 0.00 km.
    QTest::mouseDClick(handle, Qt::LeftButton, Qt::NoModifier, at(0.5, 0.7));
    EXPECT_EQ(position()->getZoomLevel(), kEditZoom);
    EXPECT_EQ(points.size(), 1u) << "a double click adds no point";
    EXPECT_EQ(pointRows().size(), 1);
    EXPECT_EQ(distance(), "0.00 km");

    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, at(0.75, 0.25));
    EXPECT_EQ(points.size(), 2u);
    EXPECT_EQ(pointRows().size(), 2);
}

// Every editor operation without an edited track leaves everything as it is.
TEST_F(TrackEditingTest, WithoutAnEditedTrackNothingHappens)
{
    // One listed track that every call below must leave alone.
    openListed(writeThreeSegmentGpx(folder.filePath("kept.gpx")));
    // Each editor slot is called with no edited track.
    window->slot_addTrackpoint(kEditLat, kEditLon);
    window->slot_addWaypoint(kEditLat, kEditLon);
    window->editWaypoint(std::make_shared<MapTrack::TrackWayPoint>(kEditLat, kEditLon, 0.0f, 0, "x", "", -1, true), true);
    window->btnSaveTrackPressed();
    window->btnCancelTrackPressed();
    window->createTrackListViewRemoveSelectedTrack();
    window->createTrackListRemoveAllPointsPressed();
    window->createTrackWaypointListViewRemoveSelectedTrack();
    window->createTrackListShowTrackpointInMapPressed();
    window->createTrackWaypointListShowWaypointInMapPressed();
    window->updateTrackEditingStats();
    // No dialog, menu or box was opened.
    EXPECT_TRUE(dialogs().interactions.empty());
    EXPECT_TRUE(editorClosed());
    EXPECT_EQ(window->shownTracks().size(), 1u);

    // Editing with no current row in the track list starts nothing.
    ui().tracksListWidget->setCurrentRow(-1);
    window->editExistingTrack();
    EXPECT_TRUE(editorClosed());
    EXPECT_EQ(window->shownTracks().size(), 1u);
}

// Places of the search list and the "What is here?" answer join the edited track as
// waypoints named as the service names them.
TEST_F(TrackEditingTest, PlacesBecomeWaypointsOfTheEditedTrack)
{
    auto place = std::make_shared<MapAddons::LocationQueryItem>("Marienplatz, München");
    place->latitude = 48.1374;
    place->longitude = 11.5755;
    // One place in the search list, added through both routes while nothing is edited; neither
    // opens a dialog.
    window->locationSearchQueryFinished({place});
    ui().searchResultListWidget->setCurrentRow(0);
    window->searchResults_AddAsWaypoint();
    window->slot_addWhatIsHereResultAsWaypoint(*place);
    EXPECT_TRUE(dialogs().interactions.empty()) << "not without an edited track";

    window->actionCreateTrackPressed();
    // The dialog opens with the place's name, which is accepted as it stands.
    dialogs().dialogAnswers.push_back([](QDialog* dialog) {
        EXPECT_EQ(static_cast<WaypointEditDialog*>(dialog)->form()->edtName->text(), "Marienplatz, München");
        static_cast<WaypointEditDialog*>(dialog)->handleAcceptInternal();
        return int(QDialog::Accepted);
    });
    // The search list's menu, answered "Add as waypoint" for the current row 0.
    dialogs().menuAnswers.push_back("Add as waypoint");
    window->searchResultListViewMouseButtonPressed(QPoint(3, 3));
    ASSERT_EQ(waypointRows(), QStringList{"Marienplatz, München"});
    EXPECT_NEAR(edited()->waypoints[0]->latitude, 48.1374, 1e-9);
    EXPECT_NEAR(edited()->waypoints[0]->longitude, 11.5755, 1e-9);
    EXPECT_FLOAT_EQ(edited()->waypoints[0]->altitude, 0.0f);

    // A "What is here?" answer, renamed "Market" in the dialog.
    MapAddons::LocationQueryItem answer("Viktualienmarkt");
    answer.latitude = 48.1351;
    answer.longitude = 11.5762;
    dialogs().dialogAnswers.push_back(waypointAnswer("Market", window.get()));
    emit mapView()->sig_addWhatIsHereResultAsWaypoint(answer);
    EXPECT_EQ(waypointRows(), (QStringList{"Marienplatz, München", "Market"}));
    EXPECT_NEAR(edited()->waypoints[1]->latitude, 48.1351, 1e-9);

    // Without a current place the entry adds nothing.
    ui().searchResultListWidget->setCurrentRow(-1);
    dialogs().reset();
    window->searchResults_AddAsWaypoint();
    EXPECT_TRUE(dialogs().ofKind(FakeModalDialogs::Kind::Dialog).empty());
    // The test ends by delivering an empty result list.
    window->locationSearchQueryFinished({});
}

// Pictures of the window with the track editor over the sample map in the default style,
// a new track with waypoints on it, and of the waypoint dialog over it, for a person to
// look at. Run under xvfb-run with QT_QPA_PLATFORM=xcb; the offscreen platform has no
// screen to grab.
class TrackEditingScreenshotTest : public AppTest::MainWindowFixture {};

TEST_F(TrackEditingScreenshotTest, Screenshot)
{
    // The test is skipped when the map is not available, with the reason missing() gives.
    const QString map = AppTest::ScreenPicture::liechtensteinMap();
    if (const QString missing = AppTest::ScreenPicture::missing(map); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    // The settings are seeded and loaded again before start(), so the window opens on this map
    // with a track width of 4.
    seed({{"lastMapType", 1}, {"lastMapDir", map}, {"mapsettings/persistentMapCache", false},
          {"cacheDir", folder.filePath("cache")}, {"trackWidth", 4.0}});
    GuiTestEnvironment::restartSettings();
    start();
    // A fixed position and size, so the pictures match from run to run.
    window->move(0, 0);
    window->resize(1260, 780);
    position()->setMapPosition(std::make_shared<MapCore::MapPosition>(MapCore::GeoPoint(47.1400, 9.5210), 15));

    window->actionCreateTrackPressed();
    const MapCore::GeoPoint walk[] = {{47.1345, 9.5150}, {47.1362, 9.5172}, {47.1378, 9.5181}, {47.1398, 9.5190},
                                      {47.1412, 9.5215}, {47.1425, 9.5232}, {47.1440, 9.5245}, {47.1455, 9.5270}};
    for (const MapCore::GeoPoint& point : walk)
        window->slot_addTrackpoint(point.latitude, point.longitude);
    const struct {
        const char* name;
        double lat, lon;
    } waypoints[] = {{"Castle view", 47.1395, 9.5245}, {"Start", 47.1345, 9.5150}, {"Bridge", 47.1440, 9.5245}};
    for (const auto& w : waypoints) {
        dialogs().dialogAnswers.push_back(waypointAnswer(w.name, window.get()));
        window->slot_addWaypoint(w.lat, w.lon);
    }
    ui().editTrackListWidget->setCurrentRow(3);
    ui().editWaypointListWidget->setCurrentRow(0);
    // The wait gives the map time to draw before the grab.
    QTest::qWait(3000);
    EXPECT_TRUE(AppTest::ScreenPicture::save("track_editing_window.png"));

    // The real dialog for a waypoint clicked on the map; grabbed, then cancelled.
    std::unique_ptr<ModalDialogs> fake = ModalDialogs::install(nullptr);
    QTimer poll;
    poll.setInterval(50);
    bool grabbed = false;
    // The real dialog blocks in its own event loop. A 50 ms timer watches for it as the active
    // modal widget, waits 300 ms for it to be drawn, grabs the screen, and rejects the dialog so
    // that the emit below returns.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<WaypointEditDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        QTest::qWait(300);
        grabbed = AppTest::ScreenPicture::save("track_editing_waypoint_dialog.png");
        dialog->reject();
    });
    poll.start();
    // Returns only after the polled dialog has been rejected.
    emit mapView()->sig_editWaypoint(mapView()->getTrackManager()->getEditedTrack()->waypoints[0]);
    ModalDialogs::install(std::move(fake));
    EXPECT_TRUE(grabbed);
    // Cancelling the dialog keeps all three waypoints in order.
    EXPECT_EQ(rowsOf(ui().editWaypointListWidget), (QStringList{"Castle view", "Start", "Bridge"})) << "cancel keeps the waypoints";
}

// A picture of the editor after a track was clicked onto the map and the map was then
// panned and zoomed in by a double click: the track keeps only the clicked points.
TEST_F(TrackEditingScreenshotTest, ScreenshotAfterPanAndDoubleClick)
{
    const QString map = AppTest::ScreenPicture::liechtensteinMap();
    if (const QString missing = AppTest::ScreenPicture::missing(map); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    seed({{"lastMapType", 1}, {"lastMapDir", map}, {"mapsettings/persistentMapCache", false},
          {"cacheDir", folder.filePath("cache")}, {"trackWidth", 4.0}});
    GuiTestEnvironment::restartSettings();
    start();
    window->move(0, 0);
    window->resize(1260, 780);
    // Zoom 14, so that the double click below can zoom in.
    position()->setMapPosition(std::make_shared<MapCore::MapPosition>(MapCore::GeoPoint(47.1400, 9.5210), 14));
    window->actionCreateTrackPressed();
    QTest::qWait(500);

    QWindow* handle = window->windowHandle();
    const auto at = [this](double x, double y) {
        return mapView()->mapTo(window.get(), QPoint(int(x * mapView()->width()), int(y * mapView()->height())));
    };
    // Four clicks add four points; then a press, five moves and a release pan the map, and a
    // double click zooms in.
    for (const QPointF& click : {QPointF(0.2, 0.7), QPointF(0.3, 0.6), QPointF(0.42, 0.63), QPointF(0.5, 0.5)})
        QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, at(click.x(), click.y()));
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at(0.7, 0.6));
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(handle, at(0.7 - 0.03 * step, 0.6 - 0.02 * step));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at(0.55, 0.5));
    QTest::mouseDClick(handle, Qt::LeftButton, Qt::NoModifier, at(0.35, 0.55));
    // The pan and the double click added nothing, so four points remain.
    EXPECT_EQ(mapView()->getTrackManager()->getEditedTrack()->segments[0]->points.size(), 4u);
    EXPECT_EQ(ui().editTrackListWidget->count(), 4);
    QTest::qWait(3000);
    EXPECT_TRUE(AppTest::ScreenPicture::save("track_editing_after_pan_and_double_click.png"));
}

} // namespace
