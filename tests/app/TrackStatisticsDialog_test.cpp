// The track statistics dialog: the table of a segment's figures, the altitude and speed
// curves against distance and time in metric and imperial units, zooming, and closing.
#include "app/CGlobalSettings.h"
#include "app/DateScaleDraw.h"
#include "app/TrackStatisticsDialog.h"
#include "app/Ui_TrackStatisticsDialog.h"
#include "app/support/GuiTestEnvironment.h"
#include "app/support/ScreenPicture.h"
#include "core/GpsTrack.h"
#include "core/MapSettings.h"
#include "trackreader/TrackManager.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_div.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using AppTest::GuiTestEnvironment;

// Kilometres per degree of latitude along a meridian, for the haversine radius 6367 km.
const double kKmPerDegree = 6367.0 * M_PI / 180.0;
constexpr int64_t kStart = 1700000000;

// One segment northwards along a meridian: points at 0, 0.25, 1.7 and 5.5 km, reached
// after 0, 300, 1500 and 3725 seconds.
std::shared_ptr<MapTrack::GpsTrack> climbTrack(const std::string& name)
{
    auto track = std::make_shared<MapTrack::GpsTrack>();
    track->name = name;
    auto segment = std::make_shared<MapTrack::TrackSegment>();
    const double km[] = {0.0, 0.25, 1.7, 5.5};
    const int64_t seconds[] = {0, 300, 1500, 3725};
    const float altitude[] = {500.0f, 520.0f, 480.0f, 600.0f};
    for (int i = 0; i < 4; ++i) {
        segment->points.push_back(std::make_shared<MapTrack::TrackPoint>(
            46.0 + km[i] / kKmPerDegree, 10.0, altitude[i], kStart + seconds[i], -1.0f, -1, 0.0f, -1));
    }
    track->segments.push_back(segment);
    return track;
}

class TrackStatisticsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GuiTestEnvironment::clearSettingsStore();
        GuiTestEnvironment::restartSettings();
    }
    void TearDown() override { CGlobalSettings::destroyInstance(); }

    static QString cell(TrackStatisticsDialog& dialog, int row, int column)
    {
        const QTableWidgetItem* item = dialog.form()->infoTableWidget->item(row, column);
        return item ? item->text() : QString();
    }
    static QwtScaleDiv bottomScale(TrackStatisticsDialog& dialog)
    {
        return dialog.form()->plotWidget->axisScaleDiv(QwtPlot::xBottom);
    }
};

TEST_F(TrackStatisticsDialogTest, TableOfTheFirstSegment)
{
    TrackStatisticsDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Track statistics"));
    EXPECT_EQ(dialog.size(), QSize(755, 510));
    dialog.setTrack(climbTrack(""));
    QTableWidget* table = dialog.form()->infoTableWidget;
    ASSERT_EQ(table->rowCount(), 30);
    ASSERT_EQ(table->columnCount(), 2);
    EXPECT_GE(table->columnWidth(1), 130);
    EXPECT_GE(table->columnWidth(1), static_cast<QAbstractItemView*>(table)->sizeHintForColumn(1)) << "the whole date shows";
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("Property"));
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);

    struct Row {
        int row;
        const char* name;
        QString value;
    };
    const Row rows[] = {
        {0, "Name:", ""},
        {1, "Track-Points:", "4"},
        {2, "Date:", QDateTime::fromSecsSinceEpoch(kStart).toString("yyyy-MM-dd hh:mm:ss")},
        {3, "Duration:", "01:02:05"},
        {4, "Distance:", "5.5 km"},
        {6, "Min. altitude:", "480m"},
        {7, "Max. altitude:", "600m"},
        {8, "Elevation gain:", "140m"},
        {9, "Elevation loss:", "40m"},
        {11, "Ascent time:", "00:42:05"}, // the steps of 300 s and 2225 s went up
        {12, "Descent time:", "00:20:00"},
        {13, "Flat time:", "00:00:00"},
        {14, "Moving time:", "01:02:05"},
        {15, "Still time:", "00:00:00"},
        {17, "Ascent distance:", "4.05 km"},
        {18, "Descent distance:", "1.45 km"},
        {19, "Flat distance:", "0 km"},
        {21, "Max. speed:", "6.14831 km/h"},
        {22, "Avg. speed:", "5.31544 km/h"},
        {26, "Flatspeed:", "0 km/h"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(cell(dialog, row.row, 0), QLatin1String(row.name)) << row.row;
        EXPECT_EQ(cell(dialog, row.row, 1), row.value) << row.name;
    }
    for (int blank : {5, 10, 16, 20, 27, 28, 29}) {
        EXPECT_TRUE(cell(dialog, blank, 0).isEmpty()) << blank;
        EXPECT_TRUE(cell(dialog, blank, 1).isEmpty()) << blank;
    }
    for (int row = 0; row < 27; ++row) {
        if (!cell(dialog, row, 0).isEmpty()) {
            EXPECT_TRUE(cell(dialog, row, 0).endsWith(':')) << row;
        }
    }
    EXPECT_FALSE(dialog.form()->cbxXTime->isChecked());
}

