// The map widget offscreen: what it paints (grabbed pixels), how repaint requests of the
// engine threads reach it, and how its online requests end.
#include "app/CGlobalSettings.h"
#include "app/CustMapViewWidget.h"
#include "app/support/FakeModalDialogs.h"
#include "app/support/GuiTestEnvironment.h"
#include "app/support/SampleTileDatabase.h"
#include "canvas/AGGBitmap.h"
#include "canvas/AGGPaint.h"
#include "core/CoreMutexLocker.h"
#include "core/GpsTrack.h"
#include "core/MapPosition.h"
#include "core/MapSettings.h"
#include "core/MercatorProjection.h"
#include "core/Tile.h"
#include "core/TrackPoint.h"
#include "core/TrackSegment.h"
#include "mapview/AbstractMapWorker.h"
#include "mapview/CircleOverlay.h"
#include "mapview/FrameBuffer.h"
#include "mapview/JobQueue.h"
#include "mapview/ListOverlay.h"
#include "mapview/MapScaleBar.h"
#include "mapview/MapViewPosition.h"
#include "mapview/OverlayController.h"
#include "mapview/QHttpDownloader.h"
#include "trackreader/TrackManager.h"
#include "mapview/support/FakeMapJobProcessor.h"
#include "mapview/support/TestHttpServer.h"

#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <thread>

using AppTest::FakeModalDialogs;
using AppTest::GuiTestEnvironment;
using MapGenerator::MapJobProcessor;
using MapGeneratorTest::TestHttpServer;

namespace {


// Counts the repaint requests that reach it and the paints it gets.
class CountingWidget : public CustMapViewWidget {
public:
    // The engine threads call postInvalidate of this object: they are joined while it is
    // still whole.
    ~CountingWidget() override { MapGenerator::MapView::destroy(); }

    void postInvalidate() override
    {
        ++requests;
        CustMapViewWidget::postInvalidate();
    }
    std::atomic<int> requests{0};
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        CustMapViewWidget::paintEvent(event);
    }
};

QColor tileColour(int64_t x, int64_t y)
{
    return AppTest::SampleTileDatabase::colourOf(x, y);
}

QColor pixelAt(QWidget& widget, int x, int y)
{
    return widget.grab().toImage().pixelColor(x, y);
}

bool sameRgb(const QColor& a, const QColor& b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string describe(const QColor& colour)
{
    return colour.name().toStdString();
}

class MapWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        GuiTestEnvironment::clearSettingsStore();
        GuiTestEnvironment::seedSettings(GuiTestEnvironment::closedServerBase());
    }

    void TearDown() override
    {
        widget.reset();
        CGlobalSettings::destroyInstance();
        GuiTestEnvironment::clearSettingsStore();
        GuiTestEnvironment::seedSettings(GuiTestEnvironment::closedServerBase());
    }

    // Settings loaded with the scale factor and the view placed so that the top-left
    // corner of tile (tileX, tileY) is the view centre; then a shown widget.
    void makeWidget(float scaleFactor, int width, int height, int64_t tileX, int64_t tileY, uint8_t zoom)
    {
        {
            QSettings settings{QString::fromLatin1(CGlobalSettings::ORGANIZATION_NAME),
                               QString::fromLatin1(CGlobalSettings::APPLICATION_NAME)};
            settings.setValue("mapsettings/mapScaleFactor", scaleFactor);
            settings.setValue("mapsettings/persistentMapCache", false);
            settings.setValue("cacheDir", folder.path() + "/cache");
        }
        GuiTestEnvironment::restartSettings();
        MapCore::MapSettings::getInstance()->startMapPosition = std::make_shared<MapCore::MapPosition>(
            MapCore::GeoPoint(MapCore::MercatorProjection::tileYToLatitude(tileY, zoom),
                              MapCore::MercatorProjection::tileXToLongitude(tileX, zoom)),
            zoom);
        widget = std::make_unique<CountingWidget>();
        widget->resize(width, height);
        widget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    }

    bool openTiles(int64_t tileX, int64_t tileY, uint8_t zoom)
    {
        const std::string path = AppTest::SampleTileDatabase::write(
            folder.path() + QString("/tiles%1.sqlitedb").arg(++databases), tileX, tileY, zoom, 3);
        return widget->switchMapGenerator(MapJobProcessor::MAP_TYPE_SQLITE_TILES, -1, nullptr, path);
    }

    bool waitForPixel(int x, int y, const QColor& expected)
    {
        return QTest::qWaitFor([&] { return sameRgb(pixelAt(*widget, x, y), expected); }, GuiTestEnvironment::waitMs());
    }

    QTemporaryDir folder;
    int databases = 0;
    std::unique_ptr<CountingWidget> widget;
};

