// The track statistics dialog: the table of a segment's figures, the altitude and speed
// curves against distance and time in metric and imperial units, zooming, and closing.
#include "app/CGlobalSettings.h"
#include "app/DateScaleDraw.h"
#include "app/TrackStatisticsDialog.h"
#include "app/support/GuiTestEnvironment.h"
#include "app/support/ScreenPicture.h"
#include "core/GpsTrack.h"
#include "core/MapSettings.h"
#include "trackreader/TrackManager.h"
#include "ui_TrackStatisticsDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace {

using AppTest::GuiTestEnvironment;

// Kilometres per degree of latitude along a meridian, for the haversine radius 6367 km.
const double kKmPerDegree = 6367.0 * M_PI / 180.0;
// Unix time of the climb's first point. The date checks format it with QDateTime, so the expected
// text follows the machine's time zone.
constexpr int64_t kStart = 1700000000;

// One segment northwards along a meridian: points at 0, 0.25, 1.7 and 5.5 km, reached
// after 0, 300, 1500 and 3725 seconds.
std::shared_ptr<MapTrack::GpsTrack> climbTrack(const std::string& name)
{
    // Worked figures of this segment: steps of 0.25, 1.45 and 3.8 km taking 300, 1200 and 2225 s,
    // with altitudes +20, -40 and +120 m. The uphill steps give a gain of 140 m, 4.05 km and 2525
    // s (00:42:05); the downhill step gives a loss of 40 m, 1.45 km and 1200 s. Speeds are 3, 4.35
    // and 6.15 km/h, and 5.5 km in 3725 s averages 5.32 km/h.
    auto track = std::make_shared<MapTrack::GpsTrack>();
    track->name = name;
    auto segment = std::make_shared<MapTrack::TrackSegment>();
    const double km[] = {0.0, 0.25, 1.7, 5.5};
    const int64_t seconds[] = {0, 300, 1500, 3725};
    const float altitude[] = {500.0f, 520.0f, 480.0f, 600.0f};
    for (int i = 0; i < 4; ++i) {
        // Latitude is 46 plus the distance divided by kilometres per degree, so the distance
        // measured along the meridian comes out at the listed kilometres. Longitude is 10, then
        // come the altitude and the time.
        segment->points.push_back(std::make_shared<MapTrack::TrackPoint>(
            46.0 + km[i] / kKmPerDegree, 10.0, altitude[i], kStart + seconds[i], -1.0f, -1, 0.0f, -1));
    }
    track->segments.push_back(segment);
    return track;
}

// A track of the climb's segment where `withPoints` says so and empty segments elsewhere.
std::shared_ptr<MapTrack::GpsTrack> trackOfSegments(std::initializer_list<bool> withPoints)
{
    // Each true calls climbTrack again, so every full segment is a separate object. Each false
    // adds an empty segment.
    auto track = std::make_shared<MapTrack::GpsTrack>();
    track->name = "Parts";
    for (const bool points : withPoints)
        track->segments.push_back(points ? climbTrack("")->segments.front() : std::make_shared<MapTrack::TrackSegment>());
    return track;
}

// Each test starts from an empty settings store. TearDown destroys the settings instance, so a
// switch to imperial units in one test does not reach the next.
class TrackStatisticsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GuiTestEnvironment::clearSettingsStore();
        GuiTestEnvironment::restartSettings();
    }
    void TearDown() override { CGlobalSettings::destroyInstance(); }

    // Returns an empty text for a cell without an item, so blank rows compare as empty instead of
    // dereferencing null.
    static QString cell(TrackStatisticsDialog& dialog, int row, int column)
    {
        const QTableWidgetItem* item = dialog.form()->infoTableWidget->item(row, column);
        return item ? item->text() : QString();
    }
    // The bottom axis's range: kilometres or miles against distance, milliseconds against time.
    static QwtScaleDiv bottomScale(TrackStatisticsDialog& dialog)
    {
        return dialog.form()->plotWidget->axisScaleDiv(QwtPlot::xBottom);
    }
};

