#pragma once

#include "app/CGlobalSettings.h"
#include "app/CustMapViewWidget.h"
#include "app/MainWindow.h"
#include "app/support/FakeModalDialogs.h"
#include "app/support/GuiTestEnvironment.h"
#include "core/GeoPoint.h"
#include "mapview/MapViewPosition.h"
#include "ui_MainWindow.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace AppTest {

// Colours alike within `tolerance` in each channel: drawn fills pass through blending.
bool nearColour(QRgb a, QRgb b, int tolerance = 8);

// A map of about 2 x 2 km around `centre` that is one residential area, so that every
// tile of a view at its start zoom 15 shows the area's fill. Returns the path.
QString writeOneAreaMap(const QString& path, const MapCore::GeoPoint& centre);
// A theme that fills residential areas and the background in one colour ("#d02020").
// Returns the path.
QString writeOneColourTheme(const QString& path, const QString& colour);

// The program's window driven whole. Each test starts with an empty settings store that
// only points the services at a closed local port; a test seeds what it needs, loads
// the settings and starts the window. The window and the settings end after the test.
class MainWindowFixture : public ::testing::Test {
public:
    // Writes the values into the store; the program reads them when the settings are
    // loaded again (GuiTestEnvironment::restartSettings, restart()).
    static void seed(const QList<QPair<QString, QVariant>>& values);
    // Seeds a start on a tile database written into `folder` ("tiles.sqlitedb"): the
    // tiles within `reach` of `centre` at `zoom` (SampleTileDatabase), with the disk
    // cache off and its folder in `folder`.
    static void seedTileDatabaseMap(const QString& folder, const MapCore::GeoPoint& centre, uint8_t zoom, int reach);
    // Creates and shows a window and waits until it is on the screen; a null `size` keeps
    // the window's own size.
    static void startWindow(std::unique_ptr<MainWindow>& window, const QSize& size = QSize());

protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the window from the settings loaded now.
    void start();
    // Ends the window as the program ends, loads the stored settings and starts again.
    void restart();

    Ui_MainWindow& ui() { return *window->form(); }
    CustMapViewWidget* mapView() { return ui().mapView; }
    std::shared_ptr<MapGenerator::MapViewPosition> position() { return mapView()->getMapViewPosition(); }
    CGlobalSettings* settings() { return CGlobalSettings::getInstance(); }
    FakeModalDialogs& dialogs() { return GuiTestEnvironment::dialogs(); }

    // The map as the widget shows it, and as the engine drew it (without what the widget
    // paints over it).
    QImage shownMap();
    QImage drawnMap();
    // Handles events until the shown map satisfies `accept`; false after
    // GuiTestEnvironment::waitMs().
    bool waitForShownMap(const std::function<bool(const QImage&)>& accept);
    // Handles events until the drawn map satisfies `accept` and has stayed the same over
    // `steadyChecks` looks 100 ms apart; false after GuiTestEnvironment::waitMs().
    bool waitForSteadyMap(const std::function<bool(const QImage&)>& accept, int steadyChecks = 1);
    // Waits until the map view has no service request under way.
    bool waitForIdle();

    QTemporaryDir folder;
    std::unique_ptr<MainWindow> window;
};

// One window for a whole suite, where starting the window with its engine is what costs
// the time: the suite's SetUpTestSuite seeds the store, then calls startSuiteWindow; each
// test gets the window in `window` and puts back what else it changes.
class SharedMainWindowFixture : public MainWindowFixture {
public:
    // Loads the settings from the store and starts the suite's window.
    static void startSuiteWindow(const QSize& size = QSize());
    // Ends the suite's window and the settings.
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;

private:
    static std::unique_ptr<MainWindow> s_window;
};

} // namespace AppTest