TEST_F(MapWidgetTest, WithoutMapOnlyTheBackgroundIsPainted)
{
    GuiTestEnvironment::restartSettings();
    widget = std::make_unique<CountingWidget>();
    widget->resize(320, 240);
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            ASSERT_EQ(image.pixel(x, y), qRgb(238, 238, 238)) << x << "," << y;
        }
    }
    // Input without a map changes nothing and does not fail.
    QTest::mouseClick(widget.get(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseDClick(widget.get(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::keyClick(widget.get(), Qt::Key_Plus);
    EXPECT_FALSE(widget->getMapViewPosition());
}

class MapWidgetScaleTest : public MapWidgetTest, public ::testing::WithParamInterface<float> {};

// Tiles land where the projection puts them, at 256 times the scale factor, and the
// scale bar is drawn at its corner over them.
TEST_P(MapWidgetScaleTest, SqliteTilesAndScaleBarLandAtTheirPixels)
{
    const float factor = GetParam();
    const int64_t tx = 2200;
    const int64_t ty = 1400;
    const uint8_t zoom = 12;
    makeWidget(factor, 1200, 600, tx, ty, zoom);
    ASSERT_TRUE(openTiles(tx, ty, zoom));
    const int cx = 600;
    const int cy = 300;
    const int tile = static_cast<int>(256 * factor);
    EXPECT_EQ(widget->frameBuffer->width, 1200);

    // Offsets from the centre, which is the top-left corner of tile (tx, ty).
    const int offsets[][2] = {{-20, -20}, {20, 20},  {250, 20}, {270, 20},   {500, 20},
                              {530, 20},  {20, 250}, {20, 270}, {-270, -20}, {-530, -200}};
    const auto tileAt = [&](int dx, int dy) {
        return tileColour(tx + static_cast<int64_t>(std::floor(double(dx) / tile)),
                          ty + static_cast<int64_t>(std::floor(double(dy) / tile)));
    };
    const auto allTilesShown = [&] {
        const QImage image = widget->grab().toImage();
        for (const auto& offset : offsets) {
            if (!sameRgb(image.pixelColor(cx + offset[0], cy + offset[1]), tileAt(offset[0], offset[1]))) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(QTest::qWaitFor(allTilesShown, GuiTestEnvironment::waitMs()));
    const QImage image = widget->grab().toImage();
    for (const auto& offset : offsets) {
        EXPECT_TRUE(sameRgb(image.pixelColor(cx + offset[0], cy + offset[1]), tileAt(offset[0], offset[1])))
            << offset[0] << "," << offset[1] << ": " << describe(image.pixelColor(cx + offset[0], cy + offset[1]));
    }

    // Scale bar: every opaque pixel of its bitmap shows at (5 s, h - 50 s - 5 s).
    ASSERT_TRUE(widget->mapScaleBar);
    const int left = static_cast<int>(5.0f * factor);
    const int top = static_cast<int>(600.0f - 50.0f * factor - 5.0f * factor);
    if (factor == 2.0f) {
        EXPECT_EQ(left, 10);
        EXPECT_EQ(top, 490);
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            MapCore::CoreMutexLocker lock(widget->mapScaleBar->mutex);
            return widget->mapScaleBar->getBitmap() != nullptr;
        },
        GuiTestEnvironment::waitMs()));
    const QImage painted = widget->grab().toImage();
    int opaque = 0;
    int matching = 0;
    {
        MapCore::CoreMutexLocker lock(widget->mapScaleBar->mutex);
        const std::shared_ptr<MapGenerator::AGGBitmap> bar = widget->mapScaleBar->getBitmap();
        const unsigned char* pixels = bar->getPixels();
        EXPECT_EQ(bar->getHeight(), static_cast<int>(50 * factor));
        for (int y = 0; y < bar->getHeight(); ++y) {
            for (int x = 0; x < bar->getWidth(); ++x) {
                const unsigned char* p = pixels + (y * bar->getWidth() + x) * 4;
                if (p[3] != 255) {
                    continue;
                }
                ++opaque;
                matching += sameRgb(painted.pixelColor(left + x, top + y), QColor(p[2], p[1], p[0]), 1);
            }
        }
    }
    EXPECT_GT(opaque, 50);
    EXPECT_EQ(matching, opaque);
}

INSTANTIATE_TEST_SUITE_P(Factors, MapWidgetScaleTest, ::testing::Values(1.0f, 2.0f));

// Overlays (tracks, waypoints) are painted from zoom level 4 on, not at level 3.
TEST_F(MapWidgetTest, OverlaysArePaintedFromZoomFour)
{
    const int64_t tx = 8;
    const int64_t ty = 5;
    makeWidget(1.0f, 400, 300, tx, ty, 4);
    ASSERT_TRUE(openTiles(tx, ty, 4));
    const MapCore::GeoPoint centre = widget->getMapViewPosition()->getCenter();

    auto paint = std::make_shared<MapGenerator::AGGPaint>();
    paint->setStyle(MapRenderTheme::RenderDefs::Style::FILL);
    paint->setColor(static_cast<int>(0xFF0000FFu));
    auto overlay = std::make_shared<MapGenerator::ListOverlay>();
    overlay->items.push_back(std::make_shared<MapGenerator::CircleOverlay>(centre, 400000.0f, paint, paint));
    {
        MapCore::CoreMutexLocker lock(widget->overlayController->mutex);
        widget->overlays.push_back(overlay);
    }
    widget->overlayController->requestRedraw();
    ASSERT_TRUE(waitForPixel(200, 150, Qt::red)) << describe(pixelAt(*widget, 200, 150));

    widget->getMapViewPosition()->setZoomLevel(3);
    // The overlay thread draws the circle at level 3 as well; the widget leaves it out.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            MapCore::CoreMutexLocker lock(widget->overlayController->mutex);
            const auto& bitmap = widget->overlayController->frontBitmap;
            if (!widget->overlayController->hasPicture() || widget->getMapViewPosition()->getZoomLevel() != 3) {
                return false;
            }
            const unsigned char* p = bitmap->getPixels() + (150 * bitmap->getWidth() + 200) * 4;
            return p[2] == 255 && p[3] == 255;
        },
        GuiTestEnvironment::waitMs()));
    QTest::qWait(50);
    EXPECT_FALSE(sameRgb(pixelAt(*widget, 200, 150), Qt::red));
}

