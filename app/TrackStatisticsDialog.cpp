#include "app/TrackStatisticsDialog.h"

#include "app/CGlobalSettings.h"
#include "app/DateScaleDraw.h"
#include "app/Ui_TrackStatisticsDialog.h"
#include "core/GpsTrack.h"
#include "core/MapSettings.h"

#include <QCheckBox>
#include <QDateTime>
#include <QPen>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVector>

#include <qwt_date_scale_engine.h>
#include <qwt_legend.h>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_picker.h>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_engine.h>

#include <algorithm>

namespace {

constexpr double FOOT_IN_METRES = 0.3048;
constexpr double MILE_IN_KM = 1.609344;
constexpr int TABLE_ROWS = 30;

QString generalNumber(double value)
{
    return QString::number(value, 'g', 6);
}

std::unique_ptr<QwtPlotCurve> makeCurve(const QString& title, const QColor& colour, int yAxis)
{
    auto curve = std::make_unique<QwtPlotCurve>(title);
    curve->setPen(QPen(colour, 4, Qt::SolidLine));
    curve->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    curve->setAxes(QwtPlot::xBottom, yAxis);
    return curve;
}

} // namespace

TrackStatisticsDialog::TrackStatisticsDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_TrackStatisticsDialog>())
    , settings(CGlobalSettings::getInstance())
{
    ui->setupUi(this);
    connect(ui->btnClose, &QPushButton::pressed, this, &QDialog::accept);
    connect(ui->cbxXTime, &QCheckBox::toggled, this, &TrackStatisticsDialog::cbxPlotAgainstTimeToggled);

    QwtPlot* plot = ui->plotWidget;
    if (auto* canvas = qobject_cast<QwtPlotCanvas*>(plot->canvas())) {
        canvas->setPalette(QPalette(Qt::white));
        canvas->setAutoFillBackground(true);
    }
    plot->setCanvasBackground(QBrush(Qt::white));
    plot->setMouseTracking(true);
    plot->setAxisTitle(QwtPlot::yLeft, tr("Altitude"));
    plot->setAxisTitle(QwtPlot::yRight, tr("Speed"));
    plot->enableAxis(QwtPlot::yLeft, true);
    plot->enableAxis(QwtPlot::yRight, true);
    plot->insertLegend(new QwtLegend(), QwtPlot::RightLegend);
    auto* grid = new QwtPlotGrid(); // owned by the plot once attached
    grid->attach(plot);

    m_zoomer = new QwtPlotZoomer(plot->canvas(), true);
    m_zoomer->setRubberBandPen(QPen(Qt::black));
    m_zoomer->setTrackerPen(QPen(Qt::black));
    // The right button zooms back to the full curves.
    m_zoomer->setMousePattern(QwtEventPattern::MouseSelect2, Qt::RightButton);

    m_picker = new QwtPlotPicker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::NoRubberBand, QwtPicker::AlwaysOn,
                                 plot->canvas());
}

TrackStatisticsDialog::~TrackStatisticsDialog()
{
    // The curves leave the plot before the plot, a child widget, goes.
    m_altitudeCurve.reset();
    m_speedCurve.reset();
}

bool TrackStatisticsDialog::metric() const
{
    return CGlobalSettings::engineSettings()->useMetricUnits;
}

QString TrackStatisticsDialog::convertMeterToImperialIfNecessary(double metres) const
{
    if (metric())
        return QStringLiteral("%1m").arg(generalNumber(metres));
    return QStringLiteral("%1ft").arg(generalNumber(metres / FOOT_IN_METRES));
}

QString TrackStatisticsDialog::convertKMToImperialIfNecessary(double km, bool perHour) const
{
    QString text = metric() ? QStringLiteral("%1 km").arg(generalNumber(km))
                            : QStringLiteral("%1 miles").arg(generalNumber(km / MILE_IN_KM));
    if (perHour)
        text += QStringLiteral("/h");
    return text;
}