// Checks the dialog's size and table layout, every figure of the climb in metric units, and the
// blank separator rows.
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
    // The cast is needed because QTableView declares sizeHintForColumn protected while
    // QAbstractItemView declares it public. The virtual call still reaches the table's own
    // version.
    EXPECT_GE(table->columnWidth(1), static_cast<QAbstractItemView*>(table)->sizeHintForColumn(1)) << "the whole date shows";
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("Property"));
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);

    struct Row {
        int row;
        const char* name;
        QString value;
    };
    // The row numbers skip 5, 10, 16 and 20, which separate groups and are checked as blank below.
    // Rows 23 to 25 are not checked.
    const Row rows[] = {
        {0, "Name:", ""},
        {1, "Track-Points:", "4"},
        {2, "Date:", QDateTime::fromSecsSinceEpoch(kStart).toString("yyyy-MM-dd hh:mm:ss")},
        {3, "Duration:", "01:02:05"},
        {4, "Distance:", "5.50 km"},
        {6, "Min. altitude:", "480.0 m"},
        {7, "Max. altitude:", "600.0 m"},
        {8, "Elevation gain:", "140.0 m"},
        {9, "Elevation loss:", "40.0 m"},
        {11, "Ascent time:", "00:42:05"}, // the steps of 300 s and 2225 s went up
        {12, "Descent time:", "00:20:00"},
        {13, "Flat time:", "00:00:00"},
        {14, "Moving time:", "01:02:05"},
        {15, "Still time:", "00:00:00"},
        {17, "Ascent distance:", "4.05 km"},
        {18, "Descent distance:", "1.45 km"},
        {19, "Flat distance:", "0.00 km"},
        {21, "Max. speed:", "6.15 km/h"},
        {22, "Avg. speed:", "5.32 km/h"},
        {26, "Flatspeed:", "0.00 km/h"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(cell(dialog, row.row, 0), QLatin1String(row.name)) << row.row;
        EXPECT_EQ(cell(dialog, row.row, 1), row.value) << row.name;
    }
    for (int blank : {5, 10, 16, 20, 27, 28, 29}) {
        EXPECT_TRUE(cell(dialog, blank, 0).isEmpty()) << blank;
        EXPECT_TRUE(cell(dialog, blank, 1).isEmpty()) << blank;
    }
    // Only rows below 27 are checked. Rows 27 to 29 are blank and were checked above.
    for (int row = 0; row < 27; ++row) {
        if (!cell(dialog, row, 0).isEmpty()) {
            EXPECT_TRUE(cell(dialog, row, 0).endsWith(':')) << row;
        }
    }
    EXPECT_FALSE(dialog.form()->cbxXTime->isChecked());
    // A track of one segment keeps the plain caption. Several segments get "Segment n of m".
    EXPECT_EQ(dialog.form()->groupBox->title(), QStringLiteral("Information")) << "the only segment";
}

