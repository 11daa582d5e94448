// Pictures for a person to look at: the map widget and the dialog seam's own boxes and
// dialogs as the screen shows them. Run under a virtual X server (xvfb-run, platform
// xcb), since the offscreen platform grabs an empty screen. Writes PNG files below the
// test output folder's app/.
#include "app/CGlobalSettings.h"
#include "app/CustMapViewWidget.h"
#include "app/ModalDialogs.h"
#include "app/support/GuiTestEnvironment.h"
#include "app/support/SampleTileDatabase.h"
#include "canvas/AGGPaint.h"
#include "core/CoreMutexLocker.h"
#include "core/MapPosition.h"
#include "core/MapSettings.h"
#include "core/MercatorProjection.h"
#include "mapview/CircleOverlay.h"
#include "mapview/ListOverlay.h"
#include "mapview/MapViewPosition.h"
#include "mapview/OverlayController.h"
#include "trackreader/TrackFileSupport.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using AppTest::GuiTestEnvironment;

namespace {

// Builds the folder from the TESSELIN_TEST_OUTPUT_DIR compile definition and creates it on every
// call; a failed mkpath shows up later as a failed save in grabScreen.
QString outputFolder()
{
    const QString folder = QStringLiteral(TESSELIN_TEST_OUTPUT_DIR) + "/app";
    QDir().mkpath(folder);
    return folder;
}

// True only when the platform is not the offscreen one and a primary screen exists.
bool onRealScreen()
{
    return QGuiApplication::platformName() != "offscreen" && QGuiApplication::primaryScreen();
}

void grabScreen(const QString& name)
{
    // The short wait lets pending paint events run, so the picture shows the latest state.
    QTest::qWait(150);
    // Window id 0 makes Qt grab the whole screen, so dialogs and menus outside the test window are
    // in the picture too.
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    EXPECT_FALSE(shot.isNull());
    // The file name is added to the failure message so a failed save says which picture was lost.
    EXPECT_TRUE(shot.save(outputFolder() + "/" + name + ".png")) << name.toStdString();
}

// Runs a modal interaction of the Qt implementation; once it is on the screen, grabs the
// screen and closes what is open.
void grabWhileModal(const QString& name, const std::function<void()>& interaction)
{
    // Takes the fake out of the seam for the length of the interaction, so the call reaches the
    // real dialogs; the returned fake is put back at the end.
    std::unique_ptr<ModalDialogs> fake = ModalDialogs::install(nullptr);
    // The timer is queued before the interaction starts because the interaction blocks in its own
    // event loop; after 300 ms the timer fires inside that loop. Closing the open window ends that
    // loop, so the interaction returns and the fake can be reinstalled.
    QTimer::singleShot(300, [name] {
        grabScreen(name);
        // A context menu is a popup rather than a modal widget, so popups are closed first and
        // then any modal box.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
        }
    });
    interaction();
    // Puts the fake back so later tests in the process see the fake again.
    ModalDialogs::install(std::move(fake));
}

// Every test here is skipped unless onRealScreen holds, so the suite passes without pictures on
// the offscreen platform.
class Screenshots : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!onRealScreen()) {
            GTEST_SKIP() << "needs a real (virtual) screen: run under xvfb-run with QT_QPA_PLATFORM=xcb";
        }
    }
};

