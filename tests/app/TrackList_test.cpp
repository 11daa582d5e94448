// The main window's track dock: real track files opened into the list and drawn over
// the map, the recent-tracks menu, recolouring on selection, removal, the context menu,
// the statistics dialog on double click, centring on typed coordinates, and the files
// that a restart opens again.
#include "app/CGlobalSettings.h"
#include "app/CustMapViewWidget.h"
#include "app/MainWindow.h"
#include "app/TrackStatisticsDialog.h"
#include "app/TracksListWidget.h"
#include "app/support/FakeModalDialogs.h"
#include "app/support/GuiTestEnvironment.h"
#include "app/support/MainWindowFixture.h"
#include "app/support/ScreenPicture.h"
#include "canvas/AGGPaint.h"
#include "core/GpsTrack.h"
#include "core/MapPosition.h"
#include "core/MapSettings.h"
#include "mapreader/support/MapFileWriter.h"
#include "mapview/MapViewPosition.h"
#include "trackreader/TrackManager.h"
#include "ui_MainWindow.h"
#include "ui_TrackStatisticsDialog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using AppTest::FakeModalDialogs;
using AppTest::GuiTestEnvironment;
using TesselinTest::MapFileSpec;
using TesselinTest::MapFileWriter;
using TesselinTest::WaySpec;

QString testTrack(const char* name)
{
    return QStringLiteral(TESSELIN_TESTDATA_DIR "/tracks/") + QLatin1String(name);
}

// Expands to an unbraced if whose body is GTEST_SKIP, which returns from the test function, so it
// belongs at the start of a test body as a statement of its own; any later use of the file can
// then rely on it being present.
#define REQUIRE_TEST_TRACK(name)                                                                             \
    if (!QFile::exists(testTrack(name)))                                                                     \
    GTEST_SKIP() << "test data absent: " << testTrack(name).toStdString()

// The Mojstrovka climb in the Julian Alps: one segment of 184 points.
constexpr double kTrackLat = 46.43;
// These coordinates centre the written map and its seeded start position; the map's bounds below
// are taken 0.05 degrees of latitude and 0.06 of longitude either side of them.
constexpr double kTrackLon = 13.75;

// Forest with a lake and two roads around the sample track, drawn by the default style.
QString writeTrackListMap(const QString& path)
{
    // Example: s = 46.38, w = 13.69, n = 46.48, e = 13.81, a box 0.1 degrees high and 0.12 degrees
    // wide around the centre.
    const double s = kTrackLat - 0.05, w = kTrackLon - 0.06, n = kTrackLat + 0.05, e = kTrackLon + 0.06;
    MapFileSpec spec = MapFileSpec::simple(s, w, n, e, 14, 0, 21);
    spec.startPosition = MapCore::GeoPoint(kTrackLat, kTrackLon);
    spec.startZoomLevel = 14;
    // The four ways below pass {0}, {1}, {2} and {3} in the same order as these four tags.
    spec.wayTags = {"landuse=forest", "natural=water", "highway=secondary", "highway=track"};
    using MapCore::GeoPoint;
    // Closed ring along the full bounds, with the first point repeated at the end, so the first
    // tag covers the whole map.
    spec.ways.push_back(WaySpec::line({GeoPoint(s, w), GeoPoint(s, e), GeoPoint(n, e), GeoPoint(n, w), GeoPoint(s, w)},
                                      {0}));
    // Closed five-point ring west and south of the centre, again closed by repeating its first
    // point.
    spec.ways.push_back(WaySpec::line({GeoPoint(46.425, 13.715), GeoPoint(46.425, 13.73), GeoPoint(46.418, 13.735),
                                       GeoPoint(46.414, 13.72), GeoPoint(46.425, 13.715)},
                                      {1}));
    // Open line from the south-west to the north-east that stays inside the bounds (46.47 < 46.48,
    // 13.79 < 13.81).
    spec.ways.push_back(
        WaySpec::line({GeoPoint(46.40, 13.70), GeoPoint(46.42, 13.74), GeoPoint(46.44, 13.76), GeoPoint(46.47, 13.79)},
                      {2}));
    // Starts at (46.42, 13.74), a point of the previous line, so the two lines meet there.
    spec.ways.push_back(WaySpec::line({GeoPoint(46.42, 13.74), GeoPoint(46.43, 13.745), GeoPoint(46.445, 13.735)}, {3}));
    // EXPECT rather than ASSERT, because an ASSERT cannot return from a function that returns a
    // QString; a failed write is recorded and the path is still returned.
    EXPECT_TRUE(MapFileWriter::writeToFile(spec, path.toStdString()));
    return path;
}

// A small GPX file of one segment with two points and, optionally, no track at all.
QString writeGpx(const QString& path, const QString& name, bool waypointOnly = false)
{
    // Truncate means that writing to an existing path replaces its content; AFileIsListedOnce
    // relies on this to save a.gpx again under a new track name.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QString body = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                                  "<wpt lat=\"46.43\" lon=\"13.75\"><name>Hut</name></wpt>\n");
    // With waypointOnly set, the file keeps just the one waypoint and has no trk element at all;
    // DoubleClickShowsTheStatisticsOfTrackTracksOnly opens such a file.
    if (!waypointOnly) {
        // The track's first point (46.4412, 13.7523) is where the context-menu test expects "Goto
        // track start" to centre the map.
        body += QStringLiteral("<trk><name>%1</name><trkseg>\n"
                               "<trkpt lat=\"46.4412\" lon=\"13.7523\"><ele>1200</ele></trkpt>\n"
                               "<trkpt lat=\"46.4450\" lon=\"13.7600\"><ele>1300</ele></trkpt>\n"
                               "</trkseg></trk>\n")
                    .arg(name);
    }
    body += QStringLiteral("</gpx>\n");
    // The QFile closes when it goes out of scope at the return, so the whole body is on disk
    // before any caller opens the path.
    file.write(body.toUtf8());
    return path;
}

