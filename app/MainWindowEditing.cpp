// The main window's track editor: a new or listed track edited on the map, its point
// and waypoint lists, the waypoint dialog, saving to a file and stopping.
#include "app/MainWindow.h"

#include "app/CGlobalSettings.h"
#include "app/CustMapViewWidget.h"
#include "app/ModalDialogs.h"
#include "app/TracksListWidget.h"
#include "app/WaypointEditDialog.h"
#include "canvas/AGGBitmap.h"
#include "core/GeoPoint.h"
#include "core/GpsTrack.h"
#include "core/MapSettings.h"
#include "core/TrackPoint.h"
#include "core/TrackSegment.h"
#include "core/TrackWayPoint.h"
#include "mapview/MapViewPosition.h"
#include "rendertheme/BitmapProperties.h"
#include "trackreader/TrackManager.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QListWidgetItem>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <cerrno>

namespace {

// Loaded in startTrackEditing and handed to the map view as the editing mode's bitmap.
const char* const EDITED_WAYPOINT_MARKER = ":/marker_red.png";
constexpr double KM_PER_MILE = 1.609344;
// The form's margins around the editor's lists, with a little air.
constexpr int DOCK_CONTENT_MARGIN = 16;

// Row -1, which Qt's lists report when no row is current, fails the first test and so never
// reaches the unsigned comparison.
bool isRowOf(int row, size_t count)
{
    return row >= 0 && size_t(row) < count;
}

// After a row is taken out, the one above it becomes the selected row; with none above
// nothing is current, so that the next Delete cannot take a row the user never chose.
void selectRowAbove(QListWidget& list, int removedRow)
{
    // Removing row 3 makes row 2 current; removing row 0 leaves no current row.
    if (removedRow > 0)
        list.setCurrentRow(removedRow - 1);
    else
        list.setCurrentRow(-1);
}

} // namespace

// ---- Entering and leaving the editor ----

void MainWindow::actionCreateTrackPressed()
{
    // The result is not needed here: with the editor already open the action does nothing.
    startTrackEditing();
}

// editExistingTrack reads the edited track right after this call, so everything a fresh session
// needs is set up here. cleanupTrackEditing undoes the dock, the lists and the disabled actions.
bool MainWindow::startTrackEditing()
{
    // The form can hide the dock of the window while the window itself is hidden, so
    // the dock's own state and the edited track decide, not what is on the screen.
    if (!ui->dockWidgetTrackEdit->isHidden() || editedTrack())
        return false;
    // Stays "-" until updateTrackEditingStats shows a distance.
    ui->lblTrackEditDistance->setText(tr("-"));
    // Neither a second new track nor a route can start while one is edited; cleanupTrackEditing
    // enables both again.
    ui->actionTrack_Create->setEnabled(false);
    ui->actionCreateRoute->setEnabled(false);
    ui->editTrackListWidget->clear();
    ui->editWaypointListWidget->clear();
    ui->dockWidgetTrackEdit->show();
    // Wide enough for a whole point row; a dock the user made wider stays so.
    const QListWidget* points = ui->editTrackListWidget;
    // The sample point fills every digit the row format prints: "Lon: -179.999999, Lat:
    // -89.999999, Alt: 8848.00".
    const int rowWidth = points->fontMetrics().horizontalAdvance(
        trackPointRow(MapTrack::TrackPoint(-89.999999, -179.999999, 8848.0f, 0, -1.0f, -1, 0.0f, -1)));
    // Text width plus the scroll bar, frame widths on both sides counted generously, and the
    // form's margins on both sides.
    const int dockWidth = rowWidth + points->verticalScrollBar()->sizeHint().width() + 4 * points->frameWidth()
        + 2 * DOCK_CONTENT_MARGIN;
    // std::max keeps a dock the user already made wider than the computed width.
    resizeDocks({ui->dockWidgetTrackEdit}, {std::max(dockWidth, ui->dockWidgetTrackEdit->width())}, Qt::Horizontal);

    auto properties = std::make_shared<MapRenderTheme::BitmapProperties>();
    properties->src = EDITED_WAYPOINT_MARKER;
    ui->mapView->startTrackEditingMode(MapGenerator::AGGBitmap::getBitmapFromFile(properties, true, false));
    return true;
}

