// Map widget input offscreen: dragging, wheel, double clicks, keys, pinches, waypoints
// grabbed and dragged, and the context menu with its entries.
#include "app/CGlobalSettings.h"
#include "app/CustMapViewWidget.h"
#include "app/support/FakeModalDialogs.h"
#include "app/support/GuiTestEnvironment.h"
#include "app/support/SampleTileDatabase.h"
#include "app/support/UrlRecorder.h"
#include "canvas/AGGBitmap.h"
#include "canvas/AGGPaint.h"
#include "core/GpsTrack.h"
#include "core/MapPosition.h"
#include "core/MapSettings.h"
#include "core/MercatorProjection.h"
#include "core/TrackWayPoint.h"
#include "mapview/MapMover.h"
#include "mapview/MapViewPosition.h"
#include "trackreader/TrackManager.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTouchDevice>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using AppTest::FakeModalDialogs;
using AppTest::GuiTestEnvironment;
using MapGenerator::MapJobProcessor;

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;

// Builds a mouse event at a widget-local position, takes its global position from the widget, and
// delivers it through sendEvent, so the widget has handled it when the function returns; button is
// the one that changed and buttons those held after the event.
void sendMouse(QWidget* widget, QEvent::Type type, QPointF position, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, position, widget->mapToGlobal(position.toPoint()), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Delivers a wheel event with only an angle delta, with no pixel delta, buttons, modifiers or
// scroll phase; 120 on y is one notch of a common mouse wheel.
void sendWheel(QWidget* widget, QPointF position, QPoint angleDelta)
{
    QWheelEvent event(position, widget->mapToGlobal(position.toPoint()), QPoint(), angleDelta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// Each call makes a new 20 by 30 pin picture; the memset covers 20 * 30 * 4 = 2400 bytes, the
// product of the constructor arguments, and sets every one of them to 0xFF.
std::shared_ptr<MapGenerator::AGGBitmap> pinBitmap()
{
    auto bitmap = std::make_shared<MapGenerator::AGGBitmap>(20, 30, 4);
    std::memset(bitmap->getPixels(), 0xFF, 20 * 30 * 4);
    return bitmap;
}

// Every test gets a fresh settings store, a temporary folder for cache and tile file, and a shown
// widget looking at zoom 12 over an empty tile database.
class MapWidgetInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Settings from an earlier test are wiped before the base settings are seeded, so no test
        // depends on another's leftovers.
        GuiTestEnvironment::clearSettingsStore();
        GuiTestEnvironment::seedSettings(GuiTestEnvironment::closedServerBase());
        {
            // The inner scope destroys this QSettings object, which writes its values, before
            // restartSettings reads the store again.
            QSettings settings{QString::fromLatin1(CGlobalSettings::ORGANIZATION_NAME),
                               QString::fromLatin1(CGlobalSettings::APPLICATION_NAME)};
            // The cache goes into the temporary folder and is not kept, so nothing written here
            // outlives the test.
            settings.setValue("mapsettings/persistentMapCache", false);
            settings.setValue("cacheDir", folder.path() + "/cache");
        }
        GuiTestEnvironment::restartSettings();
        // Set before the widget is built; the assertion at the end of SetUp checks that the view
        // opened at this zoom 12.
        MapCore::MapSettings::getInstance()->startMapPosition =
            std::make_shared<MapCore::MapPosition>(MapCore::GeoPoint(48.137154, 11.575382), 12);
        widget = std::make_unique<CustMapViewWidget>();
        widget->resize(kWidth, kHeight);
        widget->show();
        // Input is only sent once the window system has exposed the window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
        // The tile file is written into the temporary folder; the numbers passed to write go to it
        // as they stand.
        ASSERT_TRUE(widget->switchMapGenerator(MapJobProcessor::MAP_TYPE_SQLITE_TILES, -1, nullptr,
                                               AppTest::SampleTileDatabase::write(folder.path() + "/empty.sqlitedb",
                                                                                  0, 0, 12, -1)));
        // The widget's own position object: tests read it after sending input and expect to see
        // the change, so it is the live view and not a copy.
        position = widget->getMapViewPosition();
        ASSERT_TRUE(position);
        ASSERT_EQ(position->getZoomLevel(), 12);
    }

    void TearDown() override
    {
        // The widget goes first, while the global settings it was built with still exist.
        widget.reset();
        CGlobalSettings::destroyInstance();
    }

    // Tests call this before input to learn which place lies under a pixel and again after it to
    // compare; the false argument is passed as it stands.
    MapCore::GeoPoint geoAt(double x, double y) { return position->getGeoPointForPosition(float(x), float(y), false); }

    // If the widget did not give the track manager an edited track, editing is started on the
    // manager directly; a failed ASSERT here returns only from this helper, not from the test.
    void startEditing()
    {
        widget->startTrackEditingMode(pinBitmap());
        if (!widget->getTrackManager()->getEditedTrack()) {
            widget->getTrackManager()->startTrackEditingMode(pinBitmap(), nullptr);
        }
        ASSERT_TRUE(widget->getTrackManager()->getEditedTrack());
    }

    // Hit tests use the place where the overlay thread last drew the item.
    bool waitForItemAt(float x, float y)
    {
        // Returns false if no item shows up at the pixel within the environment's wait time.
        return QTest::qWaitFor([&] { return widget->getOverlayItemUnderPixelPosition(x, y) != nullptr; },
                               GuiTestEnvironment::waitMs());
    }

    // A waypoint at the pixel, on the edited track and on the map.
    std::shared_ptr<MapTrack::TrackWayPoint> editedWaypointAt(double x, double y)
    {
        // The point under the pixel in the current view, so the pin lands on that pixel as long as
        // the map does not move.
        const MapCore::GeoPoint point = geoAt(x, y);
        auto waypoint = std::make_shared<MapTrack::TrackWayPoint>(point.latitude, point.longitude, 0.0f, 0, "Pin",
                                                                  "Desc", -1, true);
        // The waypoint goes both into the edited track's list and to the manager for drawing; only
        // the drawn item is found by hit tests.
        widget->getTrackManager()->getEditedTrack()->waypoints.push_back(waypoint);
        widget->getTrackManager()->editedTrackAddWaypointForDrawing(waypoint, true);
        return waypoint;
    }

    // Declared first, so it is destroyed last, after the widget that uses the cache and tile file
    // inside it.
    QTemporaryDir folder;
    std::unique_ptr<CustMapViewWidget> widget;
    std::shared_ptr<MapGenerator::MapViewPosition> position;
};

TEST_F(MapWidgetInputTest, DragPansByTheDraggedDistance)
{
    // The place under the press; after the drag it must sit under the release point.
    const MapCore::GeoPoint grabbed = geoAt(200, 150);
    sendMouse(widget.get(), QEvent::MouseButtonPress, {200, 150}, Qt::LeftButton, Qt::LeftButton);
    // Four moves of (15, 10) each end at (260, 190), which is 200 + 4 * 15 and 150 + 4 * 10, where
    // the release happens.
    for (int step = 1; step <= 4; ++step) {
        sendMouse(widget.get(), QEvent::MouseMove, {200.0 + 15 * step, 150.0 + 10 * step}, Qt::NoButton,
                  Qt::LeftButton);
    }
    sendMouse(widget.get(), QEvent::MouseButtonRelease, {260, 190}, Qt::LeftButton, Qt::NoButton);
    // The point that was under the pointer is under it again.
    const MapCore::GeoPoint now = geoAt(260, 190);
    // Degrees of longitude per pixel at zoom 12 with 256-pixel tiles: 360 / (256 * 4096) ≈
    // 0.000343; the same bound serves latitude, where one pixel spans fewer degrees at this
    // latitude, so it is looser there.
    const double pixel = 360.0 / (256 << 12);
    EXPECT_NEAR(now.longitude, grabbed.longitude, 1.5 * pixel);
    EXPECT_NEAR(now.latitude, grabbed.latitude, 1.5 * pixel);
    EXPECT_EQ(position->getZoomLevel(), 12);
    // A drag opens no dialog or menu.
    EXPECT_TRUE(GuiTestEnvironment::dialogs().interactions.empty());
}

// Each wheel step is one level, in for a positive delta and out otherwise, about the
// pointer: the point under it stays there. A sideways wheel (a touchpad swiped left or
// right) does not zoom.
TEST_F(MapWidgetInputTest, WheelZoomsOneLevelPerStep)
{
    // Steps run in order, so each expected zoom builds on the one before: 12 → 13 → 14 → 13, then
    // (0, 0) goes out to 12 because zero is not positive, 15 goes in to 13 and -1 out to 12; the
    // cases show that (-120, 8), whose x part outweighs its y part, counts as sideways and does
    // not zoom, while (4, 120) still zooms in.
    const struct {
        QPoint delta;
        int zoom;
    } steps[] = {{{0, 120}, 13}, {{0, 120}, 14}, {{0, -120}, 13}, {{0, 0}, 12},   {{0, 15}, 13},
                 {{0, -1}, 12},  {{-120, 0}, 12}, {{120, 0}, 12},  {{-120, 8}, 12}, {{4, 120}, 13}};
    // The status label is pointed at a local label so its text can be read after each step.
    QLabel label;
    widget->statusLabel = &label;
    for (const auto& step : steps) {
        SCOPED_TRACE(QString("%1,%2").arg(step.delta.x()).arg(step.delta.y()).toStdString());
        // Read at whole pixel (100, 80) while the wheel sits at (100.7, 80.9): the fixed point
        // must stay put within one pixel.
        const MapCore::GeoPoint under = geoAt(100, 80);
        sendWheel(widget.get(), {100.7, 80.9}, step.delta);
        EXPECT_EQ(position->getZoomLevel(), step.zoom);
        const MapCore::GeoPoint now = geoAt(100, 80);
        // One pixel at the new zoom, e.g. at 13: 360 / (256 * 8192) ≈ 0.000172 degrees.
        const double pixel = 360.0 / (256 << step.zoom);
        EXPECT_NEAR(now.longitude, under.longitude, pixel);
        EXPECT_NEAR(now.latitude, under.latitude, pixel);
        EXPECT_TRUE(label.text().startsWith(QString("Zoom: %1, ").arg(step.zoom)));
    }
}

// Both buttons zoom in on a double click; the double clicks here carry no modifier, so Shift is
// known to the widget only from the key press before it, and after its release a left double click
// zooms in again.
TEST_F(MapWidgetInputTest, DoubleClickZoomsInAndWithShiftOut)
{
    QTest::mouseDClick(widget.get(), Qt::LeftButton, {}, QPoint(300, 100));
    EXPECT_EQ(position->getZoomLevel(), 13);
    QTest::mouseDClick(widget.get(), Qt::RightButton, {}, QPoint(300, 100));
    EXPECT_EQ(position->getZoomLevel(), 14);
    QTest::keyPress(widget.get(), Qt::Key_Shift);
    QTest::mouseDClick(widget.get(), Qt::LeftButton, {}, QPoint(300, 100));
    EXPECT_EQ(position->getZoomLevel(), 13);
    QTest::keyRelease(widget.get(), Qt::Key_Shift);
    QTest::mouseDClick(widget.get(), Qt::LeftButton, {}, QPoint(300, 100));
    EXPECT_EQ(position->getZoomLevel(), 14);
}

TEST_F(MapWidgetInputTest, KeysZoomAndPan)
{
    QTest::keyClick(widget.get(), Qt::Key_Plus);
    // Key zoom is awaited rather than read at once, since the level may change after keyClick
    // returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return position->getZoomLevel() == 13; }, GuiTestEnvironment::waitMs()));
    QTest::keyClick(widget.get(), Qt::Key_Minus);
    ASSERT_TRUE(QTest::qWaitFor([&] { return position->getZoomLevel() == 12; }, GuiTestEnvironment::waitMs()));

    // An arrow key pans while it is held and stops when it is let go.
    ASSERT_TRUE(widget->mapMover);
    const double startLongitude = position->getLongitude();
    // Pressed and held: no release is sent until the longitude has gone down.
    QTest::keyPress(widget.get(), Qt::Key_Left);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return position->getLongitude() < startLongitude; }, GuiTestEnvironment::waitMs()));
    QTest::keyRelease(widget.get(), Qt::Key_Left);
    // Releasing the key sets both speeds to zero at once, without waiting.
    EXPECT_EQ(widget->mapMover->moveSpeedX.load(), 0.0f);
    EXPECT_EQ(widget->mapMover->moveSpeedY.load(), 0.0f);
    // A step the mover began before the release may still land: pausing waits for it.
    widget->mapMover->pause();
    widget->mapMover->awaitPausing();
    widget->mapMover->proceed();
    const double stopped = position->getLongitude();
    // 100 ms with no key held must leave the longitude unchanged.
    QTest::qWait(100);
    EXPECT_EQ(position->getLongitude(), stopped);

    const double startLatitude = position->getLatitude();
    QTest::keyPress(widget.get(), Qt::Key_Up);
    ASSERT_TRUE(QTest::qWaitFor([&] { return position->getLatitude() > startLatitude; }, GuiTestEnvironment::waitMs()));
    QTest::keyRelease(widget.get(), Qt::Key_Up);
    EXPECT_EQ(widget->mapMover->moveSpeedY.load(), 0.0f);
}

