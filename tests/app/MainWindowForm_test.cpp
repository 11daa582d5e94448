// The main window's form on a plain window: objects, texts, icons, menus, tool bar and
// docks as the window builds on them.
#include "app/CustMapViewWidget.h"
#include "app/TracksListWidget.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QFrame>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Entries of a menu or tool bar: the text of each action, "-" for a separator and the
// title in brackets for a submenu.
QStringList entriesOf(const QList<QAction*>& actions)
{
    // For a menu holding Open, a separator and a Recent submenu, the result is {"Open", "-",
    // "[Recent]"}; the checks below compare whole lists, so order and count both matter.
    QStringList entries;
    for (const QAction* action : actions) {
        // Separators are tested first, then submenus, so only plain actions report their own text.
        if (action->isSeparator())
            entries << QStringLiteral("-");
        else if (action->menu())
            entries << QLatin1Char('[') + action->menu()->title() + QLatin1Char(']');
        else
            entries << action->text();
    }
    return entries;
}

// Each test gets its own window and form, so no state from one test's window reaches the next.
class MainWindowFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QMainWindow>();
        // Fills every pointer in form; until this runs they are unset, so every test body depends
        // on SetUp having run first.
        form.setupUi(window.get());
    }

    // Declared before form, so it is destroyed after it; form only points into the window's
    // children and owns none of them.
    std::unique_ptr<QMainWindow> window;
    Ui_MainWindow form;
};

