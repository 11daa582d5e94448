/*
 * Builds the main window's widget tree and sets its visible texts. setupUi creates every action
 * first, then the central map widget, menu bar, tool bar and status bar, then the three docks
 * through the private helpers, and only then fills the menus and tool bar, because those lists
 * need the action pointers to exist. It ends with retranslateUi, which writes every caption
 * through one translation context, and connectSlotsByName, which links the window's slots to
 * children by object name. Everything is parented into the window, so Qt deletes it with the
 * window; the struct holds only raw pointers.
 */
#include "app/Ui_MainWindow.h"

#include "app/CustMapViewWidget.h"
#include "app/TracksListWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Parents the action to the window, so the window owns and deletes it. The object name is what
// connectSlotsByName matches a slot against, so renaming it silently drops that connection.
QAction* makeAction(QMainWindow* window, const char* objectName, const char* iconFile = nullptr)
{
    auto* action = new QAction(window);
    action->setObjectName(QString::fromLatin1(objectName));
    // A null iconFile leaves the action without an icon. A path starting with ":/" is read from
    // the Qt resource system, and an empty QSize registers the file for every size.
    if (iconFile) {
        QIcon icon;
        icon.addFile(QString::fromLatin1(iconFile), QSize(), QIcon::Normal, QIcon::Off);
        action->setIcon(icon);
    }
    return action;
}

// The context is fixed to "MainWindow" whatever the window's object name is, so translation files
// must list these strings under that context. Ui_MainWindow is not a QObject, so this free
// function is the only tr in scope here.
QString tr(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

// The editor dock's inner rows keep the style's side margins but sit close together.
void setRowMargins(QLayout* layout)
{
    // Spacing 6 matches the other inner layouts; only the top and bottom margins shrink to 2.
    layout->setSpacing(6);
    layout->setContentsMargins(-1, 2, -1, 2);
}

} // namespace