bool isMagenta(QRgb pixel)
{
    // The thresholds leave room around pure magenta: (255, 0, 255) matches, while (180, 0, 255)
    // fails the red test and (255, 80, 255) fails the green test.
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) > 200;
}

// Each test gets a new map file in the fixture's folder and settings that open it, so every window
// starts over the same known area.
class TrackListTest : public AppTest::MainWindowFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, because the lines below use its folder and seed.
        MainWindowFixture::SetUp();
        mapPath = writeTrackListMap(folder.filePath(QStringLiteral("alps.map")));
        // The seeded keys point the window at the map just written and keep the map cache inside
        // the test folder.
        seed({{"lastMapType", 1}, {"lastMapDir", mapPath}, {"mapsettings/persistentMapCache", false},
              {"cacheDir", folder.filePath(QStringLiteral("cache"))}});
        // Rereads the settings so that the seeded values are in force before a test calls start();
        // tests that seed further keys call it again.
        GuiTestEnvironment::restartSettings();
    }

    // displayedTracks of this manager is what the tests query to learn which track objects are
    // drawn on the map.
    std::shared_ptr<MapTrack::TrackManager> trackManager() { return mapView()->getTrackManager(); }

    // Row texts in list order, compared as a whole to check both which rows exist and their order.
    QStringList rowTexts()
    {
        QStringList texts;
        for (int i = 0; i < ui().tracksListWidget->count(); ++i)
            texts << ui().tracksListWidget->item(i)->text();
        return texts;
    }
    // Writes name.gpx with a track named name, so the row that opening it adds reads name (for
    // example "a" for a.gpx).
    QString smallTrack(const QString& name)
    {
        return writeGpx(folder.filePath(name + QStringLiteral(".gpx")), name);
    }

    QString mapPath;
};

TEST_F(TrackListTest, RealTrackFilesOpenIntoTheListAndDrawOverTheMap)
{
    REQUIRE_TEST_TRACK("gpxpy-Mojstrovka.gpx");
    REQUIRE_TEST_TRACK("togeojson-linestring.kml");
    // Both the normal and the selected colour are magenta, so the pixel check passes whether or
    // not the row is selected; the width of 6 is checked against the first paint further down.
    seed({{"trackColor", QColor(255, 0, 255).rgba()}, {"selectedTrackColor", QColor(255, 0, 255).rgba()},
          {"trackWidth", 6.0}});
    GuiTestEnvironment::restartSettings();
    start();

    const QString gpx = testTrack("gpxpy-Mojstrovka.gpx");
    // The queued answer is consumed by the open-file dialog that the action shows, and stands for
    // the user's choice.
    dialogs().fileAnswers.push_back({gpx});
    ui().actionOpenTrack->trigger();
    const auto opens = dialogs().ofKind(FakeModalDialogs::Kind::OpenFile);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].title, QStringLiteral("Open GPS Track/Waypoints"));
    EXPECT_EQ(opens[0].label, QStringLiteral("GPS track file (*.gpx *.kml *.kmz);;GPX (*.gpx);;KML (*.kml);;KMZ (*.kmz)"));
    // No real archive of the shared test data holds a position: the real track packed.
    const QString kmz = folder.filePath(QStringLiteral("Mojstrovka.kmz"));
    // The KMZ is made by exporting the GPX track as parsed, which gives the test an archive that
    // holds positions.
    ASSERT_TRUE(MapTrack::TrackManager::exportTrackToFile(kmz.toStdString(),
                                                          MapTrack::TrackManager::openFile(gpx.toStdString()).get()));
    for (const QString& path : {testTrack("togeojson-linestring.kml"), kmz})
        EXPECT_TRUE(window->openTrackFile(path, true, true)) << path.toStdString();
    // None of the three opens showed a message box, so each one succeeded without an alert.
    EXPECT_EQ(dialogs().ofKind(FakeModalDialogs::Kind::MessageBox).size(), 0u);

    // There is one shown track, one list row and one drawn entry per file, in the order the files
    // were opened.
    ASSERT_EQ(window->shownTracks().size(), 3u);
    ASSERT_EQ(ui().tracksListWidget->count(), 3);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rowTexts()[int(i)], QString::fromStdString(window->shownTracks()[i]->name));
        EXPECT_EQ(trackManager()->displayedTracks.count(window->shownTracks()[i]), 1u);
    }
    // The first segment of the GPX holds 184 points, which tells that it was read in full.
    EXPECT_EQ(window->shownTracks()[0]->segments.at(0)->points.size(), 184u);
    // loadedTracks keeps full paths in open order; the KMZ, opened last, is also the value of
    // lastTrackDir below.
    EXPECT_EQ(settings()->loadedTracks,
              (QStringList{gpx, testTrack("togeojson-linestring.kml"), kmz}));
    EXPECT_EQ(settings()->lastTrackDir, kmz) << "the file's full path";
    EXPECT_EQ(window->shownTrackPaints()[0]->getStrokeWidth(), 6.0f);

    // The map is centred on the track's start: its line runs through the centre.
    ui().tracksListWidget->setCurrentRow(0);
    window->gotoTrackStart();
    const auto& first = *window->shownTracks()[0]->segments[0]->points[0];
    EXPECT_NEAR(mapView()->getMapViewPosition()->getLatitude(), first.latitude, 1e-6);
    EXPECT_NEAR(mapView()->getMapViewPosition()->getLongitude(), first.longitude, 1e-6);
    // The predicate scans a 25 by 25 pixel square, from cy - 12 to cy + 12 inclusive, so one
    // magenta pixel among these 625 is enough to count the line as drawn through the centre.
    const bool drawn = waitForShownMap([](const QImage& picture) {
        const int cx = picture.width() / 2, cy = picture.height() / 2;
        for (int y = cy - 12; y <= cy + 12; ++y)
            for (int x = cx - 12; x <= cx + 12; ++x)
                if (isMagenta(picture.pixel(x, y)))
                    return true;
        return false;
    });
    EXPECT_TRUE(drawn) << "the track's colour near the map centre";
}