// Two fingers: the picture is scaled by the ratio of their distances, kept within 0.1 and
// 10, and the release turns the scale into zoom levels.
TEST_F(MapWidgetInputTest, PinchScalesAndZooms)
{
    // A touch device must be registered before touch events can be sent.
    QTouchDevice* device = QTest::createTouchDevice();
    QWidget* w = widget.get();
    const struct {
        double spread;
        float scale;
        int zoom;
    } cases[] = {{3.0, 3.0f, 14}, {20.0, 10.0f, -1}, {0.05, 0.1f, -1}};
    for (const auto& c : cases) {
        // Cases run in turn on the same view, so zoomBefore is read anew for each.
        SCOPED_TRACE(c.spread);
        const int zoomBefore = position->getZoomLevel();
        const QPoint a(190, 150);
        const QPoint b(210, 150);
        QTest::touchEvent(widget.get(), device).press(0, a, w).press(1, b, w);
        EXPECT_TRUE(widget->isPinchActive());
        const QPoint centre(200, 150);
        const QPoint offset(static_cast<int>(10 * c.spread), 0);
        QTest::touchEvent(widget.get(), device).move(0, centre - offset, w).move(1, centre + offset, w);
        // The scale is read while both fingers are still down, before the release turns it into
        // zoom.
        EXPECT_FLOAT_EQ(widget->pinchScale(), c.scale);
        QTest::touchEvent(widget.get(), device)
            .release(0, centre - offset, w)
            .release(1, centre + offset, w);
        EXPECT_FALSE(widget->isPinchActive());
        const auto zoomed = [&] {
            const int zoom = position->getZoomLevel();
            return c.zoom >= 0 ? zoom == c.zoom : zoom != zoomBefore;
        };
        // The new level may arrive after the release, so it is awaited; on failure the current
        // level is printed.
        EXPECT_TRUE(QTest::qWaitFor(zoomed, GuiTestEnvironment::waitMs())) << int(position->getZoomLevel());
        EXPECT_NE(position->getZoomLevel(), zoomBefore);
    }

    // One or three fingers change nothing.
    const int zoom = position->getZoomLevel();
    // A one-finger press, move and release, then a three-finger press and release: neither starts
    // a pinch nor changes the zoom.
    QTest::touchEvent(widget.get(), device).press(0, QPoint(100, 100), w);
    QTest::touchEvent(widget.get(), device).move(0, QPoint(150, 150), w);
    QTest::touchEvent(widget.get(), device).release(0, QPoint(150, 150), w);
    QTest::touchEvent(widget.get(), device)
        .press(0, QPoint(100, 100), w)
        .press(1, QPoint(120, 100), w)
        .press(2, QPoint(140, 100), w);
    QTest::touchEvent(widget.get(), device)
        .release(0, QPoint(100, 100), w)
        .release(1, QPoint(120, 100), w)
        .release(2, QPoint(140, 100), w);
    EXPECT_FALSE(widget->isPinchActive());
    EXPECT_EQ(position->getZoomLevel(), zoom);
}