// The current track row leaves the list and the map, and its contents move into a fresh editing
// session. Copying fileName lets saving start at the same file and cancelling read it back.
void MainWindow::editExistingTrack()
{
    const int row = ui->tracksListWidget->currentRow();
    if (!isRowOf(row, loadedTracks.size()))
        return;
    // One track at a time: taking another into an open editor would lose it.
    if (!ui->dockWidgetTrackEdit->isHidden() || editedTrack())
        return;
    // This pointer keeps the track alive once removeTrackRow drops the list's copy.
    const std::shared_ptr<MapTrack::GpsTrack> taken = loadedTracks[size_t(row)];
    removeTrackRow(row);
    if (!startTrackEditing())
        return;
    const std::shared_ptr<MapTrack::GpsTrack> edited = editedTrack();
    if (!edited)
        return;

    // Only a track with segments replaces the edited track's own, so an empty track still leaves
    // whatever segment the editing track began with. The segment objects are shared, not copied,
    // since the vector holds pointers.
    if (!taken->segments.empty())
        edited->segments = taken->segments;
    edited->waypoints = taken->waypoints;
    edited->name = taken->name;
    edited->description = taken->description;
    edited->fileName = taken->fileName;

    // Both flags are set because the points and the waypoints are all new to the map; the
    // single-kind redraws elsewhere set just one.
    ui->mapView->getTrackManager()->requestEditedTrackRedraw(true, true);
    fillTrackEditLists();
    updateTrackEditingStats();
}

// Null when the map view has no track manager or nothing is being edited; every editor action
// checks this first.
std::shared_ptr<MapTrack::GpsTrack> MainWindow::editedTrack() const
{
    const auto trackManager = ui->mapView->getTrackManager();
    return trackManager ? trackManager->getEditedTrack() : nullptr;
}

// Null for a track without segments, and each caller then does nothing.
MapTrack::TrackSegment* MainWindow::firstSegmentOf(const MapTrack::GpsTrack& track)
{
    return track.segments.empty() ? nullptr : track.segments.front().get();
}

// The float altitude is widened to double because asprintf takes variadic arguments.
QString MainWindow::trackPointRow(const MapTrack::TrackPoint& point)
{
    // Fixed full stops whatever the locale, like the track files.
    return QString::asprintf("Lon: %f, Lat: %f, Alt: %0.2f", point.longitude, point.latitude,
                             double(point.altitude));
}

// A null point or waypoint still gets an empty row, so list rows keep matching the track's
// indices, which the removal and centering actions rely on.
void MainWindow::fillTrackEditLists()
{
    ui->editWaypointListWidget->clear();
    ui->editTrackListWidget->clear();
    const std::shared_ptr<MapTrack::GpsTrack> track = editedTrack();
    if (!track)
        return;
    for (const auto& waypoint : track->waypoints)
        ui->editWaypointListWidget->addItem(waypoint ? QString::fromStdString(waypoint->name) : QString());
    if (const MapTrack::TrackSegment* segment = firstSegmentOf(*track)) {
        for (const auto& point : segment->points)
            ui->editTrackListWidget->addItem(point ? trackPointRow(*point) : QString());
    }
}

void MainWindow::cleanupTrackEditing()
{
    ui->mapView->stopTrackEditingMode();
    ui->editTrackListWidget->clear();
    ui->editWaypointListWidget->clear();
    ui->dockWidgetTrackEdit->hide();
    ui->actionTrack_Create->setEnabled(true);
    ui->actionCreateRoute->setEnabled(true);
}

// Example: lastTrackDir "/home/u/tracks/a.gpx" and name " My/Ride " give
// "/home/u/tracks/My-Ride.gpx", or "My-Ride-2.gpx", "My-Ride-3.gpx" and so on when taken.
QString MainWindow::proposedTrackFile(const MapTrack::GpsTrack& track) const
{
    // "lastTrackDir" holds the last track file opened: the new track goes beside it,
    // under a name of its own, so that accepting the proposal replaces no file.
    const QFileInfo last(settings->lastTrackDir);
    const QString folder = settings->lastTrackDir.isEmpty() ? QDir::homePath()
        : last.isDir()                                      ? last.absoluteFilePath()
                                                            : last.absolutePath();
    QString name = QString::fromStdString(track.name).trimmed();
    // A slash in the name would point into a subfolder.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    // Leading dots would hide the file or let ".." climb out of the folder: "..x" becomes "x".
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    // A name made only of spaces or dots ends up empty and falls back to "track".
    if (name.isEmpty())
        name = tr("track");
    QString path = QDir(folder).filePath(name + QStringLiteral(".gpx"));
    // Stops at the first number whose file does not exist.
    for (int number = 2; QFileInfo::exists(path); ++number)
        path = QDir(folder).filePath(QStringLiteral("%1-%2.gpx").arg(name, QString::number(number)));
    return QDir::cleanPath(path);
}