void Ui_MainWindow::setupUi(QMainWindow* window)
{
    // A name the caller already set on the window is kept; the default applies only to an unnamed
    // window.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("MainWindow"));
    window->resize(1028, 606);

    // All actions are made before the menus and tool bar below refer to them.
    actionTest = makeAction(window, "actionTest");
    actionOpenMap = makeAction(window, "actionOpenMap", ":/icons/icon_open_map-01.png");
    actionExit = makeAction(window, "actionExit");
    actionOpenStyle = makeAction(window, "actionOpenStyle", ":/icons/icon_open_rendertheme-01.png");
    actionInfo = makeAction(window, "actionInfo");
    actionOpenAndroMaps_website = makeAction(window, "actionOpenAndroMaps_website");
    actionApp_website = makeAction(window, "actionApp_website");
    actionMOBAC_website = makeAction(window, "actionMOBAC_website");
    actionSettings = makeAction(window, "actionSettings");
    actionReset_theme = makeAction(window, "actionReset_theme", ":/icons/icon_reset_rendertheme-01.png");
    actionOnline_map = makeAction(window, "actionOnline_map", ":/icons/icon_open_onlinemap-01.png");
    actionSaveMap = makeAction(window, "actionSaveMap");
    actionPrintMap = makeAction(window, "actionPrintMap");
    actionOpenTrack = makeAction(window, "actionOpenTrack", ":/icons/icon_open_track-01.png");
    actionTrack_Create = makeAction(window, "actionTrack_Create", ":/icons/icon_create_track-01.png");
    actionCheck_for_updates = makeAction(window, "actionCheck_for_updates");
    actionChangelog = makeAction(window, "actionChangelog");
    actionTesselin_Map_support_forum = makeAction(window, "actionTesselin_Map_support_forum");
    actionMobile_track_manager = makeAction(window, "actionMobile_track_manager");
    actionZoomIn = makeAction(window, "actionZoomIn", ":/icons/icon_zoom_in-01.png");
    actionZoomOut = makeAction(window, "actionZoomOut", ":/icons/icon_zoom_out-01.png");
    actionShow_hide_search_window = makeAction(window, "actionShow_hide_search_window");
    actionShow_hide_tracks_window = makeAction(window, "actionShow_hide_tracks_window");
    actionRaster_map_downloader = makeAction(window, "actionRaster_map_downloader");
    actionCreateRoute = makeAction(window, "actionCreateRoute", ":/icons/icon_route-01.png");
    actionReloadTheme = makeAction(window, "actionReloadTheme", ":/icons/icon_reset_rendertheme-01.png");

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    horizontalLayout = new QHBoxLayout(centralWidget);
    horizontalLayout->setSpacing(6);
    horizontalLayout->setContentsMargins(11, 11, 11, 11);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    mapView = new CustMapViewWidget(centralWidget);
    mapView->setObjectName(QStringLiteral("mapView"));
    // The map widget emits customContextMenuRequested instead of showing a default menu, so any
    // right-click menu must come from a slot that handles that signal.
    mapView->setContextMenuPolicy(Qt::CustomContextMenu);
    horizontalLayout->addWidget(mapView);
    window->setCentralWidget(centralWidget);

    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    // The menu bar starts as wide as the window size set above; once setMenuBar installs it, the
    // window lays it out.
    menuBar->setGeometry(QRect(0, 0, 1028, 21));
    menuFile = new QMenu(menuBar);
    menuFile->setObjectName(QStringLiteral("menuFile"));
    // The three recent submenus are parented to the menu that will hold them, but they only appear
    // once their menuAction is added below.
    menuRecent_maps = new QMenu(menuFile);
    menuRecent_maps->setObjectName(QStringLiteral("menuRecent_maps"));
    menuRecent_styles = new QMenu(menuFile);
    menuRecent_styles->setObjectName(QStringLiteral("menuRecent_styles"));
    menuInfo = new QMenu(menuBar);
    menuInfo->setObjectName(QStringLiteral("menuInfo"));
    menuTracks = new QMenu(menuBar);
    menuTracks->setObjectName(QStringLiteral("menuTracks"));
    menuRecent_tracks = new QMenu(menuTracks);
    menuRecent_tracks->setObjectName(QStringLiteral("menuRecent_tracks"));
    menuMisc = new QMenu(menuBar);
    menuMisc->setObjectName(QStringLiteral("menuMisc"));
    menuTools = new QMenu(menuBar);
    menuTools->setObjectName(QStringLiteral("menuTools"));
    window->setMenuBar(menuBar);

    mainToolBar = new QToolBar(window);
    mainToolBar->setObjectName(QStringLiteral("mainToolBar"));
    // Icons show at 40 by 40 with the action text underneath, so the texts set in retranslateUi
    // also act as tool bar captions.
    mainToolBar->setIconSize(QSize(40, 40));
    mainToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    window->addToolBar(Qt::TopToolBarArea, mainToolBar);

    statusBar = new QStatusBar(window);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    window->setStatusBar(statusBar);

    // The search dock is added before the tracks dock and both go to the left area, so Qt stacks
    // the tracks dock under the search dock.
    setupSearchDock(window);
    setupTracksDock(window);
    setupTrackEditDock(window);

    // The order of these calls is the order of the menus on the bar: File, Tracks, Tools, Misc,
    // Info.
    menuBar->addAction(menuFile->menuAction());
    menuBar->addAction(menuTracks->menuAction());
    menuBar->addAction(menuTools->menuAction());
    menuBar->addAction(menuMisc->menuAction());
    menuBar->addAction(menuInfo->menuAction());

    menuFile->addAction(actionOpenMap);
    menuFile->addAction(menuRecent_maps->menuAction());
    menuFile->addAction(actionOpenStyle);
    menuFile->addAction(menuRecent_styles->menuAction());
    menuFile->addSeparator();
    menuFile->addAction(actionSaveMap);
    menuFile->addAction(actionPrintMap);
    menuFile->addSeparator();
    menuFile->addAction(actionSettings);
    menuFile->addSeparator();
    menuFile->addAction(actionExit);
    // Each recent submenu starts with a single separator, so code that lists entries in it finds
    // that item already there.
    menuRecent_maps->addSeparator();
    menuRecent_styles->addSeparator();

    menuTracks->addAction(actionOpenTrack);
    menuTracks->addAction(menuRecent_tracks->menuAction());
    menuRecent_tracks->addSeparator();

    menuTools->addAction(actionMobile_track_manager);
    menuTools->addAction(actionRaster_map_downloader);

    menuMisc->addAction(actionShow_hide_search_window);
    menuMisc->addAction(actionShow_hide_tracks_window);

    menuInfo->addAction(actionCheck_for_updates);
    menuInfo->addAction(actionChangelog);
    menuInfo->addAction(actionInfo);
    menuInfo->addSeparator();
    menuInfo->addAction(actionApp_website);
    menuInfo->addAction(actionTesselin_Map_support_forum);
    menuInfo->addSeparator();
    menuInfo->addAction(actionOpenAndroMaps_website);
    menuInfo->addAction(actionMOBAC_website);

    // actionOpenMap, actionOpenStyle and actionOpenTrack sit both here and in a menu; they are the
    // same QAction objects, so a change to text, icon or enabled state shows in both places.
    // actionTest appears only on the tool bar.
    mainToolBar->addAction(actionTest);
    mainToolBar->addAction(actionOpenMap);
    mainToolBar->addAction(actionOnline_map);
    mainToolBar->addAction(actionOpenStyle);
    mainToolBar->addSeparator();
    mainToolBar->addAction(actionReset_theme);
    mainToolBar->addAction(actionReloadTheme);
    mainToolBar->addSeparator();
    mainToolBar->addAction(actionOpenTrack);
    mainToolBar->addAction(actionTrack_Create);
    mainToolBar->addAction(actionCreateRoute);
    mainToolBar->addSeparator();
    mainToolBar->addAction(actionZoomIn);
    mainToolBar->addAction(actionZoomOut);

    // Must come after every widget exists, since retranslateUi dereferences each pointer it names
    // without checking.
    retranslateUi(window);
    // Runs last so every child already carries the object name its slot is matched against.
    QMetaObject::connectSlotsByName(window);
}