TEST_F(MapWidgetInputTest, ContextMenuEntriesInAndOutOfEditing)
{
    const QStringList outside{"What is here?", "Get geo position", "Center here", "Open in OpenStreetMap"};
    // The menu built here is owned by the test and is not shown, so it is not recorded as a menu
    // interaction.
    std::unique_ptr<QMenu> menu = widget->createContextMenu();
    QStringList entries;
    for (QAction* action : menu->actions()) {
        entries << action->text();
    }
    EXPECT_EQ(entries, outside);

    startEditing();
    menu = widget->createContextMenu();
    entries.clear();
    for (QAction* action : menu->actions()) {
        entries << action->text();
    }
    // In editing mode "Add waypoint" comes first, ahead of the four entries shown outside editing.
    EXPECT_EQ(entries, QStringList{"Add waypoint"} + outside);

    // The right button shows it through the seam at the pressed place.
    QTest::mousePress(widget.get(), Qt::RightButton, {}, QPoint(120, 90));
    const auto menus = GuiTestEnvironment::dialogs().ofKind(FakeModalDialogs::Kind::Menu);
    // Exactly one menu is recorded, from the right press; the two createContextMenu calls before
    // it recorded none.
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].menuEntries, QStringList{"Add waypoint"} + outside);
    // The menu opens at the global position of the pressed pixel.
    EXPECT_EQ(menus[0].position, widget->mapToGlobal(QPoint(120, 90)));
}

