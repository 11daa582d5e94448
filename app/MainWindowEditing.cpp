// The main window's track editor: a new or listed track edited on the map, its point
// and waypoint lists, the waypoint dialog, saving to a file and stopping.
#include "app/MainWindow.h"

#include "trackreader/TrackManager.h"

#include <QMenu>

void MainWindow::editExistingTrack() {}
void MainWindow::actionCreateTrackPressed() {}
void MainWindow::btnSaveTrackPressed() {}
void MainWindow::btnCancelTrackPressed() {}
void MainWindow::createTrackListViewDoubleClicked(const QModelIndex&) {}
void MainWindow::createTrackListViewSelectedRowChanged(int) {}
void MainWindow::createTrackListViewRemoveSelectedTrack() {}
void MainWindow::createTrackListRightMouseButtonPressed(const QPoint&) {}
void MainWindow::createTrackWaypointListViewDoubleClicked(const QModelIndex&) {}
void MainWindow::createTrackWaypointListViewSelectedRowChanged(int) {}
void MainWindow::createTrackWaypointListViewRemoveSelectedTrack() {}
void MainWindow::createTrackWaypointListRightMouseButtonPressed(const QPoint&) {}
void MainWindow::slot_addWaypoint(double, double) {}
void MainWindow::slot_addTrackpoint(double, double) {}
void MainWindow::slot_editWaypoint(std::shared_ptr<MapTrack::TrackWayPoint>) {}
void MainWindow::createTrackListRemoveAllPointsPressed() {}
void MainWindow::createTrackListShowTrackpointInMapPressed() {}
void MainWindow::createTrackWaypointListShowWaypointInMapPressed() {}
void MainWindow::editWaypoint(std::shared_ptr<MapTrack::TrackWayPoint>, bool) {}
void MainWindow::updateTrackEditingStats() {}
void MainWindow::cleanupTrackEditing() {}
bool MainWindow::startTrackEditing() { return false; }
void MainWindow::fillTrackEditLists() {}