void Ui_MainWindow::setupSearchDock(QMainWindow* window)
{
    // The search dock can be closed, moved and floated by the user, but docks only on the left or
    // right side.
    dockWidgetSearch = new QDockWidget(window);
    dockWidgetSearch->setObjectName(QStringLiteral("dockWidgetSearch"));
    dockWidgetSearch->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
        | QDockWidget::DockWidgetFloatable);
    dockWidgetSearch->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    // Created without a parent; setWidget below reparents it into the dock.
    dockWidgetContents = new QWidget();
    dockWidgetContents->setObjectName(QStringLiteral("dockWidgetContents"));
    verticalLayout = new QVBoxLayout(dockWidgetContents);
    verticalLayout->setSpacing(2);
    verticalLayout->setContentsMargins(2, 2, 2, 2);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // Nested inside verticalLayout, whose own margins are 2, so the controls sit 4 pixels in from
    // the dock edge.
    verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setSpacing(6);
    verticalLayout_2->setContentsMargins(2, 2, 2, 2);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));

    label_3 = new QLabel(dockWidgetContents);
    label_3->setObjectName(QStringLiteral("label_3"));
    verticalLayout_2->addWidget(label_3);

    horizontalLayout_5 = new QHBoxLayout();
    horizontalLayout_5->setSpacing(6);
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    edtLatitude = new QLineEdit(dockWidgetContents);
    edtLatitude->setObjectName(QStringLiteral("edtLatitude"));
    // Only a hint to the input method for number entry; it does not stop other text being typed.
    edtLatitude->setInputMethodHints(Qt::ImhPreferNumbers);
    horizontalLayout_5->addWidget(edtLatitude);
    edtLongitude = new QLineEdit(dockWidgetContents);
    edtLongitude->setObjectName(QStringLiteral("edtLongitude"));
    edtLongitude->setInputMethodHints(Qt::ImhPreferNumbers);
    horizontalLayout_5->addWidget(edtLongitude);
    btnGotoGPSLocation = new QPushButton(dockWidgetContents);
    btnGotoGPSLocation->setObjectName(QStringLiteral("btnGotoGPSLocation"));
    horizontalLayout_5->addWidget(btnGotoGPSLocation);
    verticalLayout_2->addLayout(horizontalLayout_5);

    line = new QFrame(dockWidgetContents);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    verticalLayout_2->addWidget(line);

    // verticalLayout_3 wraps just the search field row, so the row can be given more entries
    // without touching verticalLayout_2.
    verticalLayout_3 = new QVBoxLayout();
    verticalLayout_3->setSpacing(6);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setSpacing(6);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    edtSearchLocation = new QLineEdit(dockWidgetContents);
    edtSearchLocation->setObjectName(QStringLiteral("edtSearchLocation"));
    horizontalLayout_2->addWidget(edtSearchLocation);
    btnSeachLocation = new QPushButton(dockWidgetContents);
    btnSeachLocation->setObjectName(QStringLiteral("btnSeachLocation"));
    horizontalLayout_2->addWidget(btnSeachLocation);
    verticalLayout_3->addLayout(horizontalLayout_2);
    verticalLayout_2->addLayout(verticalLayout_3);

    cbxLimitSearchToBoundingBox = new QCheckBox(dockWidgetContents);
    cbxLimitSearchToBoundingBox->setObjectName(QStringLiteral("cbxLimitSearchToBoundingBox"));
    verticalLayout_2->addWidget(cbxLimitSearchToBoundingBox);

    // The search results reuse the track list widget, set to one column of rows that wrap long
    // text with 5 pixels of spacing.
    searchResultListWidget = new TracksListWidget(dockWidgetContents);
    searchResultListWidget->setObjectName(QStringLiteral("searchResultListWidget"));
    searchResultListWidget->setAlternatingRowColors(true);
    searchResultListWidget->setWrapping(false);
    searchResultListWidget->setSpacing(5);
    searchResultListWidget->setWordWrap(true);
    verticalLayout_2->addWidget(searchResultListWidget);

    // addLayout hands verticalLayout_2, with all its nested layouts, to verticalLayout.
    verticalLayout->addLayout(verticalLayout_2);
    dockWidgetSearch->setWidget(dockWidgetContents);
    window->addDockWidget(Qt::LeftDockWidgetArea, dockWidgetSearch);
}

