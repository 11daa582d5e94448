// A track file past one of the readers' limits (points, placemarks, declarations) is
// refused with the limit named, where the window opens track files and where the
// database manager imports them; what was open or stored before stays. The point limit
// is lowered here so that the files stay small.
#include "app/CGlobalSettings.h"
#include "app/CustMapViewWidget.h"
#include "app/MainWindow.h"
#include "app/MobileTrackManagerDialog.h"
#include "app/support/FakeModalDialogs.h"
#include "app/support/GuiTestEnvironment.h"
#include "app/support/ListRows.h"
#include "app/support/MainWindowFixture.h"
#include "trackreader/TrackFileSupport.h"
#include "trackreader/TrackManager.h"
#include "ui_MainWindow.h"
#include "ui_MobileTrackManagerDialog.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>

#include <iterator>

#include <gtest/gtest.h>

namespace {

using AppTest::FakeModalDialogs;
using AppTest::GuiTestEnvironment;

// The point limit installed for these tests. It is set in SetUp and put back to kMaxPoints in
// TearDown, so later tests in the same process read with the normal limit. long.gpx gets
// kPointLimit + 1 = 21 points, one past it.
constexpr size_t kPointLimit = 20;

// Each refused file and what the user is told.
const struct {
    // Name of the file in the fixture's folder. The tests build its full path with refusedPath.
    const char* file;
    // The text each test expects after its own prefix in the message box. The first entry names
    // the lowered limit of 20 points.
    const char* reason;
} kRefused[] = {
    {"long.gpx", "The file \"long.gpx\" holds more than 20 points, the most this program reads."},
    {"placemarks.kml", "The file \"placemarks.kml\" holds more than 100,000 placemarks, the most this program reads."},
    {"declared.gpx", "The file \"declared.gpx\" declares entities or attribute defaults of its own, which this "
                     "program does not read."},
};

// Writes a GPX file of one track and one segment with `points` track points, then returns `path`
// so the caller can keep it. Each latitude is "46.43" followed by the point's index, so point 12
// lies at 46.4312, near the seeded map.
QString gpxWithPoints(const QString& path, const QString& name, int points)
{
    QString body = QStringLiteral("<gpx version=\"1.1\" creator=\"test\"><trk><name>%1</name><trkseg>\n").arg(name);
    for (int i = 0; i < points; ++i)
        body += QStringLiteral("<trkpt lat=\"46.43%1\" lon=\"13.75\"/>\n").arg(i);
    body += QStringLiteral("</trkseg></trk></gpx>\n");
    QFile file(path);
    // EXPECT rather than ASSERT: gtest's ASSERT macros need a function that returns void, and this
    // one returns a QString. A file that fails to open is reported, and the write then does
    // nothing.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(body.toUtf8());
    return path;
}

// Writes raw bytes. The KML and DOCTYPE files are not built from track points.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // EXPECT for the same reason as in gpxWithPoints: a failed open is reported but does not stop
    // SetUp.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

class TrackPointLimitTest : public AppTest::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // Seeds the map type, a one-area map around the track points and the track folder.
        // restartSettings then reads these values; without it the window would start from the old
        // settings.
        seed({{"lastMapType", 1},
              {"lastMapDir", AppTest::writeOneAreaMap(folder.filePath(QStringLiteral("area.map")),
                                                      MapCore::GeoPoint(46.43, 13.75))},
              {"lastTrackDir", folder.path()}});
        GuiTestEnvironment::restartSettings();
        // Lowers the limit before any file is read. Writing the files below does not depend on it.
        MapTrack::TrackFileSupport::setPointLimitForTests(kPointLimit);
        shortTrack = gpxWithPoints(folder.filePath(QStringLiteral("short.gpx")), QStringLiteral("Short"), 3);
        // One point past the lowered limit, so only the point limit refuses this file.
        gpxWithPoints(folder.filePath(QStringLiteral("long.gpx")), QStringLiteral("Long"), kPointLimit + 1);
        // One placemark past the segment limit. Each empty <Placemark/> counts, so the file stays
        // a few bytes per placemark.
        const int placemarks = static_cast<int>(MapTrack::TrackFileSupport::kMaxSegments) + 1;
        writeFile(folder.filePath(QStringLiteral("placemarks.kml")),
                  "<kml>" + QByteArray("<Placemark/>").repeated(placemarks) + "</kml>");
        // An internal DTD entity that would expand to two segments. The file is refused because it
        // declares entities, not because of what they expand to.
        writeFile(folder.filePath(QStringLiteral("declared.gpx")),
                  "<!DOCTYPE gpx [<!ENTITY s '<trkseg/><trkseg/>'>]><gpx><trk>&s;&s;</trk></gpx>");
    }
    void TearDown() override
    {
        MapTrack::TrackFileSupport::setPointLimitForTests(MapTrack::TrackFileSupport::kMaxPoints);
        MainWindowFixture::TearDown();
    }

    QString refusedPath(int index) const { return folder.filePath(QLatin1String(kRefused[index].file)); }

    // A three-point track, under every limit. It is what has to survive the refusals.
    QString shortTrack;
};

} // namespace