QString TrackStatisticsDialog::convertSecondsToTimeString(long long seconds)
{
    return QString::asprintf("%02lld:%02lld:%02lld", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

void TrackStatisticsDialog::setTableRow(int row, const QString& name, const QString& value)
{
    ui->infoTableWidget->setItem(row, 0, new QTableWidgetItem(name + QStringLiteral(":")));
    ui->infoTableWidget->setItem(row, 1, new QTableWidgetItem(value));
}

void TrackStatisticsDialog::setTrack(const std::shared_ptr<MapTrack::GpsTrack>& shownTrack)
{
    track = shownTrack;
    if (!track || track->segments.empty() || !track->segments.front())
        return;
    MapTrack::TrackSegment& segment = *track->segments.front();
    segment.calculateTrackMetrics(true, true);

    QTableWidget* table = ui->infoTableWidget;
    table->clear();
    table->setColumnCount(2);
    table->setHorizontalHeaderItem(0, new QTableWidgetItem(tr("Property")));
    table->setHorizontalHeaderItem(1, new QTableWidgetItem(tr("Value")));
    table->setColumnWidth(1, 130);
    table->setRowCount(TABLE_ROWS);

    const auto distance = [this](double km) { return convertKMToImperialIfNecessary(km, false); };
    const auto speed = [this](double kmh) { return convertKMToImperialIfNecessary(kmh, true); };
    const auto height = [this](double metres) { return convertMeterToImperialIfNecessary(metres); };

    setTableRow(0, tr("Name"), QString::fromStdString(track->name));
    setTableRow(1, tr("Track-Points"), QString::number(segment.points.size()));
    setTableRow(2, tr("Date"),
                QDateTime::fromSecsSinceEpoch(segment.startTime).toLocalTime().toString(
                    QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    setTableRow(3, tr("Duration"), convertSecondsToTimeString(segment.duration));
    setTableRow(4, tr("Distance"), distance(segment.distance));
    setTableRow(6, tr("Min. altitude"), height(segment.minAltitude));
    setTableRow(7, tr("Max. altitude"), height(segment.maxAltitude));
    setTableRow(8, tr("Elevation gain"), height(segment.ascent));
    setTableRow(9, tr("Elevation loss"), height(segment.descent));
    setTableRow(11, tr("Ascent time"), convertSecondsToTimeString(segment.ascentTime));
    setTableRow(12, tr("Descent time"), convertSecondsToTimeString(segment.descentTime));
    setTableRow(13, tr("Flat time"), convertSecondsToTimeString(segment.flatTime));
    setTableRow(14, tr("Moving time"), convertSecondsToTimeString(segment.movingTime));
    setTableRow(15, tr("Still time"), convertSecondsToTimeString(segment.duration - segment.movingTime));
    setTableRow(17, tr("Ascent distance"), distance(segment.ascentDistance));
    setTableRow(18, tr("Descent distance"), distance(segment.descentDistance));
    setTableRow(19, tr("Flat distance"), distance(segment.flatDistance));
    setTableRow(21, tr("Max. speed"), speed(segment.maxSpeed));
    setTableRow(22, tr("Avg. speed"), speed(segment.avgSpeed));
    setTableRow(23, tr("Avg. moving speed"), speed(segment.avgMovingSpeed));
    setTableRow(24, tr("Ascent speed"), speed(segment.ascentSpeed));
    setTableRow(25, tr("Descent speed"), speed(segment.descentSpeed));
    setTableRow(26, tr("Flatspeed"), speed(segment.flatSpeed));

    // Wide enough for the longest name and a whole date, so nothing is cut off and the
    // table needs no horizontal scroll bar beside the plot.
    table->resizeColumnToContents(0);
    const QAbstractItemView* view = table; // the column size hint is public here
    table->setColumnWidth(1, std::max(130, view->sizeHintForColumn(1)));
    table->setMinimumWidth(table->columnWidth(0) + table->columnWidth(1)
                           + table->verticalScrollBar()->sizeHint().width() + 2 * table->frameWidth());

    cbxPlotAgainstTimeToggled(false);
}

void TrackStatisticsDialog::cbxPlotAgainstTimeToggled(bool againstTime)
{
    if (m_altitudeCurve)
        m_altitudeCurve->detach();
    if (m_speedCurve)
        m_speedCurve->detach();
    m_altitudeCurve.reset();
    m_speedCurve.reset();
    if (!track || track->segments.empty() || !track->segments.front())
        return;
    const MapTrack::TrackSegment& segment = *track->segments.front();
    const bool inMetric = metric();

    QwtPlot* plot = ui->plotWidget;
    if (againstTime) {
        auto* scaleDraw = new DateScaleDraw(Qt::UTC);
        for (const QwtDate::IntervalType interval : {QwtDate::Second, QwtDate::Minute, QwtDate::Hour, QwtDate::Day,
                                                     QwtDate::Week, QwtDate::Month})
            scaleDraw->setDateFormat(interval, QStringLiteral("hh:mm:ss"));
        plot->setAxisScaleDraw(QwtPlot::xBottom, scaleDraw);
        plot->setAxisScaleEngine(QwtPlot::xBottom, new QwtDateScaleEngine(Qt::UTC));
        plot->setAxisScale(QwtPlot::xBottom, 0.0, double(segment.duration) * 1000.0);
        // "hh:mm:ss" labels are wide: fewer of them keeps them apart.
        plot->setAxisMaxMajor(QwtPlot::xBottom, 4);
        plot->setAxisTitle(QwtPlot::xBottom, tr("Time (hh:mm:ss)"));
    } else {
        plot->setAxisScaleDraw(QwtPlot::xBottom, new QwtScaleDraw());
        plot->setAxisScaleEngine(QwtPlot::xBottom, new QwtLinearScaleEngine(10));
        const double length = inMetric ? double(segment.distance) : double(segment.distance) / MILE_IN_KM;
        plot->setAxisScale(QwtPlot::xBottom, 0.0, length);
        plot->setAxisMaxMajor(QwtPlot::xBottom, 8);
        plot->setAxisTitle(QwtPlot::xBottom, tr("Distance"));
    }

    m_altitudeCurve = makeCurve(tr("Altitude"), Qt::blue, QwtPlot::yLeft);
    m_speedCurve = makeCurve(tr("Speed"), Qt::red, QwtPlot::yRight);

    QVector<QPointF> altitudes;
    QVector<QPointF> speeds;
    altitudes.reserve(int(segment.points.size()));
    speeds.reserve(int(segment.points.size()));
    for (const auto& point : segment.points) {
        double x = 0.0;
        if (againstTime)
            x = double((point->time - segment.startTime) * 1000);
        else
            x = inMetric ? double(point->distance) : double(point->distance) / MILE_IN_KM;
        const double altitude = inMetric ? double(point->altitude) : double(point->altitude) / FOOT_IN_METRES;
        // The first point has no step before it and keeps the reader's "unknown" (a
        // negative speed); it stands still.
        const double kmh = point->speed < 0.0f ? 0.0 : double(point->speed);
        altitudes.append(QPointF(x, altitude));
        speeds.append(QPointF(x, inMetric ? kmh : kmh / MILE_IN_KM));
    }
    m_altitudeCurve->setSamples(altitudes);
    m_speedCurve->setSamples(speeds);
    m_speedCurve->attach(plot);
    m_altitudeCurve->attach(plot);
    plot->updateAxes();
    m_zoomer->setZoomBase(true);
    plot->replot();
}