// Altitudes to a tenth of a metre or foot, distances and speeds to a hundredth, each
// with a space before its unit.
TEST_F(TrackStatisticsDialogTest, UnitTexts)
{
    // Rounding: 49.9872 m gives "50.0 m", and -0.04 m gives "0.0 m" with no minus sign. NaN gives
    // the dash.
    TrackStatisticsDialog dialog;
    EXPECT_EQ(dialog.convertMeterToImperialIfNecessary(1234.5678), QStringLiteral("1234.6 m"));
    EXPECT_EQ(dialog.convertMeterToImperialIfNecessary(49.9872), QStringLiteral("50.0 m"));
    EXPECT_EQ(dialog.convertMeterToImperialIfNecessary(-0.04), QStringLiteral("0.0 m"));
    EXPECT_EQ(dialog.convertMeterToImperialIfNecessary(std::nan("")), QStringLiteral("-"));
    EXPECT_EQ(dialog.convertKMToImperialIfNecessary(12.3456, false), QStringLiteral("12.35 km"));
    EXPECT_EQ(dialog.convertKMToImperialIfNecessary(12.5, true), QStringLiteral("12.50 km/h"));
    // Takes effect on the next conversion. The fixture's TearDown resets it.
    CGlobalSettings::engineSettings()->useMetricUnits = false;
    // 304.8 m / 0.3048 = 1000 ft, and 1.609344 km = 1 mile.
    EXPECT_EQ(dialog.convertMeterToImperialIfNecessary(304.8), QStringLiteral("1000.0 ft"));
    EXPECT_EQ(dialog.convertMeterToImperialIfNecessary(15.24), QStringLiteral("50.0 ft"));
    EXPECT_EQ(dialog.convertKMToImperialIfNecessary(1.609344, false), QStringLiteral("1.00 miles"));
    EXPECT_EQ(dialog.convertKMToImperialIfNecessary(16.09344, true), QStringLiteral("10.00 miles/h"));
    EXPECT_EQ(TrackStatisticsDialog::convertSecondsToTimeString(3725), QStringLiteral("01:02:05"));
    // Hours are not wrapped at 24: 108000 s gives 30:00:00.
    EXPECT_EQ(TrackStatisticsDialog::convertSecondsToTimeString(30 * 3600), QStringLiteral("30:00:00"));
    EXPECT_EQ(TrackStatisticsDialog::convertSecondsToTimeString(59), QStringLiteral("00:00:59"));
}

// The same dialog is rebuilt three times: against distance in kilometres, against time, then
// against distance in miles and feet. Each rebuild replaces both curves.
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
    // Against distance, the bottom axis spans exactly the track, 0 to 5.5 km.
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
    // 0.25 km in 300 s is 0.25 × 3600 / 300 = 3 km/h.
    EXPECT_NEAR(dialog.speedCurve()->sample(1).y(), 3.0, 1e-3) << "0.25 km in 300 s";
    EXPECT_EQ(dialog.speedCurve()->sample(0).y(), 0.0) << "the first point's unknown speed is no negative speed";

    // Checking the box rebuilds against time. The x values are milliseconds since the first point,
    // so 1500 s gives 1500000.
    dialog.form()->cbxXTime->setChecked(true);
    EXPECT_EQ(plot->axisTitle(QwtPlot::xBottom).text(), QStringLiteral("Time (hh:mm:ss)"));
    EXPECT_NE(dynamic_cast<const DateScaleDraw*>(plot->axisScaleDraw(QwtPlot::xBottom)), nullptr);
    EXPECT_DOUBLE_EQ(bottomScale(dialog).upperBound(), 3725000.0);
    ASSERT_EQ(dialog.altitudeCurve()->dataSize(), 4u);
    EXPECT_DOUBLE_EQ(dialog.altitudeCurve()->sample(2).x(), 1500000.0);
    EXPECT_DOUBLE_EQ(dialog.speedCurve()->sample(3).x(), 3725000.0);
    // Only the two new curves are attached, so a rebuild detaches the old ones.
    EXPECT_EQ(plot->itemList(QwtPlotItem::Rtti_PlotCurve).size(), 2) << "the old curves are gone";

    // The units change first, so unchecking the box rebuilds in imperial units. 5.5 km / 1.609344
    // is about 3.42 miles, and 600 m / 0.3048 is about 1968.5 ft.
    CGlobalSettings::engineSettings()->useMetricUnits = false;
    dialog.form()->cbxXTime->setChecked(false);
    EXPECT_EQ(dynamic_cast<const DateScaleDraw*>(plot->axisScaleDraw(QwtPlot::xBottom)), nullptr);
    EXPECT_NEAR(bottomScale(dialog).upperBound(), 5.5 / 1.609344, 1e-4);
    EXPECT_NEAR(dialog.altitudeCurve()->sample(2).x(), 1.7 / 1.609344, 1e-4);
    EXPECT_NEAR(dialog.altitudeCurve()->sample(3).y(), 600.0 / 0.3048, 1e-3);
    EXPECT_NEAR(dialog.speedCurve()->sample(1).y(), 3.0 / 1.609344, 1e-3);
}