// Saving and printing take the map as the widget shows it: the same pixels, the track's
// anti-aliased edges and the scale bar included.
TEST_F(MapWidgetTest, SavedMapIsThePaintedMap)
{
    const int64_t tx = 2200;
    const int64_t ty = 1400;
    makeWidget(1.0f, 400, 300, tx, ty, 12);
    ASSERT_TRUE(openTiles(tx, ty, 12));
    MapCore::GeoPoint corner[2] = {widget->getMapViewPosition()->getGeoPointForPosition(60, 40, false),
                                   widget->getMapViewPosition()->getGeoPointForPosition(330, 250, false)};
    auto segment = std::make_shared<MapTrack::TrackSegment>();
    for (const MapCore::GeoPoint& point : {corner[0], MapCore::GeoPoint(corner[0].latitude, corner[1].longitude),
                                           corner[1]}) {
        segment->addTrackPoint(std::make_shared<MapTrack::TrackPoint>(point.latitude, point.longitude, 0.0f, 0, 0.0f,
                                                                      int16_t(0), 0.0f, int64_t(-1)));
    }
    auto track = std::make_shared<MapTrack::GpsTrack>();
    track->segments.push_back(segment);
    auto paint = std::make_shared<MapGenerator::AGGPaint>();
    paint->setStyle(MapRenderTheme::RenderDefs::Style::STROKE);
    paint->setColor(static_cast<int>(0x0000FFFFu));
    paint->setStrokeWidth(4.5f);
    widget->getTrackManager()->displayTrack(track, nullptr, paint, false, nullptr);

    const auto rgb = [](const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); };
    const auto saved = [&] {
        const std::shared_ptr<MapGenerator::AGGBitmap> bitmap = widget->getMapAsImage();
        return bitmap ? rgb(QImage(bitmap->getPixels(), bitmap->getWidth(), bitmap->getHeight(),
                                   bitmap->getWidth() * 4, QImage::Format_ARGB32))
                      : QImage();
    };
    // Tiles, track and scale bar drawn, and nothing moving: both pictures agree.
    const QColor background(238, 238, 238);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage shown = rgb(widget->grab().toImage());
            return shown.pixelColor(200, 40) == QColor(0, 0, 255) && shown.pixelColor(200, 150) != background;
        },
        GuiTestEnvironment::waitMs()))
        << describe(pixelAt(*widget, 200, 40)) << " " << describe(pixelAt(*widget, 200, 150));
    int differing = 0;
    // Waits for the two to agree; the count below says how far apart they stayed.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            const QImage shown = rgb(widget->grab().toImage());
            const QImage image = saved();
            differing = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    differing += image.isNull() || shown.pixel(x, y) != image.pixel(x, y) ? 1 : 0;
            return differing == 0;
        },
        GuiTestEnvironment::waitMs()));
    EXPECT_EQ(differing, 0) << "pixels that differ";
    const QImage shown = rgb(widget->grab().toImage());
    const QColor tile = tileColour(tx, ty - 1);
    int edges = 0;
    for (int y = 30; y < 50; ++y) {
        const QColor colour = shown.pixelColor(250, y);
        edges += colour != QColor(0, 0, 255) && !sameRgb(colour, tile, 0) ? 1 : 0;
    }
    EXPECT_GT(edges, 0) << "the track's edges are blended over the tiles";
    int dark = 0;
    for (int y = 300 - 5 - MapGenerator::MapScaleBar::BITMAP_HEIGHT; y < 295; ++y) {
        for (int x = 5; x < 5 + MapGenerator::MapScaleBar::BITMAP_WIDTH; ++x) {
            const QColor colour = shown.pixelColor(x, y);
            dark += colour.red() < 60 && colour.green() < 60 && colour.blue() < 60 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 20) << "the scale bar";
}

