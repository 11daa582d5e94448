/*
 * Declares the pointer table that setupUi fills for the main window. Each member stays null until
 * setupUi runs, and the Qt parent chain, not this struct, owns what the pointers name, so the
 * struct has nothing to delete.
 */
#pragma once

class CustMapViewWidget;
class QAction;
class QCheckBox;
class QDockWidget;
class QFormLayout;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QToolBar;
class QVBoxLayout;
class QWidget;
class TracksListWidget;

// Form of the main window: actions, menus, tool bar, status bar, the map widget and the
// search, tracks and track editor docks. Everything it makes is a child of the window;
// the window connects the actions and widgets to its slots itself.
class Ui_MainWindow {
public:
    // Placed only on the tool bar, not in any menu.
    QAction* actionTest = nullptr;
    QAction* actionOpenMap = nullptr;
    QAction* actionExit = nullptr;
    QAction* actionOpenStyle = nullptr;
    QAction* actionInfo = nullptr;
    QAction* actionOpenAndroMaps_website = nullptr;
    QAction* actionApp_website = nullptr;
    QAction* actionMOBAC_website = nullptr;
    QAction* actionSettings = nullptr;
    QAction* actionReset_theme = nullptr;
    QAction* actionOnline_map = nullptr;
    QAction* actionSaveMap = nullptr;
    QAction* actionPrintMap = nullptr;
    QAction* actionOpenTrack = nullptr;
    QAction* actionTrack_Create = nullptr;
    QAction* actionCheck_for_updates = nullptr;
    QAction* actionChangelog = nullptr;
    QAction* actionTesselin_Map_support_forum = nullptr;
    QAction* actionMobile_track_manager = nullptr;
    // The zoom actions exist only on the tool bar.
    QAction* actionZoomIn = nullptr;
    QAction* actionZoomOut = nullptr;
    QAction* actionShow_hide_search_window = nullptr;
    QAction* actionShow_hide_tracks_window = nullptr;
    QAction* actionRaster_map_downloader = nullptr;
    QAction* actionCreateRoute = nullptr;
    QAction* actionReloadTheme = nullptr;

    QWidget* centralWidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    // The map widget is the sole child of the central widget's horizontal layout and requests its
    // context menu through a signal.
    CustMapViewWidget* mapView = nullptr;
    QMenuBar* menuBar = nullptr;
    QMenu* menuFile = nullptr;
    // The three recent submenus start with one separator each.
    QMenu* menuRecent_maps = nullptr;
    QMenu* menuRecent_styles = nullptr;
    QMenu* menuInfo = nullptr;
    QMenu* menuTracks = nullptr;
    QMenu* menuRecent_tracks = nullptr;
    QMenu* menuMisc = nullptr;
    QMenu* menuTools = nullptr;
    QToolBar* mainToolBar = nullptr;
    QStatusBar* statusBar = nullptr;

    // Search dock.
    QDockWidget* dockWidgetSearch = nullptr;
    // Content widget made without a parent and handed to dockWidgetSearch by setWidget.
    QWidget* dockWidgetContents = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QLabel* label_3 = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    // Latitude and longitude are two plain line edits with a numeric input hint and no validator.
    QLineEdit* edtLatitude = nullptr;
    QLineEdit* edtLongitude = nullptr;
    QPushButton* btnGotoGPSLocation = nullptr;
    QFrame* line = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLineEdit* edtSearchLocation = nullptr;
    QPushButton* btnSeachLocation = nullptr;
    QCheckBox* cbxLimitSearchToBoundingBox = nullptr;
    // Same widget type as the track lists, set to wrap long result text.
    TracksListWidget* searchResultListWidget = nullptr;

    // Tracks dock.
    QDockWidget* dockWidgetTracks = nullptr;
    QWidget* dockWidgetContents_2 = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    TracksListWidget* tracksListWidget = nullptr;
    QWidget* widget = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QPushButton* btnLoadTrackFromFile = nullptr;

    // Track editor dock.
    QDockWidget* dockWidgetTrackEdit = nullptr;
    QWidget* dockWidgetContents_3 = nullptr;
    QVBoxLayout* verticalLayout_5 = nullptr;
    QLabel* label = nullptr;
    TracksListWidget* editWaypointListWidget = nullptr;
    QLabel* label_2 = nullptr;
    TracksListWidget* editTrackListWidget = nullptr;
    QWidget* widget_3 = nullptr;
    QHBoxLayout* horizontalLayout_6 = nullptr;
    QPushButton* btnCalculateRoute = nullptr;
    QWidget* widget_4 = nullptr;
    QFormLayout* formLayout = nullptr;
    QLabel* label_4 = nullptr;
    // Starts as "-" and is reset to it by each retranslateUi call.
    QLabel* lblTrackEditDistance = nullptr;
    QWidget* widget_2 = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QPushButton* btnSaveTrack = nullptr;
    QPushButton* btnCancelCreateTrack = nullptr;

    // Creates every member above; retranslateUi may only run after it.
    void setupUi(QMainWindow* window);
    void retranslateUi(QMainWindow* window);

private:
    // Called from setupUi in this order: search, tracks, then track editor; the first two share
    // the left area in that stacking order.
    void setupSearchDock(QMainWindow* window);
    void setupTracksDock(QMainWindow* window);
    void setupTrackEditDock(QMainWindow* window);
};
