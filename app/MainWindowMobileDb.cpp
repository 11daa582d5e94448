// The main window's side of the track database manager: the window itself, made once
// and kept, and the tracks and waypoints it hands over for the map.
#include "app/MainWindow.h"

#include "app/CustMapViewWidget.h"
#include "app/MobileTrackManagerDialog.h"
#include "core/GeoPoint.h"
#include "core/GpsTrack.h"
#include "core/TrackWayPoint.h"
#include "mapview/MapViewPosition.h"
#include "ui_MainWindow.h"

void MainWindow::actionMobileTrackManagerPressed()
{
    if (!mobileTrackManager) {
        mobileTrackManager = new MobileTrackManagerDialog(ui->mapView, this);
        mobileTrackManager->setWindowFlags(dialogFlags());
        connect(mobileTrackManager, &MobileTrackManagerDialog::sig_showTracksInMap, this,
                &MainWindow::showTracksInMapFromMobileDBManager);
        connect(mobileTrackManager, &MobileTrackManagerDialog::sig_showWaypointsInMap, this,
                &MainWindow::showWaypointsInMapFromMobileDBManager);
    }
    mobileTrackManager->show();
    // Shown again while still open behind the main window: bring it to the front.
    mobileTrackManager->raise();
    mobileTrackManager->activateWindow();
}

void MainWindow::showTracksInMapFromMobileDBManager()
{
    if (!mobileTrackManager)
        return;
    std::vector<std::shared_ptr<MapTrack::GpsTrack>> tracks;
    mobileTrackManager->getSelectedTracks(tracks);
    for (const auto& track : tracks)
        addTrackToMap(track);
}

void MainWindow::showWaypointsInMapFromMobileDBManager()
{
    if (!mobileTrackManager)
        return;
    const std::shared_ptr<MapTrack::GpsTrack> track = mobileTrackManager->getSelectedWaypoints();
    addTrackToMap(track);
    if (track->waypoints.empty() || !track->waypoints.front())
        return;
    const MapTrack::TrackWayPoint& first = *track->waypoints.front();
    if (const auto position = ui->mapView->getMapViewPosition())
        position->setCenter(MapCore::GeoPoint(first.latitude, first.longitude));
}