TEST_F(TrackListTest, RecentTracksAndRepeatedOpens)
{
    start();
    const QString a = smallTrack(QStringLiteral("a"));
    // The second open of the same path neither adds a row nor repeats the path in loadedTracks or
    // recentTracks.
    ASSERT_TRUE(window->openTrackFile(a, true, true));
    ASSERT_TRUE(window->openTrackFile(a, true, true));
    EXPECT_EQ(rowTexts(), QStringList{"a"});
    EXPECT_EQ(settings()->loadedTracks, QStringList{a});
    EXPECT_EQ(settings()->recentTracks, (QStringList{a}));

    // Eleven new files plus a make twelve distinct opens; the list keeps eleven entries, newest
    // first, so a, the oldest, drops out.
    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(window->openTrackFile(smallTrack(QStringLiteral("t%1").arg(i)), false, true));
    ASSERT_EQ(settings()->recentTracks.size(), 11) << "eleven entries, not ten";
    EXPECT_EQ(settings()->recentTracks.first(), folder.filePath("t10.gpx"));
    EXPECT_FALSE(settings()->recentTracks.contains(a)) << "the twelfth open drops the oldest";

    // The menu mirrors recentTracks: each entry's text is the file name and its data is the full
    // path, so entries[10] is t0, the oldest one left.
    const QList<QAction*> entries = ui().menuRecent_tracks->actions();
    ASSERT_EQ(entries.size(), 11);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("t10.gpx"));
    EXPECT_EQ(entries[10]->data().toString(), folder.filePath("t0.gpx"));
    // Triggering an entry moves it to the front of recentTracks; t0 is already listed, so it is
    // read again into its own row and that row becomes current.
    entries[10]->trigger();
    EXPECT_EQ(settings()->recentTracks.first(), folder.filePath("t0.gpx"));
    EXPECT_EQ(rowTexts().count(QStringLiteral("t0")), 1) << "read anew into its row";
    ASSERT_NE(ui().tracksListWidget->currentItem(), nullptr);
    EXPECT_EQ(ui().tracksListWidget->currentItem()->text(), QStringLiteral("t0"));

    // After the reorder, recentTracks is t0, t10, t9, t8, t7, t6, t5 and so on, so menu entry 6 is
    // t5, whose file is now deleted.
    ASSERT_TRUE(QFile::remove(folder.filePath("t5.gpx")));
    const int rows = ui().tracksListWidget->count();
    ui().menuRecent_tracks->actions()[6]->trigger();
    const auto boxes = dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Error"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("Error loading track!"));
    // The failed open adds no row, and the entry for the missing file stays in the menu.
    EXPECT_EQ(ui().tracksListWidget->count(), rows);
    EXPECT_TRUE(settings()->recentTracks.contains(folder.filePath("t5.gpx"))) << "a missing file stays in the menu";
}

TEST_F(TrackListTest, UnreadableFilesChangeNothing)
{
    start();
    ASSERT_TRUE(window->openTrackFile(smallTrack(QStringLiteral("kept")), false, true));
    const QStringList recent = settings()->recentTracks;
    const QStringList loaded = settings()->loadedTracks;
    const QString lastDir = settings()->lastTrackDir;

    // notes.txt holds the same GPX body as kept.gpx, yet opening it still ends in the error box.
    const QString text = folder.filePath(QStringLiteral("notes.txt"));
    QFile::copy(folder.filePath(QStringLiteral("kept.gpx")), text);
    dialogs().fileAnswers.push_back({text});
    ui().btnLoadTrackFromFile->click();
    // Lets any work queued by the click run before the recorded dialogs are inspected.
    QApplication::processEvents();
    const auto boxes = dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Error loading track!"));
    EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);

    // With the first flag false, a failed open returns false and shows no box; the count stays at
    // the one box from the .txt file.
    EXPECT_FALSE(window->openTrackFile(folder.filePath(QStringLiteral("gone.gpx")), false, true));
    EXPECT_EQ(dialogs().ofKind(FakeModalDialogs::Kind::MessageBox).size(), 1u) << "silent without alert";
    // After both failures the row, both lists, lastTrackDir and the drawn tracks are the same as
    // before.
    EXPECT_EQ(rowTexts(), QStringList{"kept"});
    EXPECT_EQ(settings()->recentTracks, recent);
    EXPECT_EQ(settings()->loadedTracks, loaded);
    EXPECT_EQ(settings()->lastTrackDir, lastDir);
    EXPECT_EQ(trackManager()->displayedTracks.size(), 1u);
}

