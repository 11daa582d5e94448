#pragma once

#include <QDialog>

#include <memory>

class Ui_WaypointEditDialog;

namespace MapTrack {
class TrackWayPoint;
}

// Edits the name, description, position and altitude of one waypoint in place when the
// user accepts. Storing the change elsewhere (a file, the track database, the map) is
// the caller's business.
class WaypointEditDialog : public QDialog {
    Q_OBJECT
public:
    explicit WaypointEditDialog(QWidget* parent = nullptr);
    ~WaypointEditDialog() override;

    // The waypoint stays the caller's and must outlive the dialog's run. A new waypoint
    // without a name is named "Waypoint" at once.
    void setWaypoint(MapTrack::TrackWayPoint* waypoint, bool isNew);

    Ui_WaypointEditDialog* form() const { return ui.get(); }

public slots:
    void handleAcceptInternal();

private:
    std::unique_ptr<Ui_WaypointEditDialog> ui;
    MapTrack::TrackWayPoint* waypoint = nullptr; // not owned
};