void Ui_MainWindow::setupTracksDock(QMainWindow* window)
{
    dockWidgetTracks = new QDockWidget(window);
    dockWidgetTracks->setObjectName(QStringLiteral("dockWidgetTracks"));
    // The minimum size keeps the tracks list from collapsing when the left area is shared with the
    // search dock.
    dockWidgetTracks->setMinimumSize(QSize(192, 160));
    dockWidgetTracks->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
        | QDockWidget::DockWidgetFloatable);
    dockWidgetTracks->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    dockWidgetContents_2 = new QWidget();
    dockWidgetContents_2->setObjectName(QStringLiteral("dockWidgetContents_2"));
    verticalLayout_4 = new QVBoxLayout(dockWidgetContents_2);
    verticalLayout_4->setSpacing(6);
    verticalLayout_4->setContentsMargins(11, 11, 11, 11);
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    tracksListWidget = new TracksListWidget(dockWidgetContents_2);
    tracksListWidget->setObjectName(QStringLiteral("tracksListWidget"));
    verticalLayout_4->addWidget(tracksListWidget);

    // The button sits in its own widget so its row keeps the 11-pixel margins of
    // horizontalLayout_3 inside the dock.
    widget = new QWidget(dockWidgetContents_2);
    widget->setObjectName(QStringLiteral("widget"));
    horizontalLayout_3 = new QHBoxLayout(widget);
    horizontalLayout_3->setSpacing(6);
    horizontalLayout_3->setContentsMargins(11, 11, 11, 11);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    btnLoadTrackFromFile = new QPushButton(widget);
    btnLoadTrackFromFile->setObjectName(QStringLiteral("btnLoadTrackFromFile"));
    horizontalLayout_3->addWidget(btnLoadTrackFromFile);
    verticalLayout_4->addWidget(widget);

    dockWidgetTracks->setWidget(dockWidgetContents_2);
    window->addDockWidget(Qt::LeftDockWidgetArea, dockWidgetTracks);
}

