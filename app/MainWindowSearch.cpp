// The main window's place search: the query from the search dock, the list of places
// found, centring the map on one of them, and the update check of the help menu.
#include "app/MainWindow.h"

#include "app/CGlobalSettings.h"
#include "app/CustMapViewWidget.h"
#include "app/LocationQueryItem.h"
#include "app/ModalDialogs.h"
#include "app/TracksListWidget.h"
#include "core/GeoPoint.h"
#include "core/TrackWayPoint.h"
#include "mapview/MapViewPosition.h"
#include "trackreader/TrackManager.h"
#include "ui_MainWindow.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QMenu>

namespace {

// The build that the update site's newest build number is compared with.
constexpr int RUNNING_BUILD_NUMBER = 160;

} // namespace

void MainWindow::btnSeachLocationPressed()
{
    // The places of the last search stay until an answer replaces them.
    ui->searchResultListWidget->clear();
    const QString query = ui->edtSearchLocation->text();
    settings->lastSearchQuery = query;
    settings->saveSettings();
    if (!query.isEmpty()) {
        ui->mapView->searchForLocation(query, ui->cbxLimitSearchToBoundingBox->isChecked());
    }
}

void MainWindow::locationSearchQueryFinished(std::vector<std::shared_ptr<MapAddons::LocationQueryItem>> items)
{
    searchResults = std::move(items);
    ui->searchResultListWidget->clear();
    for (const auto& place : searchResults) {
        // A list item shows its text as it stands, never as markup.
        ui->searchResultListWidget->addItem(QString::fromStdString(place->displayName));
    }
}

void MainWindow::searchResultListViewDoubleClicked(const QModelIndex& index)
{
    const int row = index.row();
    if (row < 0 || row >= static_cast<int>(searchResults.size())) {
        return;
    }
    const auto position = ui->mapView->getMapViewPosition();
    if (!position) {
        return;
    }
    const auto& place = searchResults[static_cast<size_t>(row)];
    if (!place->hasPosition) {
        warnPlaceWithoutPosition();
        return;
    }
    position->setCenter(MapCore::GeoPoint(place->latitude, place->longitude));
}

void MainWindow::warnPlaceWithoutPosition()
{
    ModalDialogs::instance().warning(this, tr("Error"),
                                     tr("This place cannot be shown: the search service gave no valid coordinates "
                                        "for it (latitude -90 to 90, longitude -180 to 180)."));
}

void MainWindow::searchResultListViewMouseButtonPressed(const QPoint& globalPos)
{
    const auto trackManager = ui->mapView->getTrackManager();
    if (!trackManager || !trackManager->editedTrack) {
        return;
    }
    QMenu menu(this);
    menu.addAction(QStringLiteral("Add as waypoint"), this, &MainWindow::searchResults_AddAsWaypoint);
    ModalDialogs::instance().execMenu(&menu, globalPos);
}

// A place becomes a waypoint of the edited track through the waypoint dialog, named as
// the service names it; without an edited track there is nothing to add it to.
void MainWindow::searchResults_AddAsWaypoint()
{
    const int row = ui->searchResultListWidget->currentRow();
    if (row < 0 || row >= static_cast<int>(searchResults.size())) {
        return;
    }
    slot_addWhatIsHereResultAsWaypoint(*searchResults[static_cast<size_t>(row)]);
}

void MainWindow::slot_addWhatIsHereResultAsWaypoint(MapAddons::LocationQueryItem locationItem)
{
    const auto trackManager = ui->mapView->getTrackManager();
    if (!trackManager || !trackManager->getEditedTrack()) {
        return;
    }
    if (!locationItem.hasPosition) {
        warnPlaceWithoutPosition();
        return;
    }
    editWaypoint(std::make_shared<MapTrack::TrackWayPoint>(locationItem.latitude, locationItem.longitude, 0.0f, 0,
                                                           locationItem.displayName, std::string(), -1, true),
                 true);
}

void MainWindow::actionCheckForUpdatesPressed()
{
    ui->mapView->checkForAppUpdates(RUNNING_BUILD_NUMBER);
}