// Compares the cells with the dialog's own formatting of the parsed segment's fields, so the test
// needs no figures from the file itself. It is skipped when the file is absent.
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
    // Against time, the axis ends at the segment's duration in milliseconds.
    EXPECT_DOUBLE_EQ(bottomScale(dialog).upperBound(), double(segment.duration) * 1000.0);
}

// The figures stay those of one segment, and a track of several says which: the first
// that has points.
TEST_F(TrackStatisticsDialogTest, SeveralSegmentsSayWhichOneIsShown)
{
    // The figures come from the first segment with points. {false, false, true, true} shows
    // segment 3 of 4, while the name and the curve are those of the climb.
    const struct {
        std::initializer_list<bool> segments;
        const char* caption;
    } cases[] = {
        {{true, true, true}, "Segment 1 of 3"},
        {{false, true}, "Segment 2 of 2"},
        {{false, false, true, true}, "Segment 3 of 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        TrackStatisticsDialog dialog;
        dialog.setTrack(trackOfSegments(c.segments));
        EXPECT_EQ(dialog.form()->groupBox->title(), QLatin1String(c.caption));
        EXPECT_EQ(cell(dialog, 0, 1), QStringLiteral("Parts"));
        EXPECT_EQ(cell(dialog, 1, 1), QStringLiteral("4"));
        EXPECT_EQ(cell(dialog, 2, 1), QDateTime::fromSecsSinceEpoch(kStart).toString("yyyy-MM-dd hh:mm:ss"));
        EXPECT_EQ(cell(dialog, 3, 1), QStringLiteral("01:02:05"));
        EXPECT_EQ(cell(dialog, 6, 1), QStringLiteral("480.0 m"));
        EXPECT_EQ(cell(dialog, 7, 1), QStringLiteral("600.0 m"));
        ASSERT_NE(dialog.altitudeCurve(), nullptr);
        EXPECT_EQ(dialog.altitudeCurve()->dataSize(), 4u);
        EXPECT_NEAR(bottomScale(dialog).upperBound(), 5.5, 1e-4);
    }
}

// The text a tooltip shows: laid out as rich text where Qt takes it for such, else as
// it stands.
QString shownToolTip(const QString& tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// A track's name comes from its file. The table shows it as text, and so does its
// tooltip, which would lay out a name that begins with a tag as rich text and load its
// pictures (of any size: the first name asks for an SVG picture 200 pixels wide).
TEST_F(TrackStatisticsDialogTest, NameAndItsTooltipShowTheNameAsItIs)
{
    // Markup, a bare ampersand beside an entity, QString::arg placeholders, a line break with
    // leading spaces, and an empty name. Each has to come back unchanged from both the cell and
    // its tooltip.
    const QString names[] = {
        QStringLiteral("<img src=\"data:;base64,PHN2ZyB3aWR0aD0iMjAwIiBoZWlnaHQ9IjIwMCIvPg==\">"),
        QStringLiteral("<b>Ridge</b> & \"Hut\"  &amp; back"),
        QStringLiteral("Loop %2 of %3"),
        QStringLiteral("First line\n  second line"),
        QString(),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        TrackStatisticsDialog dialog;
        dialog.setTrack(climbTrack(name.toStdString()));
        const QTableWidgetItem* item = dialog.form()->infoTableWidget->item(0, 1);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), name);
        EXPECT_EQ(shownToolTip(item->toolTip()), name);
    }
}