TEST_F(MapWidgetInputTest, ContextMenuActionsWorkOnThePressedPlace)
{
    FakeModalDialogs& dialogs = GuiTestEnvironment::dialogs();
    startEditing();
    // Read before any action; "Center here" comes last because it moves the map and would change
    // what lies under (120, 90).
    const MapCore::GeoPoint pressed = geoAt(120, 90);

    QSignalSpy added(widget.get(), &CustMapViewWidget::sig_addWaypoint);
    // The fake picks the entry with this text, so the press triggers it as a user would.
    dialogs.menuAnswers.push_back("Add waypoint");
    QTest::mousePress(widget.get(), Qt::RightButton, {}, QPoint(120, 90));
    ASSERT_EQ(added.count(), 1);
    // The signal carries latitude first, then longitude.
    EXPECT_DOUBLE_EQ(added[0][0].toDouble(), pressed.latitude);
    EXPECT_DOUBLE_EQ(added[0][1].toDouble(), pressed.longitude);

    dialogs.menuAnswers.push_back("Get geo position");
    QTest::mousePress(widget.get(), Qt::RightButton, {}, QPoint(120, 90));
    const auto texts = dialogs.ofKind(FakeModalDialogs::Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].title, "Location on map");
    EXPECT_EQ(texts[0].label, "Latitude/Longitude");
    // Both numbers with 6 significant digits, joined by a semicolon; e.g. a latitude of 48.137154
    // would read 48.1372.
    EXPECT_EQ(texts[0].text, QString("%1;%2").arg(pressed.latitude, 0, 'g', 6).arg(pressed.longitude, 0, 'g', 6));
    EXPECT_EQ(texts[0].windowFlags,
              Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint);

    dialogs.menuAnswers.push_back("Open in OpenStreetMap");
    QTest::mousePress(widget.get(), Qt::RightButton, {}, QPoint(120, 90));
    // The URL is recorded instead of opened, and nothing earlier in this test opened one.
    ASSERT_EQ(GuiTestEnvironment::urls().urls.size(), 1);
    // Only the tail is compared: zoom 12, unchanged so far, then latitude and longitude with 11
    // significant digits.
    EXPECT_TRUE(GuiTestEnvironment::urls().urls[0].toString().endsWith(
        QString("/#map=12/%1/%2&layers=C").arg(pressed.latitude, 0, 'g', 11).arg(pressed.longitude, 0, 'g', 11)))
        << GuiTestEnvironment::urls().urls[0].toString().toStdString();

    dialogs.menuAnswers.push_back("Center here");
    QTest::mousePress(widget.get(), Qt::RightButton, {}, QPoint(120, 90));
    // Centring moves the view centre to the pressed place within 1e-9 degrees.
    EXPECT_NEAR(position->getLatitude(), pressed.latitude, 1e-9);
    EXPECT_NEAR(position->getLongitude(), pressed.longitude, 1e-9);
}