// Files that open but hold nothing to draw are refused with a reason; the lists stay.
// One that a former run remembered is dropped at start without a row.
TEST_F(TrackListTest, FilesWithoutTrackPointsOrWaypointsAreRefused)
{
    start();
    ASSERT_TRUE(window->openTrackFile(smallTrack(QStringLiteral("kept")), false, true));
    const QStringList recent = settings()->recentTracks;
    const QStringList loaded = settings()->loadedTracks;

    // Writes raw bytes under the given name and returns the full path; the file closes when the
    // lambda returns.
    const auto write = [this](const char* name, const QByteArray& content) {
        QFile file(folder.filePath(QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    };
    // In order: a zero-byte file, GPX with only metadata and an empty segment, GPX cut off inside
    // a point, and KML with one empty folder.
    QStringList files = {
        write("empty.gpx", ""),
        write("metadata.gpx", "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"logger\">\n"
                              "<metadata><name>Nothing yet</name></metadata>\n<trk><trkseg/></trk>\n</gpx>\n"),
        write("broken.gpx", "<gpx><trk><trkseg><trkpt lat=\"46.4\" lon=\"13.7\""),
        write("folders.kml", "<?xml version=\"1.0\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
                             "<Document><Folder><name>Empty</name></Folder></Document>\n</kml>\n"),
    };
    // An archive without placemarks, and real ones whose placemarks have no position.
    const MapTrack::GpsTrack nothing;
    // A default-constructed track exported to KMZ gives an archive with no placemarks.
    ASSERT_TRUE(MapTrack::TrackManager::exportTrackToFile(folder.filePath("nothing.kmz").toStdString(), &nothing));
    files << folder.filePath("nothing.kmz");
    // The shared archives join the loop only when the test data holds them.
    for (const char* name : {"libkml-doc.kmz", "libkml-multikml-nodoc.kmz"}) {
        if (QFile::exists(testTrack(name)))
            files << testTrack(name);
    }
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        // The recorded dialogs are reset for each file, so exactly one box is expected per round.
        dialogs().reset();
        dialogs().fileAnswers.push_back({path});
        ui().btnLoadTrackFromFile->click();
        QApplication::processEvents();
        const auto boxes = dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, QStringLiteral("Error"));
        // The message names only the file name, not its folder.
        EXPECT_EQ(boxes[0].text, QStringLiteral("Error loading track!\n\nThe file \"%1\" holds no track points and "
                                                "no waypoints.")
                                     .arg(QFileInfo(path).fileName()));
        EXPECT_EQ(rowTexts(), QStringList{"kept"});
        EXPECT_EQ(settings()->recentTracks, recent);
        EXPECT_EQ(settings()->loadedTracks, loaded);
        EXPECT_EQ(trackManager()->displayedTracks.size(), 1u);
    }

    // Remembered by a former run, with the same file twice.
    window.reset();
    dialogs().reset();
    // The seeded list is empty.gpx, kept, metadata.gpx, kept; the start lists kept once, drops
    // both refused files from loadedTracks and shows no dialog.
    seed({{"loadedTracks", QStringList{files[0], loaded[0], files[1], loaded[0]}}});
    GuiTestEnvironment::restartSettings();
    start();
    EXPECT_EQ(rowTexts(), QStringList{"kept"});
    EXPECT_EQ(settings()->loadedTracks, loaded);
    EXPECT_TRUE(dialogs().interactions.empty());
}

// Opening a listed file again reads it anew into its own row.
TEST_F(TrackListTest, AFileIsListedOnce)
{
    start();
    const QString a = smallTrack(QStringLiteral("a"));
    const QString b = smallTrack(QStringLiteral("b"));
    ASSERT_TRUE(window->openTrackFile(a, false, true));
    ASSERT_TRUE(window->openTrackFile(b, false, true));
    // Row 1 is made current first, so that the test can see the selection move to the reopened
    // file's row 0.
    ui().tracksListWidget->setCurrentRow(1);
    // Holds the first reading so the test can check that it leaves the map once the file is read
    // again.
    const auto before = window->shownTracks()[0];

    // Saves a with a new track name, so the second reading is visible in the row text.
    writeGpx(a, QStringLiteral("a, saved again"));
    // The sub folder is created so that the path through sub/.. names a real location that leads
    // back to a.gpx.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("sub")));
    // The same file by another written path.
    dialogs().fileAnswers.push_back({folder.filePath(QStringLiteral("sub/../a.gpx"))});
    ui().actionOpenTrack->trigger();
    EXPECT_EQ(rowTexts(), (QStringList{"a, saved again", "b"}));
    EXPECT_EQ(ui().tracksListWidget->currentRow(), 0) << "the file's row is selected";
    // loadedTracks keeps a's path as first written, not the sub/.. form, and has no second entry.
    EXPECT_EQ(settings()->loadedTracks, (QStringList{a, b}));
    EXPECT_EQ(window->shownTracks().size(), 2u);
    EXPECT_EQ(window->shownTrackPaints().size(), 2u);
    EXPECT_EQ(trackManager()->displayedTracks.size(), 2u);
    EXPECT_EQ(trackManager()->displayedTracks.count(before), 0u) << "the old reading is off the map";
    EXPECT_EQ(trackManager()->displayedTracks.count(window->shownTracks()[0]), 1u);
    EXPECT_TRUE(dialogs().ofKind(FakeModalDialogs::Kind::MessageBox).empty());
}