// Tile completions arrive from the worker thread in bursts; while the GUI thread is busy
// they pile up as queued requests, and the event loop then paints once for all of them.
TEST_F(MapWidgetTest, ThousandTileCompletionsAreCoalescedIntoFewPaints)
{
    makeWidget(1.0f, 1024, 768, 2000, 2000, 12);
    // Tiles are not written to disk: the test is about the way to the screen.
    MapCore::MapSettings::getInstance()->diskCacheCapacity = 0;
    ASSERT_TRUE(openTiles(2000, 2000, 12));
    auto fake = std::make_shared<MapGeneratorTest::FakeMapJobProcessor>(MapJobProcessor::MAP_TYPE_SQLITE_TILES);
    widget->onPause();
    widget->mapJobProcessor = fake;
    const std::shared_ptr<MapGenerator::AbstractMapWorker> worker = widget->mapWorker;
    worker->setDatabaseRenderer(fake);
    widget->onResume();

    // Only a bound for a failing test: under the sanitizers on a loaded machine the
    // thousand tiles take far longer than on a quiet one.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int bursts = 0;
    while (fake->executedJobs.load() < 1000 && std::chrono::steady_clock::now() < giveUp) {
        widget->getMapViewPosition()->moveCenter(1024.0f, 0.0f);
        widget->redraw();
        // The GUI thread stays away from its event loop until the worker has drawn
        // every queued tile. An empty queue only says that the last tile was taken; the
        // worker parks after the step that draws it, so once it is parked that tile's
        // repaint request is made.
        while (!widget->jobQueue->isEmpty() && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        worker->pause();
        worker->awaitPausing();
        // One short turn of the event loop takes all the requests of the burst. The
        // worker stays parked meanwhile, so that no request of it can come late.
        const int paintsBefore = widget->paints;
        QTest::qWait(5);
        EXPECT_LE(widget->paints - paintsBefore, 2);
        worker->proceed();
        ++bursts;
    }
    EXPECT_GE(fake->executedJobs.load(), 1000);
    EXPECT_GE(widget->requests.load(), 1000);
    EXPECT_LE(widget->paints, 3 * bursts + 5);
    // The last tiles are on the screen.
    const MapCore::GeoPoint point = widget->getMapViewPosition()->getGeoPointForPosition(532.0f, 404.0f, false);
    const int64_t x = MapCore::MercatorProjection::longitudeToTileX(point.longitude, 12);
    const int64_t y = MapCore::MercatorProjection::latitudeToTileY(point.latitude, 12);
    unsigned char expected[4];
    MapGeneratorTest::FakeMapJobProcessor::pixelOf(MapCore::Tile(x, y, 12), expected);
    EXPECT_TRUE(waitForPixel(532, 404, QColor(expected[2], expected[1], expected[0])))
        << describe(pixelAt(*widget, 532, 404));
}

TEST_F(MapWidgetTest, StatusTextShowsZoomAndPositionUnderThePointer)
{
    makeWidget(1.0f, 400, 300, 2200, 1400, 12);
    ASSERT_TRUE(openTiles(2200, 1400, 12));
    QLabel label;
    widget->statusLabel = &label;
    widget->getMapViewPosition()->setCenter(MapCore::GeoPoint(48.13715471234, 11.5753822));
    widget->updateMouseStatusInfo(-1, -1);
    EXPECT_EQ(label.text(), "Zoom: 12, Lat: 48.137154712, Lon: 11.5753822");

    // Keys write the status for the centre too.
    label.clear();
    QTest::keyClick(widget.get(), Qt::Key_Shift);
    EXPECT_TRUE(label.text().startsWith("Zoom: 12, Lat: 48.137154712"));

    // Near the zero lines in plain decimals, never in e-notation.
    widget->getMapViewPosition()->setCenter(MapCore::GeoPoint(5.3644180298e-06, -1e-7));
    widget->updateMouseStatusInfo(-1, -1);
    EXPECT_EQ(label.text(), "Zoom: 12, Lat: 0.0000053644, Lon: -0.0000001");
}

class MapWidgetRequestTest : public MapWidgetTest {
protected:
    void SetUp() override
    {
        MapWidgetTest::SetUp();
        ASSERT_TRUE(server.start());
        GuiTestEnvironment::seedSettings(server.url(""));
        makeWidget(1.0f, 400, 300, 2200, 1400, 12);
        ASSERT_TRUE(openTiles(2200, 1400, 12));
        widget->downloader()->setTimeout(3000);
    }

    bool waitForIdle()
    {
        return QTest::qWaitFor([&] { return widget->pendingRequest() == CustMapViewWidget::None; },
                               GuiTestEnvironment::waitMs());
    }

    TestHttpServer server;
};

TEST_F(MapWidgetRequestTest, FailedRequestsWarnThroughTheSeam)
{
    server.setDefaultResponse(TestHttpServer::status(500));
    const struct {
        std::function<void()> start;
        CustMapViewWidget::RequestKind kind;
        QString text;
    } cases[] = {
        {[&] { widget->searchForLocation("Munich", false); }, CustMapViewWidget::PlaceSearch,
         "Error while searching: the server answered 500."},
        {[&] { widget->checkForAppUpdates(160); }, CustMapViewWidget::UpdateCheck,
         "Error while checking for updates: the server answered 500."},
        {[&] { widget->slot_whatIsHereQuery(); }, CustMapViewWidget::ReverseGeocoding,
         "Error while querying: the server answered 500."},
    };
    FakeModalDialogs& dialogs = GuiTestEnvironment::dialogs();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        dialogs.reset();
        c.start();
        EXPECT_EQ(widget->pendingRequest(), c.kind);
        ASSERT_NE(widget->progressDialog(), nullptr);
        EXPECT_TRUE(widget->progressDialog()->isVisible());
        EXPECT_EQ(widget->progressDialog()->windowModality(), Qt::WindowModal);
        ASSERT_TRUE(waitForIdle());
        EXPECT_EQ(widget->progressDialog(), nullptr);
        const auto boxes = dialogs.ofKind(FakeModalDialogs::Kind::MessageBox);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
        EXPECT_EQ(boxes[0].title, "Error");
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].parent, widget.get());
    }
    // The requests went to the configured services.
    ASSERT_EQ(server.requestCount(), 3);
    EXPECT_TRUE(server.requests()[0].path.startsWith("/search?format=json&q=Munich&limit=20"));
    EXPECT_EQ(server.requests()[1].path, "/updates/mac.txt");
    EXPECT_TRUE(server.requests()[2].path.startsWith("/reverse?format=json&lat="));
}