void Ui_MainWindow::setupTrackEditDock(QMainWindow* window)
{
    dockWidgetTrackEdit = new QDockWidget(window);
    dockWidgetTrackEdit->setObjectName(QStringLiteral("dockWidgetTrackEdit"));
    // Unlike the other docks, this one has no close feature, so the user cannot dismiss it from
    // its title bar; showing or hiding it is left to code.
    dockWidgetTrackEdit->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    dockWidgetTrackEdit->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    dockWidgetContents_3 = new QWidget();
    dockWidgetContents_3->setObjectName(QStringLiteral("dockWidgetContents_3"));
    verticalLayout_5 = new QVBoxLayout(dockWidgetContents_3);
    verticalLayout_5->setSpacing(6);
    verticalLayout_5->setContentsMargins(11, 11, 11, 11);
    verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));

    label = new QLabel(dockWidgetContents_3);
    label->setObjectName(QStringLiteral("label"));
    verticalLayout_5->addWidget(label);
    // Two lists of the same widget type, waypoints first and track points second, each under its
    // own label.
    editWaypointListWidget = new TracksListWidget(dockWidgetContents_3);
    editWaypointListWidget->setObjectName(QStringLiteral("editWaypointListWidget"));
    verticalLayout_5->addWidget(editWaypointListWidget);
    label_2 = new QLabel(dockWidgetContents_3);
    label_2->setObjectName(QStringLiteral("label_2"));
    verticalLayout_5->addWidget(label_2);
    editTrackListWidget = new TracksListWidget(dockWidgetContents_3);
    editTrackListWidget->setObjectName(QStringLiteral("editTrackListWidget"));
    verticalLayout_5->addWidget(editTrackListWidget);

    widget_3 = new QWidget(dockWidgetContents_3);
    widget_3->setObjectName(QStringLiteral("widget_3"));
    horizontalLayout_6 = new QHBoxLayout(widget_3);
    horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));
    // Set after the layout is made, since the helper only changes spacing and margins on an
    // existing layout.
    setRowMargins(horizontalLayout_6);
    btnCalculateRoute = new QPushButton(widget_3);
    btnCalculateRoute->setObjectName(QStringLiteral("btnCalculateRoute"));
    horizontalLayout_6->addWidget(btnCalculateRoute);
    verticalLayout_5->addWidget(widget_3);

    widget_4 = new QWidget(dockWidgetContents_3);
    widget_4->setObjectName(QStringLiteral("widget_4"));
    formLayout = new QFormLayout(widget_4);
    formLayout->setObjectName(QStringLiteral("formLayout"));
    setRowMargins(formLayout);
    label_4 = new QLabel(widget_4);
    label_4->setObjectName(QStringLiteral("label_4"));
    // Row 0 pairs the "Distance:" caption with the value label; the value label starts as "-" in
    // retranslateUi.
    formLayout->setWidget(0, QFormLayout::LabelRole, label_4);
    lblTrackEditDistance = new QLabel(widget_4);
    lblTrackEditDistance->setObjectName(QStringLiteral("lblTrackEditDistance"));
    formLayout->setWidget(0, QFormLayout::FieldRole, lblTrackEditDistance);
    verticalLayout_5->addWidget(widget_4);

    widget_2 = new QWidget(dockWidgetContents_3);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    horizontalLayout_4 = new QHBoxLayout(widget_2);
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    setRowMargins(horizontalLayout_4);
    btnSaveTrack = new QPushButton(widget_2);
    btnSaveTrack->setObjectName(QStringLiteral("btnSaveTrack"));
    horizontalLayout_4->addWidget(btnSaveTrack);
    btnCancelCreateTrack = new QPushButton(widget_2);
    btnCancelCreateTrack->setObjectName(QStringLiteral("btnCancelCreateTrack"));
    horizontalLayout_4->addWidget(btnCancelCreateTrack);
    verticalLayout_5->addWidget(widget_2);

    dockWidgetTrackEdit->setWidget(dockWidgetContents_3);
    // The only dock placed on the right side, so it does not share space with the two left docks.
    window->addDockWidget(Qt::RightDockWidgetArea, dockWidgetTrackEdit);
}