// A remembered file on a drive that is not mounted at start is tried again at the next
// start, in its place, however the list changes meanwhile.
TEST_F(TrackListTest, RememberedFileOnAnAbsentDriveStaysRemembered)
{
    const QString drive = folder.filePath(QStringLiteral("usb"));
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("usb/tracks")));
    start();
    const QString a = smallTrack(QStringLiteral("a"));
    const QString b = writeGpx(drive + QStringLiteral("/tracks/b.gpx"), QStringLiteral("b"));
    const QString c = smallTrack(QStringLiteral("c"));
    for (const QString& path : {a, b, c})
        ASSERT_TRUE(window->openTrackFile(path, false, true));

    window.reset();
    // Renaming the usb folder away makes b's path absent at the next start, while a and c stay
    // where they were.
    ASSERT_TRUE(QDir(folder.path()).rename(QStringLiteral("usb"), QStringLiteral("usb-away")));
    GuiTestEnvironment::restartSettings();
    start();
    // b gets no row and raises no dialog, but it stays in loadedTracks in its original place
    // between a and c.
    EXPECT_EQ(rowTexts(), (QStringList{"a", "c"}));
    EXPECT_TRUE(dialogs().interactions.empty());
    EXPECT_EQ(settings()->loadedTracks, (QStringList{a, b, c}));

    // A successful open and a removed row save the list.
    const QString d = smallTrack(QStringLiteral("d"));
    dialogs().fileAnswers.push_back({d});
    ui().actionOpenTrack->trigger();
    // Deleting row 0 removes a; the saved list becomes b, c, d, with the unlisted b still kept
    // ahead of c.
    ui().tracksListWidget->setCurrentRow(0);
    QTest::keyClick(ui().tracksListWidget, Qt::Key_Delete);
    EXPECT_EQ(rowTexts(), (QStringList{"c", "d"}));
    EXPECT_EQ(settings()->loadedTracks, (QStringList{b, c, d}));

    window.reset();
    // With the folder back, the next start reads b again and lists it in its remembered place.
    ASSERT_TRUE(QDir(folder.path()).rename(QStringLiteral("usb-away"), QStringLiteral("usb")));
    GuiTestEnvironment::restartSettings();
    start();
    EXPECT_EQ(rowTexts(), (QStringList{"b", "c", "d"}));
    EXPECT_EQ(settings()->loadedTracks, (QStringList{b, c, d}));
}

TEST_F(TrackListTest, SelectionRecoloursAndWidthsFollowTheScaleFactor)
{
    const QColor normal(10, 20, 30, 200);
    const QColor selected(250, 140, 0, 255);
    // Width 4 at scale factor 2 gives a stroke width of 8 on every paint, as checked below.
    seed({{"trackColor", normal.rgba()}, {"selectedTrackColor", selected.rgba()}, {"trackWidth", 4.0},
          {"mapsettings/mapScaleFactor", 2.0}});
    GuiTestEnvironment::restartSettings();
    start();
    for (const char* name : {"one", "two", "three"})
        ASSERT_TRUE(window->openTrackFile(smallTrack(QLatin1String(name)), false, true));
    // Packs the colour as RGBA with red in the top byte; for example (10, 20, 30, 200) becomes
    // 0x0A141EC8.
    const auto packed = [](const QColor& c) {
        return int((uint32_t(c.red()) << 24) | (uint32_t(c.green()) << 16) | (uint32_t(c.blue()) << 8)
                   | uint32_t(c.alpha()));
    };
    // A reference to the window's paint list, so the checks below see the same paint objects after
    // each recolouring.
    const auto& paints = window->shownTrackPaints();
    ASSERT_EQ(paints.size(), 3u);
    for (const auto& paint : paints) {
        EXPECT_EQ(paint->getColor(), packed(normal));
        EXPECT_FLOAT_EQ(paint->getStrokeWidth(), 8.0f) << "before any row was selected";
    }
    // Selecting row 1 recolours only paint 1; the widths stay at 8.
    ui().tracksListWidget->setCurrentRow(1);
    EXPECT_EQ(paints[0]->getColor(), packed(normal));
    EXPECT_EQ(paints[1]->getColor(), packed(selected));
    EXPECT_EQ(paints[2]->getColor(), packed(normal));
    for (const auto& paint : paints)
        EXPECT_FLOAT_EQ(paint->getStrokeWidth(), 8.0f);
    // The map's lines draw with the list's paints.
    const auto overlay = trackManager()->displayedTracks.at(window->shownTracks()[1]);
    ASSERT_NE(overlay, nullptr);

    // A row of -1 means no selection, and every paint goes back to the normal colour.
    window->tracksListViewSelectedRowChanged(-1);
    for (const auto& paint : paints)
        EXPECT_EQ(paint->getColor(), packed(normal));
}

TEST_F(TrackListTest, RemovingARowKeepsTheOtherFilesEntries)
{
    start();
    const QString a = smallTrack(QStringLiteral("a"));
    const QString b = smallTrack(QStringLiteral("b"));
    ASSERT_TRUE(window->openTrackFile(a, false, true));
    // A track of the track database: listed, but no file to reopen.
    auto fromDatabase = MapTrack::TrackManager::openFile(b.toStdString());
    fromDatabase->name = "database";
    window->addTrackToMap(fromDatabase);
    ASSERT_TRUE(window->openTrackFile(b, false, true));
    EXPECT_EQ(rowTexts(), (QStringList{"a", "database", "b"}));
    EXPECT_EQ(settings()->loadedTracks, (QStringList{a, b}));

    ui().tracksListWidget->setCurrentRow(1);
    // The Delete key removes the current row, here "database"; loadedTracks stays a, b, and the
    // paint list shrinks to two.
    QTest::keyClick(ui().tracksListWidget, Qt::Key_Delete);
    EXPECT_EQ(rowTexts(), (QStringList{"a", "b"}));
    EXPECT_EQ(settings()->loadedTracks, (QStringList{a, b})) << "the database row had no entry";
    EXPECT_EQ(trackManager()->displayedTracks.count(fromDatabase), 0u) << "off the map at once";
    EXPECT_EQ(window->shownTrackPaints().size(), 2u);

    ui().tracksListWidget->setCurrentRow(0);
    // The slot called directly removes the current row, row 0 ("a"), together with its
    // loadedTracks entry.
    window->tracksListViewRemoveSelectedTrack();
    EXPECT_EQ(rowTexts(), QStringList{"b"});
    EXPECT_EQ(settings()->loadedTracks, QStringList{b});
    EXPECT_EQ(window->shownTracks().size(), 1u);
    EXPECT_EQ(window->shownTracks()[0]->name, "b");

    ui().tracksListWidget->setCurrentRow(-1);
    window->tracksListViewRemoveSelectedTrack();
    EXPECT_EQ(rowTexts(), QStringList{"b"}) << "no current row, nothing removed";
}