TEST_F(TrackStatisticsDialogTest, UnitTexts)
{
    TrackStatisticsDialog dialog;
    EXPECT_EQ(dialog.convertMeterToImperialIfNecessary(1234.5678), QStringLiteral("1234.57m"));
    EXPECT_EQ(dialog.convertKMToImperialIfNecessary(12.3456, false), QStringLiteral("12.3456 km"));
    EXPECT_EQ(dialog.convertKMToImperialIfNecessary(12.5, true), QStringLiteral("12.5 km/h"));
    CGlobalSettings::engineSettings()->useMetricUnits = false;
    EXPECT_EQ(dialog.convertMeterToImperialIfNecessary(304.8), QStringLiteral("1000ft"));
    EXPECT_EQ(dialog.convertKMToImperialIfNecessary(1.609344, false), QStringLiteral("1 miles"));
    EXPECT_EQ(dialog.convertKMToImperialIfNecessary(16.09344, true), QStringLiteral("10 miles/h"));
    EXPECT_EQ(TrackStatisticsDialog::convertSecondsToTimeString(3725), QStringLiteral("01:02:05"));
    EXPECT_EQ(TrackStatisticsDialog::convertSecondsToTimeString(30 * 3600), QStringLiteral("30:00:00"));
    EXPECT_EQ(TrackStatisticsDialog::convertSecondsToTimeString(59), QStringLiteral("00:00:59"));
}

TEST_F(TrackStatisticsDialogTest, CurvesAgainstDistanceInBothUnitsAndAgainstTime)
{
    TrackStatisticsDialog dialog;
    dialog.setTrack(climbTrack("Climb"));
    QwtPlot* plot = dialog.form()->plotWidget;
    ASSERT_NE(dialog.altitudeCurve(), nullptr);
    ASSERT_NE(dialog.speedCurve(), nullptr);
    EXPECT_EQ(dialog.altitudeCurve()->plot(), plot);
    EXPECT_EQ(dialog.speedCurve()->yAxis(), QwtPlot::yRight);
    EXPECT_EQ(dialog.altitudeCurve()->pen().color(), QColor(Qt::blue));
    EXPECT_EQ(dialog.speedCurve()->pen().width(), 4);
    EXPECT_EQ(plot->axisTitle(QwtPlot::xBottom).text(), QStringLiteral("Distance"));
    EXPECT_NEAR(bottomScale(dialog).lowerBound(), 0.0, 1e-9);
    EXPECT_NEAR(bottomScale(dialog).upperBound(), 5.5, 1e-4);
    ASSERT_EQ(dialog.altitudeCurve()->dataSize(), 4u);
    ASSERT_EQ(dialog.speedCurve()->dataSize(), 4u);
    const double km[] = {0.0, 0.25, 1.7, 5.5};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(dialog.altitudeCurve()->sample(int(i)).x(), km[i], 1e-4) << i;
        EXPECT_NEAR(dialog.speedCurve()->sample(int(i)).x(), km[i], 1e-4) << i;
    }
    EXPECT_DOUBLE_EQ(dialog.altitudeCurve()->sample(3).y(), 600.0);
    EXPECT_NEAR(dialog.speedCurve()->sample(1).y(), 3.0, 1e-3) << "0.25 km in 300 s";
    EXPECT_EQ(dialog.speedCurve()->sample(0).y(), 0.0) << "the first point's unknown speed is no negative speed";

    dialog.form()->cbxXTime->setChecked(true);
    EXPECT_EQ(plot->axisTitle(QwtPlot::xBottom).text(), QStringLiteral("Time (hh:mm:ss)"));
    EXPECT_NE(dynamic_cast<const DateScaleDraw*>(plot->axisScaleDraw(QwtPlot::xBottom)), nullptr);
    EXPECT_DOUBLE_EQ(bottomScale(dialog).upperBound(), 3725000.0);
    ASSERT_EQ(dialog.altitudeCurve()->dataSize(), 4u);
    EXPECT_DOUBLE_EQ(dialog.altitudeCurve()->sample(2).x(), 1500000.0);
    EXPECT_DOUBLE_EQ(dialog.speedCurve()->sample(3).x(), 3725000.0);
    EXPECT_EQ(plot->itemList(QwtPlotItem::Rtti_PlotCurve).size(), 2) << "the old curves are gone";

    CGlobalSettings::engineSettings()->useMetricUnits = false;
    dialog.form()->cbxXTime->setChecked(false);
    EXPECT_EQ(dynamic_cast<const DateScaleDraw*>(plot->axisScaleDraw(QwtPlot::xBottom)), nullptr);
    EXPECT_NEAR(bottomScale(dialog).upperBound(), 5.5 / 1.609344, 1e-4);
    EXPECT_NEAR(dialog.altitudeCurve()->sample(2).x(), 1.7 / 1.609344, 1e-4);
    EXPECT_NEAR(dialog.altitudeCurve()->sample(3).y(), 600.0 / 0.3048, 1e-3);
    EXPECT_NEAR(dialog.speedCurve()->sample(1).y(), 3.0 / 1.609344, 1e-3);
}