void MainWindow::btnSaveTrackPressed()
{
    const std::shared_ptr<MapTrack::GpsTrack> track = editedTrack();
    if (!track)
        return;
    // A track read from a file starts the dialog at that file, so saving can overwrite it in
    // place.
    const QString start = track->fileName.empty() ? proposedTrackFile(*track) : QString::fromStdString(track->fileName);
    QString path = ModalDialogs::instance().getSaveFileName(this, tr("Save track"), start, tr("(*.gpx)"));
    if (path.isEmpty())
        return;
    const QFileInfo chosen(path);
    // "ride" becomes "ride.gpx"; "ride.txt" keeps its suffix and is refused below.
    if (chosen.suffix().isEmpty()) {
        path += QStringLiteral(".gpx");
        // The file dialog asked about the name as typed, not about this one.
        if (QFileInfo::exists(path)
            && !ModalDialogs::instance().question(
                this, tr("Question"),
                tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName())))
            return;
    }
    // Case is ignored, so "Ride.GPX" is accepted.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("gpx") && suffix != QLatin1String("kml") && suffix != QLatin1String("kmz")) {
        ModalDialogs::instance().warning(
            this, tr("Error"),
            tr("Error while saving track.\nTracks are saved as GPX (.gpx) or KML (.kml, .kmz) files."));
        return;
    }
    if (!MapTrack::TrackManager::exportTrackToFile(path.toUtf8().toStdString(), track.get())) {
        // errno is read at once, before the warning box's own calls can change it.
        const int reason = errno;
        ModalDialogs::instance().warning(this, tr("Error"),
                                         tr("Error while saving track.") + QLatin1Char('\n') + qt_error_string(reason));
        return;
    }
    // On yes, the saved file is listed and remembered as a track, and the editor closes. On no,
    // editing goes on with the file already written.
    if (ModalDialogs::instance().question(
            this, tr("Question"),
            tr("Successfully saved track to file. Do you want to close the track edit mode now?"))) {
        openTrackFile(path, true, true);
        cleanupTrackEditing();
    }
}

void MainWindow::btnCancelTrackPressed()
{
    const std::shared_ptr<MapTrack::GpsTrack> track = editedTrack();
    if (!track)
        return;
    if (!ModalDialogs::instance().question(this, tr("Question"), tr("Do you really want to cancel track editing?")))
        return;
    // A track taken from a file comes back as the file holds it; a new track has no file.
    openTrackFile(QString::fromStdString(track->fileName), false, false);
    cleanupTrackEditing();
}

// ---- Track points ----

void MainWindow::slot_addTrackpoint(double lat, double lng)
{
    const std::shared_ptr<MapTrack::GpsTrack> track = editedTrack();
    MapTrack::TrackSegment* segment = track ? firstSegmentOf(*track) : nullptr;
    // No first segment, no place for the point.
    if (!segment)
        return;
    // A plain append: the statistics are recomputed for the whole track just below.
    const auto point = std::make_shared<MapTrack::TrackPoint>(lat, lng, 0.0f, 0, -1.0f, int16_t(-1), 0.0f, -1);
    segment->points.push_back(point);
    // Only the appended point is drawn anew, not the whole track.
    ui->mapView->getTrackManager()->requestEditedTrackRedrawLastTrackPointOnly(MapCore::GeoPoint(lat, lng), 0);
    ui->editTrackListWidget->addItem(trackPointRow(*point));
    updateTrackEditingStats();
}

void MainWindow::updateTrackEditingStats()
{
    // Every segment is measured, though the lists show only the first one's points.
    const std::shared_ptr<MapTrack::GpsTrack> track = editedTrack();
    if (!track)
        return;
    double kilometres = 0.0;
    for (const auto& segment : track->segments) {
        if (!segment)
            continue;
        // Segments are recalculated before their distances are read, so the edits made so far are
        // counted.
        segment->calculateTrackMetrics(true, true);
        kilometres += double(segment->distance);
    }
    const QString text = CGlobalSettings::engineSettings()->useMetricUnits
        ? tr("%1 km").arg(kilometres, 0, 'f', 2)
        : tr("%1 miles").arg(kilometres / KM_PER_MILE, 0, 'f', 2);
    ui->lblTrackEditDistance->setText(text);
}