// Checks the window's own name, title and size, then every action's properties and the order in
// which the actions were created.
TEST_F(MainWindowFormTest, WindowAndActions)
{
    EXPECT_EQ(window->objectName(), QStringLiteral("MainWindow"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tesselin Map Viewer"));
    // The same 1028 width reappears in the menu bar's geometry and in the size the running window
    // starts with.
    EXPECT_EQ(window->size(), QSize(1028, 606));

    // One row per action; the table's order is also the creation order checked at the end of the
    // loop.
    struct ActionCase {
        QAction* action;
        const char* name;
        const char* text;
        const char* toolTip; // nullptr: the text, as Qt shows it by default
        const char* icon;    // nullptr: none
    };
    // Rows whose toolTip equals the text, such as "Zoom in", spell it out; with nullptr the loop
    // expects the text instead, so both forms pass.
    const ActionCase cases[] = {
        {form.actionTest, "actionTest", "Test", nullptr, nullptr},
        {form.actionOpenMap, "actionOpenMap", "Open map", nullptr, ":/icons/icon_open_map-01.png"},
        {form.actionExit, "actionExit", "Exit", nullptr, nullptr},
        {form.actionOpenStyle, "actionOpenStyle", "Open Mapsforge XML theme", nullptr,
         ":/icons/icon_open_rendertheme-01.png"},
        {form.actionInfo, "actionInfo", "Info", nullptr, nullptr},
        {form.actionOpenAndroMaps_website, "actionOpenAndroMaps_website", "OpenAndroMaps website", nullptr, nullptr},
        {form.actionApp_website, "actionApp_website", "Tesselin Map website", "Tesselin Map Viewer website", nullptr},
        {form.actionMOBAC_website, "actionMOBAC_website", "MOBAC website", nullptr, nullptr},
        {form.actionSettings, "actionSettings", "Settings", nullptr, nullptr},
        {form.actionReset_theme, "actionReset_theme", "Reset theme", "Reset the Mapsforge render to the default",
         ":/icons/icon_reset_rendertheme-01.png"},
        {form.actionOnline_map, "actionOnline_map", "Online map", "Open online maps",
         ":/icons/icon_open_onlinemap-01.png"},
        {form.actionSaveMap, "actionSaveMap", "Save map as image", nullptr, nullptr},
        {form.actionPrintMap, "actionPrintMap", "Print map", nullptr, nullptr},
        {form.actionOpenTrack, "actionOpenTrack", "Open track file", "Open GPX, KML, KMZ track and waypoint files.",
         ":/icons/icon_open_track-01.png"},
        {form.actionTrack_Create, "actionTrack_Create", "Create track", "Create a new track or waypoints",
         ":/icons/icon_create_track-01.png"},
        {form.actionCheck_for_updates, "actionCheck_for_updates", "Check for updates", nullptr, nullptr},
        {form.actionChangelog, "actionChangelog", "Changelog", "Changelog of Tesselin Map", nullptr},
        {form.actionTesselin_Map_support_forum, "actionTesselin_Map_support_forum", "Tesselin Map discussion forum",
         nullptr, nullptr},
        {form.actionMobile_track_manager, "actionMobile_track_manager", "Mobile database manager",
         "Mobile database manager", nullptr},
        {form.actionZoomIn, "actionZoomIn", "Zoom in", "Zoom in", ":/icons/icon_zoom_in-01.png"},
        {form.actionZoomOut, "actionZoomOut", "Zoom out", "Zoom out", ":/icons/icon_zoom_out-01.png"},
        {form.actionShow_hide_search_window, "actionShow_hide_search_window", "Show/hide search window", nullptr,
         nullptr},
        {form.actionShow_hide_tracks_window, "actionShow_hide_tracks_window", "Show/hide tracks window", nullptr,
         nullptr},
        {form.actionRaster_map_downloader, "actionRaster_map_downloader", "Raster map downloader", nullptr, nullptr},
        {form.actionCreateRoute, "actionCreateRoute", "Routing", "Create a route along points",
         ":/icons/icon_route-01.png"},
        {form.actionReloadTheme, "actionReloadTheme", "Reload theme", "Reload the current Mapsforge render theme",
         ":/icons/icon_reset_rendertheme-01.png"},
    };
    // Only direct children are taken, so actions nested inside menus or other widgets are left
    // out; Qt lists children in the order they were added.
    const QList<QAction*> created = window->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
    int index = 0;
    for (const auto& c : cases) {
        // Labels each failure with the action's name, since every row runs the same checks.
        SCOPED_TRACE(c.name);
        // An ASSERT here ends the whole test, because the later checks would dereference the
        // pointer.
        ASSERT_NE(c.action, nullptr);
        EXPECT_EQ(c.action->objectName(), QLatin1String(c.name));
        EXPECT_EQ(c.action->parent(), window.get());
        EXPECT_EQ(c.action->text(), QString::fromUtf8(c.text));
        // Qt falls back to the action's text when no tool tip was set, which is what the nullptr
        // rows rely on.
        EXPECT_EQ(c.action->toolTip(), QString::fromUtf8(c.toolTip ? c.toolTip : c.text));
        // No action in the form has a keyboard shortcut.
        EXPECT_TRUE(c.action->shortcut().isEmpty());
        if (c.icon) {
            // Loads the resource by its path directly, so a missing resource fails here even when
            // the action's icon check passes.
            EXPECT_FALSE(QImage(QLatin1String(c.icon)).isNull()) << "a resource of the program";
            EXPECT_FALSE(c.action->icon().isNull());
        } else {
            EXPECT_TRUE(c.action->icon().isNull());
        }
        // Created in this order, before everything else of the window.
        ASSERT_LT(index, created.size());
        EXPECT_EQ(created.at(index++), c.action);
    }
}

// Checks the menu bar, the entries of each menu as entriesOf renders them, and the three recent
// submenus.
TEST_F(MainWindowFormTest, MenusInOrder)
{
    // 21 pixels high and as wide as the window.
    EXPECT_EQ(form.menuBar->geometry(), QRect(0, 0, 1028, 21));
    EXPECT_EQ(window->menuBar(), form.menuBar);
    // Only submenus sit in the bar, so each entry is a bracketed title.
    EXPECT_EQ(entriesOf(form.menuBar->actions()),
              (QStringList{"[File]", "[Tracks]", "[Tools]", "[Misc]", "[Info]"}));
    EXPECT_EQ(entriesOf(form.menuFile->actions()),
              (QStringList{"Open map", "[Recent maps]", "Open Mapsforge XML theme", "[Recent Mapsforge themes]", "-",
                           "Save map as image", "Print map", "-", "Settings", "-", "Exit"}));
    EXPECT_EQ(entriesOf(form.menuTracks->actions()), (QStringList{"Open track file", "[Recent tracks]"}));
    EXPECT_EQ(entriesOf(form.menuTools->actions()),
              (QStringList{"Mobile database manager", "Raster map downloader"}));
    EXPECT_EQ(entriesOf(form.menuMisc->actions()),
              (QStringList{"Show/hide search window", "Show/hide tracks window"}));
    EXPECT_EQ(entriesOf(form.menuInfo->actions()),
              (QStringList{"Check for updates", "Changelog", "Info", "-", "Tesselin Map website",
                           "Tesselin Map discussion forum", "-", "OpenAndroMaps website", "MOBAC website"}));
    // The recent lists hold one separator until the window fills them.
    for (QMenu* recent : {form.menuRecent_maps, form.menuRecent_styles, form.menuRecent_tracks})
        EXPECT_EQ(entriesOf(recent->actions()), QStringList{"-"}) << recent->objectName().toStdString();
    // The names are checked separately, apart from the loop, whose failure messages only print
    // them.
    EXPECT_EQ(form.menuRecent_maps->objectName(), QStringLiteral("menuRecent_maps"));
    EXPECT_EQ(form.menuRecent_styles->objectName(), QStringLiteral("menuRecent_styles"));
    EXPECT_EQ(form.menuRecent_tracks->objectName(), QStringLiteral("menuRecent_tracks"));
}

// Checks the tool bar's look and entries, the status bar, and the map view set as the central
// widget.
TEST_F(MainWindowFormTest, ToolBarAndCentre)
{
    EXPECT_EQ(form.mainToolBar->objectName(), QStringLiteral("mainToolBar"));
    EXPECT_EQ(form.mainToolBar->iconSize(), QSize(40, 40));
    EXPECT_EQ(form.mainToolBar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    // The tool bar is docked in the top area, not floating or at a side.
    EXPECT_EQ(window->toolBarArea(form.mainToolBar), Qt::TopToolBarArea);
    // "Test" comes first here; the running window hides that action, as MainWindow_test checks.
    EXPECT_EQ(entriesOf(form.mainToolBar->actions()),
              (QStringList{"Test", "Open map", "Online map", "Open Mapsforge XML theme", "-", "Reset theme",
                           "Reload theme", "-", "Open track file", "Create track", "Routing", "-", "Zoom in",
                           "Zoom out"}));
    EXPECT_EQ(window->statusBar(), form.statusBar);

    EXPECT_EQ(window->centralWidget(), form.centralWidget);
    EXPECT_EQ(form.mapView->objectName(), QStringLiteral("mapView"));
    EXPECT_EQ(form.mapView->parentWidget(), form.centralWidget);
    // With the custom policy, Qt sends customContextMenuRequested rather than showing a default
    // menu.
    EXPECT_EQ(form.mapView->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(form.horizontalLayout->spacing(), 6);
    EXPECT_EQ(form.horizontalLayout->contentsMargins(), QMargins(11, 11, 11, 11));
}

// Checks the three docks, their titles, features, allowed areas and starting areas, and the
// widgets inside each.
TEST_F(MainWindowFormTest, Docks)
{
    const auto leftOrRight = Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea;
    // The three features make up every feature a dock can have for closing, moving and floating.
    const auto allFeatures =
        QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable;

    EXPECT_EQ(form.dockWidgetSearch->windowTitle(), QStringLiteral("Search"));
    EXPECT_EQ(form.dockWidgetSearch->features(), allFeatures);
    EXPECT_EQ(form.dockWidgetSearch->allowedAreas(), leftOrRight);
    EXPECT_EQ(window->dockWidgetArea(form.dockWidgetSearch), Qt::LeftDockWidgetArea);
    EXPECT_EQ(form.label_3->text(), QStringLiteral("Latitude, Longitude:"));
    EXPECT_EQ(form.btnGotoGPSLocation->text(), QStringLiteral("Go"));
    // The two fields ask for numeric input only as a hint to the input method; nothing here limits
    // what can be typed.
    EXPECT_TRUE(form.edtLatitude->inputMethodHints() & Qt::ImhPreferNumbers);
    EXPECT_TRUE(form.edtLongitude->inputMethodHints() & Qt::ImhPreferNumbers);
    EXPECT_EQ(form.line->frameShape(), QFrame::HLine);
    EXPECT_EQ(form.line->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(form.btnSeachLocation->text(), QStringLiteral("Search"));
    EXPECT_EQ(form.cbxLimitSearchToBoundingBox->text(), QStringLiteral("Limit search to visible area"));
    EXPECT_TRUE(form.searchResultListWidget->alternatingRowColors());
    EXPECT_FALSE(form.searchResultListWidget->isWrapping());
    EXPECT_EQ(form.searchResultListWidget->spacing(), 5);
    EXPECT_TRUE(form.searchResultListWidget->wordWrap());
    EXPECT_EQ(form.verticalLayout->spacing(), 2);
    EXPECT_EQ(form.verticalLayout->contentsMargins(), QMargins(2, 2, 2, 2));
    EXPECT_EQ(form.verticalLayout_2->spacing(), 6);

    EXPECT_EQ(form.dockWidgetTracks->windowTitle(), QStringLiteral("Tracks"));
    EXPECT_EQ(form.dockWidgetTracks->minimumSize(), QSize(192, 160));
    EXPECT_EQ(form.dockWidgetTracks->features(), allFeatures);
    EXPECT_EQ(form.dockWidgetTracks->allowedAreas(), leftOrRight);
    EXPECT_EQ(window->dockWidgetArea(form.dockWidgetTracks), Qt::LeftDockWidgetArea);
    EXPECT_EQ(form.btnLoadTrackFromFile->text(), QStringLiteral("Load track from file"));
    EXPECT_EQ(form.verticalLayout_4->contentsMargins(), QMargins(11, 11, 11, 11));

    EXPECT_EQ(form.dockWidgetTrackEdit->windowTitle(), QStringLiteral("Track editor"));
    // Closable is missing, so the track editor has no close button and can only be moved or
    // floated.
    EXPECT_EQ(form.dockWidgetTrackEdit->features(), QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    EXPECT_EQ(form.dockWidgetTrackEdit->allowedAreas(), leftOrRight);
    // The only dock that starts on the right; the other two start on the left.
    EXPECT_EQ(window->dockWidgetArea(form.dockWidgetTrackEdit), Qt::RightDockWidgetArea);
    EXPECT_EQ(form.label->text(), QStringLiteral("Waypoints:"));
    EXPECT_EQ(form.label_2->text(), QStringLiteral("Track points:"));
    EXPECT_EQ(form.btnCalculateRoute->text(), QStringLiteral("Calculate route along track points"));
    EXPECT_EQ(form.label_4->text(), QStringLiteral("Distance:"));
    // "-" is the starting text, shown before any distance is known.
    EXPECT_EQ(form.lblTrackEditDistance->text(), QStringLiteral("-"));
    EXPECT_EQ(form.btnSaveTrack->text(), QStringLiteral("Save"));
    EXPECT_EQ(form.btnCancelCreateTrack->text(), QStringLiteral("Stop editing"));
    EXPECT_EQ(form.horizontalLayout_4->contentsMargins().top(), 2);
    EXPECT_EQ(form.horizontalLayout_4->contentsMargins().bottom(), 2);

    // Every list that offers deleting is the reporting list.
    for (const char* name : {"searchResultListWidget", "tracksListWidget", "editWaypointListWidget",
                             "editTrackListWidget"}) {
        // findChild searches recursively and matches both the name and the type, so a list with
        // the right name but another class gives nullptr.
        EXPECT_NE(window->findChild<TracksListWidget*>(QLatin1String(name)), nullptr) << name;
    }
}

// Ui_MainWindow goes out of scope before the checks; QPointer would turn null if that had deleted
// the objects it points to.
TEST(MainWindowFormOwnership, ObjectsBelongToTheWindow)
{
    QMainWindow window;
    QPointer<QAction> action;
    QPointer<QDockWidget> dock;
    {
        Ui_MainWindow form;
        // setupUi makes the window the parent of the form's objects, so their lifetime follows the
        // window's.
        form.setupUi(&window);
        action = form.actionOpenMap;
        dock = form.dockWidgetTracks;
    }
    // Both still exist, so ending the form's scope deleted nothing, and deleting the window is
    // what frees them.
    EXPECT_FALSE(action.isNull());
    EXPECT_FALSE(dock.isNull());
}

} // namespace
