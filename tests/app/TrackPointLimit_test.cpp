// A track file past the readers' point limit is refused with the limit named, where the
// window opens track files and where the database manager imports them; what was open
// or stored before stays. The limit is lowered here so that the files stay small.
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
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using AppTest::FakeModalDialogs;
using AppTest::GuiTestEnvironment;

constexpr size_t kPointLimit = 20;
const char* const kTooManyPoints =
    "The file \"long.gpx\" holds more than 20 points, the most this program reads.";

QString gpxWithPoints(const QString& path, const QString& name, int points)
{
    QString body = QStringLiteral("<gpx version=\"1.1\" creator=\"test\"><trk><name>%1</name><trkseg>\n").arg(name);
    for (int i = 0; i < points; ++i)
        body += QStringLiteral("<trkpt lat=\"46.43%1\" lon=\"13.75\"/>\n").arg(i);
    body += QStringLiteral("</trkseg></trk></gpx>\n");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(body.toUtf8());
    return path;
}

class TrackPointLimitTest : public AppTest::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        seed({{"lastMapType", 1},
              {"lastMapDir", AppTest::writeOneAreaMap(folder.filePath(QStringLiteral("area.map")),
                                                      MapCore::GeoPoint(46.43, 13.75))},
              {"lastTrackDir", folder.path()}});
        GuiTestEnvironment::restartSettings();
        MapTrack::TrackFileSupport::setPointLimitForTests(kPointLimit);
        shortTrack = gpxWithPoints(folder.filePath(QStringLiteral("short.gpx")), QStringLiteral("Short"), 3);
        longTrack = gpxWithPoints(folder.filePath(QStringLiteral("long.gpx")), QStringLiteral("Long"), kPointLimit + 1);
    }
    void TearDown() override
    {
        MapTrack::TrackFileSupport::setPointLimitForTests(MapTrack::TrackFileSupport::kMaxPoints);
        MainWindowFixture::TearDown();
    }

    QString shortTrack;
    QString longTrack;
};

} // namespace

TEST_F(TrackPointLimitTest, TheWindowNamesTheLimitAndKeepsTheOpenTracks)
{
    start();
    ASSERT_TRUE(window->openTrackFile(shortTrack, false, true));
    const QStringList loaded = settings()->loadedTracks;

    dialogs().fileAnswers.push_back({longTrack});
    ui().btnLoadTrackFromFile->click();
    QApplication::processEvents();
    const auto boxes = dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Error"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("Error loading track!\n\n") + QLatin1String(kTooManyPoints));
    EXPECT_EQ(AppTest::rowsOf(ui().tracksListWidget), QStringList{"Short"});
    EXPECT_EQ(mapView()->getTrackManager()->displayedTracks.size(), 1u);
    EXPECT_EQ(settings()->loadedTracks, loaded);
}

TEST_F(TrackPointLimitTest, TheImportNamesTheLimitAndStoresTheOtherFiles)
{
    MobileTrackManagerDialog dialog(nullptr);
    dialogs().fileAnswers.push_back({folder.filePath(QStringLiteral("tracks.sqlite"))});
    dialog.form()->btnOpenFile->click();
    dialogs().fileAnswers.push_back({longTrack, shortTrack});
    dialogs().messageBoxAnswers.push_back(QMessageBox::No); // go on with the next file
    dialog.form()->btnImportTrack->click();

    const auto boxes = dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Error while loading file: long. Do you want to cancel the import now?\n\n")
                                 + QLatin1String(kTooManyPoints));
    EXPECT_EQ(AppTest::rowsOf(dialog.form()->listTracks), QStringList{"Short"});
}