void MainWindow::slot_takeBackTrackpoint(double lat, double lng)
{
    const std::shared_ptr<MapTrack::GpsTrack> track = editedTrack();
    MapTrack::TrackSegment* segment = track ? firstSegmentOf(*track) : nullptr;
    if (!segment || segment->points.empty() || !segment->points.back())
        return;
    const MapTrack::TrackPoint& last = *segment->points.back();
    // Exact comparison: only a point placed with these very coordinates is taken back; any other
    // position leaves the track unchanged.
    if (last.latitude != lat || last.longitude != lng)
        return;
    const int row = int(segment->points.size()) - 1;
    // Read before the erase, since removing the row changes the list's current row.
    const bool wasCurrent = ui->editTrackListWidget->currentRow() == row;
    eraseEditedTrackPoint(*segment, row);
    if (wasCurrent)
        selectRowAbove(*ui->editTrackListWidget, row);
}

// Expects a valid row, which every caller checks. The track, the map and the list row are changed
// together so that indices stay aligned. takeItem hands the item over, hence the delete.
void MainWindow::eraseEditedTrackPoint(MapTrack::TrackSegment& segment, int row)
{
    segment.points.erase(segment.points.begin() + row);
    ui->mapView->getTrackManager()->requestEditedTrackRedrawDeleteTrackPointOnly(row, 0);
    delete ui->editTrackListWidget->takeItem(row);
    updateTrackEditingStats();
}

void MainWindow::createTrackListViewRemoveSelectedTrack()
{
    const std::shared_ptr<MapTrack::GpsTrack> track = editedTrack();
    MapTrack::TrackSegment* segment = track ? firstSegmentOf(*track) : nullptr;
    const int row = ui->editTrackListWidget->currentRow();
    if (!segment || !isRowOf(row, segment->points.size()))
        return;
    eraseEditedTrackPoint(*segment, row);
    selectRowAbove(*ui->editTrackListWidget, row);
}

void MainWindow::createTrackListRemoveAllPointsPressed()
{
    const std::shared_ptr<MapTrack::GpsTrack> track = editedTrack();
    MapTrack::TrackSegment* segment = track ? firstSegmentOf(*track) : nullptr;
    if (!segment)
        return;
    // The segment itself stays, so new points can still be appended.
    segment->points.clear();
    // Only the points are redrawn; the waypoints are untouched.
    ui->mapView->getTrackManager()->requestEditedTrackRedraw(true, false);
    ui->editTrackListWidget->clear();
    updateTrackEditingStats();
}

void MainWindow::createTrackListShowTrackpointInMapPressed()
{
    const std::shared_ptr<MapTrack::GpsTrack> track = editedTrack();
    const MapTrack::TrackSegment* segment = track ? firstSegmentOf(*track) : nullptr;
    const int row = ui->editTrackListWidget->currentRow();
    if (!segment || !isRowOf(row, segment->points.size()) || !segment->points[size_t(row)])
        return;
    const MapTrack::TrackPoint& point = *segment->points[size_t(row)];
    // Without a view position there is nothing to center.
    if (const auto position = ui->mapView->getMapViewPosition())
        position->setCenter(MapCore::GeoPoint(point.latitude, point.longitude));
}

void MainWindow::createTrackListViewDoubleClicked(const QModelIndex& index)
{
    const std::shared_ptr<MapTrack::GpsTrack> track = editedTrack();
    const MapTrack::TrackSegment* segment = track ? firstSegmentOf(*track) : nullptr;
    const int row = index.row();
    if (!segment || !isRowOf(row, segment->points.size()) || !segment->points[size_t(row)])
        return;
    const MapTrack::TrackPoint& point = *segment->points[size_t(row)];
    if (const auto position = ui->mapView->getMapViewPosition())
        position->setCenter(MapCore::GeoPoint(point.latitude, point.longitude));
}

// Nothing to do on a selection change: the actions read the current row when they run.
void MainWindow::createTrackListViewSelectedRowChanged(int /*row*/) {}

// Every entry acts on the point list's current row when chosen.
void MainWindow::createTrackListRightMouseButtonPressed(const QPoint& globalPos)
{
    if (!editedTrack())
        return;
    QMenu menu(this);
    connect(menu.addAction(tr("Show track point in map")), &QAction::triggered, this,
            &MainWindow::createTrackListShowTrackpointInMapPressed);
    // The elevation entries go between showing and removing, set up here for track points.
    addElevationMenuEntries(menu, false);
    connect(menu.addAction(tr("Remove track point")), &QAction::triggered, this,
            &MainWindow::createTrackListViewRemoveSelectedTrack);
    connect(menu.addAction(tr("Remove all track points")), &QAction::triggered, this,
            &MainWindow::createTrackListRemoveAllPointsPressed);
    ModalDialogs::instance().execMenu(&menu, globalPos);
}

// ---- Waypoints ----