TEST_F(TrackListTest, ContextMenuEntriesAndWhenItStaysShut)
{
    start();
    // Without rows there is no current row, so no menu is shown.
    window->trackListRightMouseButtonPressed(QPoint(10, 10));
    EXPECT_TRUE(dialogs().ofKind(FakeModalDialogs::Kind::Menu).empty()) << "no current row";

    ASSERT_TRUE(window->openTrackFile(smallTrack(QStringLiteral("a")), false, true));
    ASSERT_TRUE(window->openTrackFile(smallTrack(QStringLiteral("b")), false, true));
    ui().tracksListWidget->setCurrentRow(1);
    // The queued answer picks a menu entry by its text.
    dialogs().menuAnswers.push_back(QStringLiteral("Goto track start"));
    window->trackListRightMouseButtonPressed(QPoint(120, 140));
    auto menus = dialogs().ofKind(FakeModalDialogs::Kind::Menu);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].menuEntries, (QStringList{"Edit track and waypoints", "Goto track start", "Remove from list"}));
    EXPECT_EQ(menus[0].position, QPoint(120, 140));
    EXPECT_EQ(menus[0].parent, window.get());
    // a and b share the same points, so the start of either track is (46.4412, 13.7523).
    EXPECT_NEAR(mapView()->getMapViewPosition()->getLatitude(), 46.4412, 1e-6);
    EXPECT_NEAR(mapView()->getMapViewPosition()->getLongitude(), 13.7523, 1e-6);

    // Row 1 is still current, so "Remove from list" removes b.
    dialogs().menuAnswers.push_back(QStringLiteral("Remove from list"));
    window->trackListRightMouseButtonPressed(QPoint(120, 140));
    EXPECT_EQ(rowTexts(), QStringList{"a"});

    ui().tracksListWidget->setCurrentRow(0);
    // While the track-edit dock is shown, no menu opens; the two menus counted are the earlier
    // ones.
    ui().dockWidgetTrackEdit->show();
    window->trackListRightMouseButtonPressed(QPoint(120, 140));
    EXPECT_EQ(dialogs().ofKind(FakeModalDialogs::Kind::Menu).size(), 2u) << "not while a track is edited";
}

// "Goto track start" goes to the track's first point, whichever segment holds it.
TEST_F(TrackListTest, GotoTrackStartFindsTheFirstPointInAnySegment)
{
    start();
    const QString path = folder.filePath(QStringLiteral("late.gpx"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Two empty segments come before the one with points, so the first point lies in the third
        // segment.
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                   "<trk><name>late</name><trkseg></trkseg><trkseg></trkseg><trkseg>\n"
                   "<trkpt lat=\"46.4321\" lon=\"13.7456\"/><trkpt lat=\"46.44\" lon=\"13.75\"/>\n"
                   "</trkseg></trk>\n</gpx>\n");
    }
    ASSERT_TRUE(window->openTrackFile(path, false, true));
    // The empty segments are kept when the file is read, so segment 0 has no points to centre on.
    ASSERT_EQ(window->shownTracks().at(0)->segments.size(), 3u);
    ASSERT_TRUE(window->shownTracks()[0]->segments[0]->points.empty());
    ui().tracksListWidget->setCurrentRow(0);
    dialogs().menuAnswers.push_back(QStringLiteral("Goto track start"));
    window->trackListRightMouseButtonPressed(QPoint(20, 20));
    EXPECT_NEAR(mapView()->getMapViewPosition()->getLatitude(), 46.4321, 1e-6);
    EXPECT_NEAR(mapView()->getMapViewPosition()->getLongitude(), 13.7456, 1e-6);
}

TEST_F(TrackListTest, DoubleClickShowsTheStatisticsOfTrackTracksOnly)
{
    start();
    // pins.gpx holds only a waypoint, and climb holds two track points.
    ASSERT_TRUE(window->openTrackFile(writeGpx(folder.filePath("pins.gpx"), "pins", true), false, true));
    ASSERT_TRUE(window->openTrackFile(smallTrack(QStringLiteral("climb")), false, true));

    QString title;
    QString points;
    Qt::WindowFlags flags;
    // The answer records the dialog's title and flags, plus the text at row 1, column 1 of its
    // info table, and then accepts it.
    dialogs().dialogAnswers.push_back([&](QDialog* dialog) {
        title = dialog->windowTitle();
        flags = dialog->windowFlags();
        if (auto* statistics = qobject_cast<TrackStatisticsDialog*>(dialog))
            points = statistics->form()->infoTableWidget->item(1, 1)->text();
        return int(QDialog::Accepted);
    });
    ui().tracksListWidget->setCurrentRow(0);
    // Both calls pass row 0's index; the second shows the dialog because it is the current row
    // that decides.
    window->tracksListViewDoubleClicked(ui().tracksListWidget->model()->index(0, 0));
    EXPECT_TRUE(dialogs().ofKind(FakeModalDialogs::Kind::Dialog).empty()) << "waypoints only";

    ui().tracksListWidget->setCurrentRow(1);
    window->tracksListViewDoubleClicked(ui().tracksListWidget->model()->index(0, 0));
    ASSERT_EQ(dialogs().ofKind(FakeModalDialogs::Kind::Dialog).size(), 1u) << "the current row counts";
    EXPECT_EQ(title, QStringLiteral("Track statistics"));
    EXPECT_EQ(points, QStringLiteral("2"));
    // The statistics dialog has no close button and no minimise button.
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
}

