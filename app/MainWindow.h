#pragma once

#include <QMainWindow>
#include <QModelIndex>
#include <QPoint>
#include <QString>

#include <memory>
#include <vector>

class CGlobalSettings;
class MobileTrackManagerDialog;
class QHttpDownloader;
class QLabel;
class QMenu;
class QProgressDialog;
class QUrl;
class QUrlQuery;
class RasterMapDownloaderDialog;
class RouteCreateDialog;
class Ui_MainWindow;

namespace MapAddons {
class LocationQueryItem;
}
namespace MapGenerator {
class AGGPaint;
}
namespace MapReader {
class FileOpenResult;
}
namespace MapTrack {
class GpsTrack;
class TrackPoint;
class TrackSegment;
class TrackWayPoint;
} // namespace MapTrack

// The program's one window: the map, its menus and tool bar, the search and track docks.
// It opens maps and themes, keeps the recent-file lists and stores its state at exit.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // How long the count of failed online tiles stays in the status bar after the last
    // failure.
    static constexpr int TILE_FAILURE_MESSAGE_MS = 30000;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Shows the window, reopens the last map and tracks and runs the update check when
    // the settings ask for it. Hides QWidget::show on purpose: it is what main calls.
    void show();
    void test_loadMapDelayed();

    // A map file (".map" in any case) or, for any other path, an SQLite tile database.
    // Interactive: asks about the map position and reports failures.
    bool openOfflineMap(const QString& path, bool interactive);
    bool openThemeFile(const QString& path, bool showErrors, bool keepOutOfHistory);
    void updateRecentFilesMenu();
    void updateRecentTracksMenu();
    // Reads a track file into the list: a new row, or the file's own row read anew when
    // it is listed already. False, with a box when alerting, for a file that cannot be
    // read or holds no track point and no waypoint.
    bool openTrackFile(const QString& path, bool alertOnError, bool remember);
    // Draws the track in its own paint and lists it; no file is remembered for it.
    void addTrackToMap(const std::shared_ptr<MapTrack::GpsTrack>& track);
    const std::vector<std::shared_ptr<MapTrack::GpsTrack>>& shownTracks() const { return loadedTracks; }
    const std::vector<std::shared_ptr<MapGenerator::AGGPaint>>& shownTrackPaints() const { return trackPaints; }

    // Puts a path at the front of a recent list, at most once, keeping at most 11 entries.
    static void addToRecentList(QStringList& list, const QString& path);

    Ui_MainWindow* form() const { return ui.get(); }

    // The elevation or route request under way (a failed one stays until the next
    // request), its progress box, and the route options dialog once it was opened.
    QHttpDownloader* serviceRequest() const { return pendingRequest; }
    QProgressDialog* serviceProgressDialog() const { return progressDialog; }
    RouteCreateDialog* routeCreateDialog() const { return routeDialog; }

    // Track editing. The waypoint dialog runs for the waypoint; accepted, a new waypoint
    // joins the edited track and an existing one is redrawn. Nothing without an edited track.
    void editWaypoint(std::shared_ptr<MapTrack::TrackWayPoint> waypoint, bool isNew);
    // Recomputes the edited track's segments and shows its distance in the editor.
    void updateTrackEditingStats();
    // Leaves track editing: the edited track goes off the map and the editor closes.
    void cleanupTrackEditing();