void MainWindow::slot_addWaypoint(double lat, double lng)
{
    // Passed to editWaypoint as new: the waypoint joins the track only if the dialog is accepted.
    editWaypoint(std::make_shared<MapTrack::TrackWayPoint>(lat, lng, 0.0f, 0, std::string(), std::string(), -1, true),
                 true);
}

void MainWindow::slot_editWaypoint(std::shared_ptr<MapTrack::TrackWayPoint> wp)
{
    editWaypoint(std::move(wp), false);
}

// A rejected dialog changes no list and draws nothing anew.
void MainWindow::editWaypoint(std::shared_ptr<MapTrack::TrackWayPoint> waypoint, bool isNew)
{
    const std::shared_ptr<MapTrack::GpsTrack> track = editedTrack();
    if (!track || !waypoint)
        return;
    WaypointEditDialog dialog(this);
    dialog.setWindowFlags(dialogFlags());
    dialog.setWaypoint(waypoint.get(), isNew);
    if (ModalDialogs::instance().execDialog(&dialog) != QDialog::Accepted)
        return;
    // The dialog ran its own event loop: the waypoint belongs to the track that was
    // edited when it opened, or to none.
    if (editedTrack() != track)
        return;

    const auto trackManager = ui->mapView->getTrackManager();
    if (isNew) {
        // A new waypoint is appended and drawn on its own; an existing one, already in the track,
        // is only redrawn with its edited values.
        track->waypoints.push_back(waypoint);
        trackManager->editedTrackAddWaypointForDrawing(waypoint, true);
    } else {
        trackManager->requestEditedTrackWaypointRedraw(waypoint.get());
    }

    // The whole list is rebuilt, since a new row or a changed name alters it; the previous current
    // row is restored by index while it still exists.
    const int current = ui->editWaypointListWidget->currentRow();
    ui->editWaypointListWidget->clear();
    for (const auto& listed : track->waypoints)
        ui->editWaypointListWidget->addItem(listed ? QString::fromStdString(listed->name) : QString());
    if (current >= 0 && current < ui->editWaypointListWidget->count())
        ui->editWaypointListWidget->setCurrentRow(current);
}

void MainWindow::createTrackWaypointListViewDoubleClicked(const QModelIndex& index)
{
    const std::shared_ptr<MapTrack::GpsTrack> track = editedTrack();
    const int row = index.row();
    if (!track || !isRowOf(row, track->waypoints.size()))
        return;
    // Double-clicking opens the dialog for the listed waypoint itself, so accepted changes apply
    // to it directly.
    editWaypoint(track->waypoints[size_t(row)], false);
}

void MainWindow::createTrackWaypointListViewSelectedRowChanged(int /*row*/) {}

void MainWindow::createTrackWaypointListViewRemoveSelectedTrack()
{
    const std::shared_ptr<MapTrack::GpsTrack> track = editedTrack();
    const int row = ui->editWaypointListWidget->currentRow();
    if (!track || !isRowOf(row, track->waypoints.size()))
        return;
    // Waypoints are listed one row per index, so the same row is erased from the track and from
    // the list.
    track->waypoints.erase(track->waypoints.begin() + row);
    // Only the waypoints are redrawn.
    ui->mapView->getTrackManager()->requestEditedTrackRedraw(false, true);
    delete ui->editWaypointListWidget->takeItem(row);
    selectRowAbove(*ui->editWaypointListWidget, row);
}

void MainWindow::createTrackWaypointListShowWaypointInMapPressed()
{
    const std::shared_ptr<MapTrack::GpsTrack> track = editedTrack();
    const int row = ui->editWaypointListWidget->currentRow();
    if (!track || !isRowOf(row, track->waypoints.size()) || !track->waypoints[size_t(row)])
        return;
    const MapTrack::TrackWayPoint& waypoint = *track->waypoints[size_t(row)];
    if (const auto position = ui->mapView->getMapViewPosition())
        position->setCenter(MapCore::GeoPoint(waypoint.latitude, waypoint.longitude));
}

void MainWindow::createTrackWaypointListRightMouseButtonPressed(const QPoint& globalPos)
{
    if (!editedTrack())
        return;
    QMenu menu(this);
    connect(menu.addAction(tr("Show waypoint in map")), &QAction::triggered, this,
            &MainWindow::createTrackWaypointListShowWaypointInMapPressed);
    // The elevation entries serve waypoints in this menu.
    addElevationMenuEntries(menu, true);
    connect(menu.addAction(tr("Remove waypoint")), &QAction::triggered, this,
            &MainWindow::createTrackWaypointListViewRemoveSelectedTrack);
    ModalDialogs::instance().execMenu(&menu, globalPos);
}
