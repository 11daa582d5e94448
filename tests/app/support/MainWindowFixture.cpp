/*
 * Supports tests that drive the whole main window. The helpers write a one-area map and a
 * one-colour theme, and the fixture seeds the settings store, starts the window and polls the map
 * view until what a test waits for appears. SetUp empties the store before any window exists, and
 * TearDown ends the window before the settings. The shared fixture moves one static window into
 * each test's window member and back, and its TearDown replaces the base one.
 */
#include "app/support/MainWindowFixture.h"

#include "app/SettingsKeys.h"
#include "app/support/SampleTileDatabase.h"
#include "canvas/AGGBitmap.h"
#include "core/MercatorProjection.h"
#include "mapreader/support/MapFileWriter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <cstdlib>
#include <string>

namespace AppTest {

bool nearColour(QRgb a, QRgb b, int tolerance)
{
    // Red, green and blue only, with alpha ignored: 0xd02020 against 0xd5241c differs by 5, 4 and
    // 4 and passes.
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QString writeOneAreaMap(const QString& path, const MapCore::GeoPoint& centre)
{
    using MapCore::GeoPoint;
    using TesselinTest::MapFileSpec;
    using TesselinTest::WaySpec;
    // E.g. a centre at 47.1, 9.5 gives south 47.09, north 47.11, west 9.485 and east 9.515.
    const double s = centre.latitude - 0.01, n = centre.latitude + 0.01;
    const double w = centre.longitude - 0.015, e = centre.longitude + 0.015;
    MapFileSpec spec = MapFileSpec::simple(s, w, n, e, 14, 0, 21);
    spec.startPosition = centre;
    spec.startZoomLevel = 15;
    spec.wayTags = {"landuse=residential"};
    // The ring ends on its first point, giving the closed outline that the theme's area fill
    // needs.
    spec.ways.push_back(
        WaySpec::line({GeoPoint(s, w), GeoPoint(s, e), GeoPoint(n, e), GeoPoint(n, w), GeoPoint(s, w)}, {0}));
    EXPECT_TRUE(TesselinTest::MapFileWriter::writeToFile(spec, path.toStdString())) << path.toStdString();
    return path;
}

QString writeOneColourTheme(const QString& path, const QString& colour)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<rendertheme version=\"1\" map-background=\"%1\">\n"
                              "  <rule e=\"way\" k=\"landuse\" v=\"residential\">\n"
                              "    <area fill=\"%1\"/>\n"
                              "  </rule>\n"
                              "</rendertheme>\n")
                   .arg(colour)
                   .toUtf8());
    return path;
}

void MainWindowFixture::seed(const QList<QPair<QString, QVariant>>& values)
{
    QSettings store{QString::fromLatin1(CGlobalSettings::ORGANIZATION_NAME),
                    QString::fromLatin1(CGlobalSettings::APPLICATION_NAME)};
    for (const auto& value : values)
        store.setValue(value.first, value.second);
    store.sync();
}

void MainWindowFixture::seedTileDatabaseMap(const QString& folder, const MapCore::GeoPoint& centre, uint8_t zoom,
                                            int reach)
{
    const QDir dir(folder);
    // Tile numbers of the centre at `zoom`, so the written square surrounds the start.
    const std::string tiles =
        SampleTileDatabase::write(dir.filePath(QStringLiteral("tiles.sqlitedb")),
                                  MapCore::MercatorProjection::longitudeToTileX(centre.longitude, zoom),
                                  MapCore::MercatorProjection::latitudeToTileY(centre.latitude, zoom), zoom, reach);
    seed({{SettingsKeys::lastMapType.key(), 2},
          {SettingsKeys::lastMapDir.key(), QString::fromStdString(tiles)},
          {SettingsKeys::persistentMapCache.key(), false},
          {SettingsKeys::cacheDir.key(), dir.filePath(QStringLiteral("cache"))}});
}

void MainWindowFixture::startWindow(std::unique_ptr<MainWindow>& window, const QSize& size)
{
    window = std::make_unique<MainWindow>();
    if (size.isValid())
        window->resize(size);
    window->show();
    // ASSERT only returns from startWindow; a caller that goes on must check HasFatalFailure
    // itself.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

void MainWindowFixture::SetUp()
{
    ASSERT_TRUE(folder.isValid());
    // Clearing first means nothing a previous test stored survives; the seeded keys still need
    // restartSettings before start().
    GuiTestEnvironment::clearSettingsStore();
    GuiTestEnvironment::seedSettings(GuiTestEnvironment::closedServerBase());
}

void MainWindowFixture::TearDown()
{
    window.reset();
    CGlobalSettings::destroyInstance();
}

void MainWindowFixture::start()
{
    startWindow(window);
}

void MainWindowFixture::restart()
{
    // Order matters: the window ends before the store is loaded again, so the load sees anything
    // the ending window wrote.
    window.reset();
    GuiTestEnvironment::restartSettings();
    start();
}

QImage MainWindowFixture::shownMap()
{
    return mapView()->grab().toImage();
}

QImage MainWindowFixture::drawnMap()
{
    const std::shared_ptr<MapGenerator::AGGBitmap> bitmap = mapView()->getMapAsImage();
    if (!bitmap)
        return QImage();
    // Reads the bitmap as 32-bit ARGB rows of width*4 bytes; copy() gives the image its own
    // pixels, since the bitmap may go once the shared_ptr is released on return.
    return QImage(bitmap->getPixels(), bitmap->getWidth(), bitmap->getHeight(), bitmap->getWidth() * 4,
                  QImage::Format_ARGB32)
        .copy();
}

bool MainWindowFixture::waitForShownMap(const std::function<bool(const QImage&)>& accept)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < GuiTestEnvironment::waitMs()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (accept(shownMap()))
            return true;
        QTest::qWait(20);
    }
    return false;
}

bool MainWindowFixture::waitForSteadyMap(const std::function<bool(const QImage&)>& accept, int steadyChecks)
{
    QElapsedTimer timer;
    timer.start();
    QImage last;
    int unchanged = 0;
    while (timer.elapsed() < GuiTestEnvironment::waitMs()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        const QImage now = drawnMap();
        // Grows only while the look is non-null, unchanged and accepted. With steadyChecks 1, two
        // equal looks 100 ms apart are needed, the first only filling `last`.
        unchanged = !now.isNull() && now == last && accept(now) ? unchanged + 1 : 0;
        if (unchanged >= steadyChecks)
            return true;
        last = now;
        QTest::qWait(100);
    }
    return false;
}

bool MainWindowFixture::waitForIdle()
{
    return QTest::qWaitFor([&] { return mapView()->pendingRequest() == CustMapViewWidget::None; },
                           GuiTestEnvironment::waitMs());
}

std::unique_ptr<MainWindow> SharedMainWindowFixture::s_window;

void SharedMainWindowFixture::startSuiteWindow(const QSize& size)
{
    GuiTestEnvironment::restartSettings();
    startWindow(s_window, size);
}

void SharedMainWindowFixture::TearDownTestSuite()
{
    s_window.reset();
    CGlobalSettings::destroyInstance();
}

void SharedMainWindowFixture::SetUp()
{
    // Empty if the suite's start failed, so each test then fails here.
    window = std::move(s_window);
    ASSERT_TRUE(window) << "the suite's window did not start";
}

void SharedMainWindowFixture::TearDown()
{
    // Hands the window back instead of ending it; the base TearDown does not run, so the settings
    // stay too.
    s_window = std::move(window);
}

} // namespace AppTest