public slots:
    // Maps and themes.
    void actionOpenMapPressed();
    void openRecentFile();
    void actionOpenThemePressed();
    void openRecentStyle();
    void actionResetRenderThemeToDefault();
    void actionReloadRenderTheme();
    void actionOpenOnlineMapPressed();
    void actionExitPressed();

    // Other window actions.
    void testActionPressed();
    void actionInfoPressed();
    void actionOpenAndroMapsWebsitePressed();
    void actionAppWebsitePressed();
    void actionMobacWebsitePressed();
    void actionChangelogPressed();
    void actionDiscussionForumPressed();
    void actionSettingsPressed();
    void actionSaveMapAsImage();
    void actionPrintMap();
    void actionCheckForUpdatesPressed();
    void actionMobileTrackManagerPressed();
    void actionRasterMapDownloader();
    void actionZoomIn();
    void actionZoomOut();
    void actionShowHideSearchWindow();
    void actionShowHideTrackWindow();

    // Track files and the track list.
    void actionOpenTrackFromFile();
    void openRecentTrack();
    void tracksListViewDoubleClicked(const QModelIndex& index);
    void tracksListViewSelectedRowChanged(int row);
    void tracksListViewRemoveSelectedTrack();
    void trackListRightMouseButtonPressed(const QPoint& globalPos);
    void btnGotoGPSPositionPressed();
    void gotoTrackStart();
    void editExistingTrack();
    // Tracks and waypoints selected in the track database manager.
    void showTracksInMapFromMobileDBManager();
    void showWaypointsInMapFromMobileDBManager();

    // Track creation and editing.
    void actionCreateTrackPressed();
    void btnSaveTrackPressed();
    void btnCancelTrackPressed();
    void createTrackListViewDoubleClicked(const QModelIndex& index);
    void createTrackListViewSelectedRowChanged(int row);
    void createTrackListViewRemoveSelectedTrack();
    void createTrackListRightMouseButtonPressed(const QPoint& globalPos);
    void createTrackWaypointListViewDoubleClicked(const QModelIndex& index);
    void createTrackWaypointListViewSelectedRowChanged(int row);
    void createTrackWaypointListViewRemoveSelectedTrack();
    void createTrackWaypointListRightMouseButtonPressed(const QPoint& globalPos);
    void slot_addWaypoint(double lat, double lng);
    void slot_addTrackpoint(double lat, double lng);
    // Takes the last point of the first segment away when it lies at (lat, lng).
    void slot_takeBackTrackpoint(double lat, double lng);
    void slot_editWaypoint(std::shared_ptr<MapTrack::TrackWayPoint> wp);
    void createTrackListRemoveAllPointsPressed();
    void createTrackListShowTrackpointInMapPressed();
    void createTrackWaypointListShowWaypointInMapPressed();

    // Place search.
    void btnSeachLocationPressed();
    void searchResultListViewDoubleClicked(const QModelIndex& index);
    void searchResultListViewMouseButtonPressed(const QPoint& globalPos);
    void locationSearchQueryFinished(std::vector<std::shared_ptr<MapAddons::LocationQueryItem>> items);
    void slot_addWhatIsHereResultAsWaypoint(MapAddons::LocationQueryItem locationItem);
    // Failed online tiles are counted in the status bar, one message for all of them.
    void slot_tileDownloadsFailed(int failedCount, int httpStatus);
    void searchResults_AddAsWaypoint();

    // Elevations of the edited track's points and waypoints; the progress box and its
    // cancelling serve the routes too.
    void getElevationDataForSelectedTrackpoint();
    void getElevationDataForAllPoints();
    void getElevationDataForSelectedWaypoint();
    void getElevationDataForAllWaypoints();
    void elevation_downloadFinishedTrackPoints();
    void elevation_downloadFinishedWayPoints();
    void elevation_downloadFailed();
    void hideProgressDialog();
    void progressDialogCanceled();

    // Routes.
    void actionCreateRoute();
    void route_setCurrentPointsAsAnchorPoints();
    void route_resetTrackPoints();
    void route_startRouteCalculation(QString url);
    void route_downloadFinished();
    void route_downloadFailed();

