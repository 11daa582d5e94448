#include "app/TrackStatisticsDialog.h"

#include "app/CGlobalSettings.h"
#include "app/DateScaleDraw.h"
#include "core/GpsTrack.h"
#include "core/MapSettings.h"
#include "ui_TrackStatisticsDialog.h"

#include <QCheckBox>
#include <QDateTime>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMargins>
#include <QPen>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QVector>

#include <qwt_date_scale_engine.h>
#include <qwt_legend.h>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_picker.h>
#include <qwt_scale_widget.h>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_engine.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double FOOT_IN_METRES = 0.3048;
constexpr double MILE_IN_KM = 1.609344;
constexpr int TABLE_ROWS = 30;
constexpr int MAX_BOTTOM_AXIS_STEPS = 8;

// A fixed number of decimals; no "-0.0" for a value that rounds to zero.
QString fixedNumber(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    double rounded = std::round(value * scale) / scale;
    if (rounded == 0.0)
        rounded = 0.0;
    return QString::number(rounded, 'f', decimals);
}

const QString NO_FIGURE = QStringLiteral("-");

// A tooltip has no plain-text switch: it lays out any text that begins with a tag as rich
// text, pictures included. Escaped inside a paragraph that keeps its spaces and breaks,
// a name from outside is shown as it is.
QString plainToolTip(const QString& text)
{
    // An empty tooltip shows no box at all; an empty paragraph would.
    if (text.isEmpty())
        return QString();
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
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
    // The number of time labels follows the plot's width.
    plot->canvas()->installEventFilter(this);
}

TrackStatisticsDialog::~TrackStatisticsDialog()
{
    ui->plotWidget->canvas()->removeEventFilter(this);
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
    if (!std::isfinite(metres))
        return NO_FIGURE;
    if (metric())
        return QStringLiteral("%1 m").arg(fixedNumber(metres, 1));
    return QStringLiteral("%1 ft").arg(fixedNumber(metres / FOOT_IN_METRES, 1));
}

