#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class CGlobalSettings;
class Ui_RouteCreateDialog;

namespace MapTrack {
class TrackPoint;
}

// The track editor's modeless "Create route" window. It keeps the route's anchor points,
// the user's route options (remembered in the settings when it closes) and builds the
// address of a directions request; the main window posts the anchors to it.
class RouteCreateDialog : public QDialog {
    Q_OBJECT
public:
    using TrackPoints = std::vector<std::shared_ptr<MapTrack::TrackPoint>>;

    explicit RouteCreateDialog(QWidget* parent = nullptr);
    ~RouteCreateDialog() override;

    // The points are shared with the track they came from, not copied.
    void setOriginalTrackPoints(const TrackPoints& points);
    const TrackPoints& originalTrackPoints() const { return anchorPoints; }

    // The directions request address for the options now shown, access key included.
    QString requestAddress() const;

    Ui_RouteCreateDialog* form() const { return ui.get(); }

public slots:
    void saveSetting();
    void startRouteCalculation();

signals:
    void route_startRouteCalculation(QString url);
    void route_resetTrackPoints();
    void route_setCurrentPointsAsAnchorPoints();

private:
    TrackPoints anchorPoints;
    std::unique_ptr<Ui_RouteCreateDialog> ui;
    CGlobalSettings* settings = nullptr; // not owned
};