TEST_F(MapWidgetRequestTest, CancelledRequestShowsNothingAndTheNextOneRuns)
{
    TestHttpServer::Response stalled;
    stalled.stall = true;
    server.setDefaultResponse(stalled);
    widget->searchForLocation("Munich", false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount() == 1; }, GuiTestEnvironment::waitMs()));
    ASSERT_NE(widget->progressDialog(), nullptr);
    QPushButton* cancel = widget->progressDialog()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_EQ(widget->pendingRequest(), CustMapViewWidget::None);
    EXPECT_EQ(widget->progressDialog(), nullptr);

    server.releaseStalled(TestHttpServer::status(500));
    QTest::qWait(200);
    EXPECT_TRUE(GuiTestEnvironment::dialogs().interactions.empty());

    // The downloader takes the next request; its failure is reported.
    server.setDefaultResponse(TestHttpServer::status(404));
    widget->checkForAppUpdates(160);
    ASSERT_TRUE(waitForIdle());
    const auto boxes = GuiTestEnvironment::dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error while checking for updates: the server answered 404.");
}

// The widget joins the engine threads in its own destructor, while tiles are still being
// drawn and repaints requested.
TEST_F(MapWidgetTest, DestroyedWhileTheEngineWorks)
{
    for (int round = 0; round < 3; ++round) {
        makeWidget(1.0f, 300, 300, 2200, 1400, 12);
        ASSERT_TRUE(openTiles(2200, 1400, 12));
        widget->getMapViewPosition()->moveCenter(100.0f, 50.0f);
        widget->redraw();
        widget.reset();
        QTest::qWait(1);
    }
}

} // namespace