QString TrackStatisticsDialog::convertKMToImperialIfNecessary(double km, bool perHour) const
{
    if (!std::isfinite(km))
        return NO_FIGURE;
    QString text = metric() ? QStringLiteral("%1 km").arg(fixedNumber(km, 2))
                            : QStringLiteral("%1 miles").arg(fixedNumber(km / MILE_IN_KM, 2));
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

size_t TrackStatisticsDialog::shownSegmentIndex(const MapTrack::GpsTrack& track)
{
    // A file whose first placemarks are points can begin with an empty segment while its
    // lines follow in later ones.
    for (size_t i = 0; i < track.segments.size(); ++i) {
        if (track.segments[i] && !track.segments[i]->points.empty())
            return i;
    }
    return 0;
}

const MapTrack::TrackSegment* TrackStatisticsDialog::shownSegment() const
{
    if (!track || track->segments.empty())
        return nullptr;
    return track->segments[shownSegmentIndex(*track)].get();
}

void TrackStatisticsDialog::setTrack(const std::shared_ptr<MapTrack::GpsTrack>& shownTrack)
{
    track = shownTrack;
    if (!track || track->segments.empty())
        return;
    const size_t index = shownSegmentIndex(*track);
    if (!track->segments[index])
        return;
    MapTrack::TrackSegment& segment = *track->segments[index];
    segment.calculateTrackMetrics(true, true);

    // The figures are those of one segment: a track of several says which.
    const size_t count = track->segments.size();
    ui->groupBox->setTitle(count > 1 ? tr("Segment %1 of %2").arg(index + 1).arg(count) : tr("Information"));

    QTableWidget* table = ui->infoTableWidget;
    table->clear();
    table->setColumnCount(2);
    table->setHorizontalHeaderItem(0, new QTableWidgetItem(tr("Property")));
    table->setHorizontalHeaderItem(1, new QTableWidgetItem(tr("Value")));
    table->setColumnWidth(1, 130);
    table->setRowCount(TABLE_ROWS);

    // Without points the segment's figures are only the start values of the sums
    // (largest and smallest numbers, the epoch): nothing to show.
    const bool empty = segment.points.empty();
    const auto figure = [empty](const QString& text) { return empty ? NO_FIGURE : text; };
    const auto distance = [&](double km) { return figure(convertKMToImperialIfNecessary(km, false)); };
    const auto speed = [&](double kmh) { return figure(convertKMToImperialIfNecessary(kmh, true)); };
    const auto height = [&](double metres) { return figure(convertMeterToImperialIfNecessary(metres)); };
    const auto time = [&](long long seconds) { return figure(convertSecondsToTimeString(seconds)); };

    setTableRow(0, tr("Name"), QString::fromStdString(track->name));
    setTableRow(1, tr("Track-Points"), QString::number(segment.points.size()));
    // Points without a time (drawn by hand, or a file without times) start at 0: no date.
    setTableRow(2, tr("Date"),
                segment.startTime == 0 ? NO_FIGURE
                                       : figure(QDateTime::fromSecsSinceEpoch(segment.startTime)
                                                    .toLocalTime()
                                                    .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
    setTableRow(3, tr("Duration"), time(segment.duration));
    setTableRow(4, tr("Distance"), distance(segment.distance));
    setTableRow(6, tr("Min. altitude"), height(segment.minAltitude));
    setTableRow(7, tr("Max. altitude"), height(segment.maxAltitude));
    setTableRow(8, tr("Elevation gain"), height(segment.ascent));
    setTableRow(9, tr("Elevation loss"), height(segment.descent));
    setTableRow(11, tr("Ascent time"), time(segment.ascentTime));
    setTableRow(12, tr("Descent time"), time(segment.descentTime));
    setTableRow(13, tr("Flat time"), time(segment.flatTime));
    setTableRow(14, tr("Moving time"), time(segment.movingTime));
    setTableRow(15, tr("Still time"), time(segment.duration - segment.movingTime));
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
    // table needs no horizontal scroll bar beside the plot. A long track name does not
    // widen it: the name is elided, and whole in its tooltip.
    table->resizeColumnToContents(0);
    QTableWidgetItem* name = table->item(0, 1);
    name->setText(QString());
    const QAbstractItemView* view = table; // the column size hint is public here
    table->setColumnWidth(1, std::max(130, view->sizeHintForColumn(1)));
    name->setText(QString::fromStdString(track->name));
    name->setToolTip(plainToolTip(name->text()));
    table->setMinimumWidth(table->columnWidth(0) + table->columnWidth(1)
                           + table->verticalScrollBar()->sizeHint().width() + 2 * table->frameWidth());
    // The box keeps the whole table, and the plot at least half of the window: never
    // narrower than the box with the room around it.
    ui->groupBox->setMinimumWidth(std::max(ui->groupBox->minimumWidth(), ui->groupBox->minimumSizeHint().width()));
    const QMargins margins = ui->verticalLayout->contentsMargins();
    ui->plotWidget->setMinimumWidth(ui->groupBox->minimumWidth() + std::max(0, ui->horizontalLayout->spacing())
                                    + margins.left() + margins.right());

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
    const MapTrack::TrackSegment* shown = shownSegment();
    if (!shown)
        return;
    const MapTrack::TrackSegment& segment = *shown;
    const bool inMetric = metric();

    QwtPlot* plot = ui->plotWidget;
    // A zoom fixed the scales of the zoomed axes; the new curves get all of them whole.
    plot->setAxisAutoScale(QwtPlot::yLeft);
    plot->setAxisAutoScale(QwtPlot::yRight);
    if (againstTime) {
        auto* scaleDraw = new DateScaleDraw(Qt::UTC);
        for (const QwtDate::IntervalType interval : {QwtDate::Second, QwtDate::Minute, QwtDate::Hour, QwtDate::Day,
                                                     QwtDate::Week, QwtDate::Month})
            scaleDraw->setDateFormat(interval, QStringLiteral("hh:mm:ss"));
        plot->setAxisScaleDraw(QwtPlot::xBottom, scaleDraw);
        plot->setAxisScaleEngine(QwtPlot::xBottom, new QwtDateScaleEngine(Qt::UTC));
        plot->setAxisScale(QwtPlot::xBottom, 0.0, double(segment.duration) * 1000.0);
        plot->setAxisTitle(QwtPlot::xBottom, tr("Time (hh:mm:ss)"));
    } else {
        plot->setAxisScaleDraw(QwtPlot::xBottom, new QwtScaleDraw());
        plot->setAxisScaleEngine(QwtPlot::xBottom, new QwtLinearScaleEngine(10));
        const double length = inMetric ? double(segment.distance) : double(segment.distance) / MILE_IN_KM;
        plot->setAxisScale(QwtPlot::xBottom, 0.0, length);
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
    fitBottomAxisLabels();
    m_zoomer->setZoomBase(true);
    plot->replot();
}

bool TrackStatisticsDialog::bottomAxisLabelsApart() const
{
    const QwtPlot* plot = ui->plotWidget;
    const QwtScaleDiv scale = plot->axisScaleDiv(QwtPlot::xBottom);
    const QwtScaleDraw* draw = plot->axisScaleDraw(QwtPlot::xBottom);
    const double range = scale.upperBound() - scale.lowerBound();
    if (!(range > 0.0))
        return true;
    const QFont font = plot->axisWidget(QwtPlot::xBottom)->font();
    const double gap = QFontMetrics(font).horizontalAdvance(QLatin1Char('0'));
    const double width = plot->canvas()->width();
    double lastRight = -std::numeric_limits<double>::infinity();
    for (const double value : scale.ticks(QwtScaleDiv::MajorTick)) {
        if (!scale.contains(value))
            continue;
        const double x = width * (value - scale.lowerBound()) / range;
        const double half = draw->labelSize(font, value).width() / 2.0;
        if (x - half < lastRight + gap)
            return false;
        lastRight = x + half;
    }
    return true;
}

bool TrackStatisticsDialog::fitBottomAxisLabels()
{
    // The labels ("hh:mm:ss" above all) are wide beside a narrow plot: as many ticks as
    // leave every label clear of the next.
    QwtPlot* plot = ui->plotWidget;
    const int before = plot->axisMaxMajor(QwtPlot::xBottom);
    int steps = MAX_BOTTOM_AXIS_STEPS;
    for (;; --steps) {
        plot->setAxisMaxMajor(QwtPlot::xBottom, steps);
        plot->updateAxes();
        if (steps == 1 || bottomAxisLabelsApart())
            break;
    }
    return steps != before;
}

bool TrackStatisticsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->plotWidget->canvas() && event->type() == QEvent::Resize && fitBottomAxisLabels())
        ui->plotWidget->replot();
    return QDialog::eventFilter(watched, event);
}
