/*
 * Runs the main window: it restores settings and the dock layout, wires every menu action, button
 * and list to its slot, and opens the remembered map and tracks once the window is shown. Maps and
 * themes are checked before the map view switches to them, so a bad file leaves the screen as it
 * was. Each success is pushed into the recent lists and saved settings, and the recent menus are
 * then rebuilt. The window shares the global and engine settings, both reached through static
 * accessors, with the map view, and the destructor writes the start position, geometry and dock
 * visibility back into them and saves.
 */
#include "app/MainWindow.h"

#include "app/CGlobalSettings.h"
#include "app/CustMapViewWidget.h"
#include "app/InfoDialog.h"
#include "app/ModalDialogs.h"
#include "app/OpenOnlineMapDialog.h"
#include "app/RasterMapDownloaderDialog.h"
#include "app/TracksListWidget.h"
#include "core/MapPosition.h"
#include "core/MapSettings.h"
#include "mapreader/FileOpenResult.h"
#include "mapview/MapViewPosition.h"
#include "renderer/SQLMapRenderer.h"
#include "rendertheme/RenderThemeHandler.h"
#include "trackreader/TrackManager.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>

#include <cmath>

namespace {

// A coordinate the view can hold but a stored position must not: out of range or NaN.
double storableCoordinate(double value, double limit)
{
    // NaN fails every comparison, so it is tested on its own; a latitude of 91 with limit 90 is
    // stored as 0, not clamped to 90.
    if (std::isnan(value) || value < -limit || value > limit)
        return 0.0;
    return value;
}

QString absoluteDirWithSeparator(const QString& path)
{
    // QFileInfo::absolutePath drops the file name, so "/maps/theme.xml" gives "/maps", which the
    // settings helper then passes through checkPathEndsWithSeparator.
    return CGlobalSettings::checkPathEndsWithSeparator(QFileInfo(path).absolutePath());
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui_MainWindow>())
{
    // Needed before the form is built because the constructor reads the track colour, dock flags,
    // geometry and last search from it.
    settings = CGlobalSettings::getInstance();

    // Created before setupUi and handed to the map view below, so the view can write its text into
    // the permanent right-hand part of the status bar.
    statusLabel = new QLabel(this);
    statusLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    ui->setupUi(this);

    ui->statusBar->addPermanentWidget(statusLabel, 0);
    ui->mapView->statusLabel = statusLabel;
    // When the map view has no track manager, the stored colour and width are not applied here.
    if (const auto trackManager = ui->mapView->getTrackManager()) {
        const QColor& colour = settings->trackColor;
        trackManager->updateDefaultTrackColorAndWidth(colour.red(), colour.green(), colour.blue(), colour.alpha(),
                                                      settings->trackWidth);
    }

    // The form's plain container only held the map; the map itself is the centre.
    setCentralWidget(ui->mapView);

    // Puts the tracks dock below the search dock in one column before their saved visibility is
    // applied.
    splitDockWidget(ui->dockWidgetSearch, ui->dockWidgetTracks, Qt::Vertical);
    if (settings->hideTrackDockWidget)
        ui->dockWidgetTracks->hide();
    if (settings->hideSearchDockWidget)
        ui->dockWidgetSearch->hide();
    // Track editing shows its dock itself.
    ui->dockWidgetTrackEdit->hide();

    // An empty state means no earlier run saved geometry, and the form's default size is kept.
    if (!settings->windowState.isEmpty())
        restoreGeometry(settings->windowState);

    // Only the text of the last search is restored; the search itself is not run again.
    ui->edtSearchLocation->setText(settings->lastSearchQuery);
    // The fields show the start position with up to 11 significant digits; with no start position
    // they stay as the form leaves them.
    if (const auto start = CGlobalSettings::engineSettings()->startMapPosition) {
        ui->edtLatitude->setText(QString("%1").arg(start->geoPoint.latitude, 0, 'g', 11));
        ui->edtLongitude->setText(QString("%1").arg(start->geoPoint.longitude, 0, 'g', 11));
    }

    connect(ui->actionTest, &QAction::triggered, this, &MainWindow::testActionPressed);
    connect(ui->actionOpenMap, &QAction::triggered, this, &MainWindow::actionOpenMapPressed);
    connect(ui->actionExit, &QAction::triggered, this, &MainWindow::actionExitPressed);
    connect(ui->actionOpenStyle, &QAction::triggered, this, &MainWindow::actionOpenThemePressed);
    connect(ui->actionInfo, &QAction::triggered, this, &MainWindow::actionInfoPressed);
    connect(ui->actionOpenAndroMaps_website, &QAction::triggered, this,
            &MainWindow::actionOpenAndroMapsWebsitePressed);
    connect(ui->actionApp_website, &QAction::triggered, this, &MainWindow::actionAppWebsitePressed);
    connect(ui->actionMOBAC_website, &QAction::triggered, this, &MainWindow::actionMobacWebsitePressed);
    connect(ui->actionSettings, &QAction::triggered, this, &MainWindow::actionSettingsPressed);
    connect(ui->actionReset_theme, &QAction::triggered, this, &MainWindow::actionResetRenderThemeToDefault);
    connect(ui->actionOnline_map, &QAction::triggered, this, &MainWindow::actionOpenOnlineMapPressed);
    connect(ui->actionSaveMap, &QAction::triggered, this, &MainWindow::actionSaveMapAsImage);
    connect(ui->actionPrintMap, &QAction::triggered, this, &MainWindow::actionPrintMap);
    connect(ui->actionOpenTrack, &QAction::triggered, this, &MainWindow::actionOpenTrackFromFile);
    connect(ui->actionTrack_Create, &QAction::triggered, this, &MainWindow::actionCreateTrackPressed);
    connect(ui->actionCheck_for_updates, &QAction::triggered, this, &MainWindow::actionCheckForUpdatesPressed);
    connect(ui->actionChangelog, &QAction::triggered, this, &MainWindow::actionChangelogPressed);
    connect(ui->actionTesselin_Map_support_forum, &QAction::triggered, this,
            &MainWindow::actionDiscussionForumPressed);
    connect(ui->actionMobile_track_manager, &QAction::triggered, this,
            &MainWindow::actionMobileTrackManagerPressed);
    connect(ui->actionZoomIn, &QAction::triggered, this, &MainWindow::actionZoomIn);
    connect(ui->actionZoomOut, &QAction::triggered, this, &MainWindow::actionZoomOut);
    connect(ui->actionShow_hide_search_window, &QAction::triggered, this, &MainWindow::actionShowHideSearchWindow);
    connect(ui->actionShow_hide_tracks_window, &QAction::triggered, this, &MainWindow::actionShowHideTrackWindow);
    connect(ui->actionRaster_map_downloader, &QAction::triggered, this, &MainWindow::actionRasterMapDownloader);
    // Creating a route and creating a track start from the same slot.
    connect(ui->actionCreateRoute, &QAction::triggered, this, &MainWindow::actionCreateTrackPressed);
    connect(ui->actionReloadTheme, &QAction::triggered, this, &MainWindow::actionReloadRenderTheme);

    connect(ui->btnSeachLocation, &QPushButton::pressed, this, &MainWindow::btnSeachLocationPressed);
    connect(ui->edtSearchLocation, &QLineEdit::returnPressed, this, &MainWindow::btnSeachLocationPressed);
    connect(ui->searchResultListWidget, &QListWidget::doubleClicked, this,
            &MainWindow::searchResultListViewDoubleClicked);
    connect(ui->searchResultListWidget, &TracksListWidget::sig_rightMouseButtonPressed, this,
            &MainWindow::searchResultListViewMouseButtonPressed);
    connect(ui->btnLoadTrackFromFile, &QPushButton::pressed, this, &MainWindow::actionOpenTrackFromFile);
    connect(ui->tracksListWidget, &QListWidget::doubleClicked, this, &MainWindow::tracksListViewDoubleClicked);
    connect(ui->tracksListWidget, &QListWidget::currentRowChanged, this,
            &MainWindow::tracksListViewSelectedRowChanged);
    connect(ui->tracksListWidget, &TracksListWidget::sig_removeSelectedItem, this,
            &MainWindow::tracksListViewRemoveSelectedTrack);
    connect(ui->tracksListWidget, &TracksListWidget::sig_rightMouseButtonPressed, this,
            &MainWindow::trackListRightMouseButtonPressed);
    connect(ui->btnSaveTrack, &QPushButton::pressed, this, &MainWindow::btnSaveTrackPressed);
    connect(ui->btnCancelCreateTrack, &QPushButton::pressed, this, &MainWindow::btnCancelTrackPressed);
    connect(ui->editTrackListWidget, &QListWidget::doubleClicked, this,
            &MainWindow::createTrackListViewDoubleClicked);
    connect(ui->editTrackListWidget, &QListWidget::currentRowChanged, this,
            &MainWindow::createTrackListViewSelectedRowChanged);
    connect(ui->editTrackListWidget, &TracksListWidget::sig_removeSelectedItem, this,
            &MainWindow::createTrackListViewRemoveSelectedTrack);
    connect(ui->editTrackListWidget, &TracksListWidget::sig_rightMouseButtonPressed, this,
            &MainWindow::createTrackListRightMouseButtonPressed);
    connect(ui->editWaypointListWidget, &QListWidget::doubleClicked, this,
            &MainWindow::createTrackWaypointListViewDoubleClicked);
    connect(ui->editWaypointListWidget, &QListWidget::currentRowChanged, this,
            &MainWindow::createTrackWaypointListViewSelectedRowChanged);
    connect(ui->editWaypointListWidget, &TracksListWidget::sig_removeSelectedItem, this,
            &MainWindow::createTrackWaypointListViewRemoveSelectedTrack);
    connect(ui->editWaypointListWidget, &TracksListWidget::sig_rightMouseButtonPressed, this,
            &MainWindow::createTrackWaypointListRightMouseButtonPressed);
    connect(ui->btnGotoGPSLocation, &QPushButton::pressed, this, &MainWindow::btnGotoGPSPositionPressed);
    connect(ui->btnCalculateRoute, &QPushButton::pressed, this, &MainWindow::actionCreateRoute);

    // These entries stay connected but hidden from the menus.
    ui->actionTest->setVisible(false);
    ui->actionTesselin_Map_support_forum->setVisible(false);
    ui->actionRaster_map_downloader->setVisible(false);

    // The recent menus are filled from the settings once here; each successful open rebuilds them.
    updateRecentFilesMenu();
    updateRecentTracksMenu();

    connect(ui->mapView, &CustMapViewWidget::sig_locationSearchQueryFinished, this,
            &MainWindow::locationSearchQueryFinished);
    connect(ui->mapView, &CustMapViewWidget::sig_addWaypoint, this, &MainWindow::slot_addWaypoint);
    connect(ui->mapView, &CustMapViewWidget::sig_addTrackpoint, this, &MainWindow::slot_addTrackpoint);
    connect(ui->mapView, &CustMapViewWidget::sig_takeBackTrackpoint, this, &MainWindow::slot_takeBackTrackpoint);
    connect(ui->mapView, &CustMapViewWidget::sig_editWaypoint, this, &MainWindow::slot_editWaypoint);
    connect(ui->mapView, &CustMapViewWidget::sig_addWhatIsHereResultAsWaypoint, this,
            &MainWindow::slot_addWhatIsHereResultAsWaypoint);
    connect(ui->mapView, &CustMapViewWidget::sig_tileDownloadsFailed, this, &MainWindow::slot_tileDownloadsFailed);
}

MainWindow::~MainWindow()
{
    auto* engine = CGlobalSettings::engineSettings();
    // With remembering off, the start position is dropped so the next run opens each map at its
    // own start; with it on, the position is stored only when the view has one.
    if (!settings->rememberMapPosition)
        engine->startMapPosition.reset();
    else if (ui->mapView->getMapViewPosition())
        storeViewPositionAsStart();

    // Geometry and dock visibility are written into the settings and saved in one call together
    // with the position above.
    settings->windowState = saveGeometry();
    settings->hideTrackDockWidget = ui->dockWidgetTracks->isHidden();
    settings->hideSearchDockWidget = ui->dockWidgetSearch->isHidden();
    settings->saveSettings();
}

void MainWindow::show()
{
    // The map is loaded only after the window is shown, and the update check follows the map.
    QWidget::show();
    test_loadMapDelayed();
    if (settings->checkForUpdatesOnStart)
        actionCheckForUpdatesPressed();
}

void MainWindow::test_loadMapDelayed()
{
    bool opened = false;
    // For an offline map the open is not interactive, so a missing or bad file at startup shows no
    // dialog and only yields false.
    if (settings->lastMapType != MapGenerator::MapJobProcessor::MAP_TYPE_ONLINE)
        opened = openOfflineMap(settings->lastMapDir, false);
    // A missing offline map falls back to the last online map but keeps its type, so the
    // next start tries the file again.
    if (settings->lastMapType == MapGenerator::MapJobProcessor::MAP_TYPE_ONLINE || !opened) {
        ui->mapView->switchMapGenerator(MapGenerator::MapJobProcessor::MAP_TYPE_ONLINE, -1, this,
                                        settings->lastOnlineMapUrl.toStdString(), nullptr);
    }
    // Remembered tracks are reopened only after a map, offline or online, has been set up.
    if (settings->rememberLoadedTracks)
        reopenRememberedTracks();
}

void MainWindow::storeViewPositionAsStart()
{
    // Callers check first that the view has a position; the centre is made storable, since the
    // view can hold coordinates a stored start must not, and is kept with the current zoom.
    const auto position = ui->mapView->getMapViewPosition();
    const MapCore::GeoPoint centre = position->getCenter();
    const MapCore::GeoPoint storable(storableCoordinate(centre.latitude, 90.0),
                                     storableCoordinate(centre.longitude, 180.0));
    CGlobalSettings::engineSettings()->startMapPosition
        = std::make_shared<MapCore::MapPosition>(storable, position->getZoomLevel());
}

Qt::WindowFlags MainWindow::dialogFlags() const
{
    // Dialogs take the main window's flags without the help, minimise and close hints; a window
    // with close and minimise hints gives a dialog with neither.
    return windowFlags() & ~(Qt::WindowContextHelpButtonHint | Qt::WindowMinimizeButtonHint
                             | Qt::WindowCloseButtonHint);
}

void MainWindow::addToRecentList(QStringList& list, const QString& path)
{
    // Removing first makes a reopened path move to the front instead of appearing twice, and
    // trimming to one below the maximum leaves room for the prepend. With a maximum of 5 and 5
    // other entries, the last one is dropped and the new path becomes entry 0.
    list.removeAll(path);
    while (list.size() >= CGlobalSettings::MAX_RECENT_FILES)
        list.removeLast();
    list.prepend(path);
}

// ---- Maps and themes ----

void MainWindow::actionOpenMapPressed()
{
    const QString path = ModalDialogs::instance().getOpenFileName(
        this, tr("Open offline map"), settings->lastMapDir,
        tr("Offline Map Files (*.sqlitedb *.map);;Mapsforge maps (*.map);;OSMDroid SQLite (*.sqlitedb)"));
    // A cancelled dialog gives an empty path, and nothing happens.
    if (!path.isEmpty())
        openOfflineMap(path, true);
}

bool MainWindow::openOfflineMap(const QString& path, bool interactive)
{
    // The type comes from the extension alone, in any case: "Alps.MAP" is read as a vector file,
    // while "alps.db" or a name with no extension is tried as a tile database.
    const auto type = path.toLower().endsWith(QLatin1String(".map"))
        ? MapGenerator::MapJobProcessor::MAP_TYPE_VECTOR_FILE
        : MapGenerator::MapJobProcessor::MAP_TYPE_SQLITE_TILES;
    // Building the engine for a source drops the one on the screen: a file that cannot
    // be shown is refused before, and the map, its view and the lists stay as they were.
    const std::shared_ptr<MapReader::FileOpenResult> check =
        MapGenerator::MapView::checkSource(type, path.toStdString());
    // Any result other than SUCCESS refuses the file; non-interactive callers such as startup get
    // only the false.
    if (check != MapReader::FileOpenResult::SUCCESS) {
        if (interactive)
            ModalDialogs::instance().warning(this, tr("Error"), mapOpenErrorText(type, check));
        return false;
    }

    auto* engine = CGlobalSettings::engineSettings();
    // Only interactive opens touch the start position; at startup the remembered one is used as it
    // stands.
    if (interactive) {
        // Without a map there is no position to keep: the new map opens at its own start.
        if (!ui->mapView->mapFile.empty() && ui->mapView->getMapViewPosition()
            && ModalDialogs::instance().question(this, tr("Question"),
                                                 tr("Do you want to keep the current map position?")))
            storeViewPositionAsStart();
        else
            engine->startMapPosition.reset();
    }

    const bool opened = ui->mapView->switchMapGenerator(type, -1, this, path.toStdString(), nullptr);
    // Settings and menus change only when the switch succeeds, so a map that failed is not
    // remembered as the last or a recent one.
    if (opened) {
        addToRecentList(settings->recentMaps, path);
        settings->lastMapDir = path;
        settings->lastMapType = type;
        settings->saveSettings();
        updateRecentFilesMenu();
    } else if (interactive) {
        // A failure after the check has passed has no result to show, so the null result is worded
        // as a file that does not exist or cannot be read.
        ModalDialogs::instance().warning(this, tr("Error"), mapOpenErrorText(type, nullptr));
    }
    return opened;
}

QString MainWindow::mapOpenErrorText(int type, const std::shared_ptr<MapReader::FileOpenResult>& result)
{
    // Every type except the vector file is reported as a tile database failure.
    if (type != MapGenerator::MapJobProcessor::MAP_TYPE_VECTOR_FILE) {
        const QString unsupported = tr("Error while opening map file! Only Mapsforge (.map) and OSMDroid SQLite "
                                       "(.sdlitedb) offline maps are supported.");
        if (!result)
            return unsupported + QStringLiteral("\n\n") + tr("The file does not exist or cannot be read.");
        // A damaged tile database is one all the same, and is told as such.
        const std::string damaged = MapGenerator::SQLMapRenderer::DAMAGED_TILE_DATABASE;
        const std::string& message = result->getErrorMessage();
        // The damaged marker is matched as a prefix and cut off, and the rest is shown in
        // brackets: the marker followed by "page 3" shows "(page 3)".
        if (message.compare(0, damaged.size(), damaged) == 0)
            return tr("Error while opening map file!") + QStringLiteral("\n\n")
                + tr("The SQLite tile database is damaged (%1).")
                      .arg(QString::fromStdString(message.substr(damaged.size())));
        return unsupported + QStringLiteral("\n\n") + tr("The file is no SQLite tile database.");
    }
    // The reader's reasons are terse fixed texts; the common ones get a sentence a user
    // can act on, the rare ones are named as they are.
    QString reason;
    if (!result) {
        reason = tr("The file does not exist or cannot be read.");
    } else {
        const std::string& message = result->getErrorMessage();
        // The reader's texts are matched exactly; any text not listed falls through to the general
        // sentence on a damaged file, with the raw text in brackets.
        if (message == "reading magic byte has failed" || message == "invalid magic byte")
            reason = tr("The file is not a Mapsforge map file.");
        else if (message == "reading header data has failed")
            reason = tr("The file is cut short: its header is incomplete.");
        else if (message == "invalid file size")
            reason = tr("The file is cut short or damaged: its size is not the one its header gives.");
        else if (message == "unsupported file version")
            reason = tr("The map file's format version is not supported; version 3 is.");
        else
            reason = tr("The map file is damaged (%1).").arg(QString::fromStdString(message));
    }
    return tr("Error while opening map file!") + QStringLiteral("\n\n") + reason;
}

void MainWindow::updateRecentFilesMenu()
{
    // One filler serves both menus; each entry keeps its full path in its data, and the shared
    // slot reads it back through sender().
    const auto fill = [this](QMenu* menu, const QStringList& paths, void (MainWindow::*slot)()) {
        menu->clear();
        for (const QString& path : paths) {
            // The menu owns its entries, so that clearing it deletes them.
            auto* action = new QAction(QFileInfo(path).fileName(), menu);
            action->setData(path);
            connect(action, &QAction::triggered, this, slot);
            menu->addAction(action);
        }
    };
    fill(ui->menuRecent_maps, settings->recentMaps, &MainWindow::openRecentFile);
    fill(ui->menuRecent_styles, settings->recentStyles, &MainWindow::openRecentStyle);
}

void MainWindow::openRecentFile()
{
    // qobject_cast gives null when the sender is no action, as on a direct call, and then nothing
    // happens.
    if (const auto* action = qobject_cast<QAction*>(sender()))
        openOfflineMap(action->data().toString(), true);
}

void MainWindow::actionOpenThemePressed()
{
    const QString path = ModalDialogs::instance().getOpenFileName(
        this, tr("Open Mapsforge XML theme"), settings->lastStyleDir, tr("Mapsforge XML theme (*.xml)"));
    if (!path.isEmpty())
        openThemeFile(path, true, false);
}

bool MainWindow::openThemeFile(const QString& path, bool showErrors, bool keepOutOfHistory)
{
    // The map view only asks whether the file can be read, and the tiles are drawn with
    // the theme much later: a file that is no theme would leave the map blank and be
    // remembered for every start.
    const std::string problem = MapRenderTheme::RenderThemeHandler::checkThemeFile(path.toStdString());
    if (!problem.empty()) {
        if (showErrors)
            ModalDialogs::instance().warning(this, tr("Error"),
                                             tr("Error while Mapsforge XML render theme.") + QStringLiteral("\n\n")
                                                 + QString::fromStdString(problem));
        return false;
    }
    const QString directory = absoluteDirWithSeparator(path);
    // Passing the check above is not enough: the view can still refuse the theme, and either
    // failure returns false to callers such as the reset.
    const bool opened = ui->mapView->setRenderTheme(path.toStdString(), directory.toStdString(), true);
    if (opened) {
        // The reset passes keepOutOfHistory so that the default neither enters the recent list nor
        // replaces lastStyleDir and the engine's theme, which the reset has already set.
        if (!keepOutOfHistory) {
            addToRecentList(settings->recentStyles, path);
            settings->lastStyleDir = path;
            auto* engine = CGlobalSettings::engineSettings();
            engine->themeFile = path.toStdString();
            engine->themeDir = directory.toStdString();
        }
        settings->saveSettings();
        updateRecentFilesMenu();
    } else if (showErrors) {
        ModalDialogs::instance().warning(this, tr("Error"), tr("Error while Mapsforge XML render theme."));
    }
    return opened;
}

void MainWindow::openRecentStyle()
{
    if (const auto* action = qobject_cast<QAction*>(sender()))
        openThemeFile(action->data().toString(), true, false);
}

void MainWindow::actionResetRenderThemeToDefault()
{
    // A directory in lastStyleDir stands for the default theme at the next start, and the
    // theme dialog still opens where the last theme was.
    settings->lastStyleDir = absoluteDirWithSeparator(settings->lastStyleDir);
    auto* engine = CGlobalSettings::engineSettings();
    // The engine points at the default before the open, so the default is what the next start
    // loads even if showing it now fails.
    engine->themeFile = engine->defaultThemeFile;
    engine->themeDir = engine->defaultThemeDir;
    settings->saveSettings();
    openThemeFile(QString::fromStdString(engine->defaultThemeFile), true, true);
}

void MainWindow::actionReloadRenderTheme()
{
    // Reads the current theme file from disk again; as a normal open it also moves the file to the
    // front of the recent themes.
    openThemeFile(QString::fromStdString(CGlobalSettings::engineSettings()->themeFile), true, false);
}

void MainWindow::actionOpenOnlineMapPressed()
{
    OpenOnlineMapDialog dialog(this);
    dialog.setWindowFlags(dialogFlags());
    // Only an accepted dialog leads to a switch; the source is then read back from the settings.
    if (ModalDialogs::instance().execDialog(&dialog) != QDialog::Accepted)
        return;
    const bool opened = ui->mapView->switchMapGenerator(MapGenerator::MapJobProcessor::MAP_TYPE_ONLINE, -1, this,
                                                        settings->lastOnlineMapUrl.toStdString(), nullptr);
    // The failures counted were those of the source before.
    ui->statusBar->clearMessage();
    if (opened) {
        // The user agent reaches the engine only after a successful switch.
        CGlobalSettings::engineSettings()->userAgent = settings->onlineMapUserAgent.toStdString();
        settings->lastMapType = MapGenerator::MapJobProcessor::MAP_TYPE_ONLINE;
        settings->saveSettings();
    } else {
        ModalDialogs::instance().warning(this, tr("Error"), tr("Error while opening online map!"));
    }
}

void MainWindow::slot_tileDownloadsFailed(int failedCount, int httpStatus)
{
    QString reason;
    // A status of 300 or more is shown by its number, 200 to 299 means an answer without a map
    // picture, and anything lower, such as 0, means no answer at all.
    if (httpStatus >= 300)
        reason = tr("the server answered %1").arg(httpStatus);
    else if (httpStatus >= 200)
        reason = tr("the server sent no map picture");
    else
        reason = tr("no answer from the tile server");
    // Shown for a while after the last failure; each new one renews it.
    ui->statusBar->showMessage(tr("Map tiles that could not be loaded: %1 (last: %2)").arg(failedCount).arg(reason),
                               TILE_FAILURE_MESSAGE_MS);
}

void MainWindow::actionExitPressed()
{
    QCoreApplication::quit();
}

// ---- Other window actions ----

void MainWindow::actionInfoPressed()
{
    // A modal about box on the stack, destroyed when this slot returns.
    InfoDialog dialog(this);
    dialog.setWindowFlags(dialogFlags());
    ModalDialogs::instance().execDialog(&dialog);
}

void MainWindow::actionRasterMapDownloader()
{
    // Created on first use and then reused, so later calls only show the same dialog again.
    if (!rasterMapDownloader) {
        rasterMapDownloader = new RasterMapDownloaderDialog(ui->mapView, this);
        rasterMapDownloader->setWindowFlags(dialogFlags());
    }
    rasterMapDownloader->show();
}

void MainWindow::actionZoomIn()
{
    // Zooms by one level; nothing happens while the view has no position.
    if (const auto position = ui->mapView->getMapViewPosition())
        position->zoom(1, 1.0f);
}

void MainWindow::actionZoomOut()
{
    if (const auto position = ui->mapView->getMapViewPosition())
        position->zoom(-1, 1.0f);
}

void MainWindow::actionShowHideSearchWindow()
{
    // Toggles the dock; the destructor saves the state it ends in.
    ui->dockWidgetSearch->setHidden(!ui->dockWidgetSearch->isHidden());
}

void MainWindow::actionShowHideTrackWindow()
{
    ui->dockWidgetTracks->setHidden(!ui->dockWidgetTracks->isHidden());
}

// The actions below come with saving and printing, the web links, the update check, the
// settings dialog, tracks, track editing, place search and routes.