TEST_F(MapWidgetInputTest, ClicksInEditingModeAddTrackPoints)
{
    startEditing();
    QSignalSpy added(widget.get(), &CustMapViewWidget::sig_addTrackpoint);
    const MapCore::GeoPoint clicked = geoAt(50, 60);
    QTest::mouseClick(widget.get(), Qt::LeftButton, {}, QPoint(50, 60));
    ASSERT_EQ(added.count(), 1);
    EXPECT_DOUBLE_EQ(added[0][0].toDouble(), clicked.latitude);
    EXPECT_DOUBLE_EQ(added[0][1].toDouble(), clicked.longitude);

    widget->stopTrackEditingMode();
    // After editing stops a click adds nothing, so the count stays at one.
    QTest::mouseClick(widget.get(), Qt::LeftButton, {}, QPoint(50, 60));
    EXPECT_EQ(added.count(), 1);
}

// Presses as the window system delivers them. One that leaves the platform's drag
// distance before its release pans the map and adds no track point, also when the
// pointer comes back to where it was pressed; within the distance it is a click.
TEST_F(MapWidgetInputTest, InEditingModeOnlyClicksAddTrackPoints)
{
    startEditing();
    QSignalSpy added(widget.get(), &CustMapViewWidget::sig_addTrackpoint);
    // Events go to the window, so they take Qt's window-system path, with its own mouse-button and
    // double-click handling, instead of being sent to the widget.
    QWindow* window = widget->windowHandle();
    // The platform's threshold; the cases are built from it so they hold on any platform.
    const int drag = QApplication::startDragDistance();
    const QPoint press(100, 100);
    const struct {
        const char* name;
        std::vector<QPoint> moves;
        QPoint release;
        bool adds;
        bool pans;
    } cases[] = {
        {"still", {}, press, true, false},
        {"shaking within the drag distance", {press + QPoint(drag - 1, 0)}, press + QPoint(0, drag - 1), true, false},
        {"pan", {{130, 120}, {160, 140}}, {160, 140}, false, true},
        {"pan back to the start", {{160, 140}, press}, press, false, false},
        {"released far away", {}, press + QPoint(3 * drag, 0), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = added.count();
        // Read before each case; earlier cases may have moved the map, which is why the release
        // place is also read only after the release.
        const MapCore::GeoPoint centre = position->getCenter();
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, press);
        for (const QPoint& to : c.moves)
            QTest::mouseMove(window, to);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, c.release);
        const MapCore::GeoPoint released = geoAt(c.release.x(), c.release.y());
        // ASSERT stops the loop on a wrong count, because the check below compares the last
        // emitted arguments.
        ASSERT_EQ(added.count(), before + (c.adds ? 1 : 0));
        if (c.adds) {
            EXPECT_DOUBLE_EQ(added.last()[0].toDouble(), released.latitude);
            EXPECT_DOUBLE_EQ(added.last()[1].toDouble(), released.longitude);
        }
        if (c.pans) {
            EXPECT_NE(position->getCenter(), centre) << "the map moved";
        }
    }
}