const QString kOutOfRange =
    "Coordinates out of range: the latitude must lie between -90 and 90, the longitude between -180 and 180.";

// Coordinates out of range are refused with a message and leave the map where it was;
// text that is no number counts as 0.
TEST_F(TrackListTest, GoCentresOnTypedCoordinates)
{
    start();
    struct Case {
        const char* latitude;
        const char* longitude;
        bool refused;
        double expectedLat;
        double expectedLon;
    };
    // Trace: "abc" reads as 0, giving (0, 10); 95 is refused, so the map stays at (0, 10); an
    // empty longitude reads as 0; 200 is refused, so the map stays at (46.5, 0); -90 and 180 are
    // accepted as bounds; -90.5 and "inf" are refused.
    const Case cases[] = {
        {"46.44", "13.76", false, 46.44, 13.76}, {"abc", "10", false, 0.0, 10.0},
        {"95", "13.5", true, 0.0, 10.0},         {"46.5", "", false, 46.5, 0.0},
        {"45", "200", true, 46.5, 0.0},          {"-90", "180", false, -90.0, 180.0},
        {"-90.5", "10", true, -90.0, 180.0},     {"inf", "10", true, -90.0, 180.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.latitude) + " " + c.longitude);
        // The recorded dialogs are reset so that each case counts only its own box.
        dialogs().reset();
        ui().edtLatitude->setText(QLatin1String(c.latitude));
        ui().edtLongitude->setText(QLatin1String(c.longitude));
        // The zoom is read before the click so the test can check that centring never changes it.
        const int zoom = mapView()->getMapViewPosition()->getZoomLevel();
        QTest::mouseClick(ui().btnGotoGPSLocation, Qt::LeftButton);
        EXPECT_NEAR(mapView()->getMapViewPosition()->getLatitude(), c.expectedLat, 1e-9);
        EXPECT_NEAR(mapView()->getMapViewPosition()->getLongitude(), c.expectedLon, 1e-9);
        EXPECT_EQ(mapView()->getMapViewPosition()->getZoomLevel(), zoom);
        const auto boxes = dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
        ASSERT_EQ(boxes.size(), c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_EQ(boxes[0].title, "Error");
            EXPECT_EQ(boxes[0].text, kOutOfRange);
            EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
        }
    }
}

