#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class CGlobalSettings;
class QwtPlotCurve;
class QwtPlotPicker;
class QwtPlotZoomer;
class Ui_TrackStatisticsDialog;

namespace MapTrack {
class GpsTrack;
}

// The statistics of a track's first segment: a table of its figures and a plot of
// altitude and speed along it, against distance or elapsed time, in the units the map
// settings choose (metric, or feet and miles).
class TrackStatisticsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TrackStatisticsDialog(QWidget* parent = nullptr);
    ~TrackStatisticsDialog() override;

    // The track must have a first segment. Its figures and each point's distance and
    // speed are computed afresh.
    void setTrack(const std::shared_ptr<MapTrack::GpsTrack>& track);

    // "1234.57m" or, in imperial units, feet ("4050.42ft").
    QString convertMeterToImperialIfNecessary(double metres) const;
    // "12.3456 km" or miles; per hour appends "/h".
    QString convertKMToImperialIfNecessary(double km, bool perHour) const;
    // "hh:mm:ss", the hours not wrapped at a day.
    static QString convertSecondsToTimeString(long long seconds);

    Ui_TrackStatisticsDialog* form() const { return ui.get(); }
    QwtPlotCurve* altitudeCurve() const { return m_altitudeCurve.get(); }
    QwtPlotCurve* speedCurve() const { return m_speedCurve.get(); }
    QwtPlotZoomer* zoomer() const { return m_zoomer; }

public slots:
    void cbxPlotAgainstTimeToggled(bool againstTime);

private:
    void setTableRow(int row, const QString& name, const QString& value);
    bool metric() const;

    std::unique_ptr<Ui_TrackStatisticsDialog> ui;
    CGlobalSettings* settings; // not owned
    std::unique_ptr<QwtPlotCurve> m_altitudeCurve;
    std::unique_ptr<QwtPlotCurve> m_speedCurve;
    QwtPlotZoomer* m_zoomer = nullptr;  // child of the plot canvas
    QwtPlotPicker* m_picker = nullptr;  // child of the plot canvas
    std::shared_ptr<MapTrack::GpsTrack> track;
};