// A double click as the window system delivers it (press, release, double click,
// release) zooms; the point its first click added is taken back and its last release
// adds none. A right double click takes nothing back.
TEST_F(MapWidgetInputTest, DoubleClickInEditingModeTakesBackItsFirstClick)
{
    startEditing();
    QSignalSpy added(widget.get(), &CustMapViewWidget::sig_addTrackpoint);
    QSignalSpy takenBack(widget.get(), &CustMapViewWidget::sig_takeBackTrackpoint);
    QWindow* window = widget->windowHandle();

    // Press, release, double click and release arrive as the window system sends them; the double
    // click zooms to 13.
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(120, 90));
    EXPECT_EQ(position->getZoomLevel(), 13);
    ASSERT_EQ(added.count(), 1);
    ASSERT_EQ(takenBack.count(), 1);
    // The taken-back point has the same arguments as the point the first click added.
    EXPECT_EQ(takenBack[0], added[0]);

    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    EXPECT_EQ(added.count(), 2) << "the next click adds again";
    // A right double click zooms to 14 but neither adds nor takes back a point.
    QTest::mouseDClick(window, Qt::RightButton, Qt::NoModifier, QPoint(200, 150));
    EXPECT_EQ(position->getZoomLevel(), 14);
    EXPECT_EQ(added.count(), 2);
    EXPECT_EQ(takenBack.count(), 1) << "the left click before it stays";
}