// Without a single point there are no figures: a dash each, never the start values of
// the sums (largest and smallest numbers, the epoch).
TEST_F(TrackStatisticsDialogTest, ATrackWithoutPointsShowsNoFigures)
{
    // Points without times have no date either.
    {
        // Times of 0 leave the date as a dash, while the distance, which needs no time, is still
        // 5.50 km.
        const auto untimed = climbTrack("Untimed");
        for (const auto& point : untimed->segments[0]->points)
            point->time = 0;
        TrackStatisticsDialog dialog;
        dialog.setTrack(untimed);
        EXPECT_EQ(cell(dialog, 2, 1), QStringLiteral("-"));
        EXPECT_EQ(cell(dialog, 4, 1), QStringLiteral("5.50 km"));
    }

    // One or two empty segments: the point count is 0 and every labelled row from 2 to 26 shows a
    // dash.
    for (const auto& segments : {std::initializer_list<bool>{false}, std::initializer_list<bool>{false, false}}) {
        TrackStatisticsDialog dialog;
        dialog.setTrack(trackOfSegments(segments));
        EXPECT_EQ(cell(dialog, 1, 1), QStringLiteral("0"));
        for (int row = 2; row < 27; ++row) {
            if (!cell(dialog, row, 0).isEmpty()) {
                EXPECT_EQ(cell(dialog, row, 1), QStringLiteral("-")) << cell(dialog, row, 0).toStdString();
            }
        }
        ASSERT_NE(dialog.altitudeCurve(), nullptr);
        EXPECT_EQ(dialog.altitudeCurve()->dataSize(), 0u);
        // Switching to time with no points still leaves both curves empty.
        dialog.form()->cbxXTime->setChecked(true);
        EXPECT_EQ(dialog.speedCurve()->dataSize(), 0u);
    }
}

// Real files of several tracks or placemarks, each read as one track of several
// segments. The GPS receiver's file begins with an empty track, the KML sample document
// with five point placemarks (empty segments) before its lines.
TEST_F(TrackStatisticsDialogTest, RealFilesOfSeveralSegmentsSayWhichIsShown)
{
    // `shown` is the index of the first segment with points, the one the dialog should name. For
    // the KML sample it is 5, after five empty point placemarks.
    const struct {
        const char* file;
        size_t shown;
    } files[] = {{"togeojson-osm.gpx", 0},
                 {"togeojson-north_core.gpx", 0},
                 {"gpxpy-korita-zbevnica.gpx", 1},
                 {"libkml-kmlsamples.kml", 5}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        const QString path = QStringLiteral(TESSELIN_TESTDATA_DIR "/tracks/") + QLatin1String(f.file);
        // GTEST_SKIP inside the loop ends the whole test at the first absent file, so files listed
        // after it go unchecked.
        if (!QFile::exists(path))
            GTEST_SKIP() << "test data absent: " << path.toStdString();
        const auto track = MapTrack::TrackManager::openFile(path.toStdString());
        ASSERT_TRUE(track);
        // Makes sure the index exists before it is dereferenced.
        ASSERT_GT(track->segments.size(), f.shown);
        const MapTrack::TrackSegment& segment = *track->segments[f.shown];
        ASSERT_FALSE(segment.points.empty());
        TrackStatisticsDialog dialog;
        dialog.setTrack(track);
        EXPECT_EQ(dialog.form()->groupBox->title(),
                  QStringLiteral("Segment %1 of %2").arg(f.shown + 1).arg(track->segments.size()));
        EXPECT_EQ(cell(dialog, 1, 1), QString::number(segment.points.size()));
        EXPECT_EQ(cell(dialog, 7, 1), dialog.convertMeterToImperialIfNecessary(segment.maxAltitude));
        // A NaN or an altitude within ±10000 m passes. The extreme start value of a running
        // maximum would not.
        EXPECT_TRUE(std::isnan(segment.maxAltitude) || std::abs(segment.maxAltitude) < 10000.0f)
            << "a real altitude, not a start value";
        EXPECT_EQ(dialog.altitudeCurve()->dataSize(), segment.points.size());
    }
}