TEST_F(TrackStatisticsDialogTest, RealTrackShowsTheModelsValues)
{
    const QString path = QStringLiteral(TESSELIN_TESTDATA_DIR "/tracks/togeojson-run.gpx");
    if (!QFile::exists(path))
        GTEST_SKIP() << "test data absent: " << path.toStdString();
    const auto track = MapTrack::TrackManager::openFile(path.toStdString());
    ASSERT_TRUE(track);
    TrackStatisticsDialog dialog;
    dialog.setTrack(track);
    const MapTrack::TrackSegment& segment = *track->segments.at(0);
    EXPECT_EQ(cell(dialog, 1, 1), QString::number(segment.points.size()));
    EXPECT_EQ(cell(dialog, 3, 1), TrackStatisticsDialog::convertSecondsToTimeString(segment.duration));
    EXPECT_EQ(cell(dialog, 4, 1), dialog.convertKMToImperialIfNecessary(segment.distance, false));
    EXPECT_EQ(cell(dialog, 7, 1), dialog.convertMeterToImperialIfNecessary(segment.maxAltitude));
    EXPECT_EQ(cell(dialog, 21, 1), dialog.convertKMToImperialIfNecessary(segment.maxSpeed, true));
    EXPECT_GT(segment.distance, 1.0f);
    EXPECT_GT(segment.duration, 0);
    EXPECT_EQ(dialog.altitudeCurve()->dataSize(), segment.points.size());
    EXPECT_EQ(dialog.speedCurve()->dataSize(), segment.points.size());
    dialog.form()->cbxXTime->setChecked(true);
    EXPECT_EQ(dialog.altitudeCurve()->dataSize(), segment.points.size());
    EXPECT_DOUBLE_EQ(bottomScale(dialog).upperBound(), double(segment.duration) * 1000.0);
}

TEST_F(TrackStatisticsDialogTest, RightClickAfterZoomingShowsTheFullCurves)
{
    TrackStatisticsDialog dialog;
    dialog.setTrack(climbTrack("Climb"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QwtPlotZoomer* zoomer = dialog.zoomer();
    zoomer->zoom(QRectF(1.0, 490.0, 2.0, 50.0));
    EXPECT_EQ(zoomer->zoomRectIndex(), 1u);
    QWidget* canvas = dialog.form()->plotWidget->canvas();
    QTest::mouseClick(canvas, Qt::RightButton, Qt::NoModifier, canvas->rect().center());
    EXPECT_EQ(zoomer->zoomRectIndex(), 0u);
    EXPECT_NEAR(bottomScale(dialog).upperBound(), 5.5, 1e-4);
}

TEST_F(TrackStatisticsDialogTest, CloseAcceptsAndEscapeRejects)
{
    TrackStatisticsDialog accepted;
    accepted.setTrack(climbTrack("Climb"));
    accepted.show();
    QTest::mouseClick(accepted.form()->btnClose, Qt::LeftButton);
    EXPECT_EQ(accepted.result(), QDialog::Accepted);

    TrackStatisticsDialog rejected;
    rejected.setTrack(climbTrack("Climb"));
    rejected.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rejected));
    QTest::keyClick(&rejected, Qt::Key_Escape);
    EXPECT_EQ(rejected.result(), QDialog::Rejected);
    EXPECT_FALSE(rejected.isVisible());
}

// A picture for a person to look at. Run under xvfb-run with QT_QPA_PLATFORM=xcb.
TEST_F(TrackStatisticsDialogTest, Screenshot)
{
    const QString path = QStringLiteral(TESSELIN_TESTDATA_DIR "/tracks/togeojson-run.gpx");
    if (const QString missing = AppTest::ScreenPicture::missing(path); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    TrackStatisticsDialog dialog;
    dialog.setTrack(MapTrack::TrackManager::openFile(path.toStdString()));
    ASSERT_TRUE(AppTest::ScreenPicture::showAndSave(&dialog, "track_statistics_distance.png"));
    dialog.form()->cbxXTime->setChecked(true);
    QTest::qWait(300);
    EXPECT_TRUE(AppTest::ScreenPicture::save("track_statistics_time.png"));
}

} // namespace