// A picture of the refusal of coordinates out of range, for a person to look at.
TEST_F(TrackListTest, ScreenshotOfRefusedCoordinates)
{
    // missing() gives a reason text when pictures cannot be taken, and an empty text when they
    // can.
    if (const QString missing = AppTest::ScreenPicture::missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    start();
    window->move(0, 0);
    ui().edtLatitude->setText("95");
    ui().edtLongitude->setText("200");
    // The press that shows the refusal runs inside the helper, so the picture is taken while its
    // box is up.
    EXPECT_TRUE(AppTest::ScreenPicture::saveWhileBoxShows("go_coordinates_out_of_range.png",
                                                       [&] { window->btnGotoGPSPositionPressed(); }));
}

TEST_F(TrackListTest, RestartReopensExactlyTheFilesThatWereOpen)
{
    // With this setting on, the files open at exit are opened again at the next start.
    seed({{"rememberLoadedTracks", true}});
    GuiTestEnvironment::restartSettings();
    start();
    const QString a = smallTrack(QStringLiteral("a"));
    const QString b = smallTrack(QStringLiteral("b"));
    const QString c = smallTrack(QStringLiteral("c"));
    for (const QString& path : {a, b, c})
        ASSERT_TRUE(window->openTrackFile(path, false, true));
    ui().tracksListWidget->setCurrentRow(1);
    // b is removed before the restart, so only a and c should come back.
    window->tracksListViewRemoveSelectedTrack();
    const QStringList recent = settings()->recentTracks;

    restart();
    EXPECT_EQ(rowTexts(), (QStringList{"a", "c"}));
    EXPECT_EQ(settings()->loadedTracks, (QStringList{a, c}));
    // Reopening at start adds nothing to recentTracks.
    EXPECT_EQ(settings()->recentTracks, recent) << "reopening is no new open";
    EXPECT_TRUE(dialogs().interactions.empty());

    // Reopened files stay listed for the start after this one.
    restart();
    EXPECT_EQ(rowTexts(), (QStringList{"a", "c"}));

    // A file gone since is dropped silently.
    ASSERT_TRUE(QFile::remove(c));
    restart();
    EXPECT_EQ(rowTexts(), QStringList{"a"});
    EXPECT_TRUE(dialogs().interactions.empty());

    // Switched off and saved, then on again (the settings dialog ends with a recolouring).
    settings()->rememberLoadedTracks = false;
    settings()->saveSettings();
    EXPECT_TRUE(settings()->loadedTracks.isEmpty());
    settings()->rememberLoadedTracks = true;
    window->tracksListViewSelectedRowChanged(ui().tracksListWidget->currentRow());
    EXPECT_EQ(settings()->loadedTracks, QStringList{a});

    // Off at the restart: nothing is reopened and the list stays empty.
    settings()->rememberLoadedTracks = false;
    restart();
    EXPECT_TRUE(rowTexts().isEmpty());
    EXPECT_TRUE(settings()->loadedTracks.isEmpty());
}

// A settings file that names a file many times, more files than are reopened, or more
// recent tracks than the menu keeps, starts with the file listed once and the lists cut.
TEST_F(TrackListTest, RememberedListsStartWithinTheirBounds)
{
    const QString a = smallTrack(QStringLiteral("a"));
    // a twice, then 150 paths in the absent usb folder, then a again: 153 entries in all.
    QStringList remembered{a, a};
    // A folder that is not there: each stays remembered for a drive mounted later.
    for (int i = 0; i < 150; ++i)
        remembered << folder.filePath(QStringLiteral("usb/%1.gpx").arg(i));
    remembered << a;
    QStringList recent;
    for (int i = 0; i < 30; ++i)
        recent << folder.filePath(QStringLiteral("r%1.gpx").arg(i));
    seed({{"rememberLoadedTracks", true}, {"loadedTracks", remembered}, {"recentTracks", recent}});
    GuiTestEnvironment::restartSettings();
    start();

    EXPECT_EQ(rowTexts(), QStringList{"a"});
    // The first two entries are both a, so mid(1, …) is a once followed by the usb paths, cut to
    // MAX_REMEMBERED_TRACKS entries.
    const QStringList kept = remembered.mid(1, CGlobalSettings::MAX_REMEMBERED_TRACKS);
    EXPECT_EQ(settings()->loadedTracks, kept);
    // Thirty recent paths are seeded, and the menu holds only MAX_RECENT_FILES of them.
    EXPECT_EQ(ui().menuRecent_tracks->actions().size(), CGlobalSettings::MAX_RECENT_FILES);
    EXPECT_TRUE(dialogs().interactions.empty());

    // The window is destroyed and the settings reread, to check that the cut list is the one that
    // was stored.
    window.reset();
    GuiTestEnvironment::restartSettings();
    EXPECT_EQ(settings()->loadedTracks, kept) << "what is kept is what is stored";
}

// A picture of the window with a real track over the map, for a person to look at. Run
// under xvfb-run with QT_QPA_PLATFORM=xcb; the offscreen platform has no screen to grab.
TEST_F(TrackListTest, Screenshot)
{
    if (const QString missing = AppTest::ScreenPicture::missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    REQUIRE_TEST_TRACK("gpxpy-Mojstrovka.gpx");
    seed({{"trackWidth", 4.0}});
    GuiTestEnvironment::restartSettings();
    start();
    window->move(0, 0);
    ASSERT_TRUE(window->openTrackFile(testTrack("gpxpy-Mojstrovka.gpx"), false, true));
    ASSERT_TRUE(window->openTrackFile(writeGpx(folder.filePath("walk.gpx"), "Short walk"), false, true));
    ui().tracksListWidget->setCurrentRow(0);
    window->gotoTrackStart();
    // After gotoTrackStart, the view is set to a fixed point at zoom 15 so that every picture
    // shows the same area.
    mapView()->getMapViewPosition()->setMapPosition(std::make_shared<MapCore::MapPosition>(
        MapCore::GeoPoint(46.4370, 13.7500), 15));
    // Gives the map 2.5 seconds to draw before the window is grabbed.
    QTest::qWait(2500);
    EXPECT_TRUE(AppTest::ScreenPicture::save("track_list_window.png"));

    // A zero-byte file, so the open ends in the no-points refusal box that the second picture
    // captures.
    QFile empty(folder.filePath("recording.gpx"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_TRUE(AppTest::ScreenPicture::saveWhileBoxShows(
        "track_without_points_box.png", [&] { window->openTrackFile(empty.fileName(), true, true); }));
}

// Pictures of a real track with its waypoints on the world coastline map, at zoom level 1,
// where the window shows the whole world and past its edges, and at zoom level 4, for a
// person to look at. Run under xvfb-run with QT_QPA_PLATFORM=xcb.
TEST_F(TrackListTest, ScreenshotOfATrackOnTheWorldMap)
{
    const QString worldMap = QStringLiteral(TESSELIN_TESTDATA_DIR "/maps/senc-world-coastline-v3.map");
    // The check also reports the world map file when it is absent, and the test is then skipped.
    if (const QString missing = AppTest::ScreenPicture::missing(worldMap); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    REQUIRE_TEST_TRACK("gpxpy-korita-zbevnica.gpx");
    seed({{"lastMapType", 1}, {"lastMapDir", worldMap}, {"trackWidth", 4.0}});
    GuiTestEnvironment::restartSettings();
    start();
    window->move(0, 0);
    ASSERT_TRUE(window->openTrackFile(testTrack("gpxpy-korita-zbevnica.gpx"), false, true));
    // One picture for each zoom level, named track-at-zoom-1.png and track-at-zoom-4.png.
    for (const int zoom : {1, 4}) {
        mapView()->getMapViewPosition()->setMapPosition(
            std::make_shared<MapCore::MapPosition>(MapCore::GeoPoint(45.42, 14.08), static_cast<uint8_t>(zoom)));
        QTest::qWait(2500);
        EXPECT_TRUE(AppTest::ScreenPicture::save(QStringLiteral("track-at-zoom-%1.png").arg(zoom)));
    }
}

} // namespace
