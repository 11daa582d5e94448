#pragma once

#include <QDialog>
#include <QString>

#include <cstddef>
#include <memory>

class CGlobalSettings;
class QwtPlotCurve;
class QwtPlotPicker;
class QwtPlotZoomer;
class QEvent;
class Ui_TrackStatisticsDialog;

namespace MapTrack {
class GpsTrack;
class TrackSegment;
}

// The statistics of one segment of a track, the first that has points: a table of its
// figures and a plot of altitude and speed along it, against distance or elapsed time,
// in the units the map settings choose (metric, or feet and miles). A track of several
// segments says which one is shown.
class TrackStatisticsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TrackStatisticsDialog(QWidget* parent = nullptr);
    ~TrackStatisticsDialog() override;

    // The track must have a first segment. The shown segment's figures and each of its
    // points' distance and speed are computed afresh; a track without any point shows
    // "-" for every figure.
    void setTrack(const std::shared_ptr<MapTrack::GpsTrack>& track);

    // "1234.6 m" or, in imperial units, feet ("4050.4 ft"); "-" for no number.
    QString convertMeterToImperialIfNecessary(double metres) const;
    // "12.35 km" or miles; per hour appends "/h"; "-" for no number.
    QString convertKMToImperialIfNecessary(double km, bool perHour) const;
    // "hh:mm:ss", the hours not wrapped at a day.
    static QString convertSecondsToTimeString(long long seconds);

    Ui_TrackStatisticsDialog* form() const { return ui.get(); }
    QwtPlotCurve* altitudeCurve() const { return m_altitudeCurve.get(); }
    QwtPlotCurve* speedCurve() const { return m_speedCurve.get(); }
    QwtPlotZoomer* zoomer() const { return m_zoomer; }

public slots:
    void cbxPlotAgainstTimeToggled(bool againstTime);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setTableRow(int row, const QString& name, const QString& value);
    bool metric() const;
    // The index of the segment shown: the first that has points, else 0.
    static size_t shownSegmentIndex(const MapTrack::GpsTrack& track);
    // The shown segment, or none when the track has no segment.
    const MapTrack::TrackSegment* shownSegment() const;
    // As many labels on the bottom axis as fit the plot's width with room between them;
    // true when their number changed.
    bool fitBottomAxisLabels();
    bool bottomAxisLabelsApart() const;

    std::unique_ptr<Ui_TrackStatisticsDialog> ui;
    CGlobalSettings* settings; // not owned
    std::unique_ptr<QwtPlotCurve> m_altitudeCurve;
    std::unique_ptr<QwtPlotCurve> m_speedCurve;
    QwtPlotZoomer* m_zoomer = nullptr;  // child of the plot canvas
    QwtPlotPicker* m_picker = nullptr;  // child of the plot canvas
    std::shared_ptr<MapTrack::GpsTrack> track;
};