TEST_F(MapWidgetInputTest, WaypointDraggedInEditingModeMovesAndIsOpenedForEditing)
{
    startEditing();
    // The pin's point is at (200, 150); its body is drawn above it, so hits are tested 10 px
    // higher.
    const std::shared_ptr<MapTrack::TrackWayPoint> waypoint = editedWaypointAt(200, 150);
    std::shared_ptr<MapTrack::TrackWayPoint> edited;
    QObject::connect(widget.get(), &CustMapViewWidget::sig_editWaypoint,
                     [&](std::shared_ptr<MapTrack::TrackWayPoint> wp) { edited = wp; });
    const MapCore::GeoPoint centreBefore = position->getCenter();
    ASSERT_TRUE(waitForItemAt(200, 140));

    // The pin stands on its point: grab it by its body.
    sendMouse(widget.get(), QEvent::MouseButtonPress, {200, 140}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(widget.get(), QEvent::MouseMove, {250, 160}, Qt::NoButton, Qt::LeftButton);
    sendMouse(widget.get(), QEvent::MouseMove, {300, 180}, Qt::NoButton, Qt::LeftButton);
    const MapCore::GeoPoint drop = geoAt(300, 180);
    // The waypoint already carries the geo point under the pointer after the second move, before
    // the release.
    EXPECT_DOUBLE_EQ(waypoint->latitude, drop.latitude);
    EXPECT_DOUBLE_EQ(waypoint->longitude, drop.longitude);
    sendMouse(widget.get(), QEvent::MouseButtonRelease, {300, 180}, Qt::LeftButton, Qt::NoButton);

    // The release emits sig_editWaypoint with the same waypoint object that was dragged.
    EXPECT_EQ(edited, waypoint);
    // The map did not move with the pin.
    EXPECT_EQ(position->getCenter(), centreBefore);
}

TEST_F(MapWidgetInputTest, WaypointClickedOutsideEditingShowsItsNameAndDescription)
{
    auto track = std::make_shared<MapTrack::GpsTrack>();
    const MapCore::GeoPoint point = geoAt(200, 150);
    auto waypoint = std::make_shared<MapTrack::TrackWayPoint>(point.latitude, point.longitude, 0.0f, 0, "Hütte",
                                                              "Open daily", -1, true);
    track->waypoints.push_back(waypoint);
    auto paint = std::make_shared<MapGenerator::AGGPaint>();
    // The track is only displayed, not edited; the false and nullptr arguments are passed as they
    // stand.
    widget->getTrackManager()->displayTrack(track, pinBitmap(), paint, false, nullptr);
    const MapCore::GeoPoint centreBefore = position->getCenter();
    ASSERT_TRUE(waitForItemAt(200, 140));

    // The click hits the pin's body, 10 px above its point.
    QTest::mouseClick(widget.get(), Qt::LeftButton, {}, QPoint(200, 140));
    const auto boxes = GuiTestEnvironment::dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Waypoint");
    EXPECT_EQ(boxes[0].icon, QMessageBox::Information);
    // The box reads "Name: " and the name, then a line break and the description.
    EXPECT_EQ(boxes[0].text, QString::fromUtf8("Name: Hütte\nOpen daily"));
    EXPECT_EQ(position->getCenter(), centreBefore);

    // In editing mode a waypoint of another track is not grabbed: the click adds a point.
    startEditing();
    QSignalSpy added(widget.get(), &CustMapViewWidget::sig_addTrackpoint);
    QTest::mouseClick(widget.get(), Qt::LeftButton, {}, QPoint(200, 140));
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(GuiTestEnvironment::dialogs().ofKind(FakeModalDialogs::Kind::MessageBox).size(), 1u);
}

} // namespace
