// The main window's track dock: track files, the list of shown tracks with their paints,
// the recent-tracks menu, the statistics dialog and centring the map on a position.
#include "app/MainWindow.h"

#include "app/CGlobalSettings.h"
#include "app/CustMapViewWidget.h"
#include "app/ModalDialogs.h"
#include "app/TrackStatisticsDialog.h"
#include "app/TracksListWidget.h"
#include "canvas/AGGBitmap.h"
#include "canvas/AGGPaint.h"
#include "core/GeoPoint.h"
#include "core/GpsTrack.h"
#include "core/MapSettings.h"
#include "mapview/MapViewPosition.h"
#include "mapview/OverlayController.h"
#include "rendertheme/BitmapProperties.h"
#include "trackreader/TrackManager.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QMenu>

#include <algorithm>
#include <cstdint>

namespace {

const char* const WAYPOINT_MARKER = ":/marker_green.png";
const char* const TRACK_PATTERN = ":/sample_pattern.png";

int packedColour(const QColor& colour)
{
    const uint32_t packed = (uint32_t(colour.red()) << 24) | (uint32_t(colour.green()) << 16)
        | (uint32_t(colour.blue()) << 8) | uint32_t(colour.alpha());
    return static_cast<int>(packed);
}

void styleTrackPaint(MapGenerator::AGGPaint& paint, const QColor& colour, float width)
{
    paint.setColor(packedColour(colour));
    paint.setStyle(MapRenderTheme::RenderDefs::Style::STROKE);
    paint.setStrokeWidth(width * MapCore::MapSettings::getScaleFactor());
}

std::shared_ptr<MapGenerator::AGGBitmap> resourceBitmap(const char* path)
{
    auto properties = std::make_shared<MapRenderTheme::BitmapProperties>();
    properties->src = path;
    return MapGenerator::AGGBitmap::getBitmapFromFile(properties, true, false);
}

// Text that is no number counts as 0.
double numberOrZero(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

} // namespace

bool MainWindow::openTrackFile(const QString& path, bool alertOnError, bool remember)
{
    if (showTrackFile(path, alertOnError, remember, remember) != TrackFileOutcome::Shown)
        return false;
    settings->saveSettings();
    return true;
}

// Saves nothing: a caller saves the settings once for all the files it shows.
MainWindow::TrackFileOutcome MainWindow::showTrackFile(const QString& path, bool alertOnError, bool remember,
                                                       bool reopenAtNextStart)
{
    std::string reason;
    const std::shared_ptr<MapTrack::GpsTrack> track = MapTrack::TrackManager::openFile(path.toStdString(), &reason);
    if (!track) {
        if (alertOnError) {
            QString text = tr("Error loading track!");
            if (!reason.empty())
                text += QStringLiteral("\n\n") + QString::fromStdString(reason);
            ModalDialogs::instance().warning(this, tr("Error"), text);
        }
        return TrackFileOutcome::Unreadable;
    }
    // A reader gives a track for any file it could open, also an empty or broken one: a
    // row without a line or a marker would show nothing and come back at every start.
    if (!holdsTrackOrWaypoint(*track)) {
        if (alertOnError)
            ModalDialogs::instance().warning(
                this, tr("Error"),
                tr("Error loading track!") + QStringLiteral("\n\n")
                    + tr("The file \"%1\" holds no track points and no waypoints.").arg(QFileInfo(path).fileName()));
        return TrackFileOutcome::Empty;
    }
    if (remember) {
        addToRecentList(settings->recentTracks, path);
        settings->lastTrackDir = path;
        updateRecentTracksMenu();
    }
    const auto sameFile = [&path](const TrackSource& source) { return isSameFile(source.path, path); };
    unreadTrackFiles.erase(std::remove_if(unreadTrackFiles.begin(), unreadTrackFiles.end(),
                                          [&path](const UnreadTrackFile& file) { return isSameFile(file.path, path); }),
                           unreadTrackFiles.end());
    const auto listed = std::find_if(trackSources.begin(), trackSources.end(), sameFile);
    if (listed != trackSources.end()) {
        // One row per file: opening it again reads it anew into that row (it may have been
        // saved from the editor since).
        const int row = int(listed - trackSources.begin());
        listed->reopenAtNextStart = listed->reopenAtNextStart || reopenAtNextStart;
        replaceTrackInRow(row, track);
        ui->tracksListWidget->setCurrentRow(row);
        rebuildLoadedTracks();
    } else {
        addTrackRow(track, TrackSource{path, reopenAtNextStart});
    }
    return TrackFileOutcome::Shown;
}

bool MainWindow::holdsTrackOrWaypoint(const MapTrack::GpsTrack& track)
{
    if (!track.waypoints.empty())
        return true;
    return std::any_of(track.segments.begin(), track.segments.end(),
                       [](const auto& segment) { return segment && !segment->points.empty(); });
}

bool MainWindow::isSameFile(const QString& a, const QString& b)
{
    // Rows of the track database have no file.
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (a == b)
        return true;
    const QFileInfo first(a);
    const QFileInfo second(b);
    const QString canonicalFirst = first.canonicalFilePath();
    const QString canonicalSecond = second.canonicalFilePath();
    // A file that is gone has no canonical path; its written path still names it.
    if (!canonicalFirst.isEmpty() && !canonicalSecond.isEmpty())
        return canonicalFirst == canonicalSecond;
    return QDir::cleanPath(first.absoluteFilePath()) == QDir::cleanPath(second.absoluteFilePath());
}

bool MainWindow::isGoneForGood(const QString& path)
{
    // Its folder is there but the file is not: deleted or moved. A folder that is missing
    // too may be on a drive that is not mounted yet.
    const QFileInfo file(path);
    return !file.exists() && file.absoluteDir().exists();
}

void MainWindow::reopenRememberedTracks()
{
    const QStringList paths = settings->loadedTracks;
    bool shown = false;
    for (const QString& path : paths) {
        const TrackFileOutcome outcome = showTrackFile(path, false, false, true);
        shown = shown || outcome == TrackFileOutcome::Shown;
        if (outcome == TrackFileOutcome::Unreadable && !isGoneForGood(path)) {
            // Tried again at the next start, in its place among the listed files.
            unreadTrackFiles.push_back(UnreadTrackFile{path, trackSources.size()});
        }
    }
    rebuildLoadedTracks();
    // Once for all of them: a save writes the whole file.
    if (shown)
        settings->saveSettings();
}

void MainWindow::actionOpenTrackFromFile()
{
    const QString path = ModalDialogs::instance().getOpenFileName(
        this, tr("Open GPS Track/Waypoints"), settings->lastTrackDir,
        tr("GPS track file (*.gpx *.kml *.kmz);;GPX (*.gpx);;KML (*.kml);;KMZ (*.kmz)"));
    if (!path.isEmpty())
        openTrackFile(path, true, true);
}

void MainWindow::openRecentTrack()
{
    if (const auto* action = qobject_cast<QAction*>(sender()))
        openTrackFile(action->data().toString(), true, true);
}

void MainWindow::updateRecentTracksMenu()
{
    ui->menuRecent_tracks->clear();
    for (const QString& path : settings->recentTracks) {
        auto* action = new QAction(QFileInfo(path).fileName(), ui->menuRecent_tracks);
        action->setData(path);
        connect(action, &QAction::triggered, this, &MainWindow::openRecentTrack);
        ui->menuRecent_tracks->addAction(action);
    }
}

void MainWindow::addTrackToMap(const std::shared_ptr<MapTrack::GpsTrack>& track)
{
    addTrackRow(track, TrackSource{});
}

void MainWindow::addTrackRow(const std::shared_ptr<MapTrack::GpsTrack>& track, const TrackSource& source)
{
    if (!track)
        return;
    auto paint = std::make_shared<MapGenerator::AGGPaint>();
    styleTrackPaint(*paint, settings->trackColor, settings->trackWidth);

    if (const auto trackManager = ui->mapView->getTrackManager())
        trackManager->displayTrack(track, resourceBitmap(WAYPOINT_MARKER), paint, false, resourceBitmap(TRACK_PATTERN));

    trackPaints.push_back(paint);
    loadedTracks.push_back(track);
    trackSources.push_back(source);
    ui->tracksListWidget->addItem(QString::fromStdString(track->name));
    rebuildLoadedTracks();
}

void MainWindow::replaceTrackInRow(int row, const std::shared_ptr<MapTrack::GpsTrack>& track)
{
    if (const auto trackManager = ui->mapView->getTrackManager()) {
        trackManager->removeTrack(loadedTracks[size_t(row)]);
        trackManager->displayTrack(track, resourceBitmap(WAYPOINT_MARKER), trackPaints[size_t(row)], false,
                                   resourceBitmap(TRACK_PATTERN));
    }
    loadedTracks[size_t(row)] = track;
    ui->tracksListWidget->item(row)->setText(QString::fromStdString(track->name));
}

void MainWindow::removeTrackRow(int row)
{
    if (row < 0 || row >= int(loadedTracks.size()))
        return;
    if (const auto trackManager = ui->mapView->getTrackManager())
        trackManager->removeTrack(loadedTracks[size_t(row)]);
    loadedTracks.erase(loadedTracks.begin() + row);
    trackPaints.erase(trackPaints.begin() + row);
    trackSources.erase(trackSources.begin() + row);
    for (UnreadTrackFile& file : unreadTrackFiles) {
        if (file.rowsBefore > size_t(row))
            --file.rowsBefore;
    }
    // Taking the item out moves the current row, which recolours the remaining tracks.
    delete ui->tracksListWidget->takeItem(row);
    rebuildLoadedTracks();
}

void MainWindow::rebuildLoadedTracks()
{
    settings->loadedTracks.clear();
    auto unread = unreadTrackFiles.begin();
    for (size_t row = 0; row <= trackSources.size(); ++row) {
        for (; unread != unreadTrackFiles.end() && unread->rowsBefore <= row; ++unread)
            settings->loadedTracks.append(unread->path);
        if (row < trackSources.size() && trackSources[row].reopenAtNextStart)
            settings->loadedTracks.append(trackSources[row].path);
    }
}

void MainWindow::tracksListViewSelectedRowChanged(int row)
{
    const std::shared_ptr<MapGenerator::OverlayController> controller = ui->mapView->overlayController;
    // The overlay thread draws with these paints and holds its thread lock for each whole
    // redraw: they change between two redraws.
    if (controller)
        controller->lock(__FILE__, __LINE__);
    for (size_t i = 0; i < trackPaints.size(); ++i) {
        const QColor& colour = int(i) == row ? settings->selectedTrackColor : settings->trackColor;
        styleTrackPaint(*trackPaints[i], colour, settings->trackWidth);
    }
    if (controller) {
        controller->unlock(__FILE__, __LINE__);
        controller->requestRedraw();
    }
    // Also run after the settings dialog: a save with remembering switched off emptied
    // the list, and switching it on again must bring the open files back.
    rebuildLoadedTracks();
}

void MainWindow::tracksListViewDoubleClicked(const QModelIndex& /*index*/)
{
    // The current row, not the clicked index: both name the same row after a double
    // click, and the current row is what every other track operation acts on.
    const int row = ui->tracksListWidget->currentRow();
    if (row < 0 || row >= int(loadedTracks.size()))
        return;
    const std::shared_ptr<MapTrack::GpsTrack> track = loadedTracks[size_t(row)];
    if (track->segments.empty() || !track->segments.front())
        return;
    TrackStatisticsDialog dialog(this);
    dialog.setWindowFlags(dialogFlags());
    dialog.setTrack(track);
    ModalDialogs::instance().execDialog(&dialog);
}

void MainWindow::trackListRightMouseButtonPressed(const QPoint& globalPos)
{
    if (ui->tracksListWidget->currentRow() < 0 || ui->dockWidgetTrackEdit->isVisible())
        return;
    QMenu menu(this);
    connect(menu.addAction(tr("Edit track and waypoints")), &QAction::triggered, this,
            &MainWindow::editExistingTrack);
    connect(menu.addAction(tr("Goto track start")), &QAction::triggered, this, &MainWindow::gotoTrackStart);
    connect(menu.addAction(tr("Remove from list")), &QAction::triggered, this,
            &MainWindow::tracksListViewRemoveSelectedTrack);
    ModalDialogs::instance().execMenu(&menu, globalPos);
}

void MainWindow::tracksListViewRemoveSelectedTrack()
{
    removeTrackRow(ui->tracksListWidget->currentRow());
}

void MainWindow::gotoTrackStart()
{
    const int row = ui->tracksListWidget->currentRow();
    if (row < 0 || row >= int(loadedTracks.size()))
        return;
    // The track's first point, in whichever segment it lies: segments before it may be
    // empty (a file whose first placemarks are points).
    for (const auto& segment : loadedTracks[size_t(row)]->segments) {
        if (!segment || segment->points.empty() || !segment->points.front())
            continue;
        const MapTrack::TrackPoint& first = *segment->points.front();
        if (const auto position = ui->mapView->getMapViewPosition())
            position->setCenter(MapCore::GeoPoint(first.latitude, first.longitude));
        return;
    }
}

void MainWindow::btnGotoGPSPositionPressed()
{
    const double latitude = numberOrZero(ui->edtLatitude->text());
    const double longitude = numberOrZero(ui->edtLongitude->text());
    if (!MapCore::GeoPoint::isValidLatitude(latitude) || !MapCore::GeoPoint::isValidLongitude(longitude)) {
        ModalDialogs::instance().warning(this, tr("Error"),
                                         tr("Coordinates out of range: the latitude must lie between -90 and 90, "
                                            "the longitude between -180 and 180."));
        return;
    }
    if (const auto position = ui->mapView->getMapViewPosition())
        position->setCenter(MapCore::GeoPoint(latitude, longitude));
}