// Applies every caption, tooltip and title; it can be called again after a language change, and
// setupUi calls it once after building. A later call also resets the window title and
// lblTrackEditDistance to "-", overwriting any distance shown there.
void Ui_MainWindow::retranslateUi(QMainWindow* window)
{
    window->setWindowTitle(tr("Tesselin Map Viewer"));
    actionTest->setText(tr("Test"));
    actionOpenMap->setText(tr("Open map"));
    actionExit->setText(tr("Exit"));
    actionOpenStyle->setText(tr("Open Mapsforge XML theme"));
    actionInfo->setText(tr("Info"));
    actionOpenAndroMaps_website->setText(tr("OpenAndroMaps website"));
    actionApp_website->setText(tr("Tesselin Map website"));
    // Tooltips are set only where they add to the menu text; actions without one fall back to
    // showing their text as tooltip.
    actionApp_website->setToolTip(tr("Tesselin Map Viewer website"));
    actionMOBAC_website->setText(tr("MOBAC website"));
    actionSettings->setText(tr("Settings"));
    actionReset_theme->setText(tr("Reset theme"));
    // actionReset_theme and actionReloadTheme share one icon file, so only these texts and
    // tooltips tell the two tool bar buttons apart.
    actionReset_theme->setToolTip(tr("Reset the Mapsforge render to the default"));
    actionOnline_map->setText(tr("Online map"));
    actionOnline_map->setToolTip(tr("Open online maps"));
    actionSaveMap->setText(tr("Save map as image"));
    actionPrintMap->setText(tr("Print map"));
    actionOpenTrack->setText(tr("Open track file"));
    actionOpenTrack->setToolTip(tr("Open GPX, KML, KMZ track and waypoint files."));
    actionTrack_Create->setText(tr("Create track"));
    actionTrack_Create->setToolTip(tr("Create a new track or waypoints"));
    actionCheck_for_updates->setText(tr("Check for updates"));
    actionChangelog->setText(tr("Changelog"));
    actionChangelog->setToolTip(tr("Changelog of Tesselin Map"));
    actionTesselin_Map_support_forum->setText(tr("Tesselin Map discussion forum"));
    actionMobile_track_manager->setText(tr("Mobile database manager"));
    actionMobile_track_manager->setToolTip(tr("Mobile database manager"));
    actionZoomIn->setText(tr("Zoom in"));
    actionZoomIn->setToolTip(tr("Zoom in"));
    actionZoomOut->setText(tr("Zoom out"));
    actionZoomOut->setToolTip(tr("Zoom out"));
    actionShow_hide_search_window->setText(tr("Show/hide search window"));
    actionShow_hide_tracks_window->setText(tr("Show/hide tracks window"));
    actionRaster_map_downloader->setText(tr("Raster map downloader"));
    actionCreateRoute->setText(tr("Routing"));
    actionCreateRoute->setToolTip(tr("Create a route along points"));
    actionReloadTheme->setText(tr("Reload theme"));
    actionReloadTheme->setToolTip(tr("Reload the current Mapsforge render theme"));

    // Menu titles are set here rather than in setupUi so they follow a language change too.
    menuFile->setTitle(tr("File"));
    menuRecent_maps->setTitle(tr("Recent maps"));
    menuRecent_styles->setTitle(tr("Recent Mapsforge themes"));
    menuInfo->setTitle(tr("Info"));
    menuTracks->setTitle(tr("Tracks"));
    menuRecent_tracks->setTitle(tr("Recent tracks"));
    menuMisc->setTitle(tr("Misc"));
    menuTools->setTitle(tr("Tools"));

    dockWidgetSearch->setWindowTitle(tr("Search"));
    label_3->setText(tr("Latitude, Longitude:"));
    btnGotoGPSLocation->setText(tr("Go"));
    btnSeachLocation->setText(tr("Search"));
    cbxLimitSearchToBoundingBox->setText(tr("Limit search to visible area"));

    dockWidgetTracks->setWindowTitle(tr("Tracks"));
    btnLoadTrackFromFile->setText(tr("Load track from file"));

    dockWidgetTrackEdit->setWindowTitle(tr("Track editor"));
    label->setText(tr("Waypoints:"));
    label_2->setText(tr("Track points:"));
    btnCalculateRoute->setText(tr("Calculate route along track points"));
    label_4->setText(tr("Distance:"));
    // Placeholder value shown until other code writes a computed distance into this label.
    lblTrackEditDistance->setText(tr("-"));
    btnSaveTrack->setText(tr("Save"));
    btnCancelCreateTrack->setText(tr("Stop editing"));
}