TEST_F(Screenshots, DialogSeamBoxes)
{
    QWidget window;
    window.setWindowTitle("Tesselin Map Viewer");
    window.resize(640, 400);
    window.move(40, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Each picture is its own modal run, so one box is open at a time and is closed before the
    // next is built.
    grabWhileModal("seam_warning", [&] {
        ModalDialogs::instance().warning(&window, "Error",
                                         "Error while searching. Note that an internet connection is required.");
    });
    grabWhileModal("seam_warning_track_too_many_points", [&] {
        ModalDialogs::instance().warning(
            &window, "Error",
            "Error loading track!\n\n"
                + QString::fromStdString(MapTrack::TrackFileSupport::tooManyPointsReason("/home/user/month.kmz")));
    });
    grabWhileModal("seam_information",
                   [&] { ModalDialogs::instance().information(&window, "Search", "Nothing found."); });
    grabWhileModal("seam_question", [&] {
        ModalDialogs::instance().question(&window, "Download update",
                                          "An update has been found. Do you want to download the update now?");
    });
    grabWhileModal("seam_what_is_here", [&] {
        // A hand-built box with no parent, whose Yes and No buttons carry replaced labels, as a
        // caller with its own button texts would build it.
        ModalDialogs::MessageBox box;
        box.icon = QMessageBox::Information;
        box.title = "What is here?";
        box.text = "Marienplatz, Altstadt-Lehel, München, Bayern, 80331, Deutschland";
        box.buttons = QMessageBox::Yes | QMessageBox::No;
        box.buttonTexts = {{QMessageBox::Yes, "Close"}, {QMessageBox::No, "Add as waypoint"}};
        box.windowFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;
        ModalDialogs::instance().showMessageBox(box);
    });
    grabWhileModal("seam_get_text", [&] {
        bool ok = false;
        // The answer and ok are ignored because the timer closes the dialog anyway.
        ModalDialogs::instance().getText(&window, "Location on map", "Latitude/Longitude", QLineEdit::Normal,
                                         "48.1372;11.5754", &ok,
                                         Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint |
                                             Qt::CustomizeWindowHint);
    });
}

TEST_F(Screenshots, MapWidget)
{
    // The tile database and the map cache both live here and are removed when the test ends.
    QTemporaryDir folder;
    {
        // The QSettings object lives only in this block, so its changes are written before
        // restartSettings makes the global settings read the store again.
        QSettings settings{QString::fromLatin1(CGlobalSettings::ORGANIZATION_NAME),
                           QString::fromLatin1(CGlobalSettings::APPLICATION_NAME)};
        settings.setValue("mapsettings/persistentMapCache", false);
        settings.setValue("cacheDir", folder.path() + "/cache");
    }
    GuiTestEnvironment::restartSettings();
    const int64_t tx = 2176;
    const int64_t ty = 1420;
    // Tile rows grow southward, so the latitude of row 1420 minus 0.02 and the longitude of column
    // 2176 plus 0.03 move the start point south and east of that tile's north-west corner, into
    // the tile that the sample database holds at zoom 12.
    MapCore::MapSettings::getInstance()->startMapPosition = std::make_shared<MapCore::MapPosition>(
        MapCore::GeoPoint(MapCore::MercatorProjection::tileYToLatitude(ty, 12) - 0.02,
                          MapCore::MercatorProjection::tileXToLongitude(tx, 12) + 0.03),
        12);

    QWidget window;
    window.setWindowTitle("Tesselin Map Viewer");
    window.move(40, 40);
    CustMapViewWidget* map = new CustMapViewWidget(&window);
    QLabel* status = new QLabel(&window);
    map->setGeometry(0, 0, 800, 500);
    status->setGeometry(8, 502, 784, 24);
    map->statusLabel = status;
    window.resize(800, 528);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The map switches to the sample database written for the same tile and zoom; if the switch
    // fails, the test stops before any picture is taken.
    ASSERT_TRUE(map->switchMapGenerator(MapGenerator::MapJobProcessor::MAP_TYPE_SQLITE_TILES, -1, nullptr,
                                        AppTest::SampleTileDatabase::write(folder.path() + "/tiles.sqlitedb", tx,
                                                                           ty, 12, 3)));

    auto paint = std::make_shared<MapGenerator::AGGPaint>();
    paint->setStyle(MapRenderTheme::RenderDefs::Style::FILL);
    // The colour is written as an unsigned literal and cast because setColor takes an int.
    paint->setColor(static_cast<int>(0xE0302090u));
    auto overlay = std::make_shared<MapGenerator::ListOverlay>();
    // One circle at the current map centre, with the same paint for both paint arguments.
    overlay->items.push_back(std::make_shared<MapGenerator::CircleOverlay>(
        map->getMapViewPosition()->getCenter(), 1500.0f, paint, paint));
    {
        // The overlays list is changed only while holding the overlay controller's mutex, and the
        // redraw is requested after the lock is released.
        MapCore::CoreMutexLocker lock(map->overlayController->mutex);
        map->overlays.push_back(overlay);
    }
    map->overlayController->requestRedraw();
    map->updateMouseStatusInfo(-1, -1);
    // Gives the tiles and the overlay time to render before the picture.
    QTest::qWait(1500);
    grabScreen("map_widget");

    // The progress dialog is shown, grabbed and hidden again before the context menu is opened.
    map->createProgessDialog("Searching...",
                             "Searching location information from remote server. This can take a few seconds...");
    grabScreen("map_widget_busy");
    map->hideProgressDialog();

    grabWhileModal("map_widget_context_menu", [&] {
        // The menu is owned here and destroyed once execMenu returns after the timer closes it;
        // its position is widget point (300, 200) mapped to screen coordinates.
        const std::unique_ptr<QMenu> menu = map->createContextMenu();
        ModalDialogs::instance().execMenu(menu.get(), map->mapToGlobal(QPoint(300, 200)));
    });
    window.close();
}

} // namespace