// A rebuild ("Plot against time") starts from the whole curves on every axis, so the
// right button afterwards returns to them and not to the range zoomed before.
TEST_F(TrackStatisticsDialogTest, RebuildingResetsTheZoomOfEveryAxis)
{
    // Each rebuild has to reset the zoom stack to the whole curves. A right click after a new zoom
    // then returns there, not to the range zoomed before the rebuild.
    TrackStatisticsDialog dialog;
    dialog.setTrack(climbTrack("Climb"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QwtPlot* plot = dialog.form()->plotWidget;
    const QwtInterval wholeAltitudes = plot->axisInterval(QwtPlot::yLeft);
    ASSERT_LE(wholeAltitudes.minValue(), 480.0);
    ASSERT_GE(wholeAltitudes.maxValue(), 600.0);

    QwtPlotZoomer* zoomer = dialog.zoomer();
    // A rectangle from 1 to 3 km and from 490 to 540 m, so the left axis's top becomes 540.
    zoomer->zoom(QRectF(1.0, 490.0, 2.0, 50.0));
    ASSERT_NEAR(plot->axisInterval(QwtPlot::yLeft).maxValue(), 540.0, 1e-6);

    for (const bool againstTime : {true, false}) {
        SCOPED_TRACE(againstTime);
        dialog.form()->cbxXTime->setChecked(againstTime);
        EXPECT_EQ(zoomer->zoomRectIndex(), 0u);
        EXPECT_EQ(plot->axisInterval(QwtPlot::yLeft), wholeAltitudes);
        EXPECT_LE(zoomer->zoomBase().top(), 480.0);
        EXPECT_GE(zoomer->zoomBase().bottom(), 600.0);

        // Zooms to the first quarter of the new base. The right click has to undo only this zoom.
        zoomer->zoom(QRectF(zoomer->zoomBase().left(), 490.0, zoomer->zoomBase().width() / 4, 50.0));
        QWidget* canvas = plot->canvas();
        QTest::mouseClick(canvas, Qt::RightButton, Qt::NoModifier, canvas->rect().center());
        EXPECT_EQ(plot->axisInterval(QwtPlot::yLeft), wholeAltitudes);
        // Zooms again, so the next iteration's rebuild starts from a zoomed state.
        zoomer->zoom(QRectF(zoomer->zoomBase().left(), 490.0, zoomer->zoomBase().width() / 4, 50.0));
    }
}

// The table of figures leaves the plot at least half of the window, at the size the
// window opens with and wider.
TEST_F(TrackStatisticsDialogTest, PlotGetsAtLeastHalfTheWidth)
{
    TrackStatisticsDialog dialog;
    dialog.setTrack(climbTrack("A track with a long name"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // A width of 0 keeps the size the window opened with, 755 pixels wide.
    for (const int width : {0, 900, 1400}) {
        if (width > 0)
            dialog.resize(width, dialog.height());
        QApplication::processEvents();
        SCOPED_TRACE(dialog.width());
        EXPECT_GE(2 * dialog.form()->plotWidget->width(), dialog.width());
    }
}

// The labels of elapsed time and of distance keep clear of each other, whatever the
// window's width.
TEST_F(TrackStatisticsDialogTest, AxisLabelsDoNotTouch)
{
    TrackStatisticsDialog dialog;
    auto track = climbTrack("Climb");
    // A short walk: distance labels of two decimals.
    for (const auto& point : track->segments[0]->points)
        point->latitude = 46.0 + (point->latitude - 46.0) / 40.0;
    dialog.setTrack(track);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QwtPlot* plot = dialog.form()->plotWidget;
    const QFont font = plot->axisWidget(QwtPlot::xBottom)->font();
    // The smallest allowed space between two labels: the width of one digit in the axis font.
    const int gap = QFontMetrics(font).horizontalAdvance(QLatin1Char('0'));
    for (const auto& [againstTime, width] : std::vector<std::pair<bool, int>>{{true, dialog.minimumSizeHint().width()},
                                                                             {true, 755},
                                                                             {true, 1400},
                                                                             {false, dialog.minimumSizeHint().width()},
                                                                             {false, 1400}}) {
        dialog.form()->cbxXTime->setChecked(againstTime);
        dialog.resize(width, dialog.height());
        QApplication::processEvents();
        // Replots so the scale map and ticks match the new width before the labels are measured.
        plot->replot();
        SCOPED_TRACE(againstTime ? "time" : "distance");
        SCOPED_TRACE(dialog.width());
        const QwtScaleDraw* draw = plot->axisScaleDraw(QwtPlot::xBottom);
        const QwtScaleDiv scale = plot->axisScaleDiv(QwtPlot::xBottom);
        std::vector<std::pair<double, double>> labels;
        // Each label's extent is its tick's pixel position ± half the label's width. Ticks outside
        // the scale are skipped because they draw no label.
        for (const double value : scale.ticks(QwtScaleDiv::MajorTick)) {
            if (!scale.contains(value))
                continue;
            const double x = draw->scaleMap().transform(value);
            const double half = draw->labelSize(font, value).width() / 2.0;
            labels.emplace_back(x - half, x + half);
        }
        // At least two labels, so the gap check below compares something.
        EXPECT_GE(labels.size(), 2u);
        for (size_t i = 1; i < labels.size(); ++i)
            EXPECT_GE(labels[i].first - labels[i - 1].second, gap) << "labels " << i - 1 << " and " << i;
    }
}

TEST_F(TrackStatisticsDialogTest, RightClickAfterZoomingShowsTheFullCurves)
{
    TrackStatisticsDialog dialog;
    dialog.setTrack(climbTrack("Climb"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QwtPlotZoomer* zoomer = dialog.zoomer();
    // The zoom stack's index goes from 0 to 1, and the right click pops it back to 0, where the
    // axis again ends at 5.5 km.
    zoomer->zoom(QRectF(1.0, 490.0, 2.0, 50.0));
    EXPECT_EQ(zoomer->zoomRectIndex(), 1u);
    QWidget* canvas = dialog.form()->plotWidget->canvas();
    QTest::mouseClick(canvas, Qt::RightButton, Qt::NoModifier, canvas->rect().center());
    EXPECT_EQ(zoomer->zoomRectIndex(), 0u);
    EXPECT_NEAR(bottomScale(dialog).upperBound(), 5.5, 1e-4);
}

// The close button gives Accepted. Escape gives Rejected and also hides the dialog.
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
    // A non-empty text from ScreenPicture::missing is the reason the pictures cannot be taken. The
    // test is then skipped with it.
    if (const QString missing = AppTest::ScreenPicture::missing(path); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    TrackStatisticsDialog dialog;
    dialog.setTrack(MapTrack::TrackManager::openFile(path.toStdString()));
    ASSERT_TRUE(AppTest::ScreenPicture::showAndSave(&dialog, "track_statistics_distance.png"));
    dialog.form()->cbxXTime->setChecked(true);
    // Waits before saving, so the picture shows the curves rebuilt against time.
    QTest::qWait(300);
    EXPECT_TRUE(AppTest::ScreenPicture::save("track_statistics_time.png"));
    dialog.close();

    // A name that is markup is shown as it is.
    {
        auto named = MapTrack::TrackManager::openFile(path.toStdString());
        // Markup, a picture tag and a placeholder in one name. The picture shows it appearing as
        // plain text.
        named->name = "<b>Run</b> <img src=\"data:;base64,PHN2ZyB3aWR0aD0iMjAwIiBoZWlnaHQ9IjIwMCIvPg==\"> %2";
        TrackStatisticsDialog shown;
        shown.setTrack(named);
        EXPECT_TRUE(AppTest::ScreenPicture::showAndSave(&shown, "track_statistics_markup_name.png"));
    }

    // A file of several tracks, and one whose first segment is empty.
    const struct {
        const char* file;
        const char* picture;
    } files[] = {{"georust-garmin_with_extensions.gpx", "track_statistics_several_segments.png"},
                 {"gpxpy-korita-zbevnica.gpx", "track_statistics_empty_first_segment.png"},
                 {"libkml-kmlsamples.kml", "track_statistics_kml_points_first.png"}};
    for (const auto& f : files) {
        const QString file = QStringLiteral(TESSELIN_TESTDATA_DIR "/tracks/") + QLatin1String(f.file);
        // An absent file is passed over with continue, so the other pictures are still taken.
        if (!QFile::exists(file))
            continue;
        TrackStatisticsDialog shown;
        shown.setTrack(MapTrack::TrackManager::openFile(file.toStdString()));
        EXPECT_TRUE(AppTest::ScreenPicture::showAndSave(&shown, QLatin1String(f.picture))) << f.file;
    }
}

} // namespace