private:
    // The main window's flags without the buttons a dialog of it must not have.
    Qt::WindowFlags dialogFlags() const;
    void storeViewPositionAsStart();
    // The box text for a map that cannot be opened: what failed and why. `type` is the
    // map type tried, `result` the source check's answer (empty: the file cannot be read).
    static QString mapOpenErrorText(int type, const std::shared_ptr<MapReader::FileOpenResult>& result);
    // A found place without usable coordinates is refused with this message, never shown
    // at latitude 0, longitude 0.
    void warnPlaceWithoutPosition();

    // The track editor's context menus are built in one place each; the elevation
    // requests add their entries here.
    void addElevationMenuEntries(QMenu& menu, bool forWaypoints);
    // Elevation and route requests: a form-encoded POST with the progress box shown.
    void elevation_downloadForTrackPoint(QString positions);
    void elevation_downloadForWaypoint(QString positions);
    void sendElevationRequest(const QString& positions, void (MainWindow::*finished)());
    void sendServiceRequest(const QUrl& url, const QUrlQuery& fields, const QString& progressLabel,
                            void (MainWindow::*finished)(), void (MainWindow::*failed)());
    // The reply of the request that sent the signal, up to its first NUL byte; the
    // request is released. Empty when the signal came from another downloader.
    QByteArray takeServiceReply();
    void showElevationFinished();
    // Starts editing a new, empty track; false when the editor is already open.
    bool startTrackEditing();
    void fillTrackEditLists();
    // The track being edited, if any.
    std::shared_ptr<MapTrack::GpsTrack> editedTrack() const;
    // Only the first segment is listed and edited point by point.
    static MapTrack::TrackSegment* firstSegmentOf(const MapTrack::GpsTrack& track);
    // A row of the editor's point list.
    static QString trackPointRow(const MapTrack::TrackPoint& point);
    // Where the save dialog of a track without a file starts: the track's name with
    // ".gpx" in the last track folder, made unique so that it names no existing file.
    QString proposedTrackFile(const MapTrack::GpsTrack& track) const;
    // Takes point `row` of the first segment off the track, the map and the point list.
    void eraseEditedTrackPoint(MapTrack::TrackSegment& segment, int row);

    // Where a listed track came from: its file, and whether the file is opened again at
    // the next start.
    struct TrackSource {
        QString path;
        bool reopenAtNextStart = false;
    };
    // A remembered file that could not be read at start (its drive may not be mounted
    // yet): it has no row but stays remembered, after the first `rowsBefore` rows.
    struct UnreadTrackFile {
        QString path;
        size_t rowsBefore = 0;
    };
    enum class TrackFileOutcome { Shown, Unreadable, Empty };
    // openTrackFile; a file reopened at start is listed for the next start again without
    // being remembered anew.
    TrackFileOutcome showTrackFile(const QString& path, bool alertOnError, bool remember, bool reopenAtNextStart);
    // The start's reopening of "loadedTracks".
    void reopenRememberedTracks();
    static bool holdsTrackOrWaypoint(const MapTrack::GpsTrack& track);
    // Both paths name one file (links and ".." resolved while the files exist).
    static bool isSameFile(const QString& a, const QString& b);
    // The file is gone while its folder is there, so it is not coming back.
    static bool isGoneForGood(const QString& path);
    void addTrackRow(const std::shared_ptr<MapTrack::GpsTrack>& track, const TrackSource& source);
    // Shows a new reading of a listed file in its row, with the row's paint.
    void replaceTrackInRow(int row, const std::shared_ptr<MapTrack::GpsTrack>& track);
    // Takes the row, its track (off the map too), paint and source out of the lists.
    void removeTrackRow(int row);
    // "loadedTracks" follows the rows, so that removing one never drops another file, and
    // keeps the unread files in their places.
    void rebuildLoadedTracks();

    CGlobalSettings* settings = nullptr; // not owned
    std::unique_ptr<Ui_MainWindow> ui;
    QLabel* statusLabel = nullptr;
    std::vector<std::shared_ptr<MapAddons::LocationQueryItem>> searchResults;
    std::vector<std::shared_ptr<MapTrack::GpsTrack>> loadedTracks;
    std::vector<std::shared_ptr<MapGenerator::AGGPaint>> trackPaints;
    std::vector<TrackSource> trackSources;
    std::vector<UnreadTrackFile> unreadTrackFiles;
    MobileTrackManagerDialog* mobileTrackManager = nullptr;
    RasterMapDownloaderDialog* rasterMapDownloader = nullptr;
    RouteCreateDialog* routeDialog = nullptr;
    QHttpDownloader* pendingRequest = nullptr;
    // The points and waypoints whose positions the elevation request under way sent,
    // in the order sent: the reply's heights belong to them by index.
    std::vector<std::shared_ptr<MapTrack::TrackPoint>> elevationTrackPoints;
    std::vector<std::shared_ptr<MapTrack::TrackWayPoint>> elevationWaypoints;
    QProgressDialog* progressDialog = nullptr;
};