// Opens the short track, then tries each refused file through the load button. Each attempt adds
// exactly one error box, and the short track, the list row and the saved track list stay as they
// were.
TEST_F(TrackPointLimitTest, TheWindowNamesTheLimitAndKeepsTheOpenTracks)
{
    start();
    ASSERT_TRUE(window->openTrackFile(shortTrack, false, true));
    // Snapshot of the loaded-track setting, compared at the end to show the refusals stored
    // nothing.
    const QStringList loaded = settings()->loadedTracks;

    for (int i = 0; i < static_cast<int>(std::size(kRefused)); ++i) {
        SCOPED_TRACE(kRefused[i].file);
        // The fake file dialog answers with the refused path. It has to be queued before the click
        // that asks for it.
        dialogs().fileAnswers.push_back({refusedPath(i)});
        ui().btnLoadTrackFromFile->click();
        // Lets the click's slot run before the boxes are counted.
        QApplication::processEvents();
        const auto boxes = dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
        // The count grows by one per file: box i belongs to file i, and opening the short track
        // showed none.
        ASSERT_EQ(boxes.size(), static_cast<size_t>(i + 1));
        EXPECT_EQ(boxes[i].title, QStringLiteral("Error"));
        EXPECT_EQ(boxes[i].text, QStringLiteral("Error loading track!\n\n") + QLatin1String(kRefused[i].reason));
    }
    EXPECT_EQ(AppTest::rowsOf(ui().tracksListWidget), QStringList{"Short"});
    EXPECT_EQ(mapView()->getTrackManager()->displayedTracks.size(), 1u);
    EXPECT_EQ(settings()->loadedTracks, loaded);
}

// Opens a database through a fake file answer, then imports the three refused files and the short
// track in a single choice. Each refused file raises a question, and the short track is still
// stored.
TEST_F(TrackPointLimitTest, TheImportNamesTheLimitAndStoresTheOtherFiles)
{
    MobileTrackManagerDialog dialog(nullptr);
    dialogs().fileAnswers.push_back({folder.filePath(QStringLiteral("tracks.sqlite"))});
    dialog.form()->btnOpenFile->click();
    QStringList files;
    for (int i = 0; i < static_cast<int>(std::size(kRefused)); ++i) {
        files << refusedPath(i);
        // No to "cancel the import now?", so the import goes on with the next file. The dialog
        // takes one answer per refused file.
        dialogs().messageBoxAnswers.push_back(QMessageBox::No); // go on with the next file
    }
    // The short track is appended last, so it is imported only after all three refusals.
    dialogs().fileAnswers.push_back(files << shortTrack);
    dialog.form()->btnImportTrack->click();

    const auto boxes = dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), std::size(kRefused));
    for (size_t i = 0; i < std::size(kRefused); ++i) {
        // baseName drops the extension, so "long.gpx" gives "long".
        const QString baseName = QFileInfo(QLatin1String(kRefused[i].file)).baseName();
        EXPECT_EQ(boxes[i].text, QStringLiteral("Error while loading file: ") + baseName
                                     + QStringLiteral(". Do you want to cancel the import now?\n\n")
                                     + QLatin1String(kRefused[i].reason));
    }
    EXPECT_EQ(AppTest::rowsOf(dialog.form()->listTracks), QStringList{"Short"});
}
