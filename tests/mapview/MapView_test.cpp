// The assembled map view without a window: engines built for map files, tile databases
// and online sources and torn down again, themes, the view as an image, settings, the
// waypoint and bookmark entry points and the view's own pointer handling.
#include "canvas/AGGBitmap.h"
#include "canvas/Agg2D.h"
#include "core/CoreMutexLocker.h"
#include "core/GpsTrack.h"
#include "core/MapSettings.h"
#include "core/TrackPoint.h"
#include "core/TrackWayPoint.h"
#include "mapreader/FileOpenResult.h"
#include "mapreader/support/MapTestData.h"
#include "core/DownloadMapSource.h"
#include "mapview/AbstractMapWorker.h"
#include "mapview/BookmarksOverlay.h"
#include "mapview/DownloadMapRenderer.h"
#include "mapview/FileSystemTileCache.h"
#include "mapview/FrameBuffer.h"
#include "mapview/InMemoryTileCache.h"
#include "mapview/JobQueue.h"
#include "mapview/LocationOverlay.h"
#include "mapview/MapScaleBar.h"
#include "mapview/MapViewPosition.h"
#include "mapview/MapViewProjection.h"
#include "mapview/Overlay.h"
#include "mapview/OverlayController.h"
#include "mapview/OverlayItem.h"
#include "mapview/TrackManagerInterface.h"
#include "mapview/support/CoreApplication.h"
#include "mapview/support/Eventually.h"
#include "mapview/support/TestHttpServer.h"
#include "mapview/support/TestMapView.h"
#include "renderer/JobParameters.h"
#include "renderer/support/RenderTestSupport.h"
#include "renderer/support/TileDatabaseWriter.h"
#include "rendertheme/XmlRenderTheme.h"
#include "rendertheme/support/ScopedMapSettings.h"
#include "rendertheme/support/TemporaryThemeFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <thread>

using namespace MapGenerator;
using MapGeneratorTest::eventually;
using MapGeneratorTest::Pixels;
using MapGeneratorTest::Rgba;
using MapGeneratorTest::TestMapView;
using MapGeneratorTest::TileDatabaseWriter;
using MapGeneratorTest::TileRow;

namespace {

// Colour of view pixels that no tile has covered. Tests count it: zero such pixels means every
// pixel came from a rendered or downloaded tile, and all 128 × 128 of them means the view shows
// only background.
const Rgba VIEW_BACKGROUND{238, 238, 255, 238};
// The one colour of every tile image that tileDatabase() writes, so a view fully covered from that
// database has exactly width × height pixels of it.
const Rgba TILE_COLOUR{30, 140, 60, 255};

// Bounds how long OverlayAwaitingStop::draw waits, in milliseconds. Without the environment
// variable the bound is 20000. A value atoi cannot read gives 0, which ends that wait at once.
int timeoutMs()
{
    const char* value = std::getenv("TESSELIN_TEST_TIMEOUT_MS");
    return value != nullptr ? std::atoi(value) : 20000;
}

// A minimal theme: a ground colour, a line for every highway way, and a fill for closed water
// ways. The fixture writes it to a temporary file and makes it the default theme.
// RealMapFileFillsTheViewWithRenderedTiles counts its ground and road colours in the picture.
const char* const kTheme = R"(<?xml version="1.0" encoding="UTF-8"?>
<rendertheme xmlns="http://mapsforge.org/renderTheme" version="1" map-background="#F0E0D0">
  <rule e="way" k="highway" v="*">
    <line stroke="#802020" stroke-width="2"/>
  </rule>
  <rule e="way" k="natural" v="water" closed="yes">
    <area fill="#2040C0"/>
  </rule>
</rendertheme>
)";

// The track manager as the view sees it, recording what it is asked.
class FakeTrackManager : public TrackManagerInterface {
public:
    // Ignores both arguments and starts a fresh empty track with row id 42. The editing tests
    // expect 42 as the track id that addWaypointToDB receives for track waypoints.
    void startTrackEditingMode(std::shared_ptr<AGGBitmap>, std::shared_ptr<MapTrack::GpsTrack>) override
    {
        editedTrack = std::make_shared<MapTrack::GpsTrack>();
        editedTrack->dbRowId = 42;
    }
    void stopTrackEditingMode() override { editedTrack.reset(); }
    std::shared_ptr<MapTrack::GpsTrack> getEditedTrack() const override { return editedTrack; }
    void requestEditedTrackRedraw(bool, bool) override { ++trackRedraws; }
    // Keeps only the latest call. ClickInTrackEditingAddsAPointToTheEditedTrack checks that the
    // first point went to segment 0.
    void requestEditedTrackRedrawLastTrackPointOnly(const MapCore::GeoPoint& point, int segment) override
    {
        lastPoint = point;
        lastSegment = segment;
    }
    void requestEditedTrackWaypointRedraw(MapTrack::TrackWayPoint*) override { ++waypointRedraws; }
    void editedTrackAddWaypointForDrawing(std::shared_ptr<MapTrack::TrackWayPoint>, bool) override { ++drawnWaypoints; }
    // When refuseAdds is set it returns -1 and records nothing. Otherwise it records the track id
    // and numbers the waypoint 100 plus the count of accepted adds: the first add gets 101, the
    // second 102. Accepted waypoints therefore always get a distinct row id other than -1.
    int64_t addWaypointToDB(const std::shared_ptr<MapTrack::TrackWayPoint>& waypoint, int64_t trackRowId) override
    {
        if (refuseAdds)
            return -1;
        addedTrackIds.push_back(trackRowId);
        waypoint->dbRowId = 100 + static_cast<int64_t>(addedTrackIds.size());
        return waypoint->dbRowId;
    }
    // Counts each call. It reports success because the count after the increment is at least 1.
    bool updateWaypointInDB(const std::shared_ptr<MapTrack::TrackWayPoint>&) override { return ++updates > 0; }
    // Records every row id asked for, in call order, and always reports success.
    bool deleteWaypointFromDB(int64_t rowId) override
    {
        deletedIds.push_back(rowId);
        return true;
    }
    // Records the query's filter and track id, then hands back the shared pointers in stored.
    // Changes the view makes to the returned waypoints are therefore visible through stored, which
    // BookmarksAreReadFreshFromTheDatabase relies on.
    bool getWaypointsFromDB(std::vector<std::shared_ptr<MapTrack::TrackWayPoint>>& waypoints, bool visibleOnly,
                            int64_t trackRowId, int) override
    {
        queriedVisibleOnly = visibleOnly;
        queriedTrackId = trackRowId;
        waypoints = stored;
        return true;
    }

    // Null outside track editing mode; set by startTrackEditingMode and cleared by
    // stopTrackEditingMode.
    std::shared_ptr<MapTrack::GpsTrack> editedTrack;
    // What the next getWaypointsFromDB call returns.
    std::vector<std::shared_ptr<MapTrack::TrackWayPoint>> stored;
    // No database to add to: added waypoints stay unsaved (row id -1).
    bool refuseAdds = false;
    // Counters of the redraw and drawing requests the view makes; they start at zero for each
    // test.
    int trackRedraws = 0;
    int waypointRedraws = 0;
    int drawnWaypoints = 0;
    int updates = 0;
    // Track id of each accepted add, in order. Bookmarks show up here as -1.
    std::vector<int64_t> addedTrackIds;
    std::vector<int64_t> deletedIds;
    MapCore::GeoPoint lastPoint;
    // Stays -1 until a last-point redraw has been requested.
    int lastSegment = -1;
    bool queriedVisibleOnly = false;
    int64_t queriedTrackId = 0;
};

// A view that records the waypoint call-backs of its pointer handling.
class RecordingView : public TestMapView {
public:
    using TestMapView::TestMapView;
    // The engine threads call the view's overrides: they stop before this part goes.
    ~RecordingView() override { destroy(); }
    // The three call-backs only append, so tests can check both their order and that pointer
    // handling made no call at all.
    void wayPointClicked(std::shared_ptr<MapTrack::TrackWayPoint> waypoint) override { clicked.push_back(waypoint); }
    void wayPointMoved(std::shared_ptr<MapTrack::TrackWayPoint> waypoint) override { moved.push_back(waypoint); }
    void trackPointAdded(std::shared_ptr<MapTrack::TrackPoint> point) override { added.push_back(point); }

    std::vector<std::shared_ptr<MapTrack::TrackWayPoint>> clicked;
    std::vector<std::shared_ptr<MapTrack::TrackWayPoint>> moved;
    std::vector<std::shared_ptr<MapTrack::TrackPoint>> added;
};

// True when stat succeeds on the path. Used to skip work that needs a sample map and to reuse an
// existing tile database.
bool fileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Each test gets its own temporary folder and theme file, and the settings singleton is pointed at
// them. Members are built in declaration order before the constructor body runs, so folder and
// theme paths are valid there.
class MapViewTest : public ::testing::Test {
protected:
    MapViewTest() : theme(kTheme)
    {
        // A Qt core application object has to exist before views are built; ensureCoreApplication
        // is called first for that reason.
        MapGeneratorTest::ensureCoreApplication();
        MapCore::MapSettings* settings = MapCore::MapSettings::getInstance();
        settings->tileCacheDir = folder.path() + "cache/";
        settings->defaultThemeFile = theme.path();
        settings->defaultThemeDir = theme.directory();
        // Tests start from a non-persistent file cache.
        // SettingsChangeSwitchesScaleBarUnitsAndCachePersistenceAtOnce checks that state before
        // turning persistence on.
        settings->persistentMapCache = false;
    }

    // A tile database of one colour for zoom levels 0 to 4.
    std::string tileDatabase(const std::string& name = "tiles.db")
    {
        const std::string path = folder.path() + name;
        // A test may call this several times, for example to compare the view's file with the
        // path. A later call returns the same path without writing the file again.
        if (fileExists(path))
            return path;
        std::vector<TileRow> rows;
        const std::vector<unsigned char> png = MapGeneratorTest::solidPng(256, 256, TILE_COLOUR);
        for (int zoom = 0; zoom <= 4; ++zoom) {
            // Each zoom has 2^zoom tiles per axis, so zoom 4 has 16 × 16 = 256 tiles. The whole
            // database holds 1 + 4 + 16 + 64 + 256 = 341 rows, all sharing one image.
            const int64_t count = int64_t(1) << zoom;
            for (int64_t x = 0; x < count; ++x)
                for (int64_t y = 0; y < count; ++y)
                    rows.push_back({x, y, TileDatabaseWriter::storedZoom(zoom), png});
        }
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void. A failed write is reported, and the path is still returned.
        EXPECT_TRUE(TileDatabaseWriter::write(path, rows));
        return path;
    }

    // Sets the shared start position the view uses. Editing calls it after building its view but
    // before switchMapGenerator, and RealMapFileFillsTheViewWithRenderedTiles then sees zoom 14 on
    // the view's position.
    void startAt(double latitude, double longitude, uint8_t zoom)
    {
        MapCore::MapSettings::getInstance()->startMapPosition =
            std::make_shared<MapCore::MapPosition>(MapCore::GeoPoint(latitude, longitude), zoom);
    }

    // Waits until no job is queued and the tile worker has finished its step.
    static bool settle(MapView& view)
    {
        // Returns false when the queue never empties within eventually's bound.
        if (!eventually([&] { return view.jobQueue->isEmpty(); }))
            return false;
        // An empty queue is not enough: a tile taken just before the queue emptied may still be in
        // progress. Pausing and waiting returns only once the worker has stopped, and proceed
        // resumes it so the view keeps working.
        view.mapWorker->pause();
        view.mapWorker->awaitPausing();
        view.mapWorker->proceed();
        return true;
    }

    MapGeneratorTest::CanvasServices services;
    MapRenderThemeTest::ScopedMapSettings scopedSettings;
    MapGeneratorTest::TemporaryFolder folder;
    MapRenderThemeTest::TemporaryThemeFile theme;
};

// A view before any switchMapGenerator has only the location and bookmarks overlays, reports map
// type 0 and produces no image. Redraw and resize requests then cause no repaint and leave the
// size unknown.
TEST_F(MapViewTest, NewViewHasTheFixedOverlaysAndNoEngine)
{
    RecordingView view(320, 240);
    ASSERT_EQ(view.overlays.size(), 2u);
    EXPECT_EQ(view.overlays[0], view.locationOverlay);
    EXPECT_EQ(view.overlays[1], view.bookmarksOverlay);
    EXPECT_EQ(view.getLoadedMapType(), 0);
    EXPECT_FALSE(view.getMapAsImage());
    EXPECT_FALSE(view.saveMapToImage(folder.path() + "none.png"));
    view.redraw();
    view.onSizeChanged(320, 240);
    EXPECT_FALSE(view.sizeKnown.load());
    EXPECT_EQ(view.repaintCount(), 0);
    // RecordingView's destructor calls destroy as well, so destroy has to bear being called twice.
    view.destroy();
}

// An overlay whose drawing ends only once its thread has been told to stop; the thread
// then asks the view for a repaint, in the middle of the view's teardown.
class OverlayAwaitingStop : public Overlay {
public:
    // Keeps the controller so draw can ask it whether its thread has been told to stop. The
    // controller must outlive every draw call.
    explicit OverlayAwaitingStop(const OverlayController* controller) : thread(controller) {}
    void draw(const MapCore::BoundingBox&, uint8_t, const std::shared_ptr<MapRenderTheme::Bitmap>&, float) override
    {
        // Set before the wait, so the test knows draw has begun and that the overlay thread is
        // blocked inside it.
        entered = true;
        QElapsedTimer bound;
        bound.start();
        // The time bound turns a stop request that never comes into a slow failure instead of a
        // hang.
        while (!thread->isInterrupted() && bound.elapsed() < timeoutMs())
            QThread::msleep(1);
    }
    std::shared_ptr<OverlayItem> isUnderPixelPosition(float, float) override { return {}; }

    const OverlayController* const thread;
    std::atomic<bool> entered{false};
};

// Uses TestMapView itself, not RecordingView, so it is the base class's own teardown that has to
// stop the engine while the view is still whole.
TEST_F(MapViewTest, TestViewStopsItsEngineWhileItIsWhole)
{
    startAt(20, 20, 5);
    auto view = std::make_unique<TestMapView>(64, 64);
    ASSERT_TRUE(view->switchMapGenerator(MapJobProcessor::MAP_TYPE_SQLITE_TILES, 6, nullptr, tileDatabase()));
    const auto overlay = std::make_shared<OverlayAwaitingStop>(view->overlayController.get());
    {
        // The overlay thread walks this list, so it is changed only under the controller's mutex.
        MapCore::CoreMutexLocker locker(view->overlayController->mutex);
        view->overlays.push_back(overlay);
    }
    view->overlayController->requestRedraw();
    // Resetting only after draw has begun makes teardown meet a busy overlay thread whose repaint
    // request comes late.
    ASSERT_TRUE(eventually([&] { return overlay->entered.load(); }));
    // Without the view's own teardown the repaint request would reach a view whose
    // platform part is already gone.
    view.reset();
}

// An overlay that is always hit, or never, drawing nothing.
class FixedAnswerOverlay : public Overlay {
public:
    // The default answer is null, giving an overlay that is never hit.
    explicit FixedAnswerOverlay(std::shared_ptr<OverlayItem> answer = nullptr) : item(std::move(answer)) {}
    void draw(const MapCore::BoundingBox&, uint8_t, const std::shared_ptr<MapRenderTheme::Bitmap>&, float) override {}
    // Ignores the position and always gives the same answer.
    std::shared_ptr<OverlayItem> isUnderPixelPosition(float, float) override { return item; }

    const std::shared_ptr<OverlayItem> item;
};

// An item that draws nothing, reports false from draw and claims a hit at every position.
class HitItem : public OverlayItem {
public:
    bool draw(const MapCore::BoundingBox&, uint8_t, const std::shared_ptr<MapRenderTheme::Bitmap>&,
              const MapCore::Point&, float) override
    {
        return false;
    }
    bool isUnderPixelPosition(float, float) override { return true; }
};

TEST_F(MapViewTest, HitTestWhileAnotherThreadEditsTheOverlayList)
{
    startAt(20, 20, 3);
    RecordingView view(64, 64);
    // Only the overlay list matters here; the tile source just gives the view a running engine.
    ASSERT_TRUE(view.switchMapGenerator(MapJobProcessor::MAP_TYPE_SQLITE_TILES, 7, nullptr, tileDatabase()));
    const auto hit = std::make_shared<HitItem>();
    {
        MapCore::CoreMutexLocker locker(view.overlayController->mutex);
        view.overlays.push_back(std::make_shared<FixedAnswerOverlay>(hit));
    }

    // Overlays that miss go in ahead of the one that is hit and out again, the list
    // growing past its capacity and shrinking, under the list's lock as the track
    // display takes it.
    std::atomic<bool> hitTesting{false};
    // hitTesting holds the editor back until the first hit test has run, so the edits overlap the
    // hit tests. editing ends the hit-test loop.
    std::atomic<bool> editing{true};
    std::thread editor([&] {
        while (!hitTesting.load())
            std::this_thread::yield();
        // 10000 rounds of 24 inserts and 24 erases. Each edit takes and drops the lock on its own,
        // so hit tests can fall between any two edits, and the list repeatedly grows by 24 and
        // shrinks back.
        for (int round = 0; round < 10000; ++round) {
            for (int i = 0; i < 24; ++i) {
                MapCore::CoreMutexLocker locker(view.overlayController->mutex);
                // Every inserted overlay answers null, so the only correct hit-test result is
                // still the one hit item behind them.
                view.overlays.insert(view.overlays.begin(), std::make_shared<FixedAnswerOverlay>());
            }
            for (int i = 0; i < 24; ++i) {
                MapCore::CoreMutexLocker locker(view.overlayController->mutex);
                view.overlays.erase(view.overlays.begin());
            }
        }
        editing = false;
    });
    int wrongAnswers = 0;
    do {
        // Any other answer, such as null, counts as wrong.
        if (view.getOverlayItemUnderPixelPosition(10.0f, 10.0f) != hit)
            ++wrongAnswers;
        // Set after the first hit test, and the do-while makes sure that test runs before editing
        // is checked, so the editor is never left waiting.
        hitTesting = true;
    } while (editing.load());
    editor.join();
    EXPECT_EQ(wrongAnswers, 0);
    // After the editor has finished, the list is back to the two fixed overlays plus the hit one.
    EXPECT_EQ(view.getOverlayItemUnderPixelPosition(10.0f, 10.0f), hit);
}

TEST_F(MapViewTest, CacheIdFromTheNameWhenNoneIsGiven)
{
    RecordingView view(64, 64);
    // The file "a" does not exist, so the switch fails. A negative id still makes the view set a
    // cache id from the name, 97 for this one-letter name.
    EXPECT_FALSE(view.switchMapGenerator(MapJobProcessor::MAP_TYPE_SQLITE_TILES, -1, nullptr, "a"));
    EXPECT_EQ(view.cacheId, 97);
    EXPECT_TRUE(view.mapFile.empty());
    // The loaded type shows the engine that was asked for (2 for tile databases) even though its
    // source did not open and mapFile stayed empty.
    EXPECT_EQ(view.getLoadedMapType(), 2);
    // A non-negative id is used as given.
    EXPECT_TRUE(view.switchMapGenerator(MapJobProcessor::MAP_TYPE_SQLITE_TILES, 5, nullptr, tileDatabase()));
    EXPECT_EQ(view.cacheId, 5);
    EXPECT_EQ(view.mapFile, tileDatabase());
}

TEST_F(MapViewTest, RealMapFileFillsTheViewWithRenderedTiles)
{
    const std::string map = TesselinTest::testDataFolder() + "/maps/wahoo-tile-8-134-89-liechtenstein-v3.map";
    // Without the sample map the test is skipped, not failed.
    if (!fileExists(map))
        GTEST_SKIP() << "sample map not found: " << map;
    startAt(47.14, 9.52, 14);
    RecordingView view(400, 300);
    ASSERT_TRUE(view.switchMapGenerator(MapJobProcessor::MAP_TYPE_VECTOR_FILE, 1, nullptr, map));
    EXPECT_EQ(view.getLoadedMapType(), 1);
    EXPECT_EQ(view.mapViewPosition->getZoomLevel(), 14);
    ASSERT_TRUE(settle(view));
    AGGBitmap& picture = *view.frameBuffer->frontBitmap;
    // A tolerance of 0: not one pixel may show the view's background.
    EXPECT_EQ(Pixels::count(picture, VIEW_BACKGROUND, 0), 0u) << "every pixel comes from a rendered tile";
    // More than a quarter of 400 × 300, that is over 30000 pixels, must be within 2 of the theme's
    // ground colour.
    EXPECT_GT(Pixels::count(picture, Rgba{0xF0, 0xE0, 0xD0, 255}, 2), 400u * 300u / 4) << "the theme's ground";
    EXPECT_GT(Pixels::count(picture, Rgba{0x80, 0x20, 0x20, 255}, 40), 100u) << "the theme's roads";
    // Writes the picture to the test output folder so it can be looked at.
    Pixels::writePng(MapGeneratorTest::outputPath("mapview-liechtenstein-z14.png"), picture);

    // The same file again is no change and no reopening.
    const auto queuedBefore = view.jobQueue->size();
    // Setting the file already open reports success and queues no new jobs.
    EXPECT_EQ(view.setMapFile(map), MapReader::FileOpenResult::SUCCESS);
    EXPECT_EQ(view.jobQueue->size(), queuedBefore);
}

TEST_F(MapViewTest, MapFilesThatCannotBeOpenedOrRead)
{
    RecordingView view(128, 128);
    // A file that does not exist makes the switch fail and leaves mapFile empty. setMapFile then
    // returns no result at all.
    EXPECT_FALSE(view.switchMapGenerator(MapJobProcessor::MAP_TYPE_VECTOR_FILE, 1, nullptr,
                                         folder.path() + "missing.map"));
    EXPECT_TRUE(view.mapFile.empty());
    EXPECT_FALSE(view.setMapFile(folder.path() + "missing.map"));

    // 4096 bytes of 'x' form a file that opens but cannot be read as a map. That gives a
    // non-success result carrying an error message, and mapFile stays empty.
    const std::string junk = folder.write("junk.map", std::string(4096, 'x'));
    const std::shared_ptr<MapReader::FileOpenResult> result = view.setMapFile(junk);
    ASSERT_TRUE(result);
    EXPECT_NE(result, MapReader::FileOpenResult::SUCCESS);
    EXPECT_FALSE(result->getErrorMessage().empty());
    EXPECT_TRUE(view.mapFile.empty());
    EXPECT_FALSE(view.switchMapGenerator(MapJobProcessor::MAP_TYPE_VECTOR_FILE, 1, nullptr, junk));
    // The engine still runs and shows background.
    ASSERT_TRUE(view.frameBuffer && view.frameBuffer->frontBitmap);
    // The failed opens leave the engine running, and every one of the 128 × 128 pixels shows
    // background.
    EXPECT_EQ(Pixels::count(*view.frameBuffer->frontBitmap, VIEW_BACKGROUND), 128u * 128u);
}

// The check that lets a caller keep the open map: it answers as the switch would open
// the source, and leaves the engine alone.
TEST_F(MapViewTest, SourceCheckAnswersWithoutTouchingTheEngine)
{
    // The switch creates the engine and file that the checks below must leave as they are.
    RecordingView view(128, 128);
    ASSERT_TRUE(view.switchMapGenerator(MapJobProcessor::MAP_TYPE_SQLITE_TILES, 3, nullptr, tileDatabase()));
    const auto processor = view.mapJobProcessor;

    using Type = MapJobProcessor::MapType;
    const std::string junk = folder.write("junk.map", std::string(4096, 'x'));
    // A missing file gives no result at all. A file that exists but cannot be read gives a result
    // with its own message.
    EXPECT_EQ(MapView::checkSource(Type::MAP_TYPE_VECTOR_FILE, folder.path() + "missing.map"), nullptr);
    const auto refused = MapView::checkSource(Type::MAP_TYPE_VECTOR_FILE, junk);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->getErrorMessage(), "invalid magic byte");
    const std::string map = TesselinTest::testDataFolder() + "/maps/wahoo-tile-8-137-100-sea-v3.map";
    if (fileExists(map)) {
        EXPECT_EQ(MapView::checkSource(Type::MAP_TYPE_VECTOR_FILE, map), MapReader::FileOpenResult::SUCCESS);
        std::ifstream whole(map, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
        // The first half of a real map file passes the first check but fails on its size.
        const std::string half = folder.write("half.map", content.substr(0, content.size() / 2));
        const auto cut = MapView::checkSource(Type::MAP_TYPE_VECTOR_FILE, half);
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut->getErrorMessage(), "invalid file size");
    }

    // For tile databases the same pattern holds: a database passes, a missing file gives no
    // result, and a non-database file gives a non-success result.
    EXPECT_EQ(MapView::checkSource(Type::MAP_TYPE_SQLITE_TILES, tileDatabase()), MapReader::FileOpenResult::SUCCESS);
    EXPECT_EQ(MapView::checkSource(Type::MAP_TYPE_SQLITE_TILES, folder.path() + "missing.db"), nullptr);
    const auto noDatabase = MapView::checkSource(Type::MAP_TYPE_SQLITE_TILES, junk);
    ASSERT_TRUE(noDatabase);
    EXPECT_FALSE(noDatabase->isSuccess());
    // Any text passes as an online source; the check does not parse the template.
    EXPECT_EQ(MapView::checkSource(Type::MAP_TYPE_ONLINE, "not a url"), MapReader::FileOpenResult::SUCCESS);

    EXPECT_EQ(view.mapJobProcessor, processor);
    EXPECT_EQ(view.mapFile, tileDatabase());
}

TEST_F(MapViewTest, ThemesFallBackToTheDefaultAndRefuseUnreadableFiles)
{
    MapCore::MapSettings* settings = MapCore::MapSettings::getInstance();
    // Written with an upper-case ".XML" name. The view built next ignores it as the settings
    // theme, yet setRenderTheme below accepts it.
    MapRenderThemeTest::TemporaryThemeFile upper(kTheme, "theme.XML");
    settings->themeFile = upper.path();
    settings->themeDir = upper.directory();
    RecordingView view(128, 128);
    ASSERT_TRUE(view.switchMapGenerator(MapJobProcessor::MAP_TYPE_SQLITE_TILES, 3, nullptr, tileDatabase()));
    ASSERT_TRUE(view.jobParameters);
    EXPECT_EQ(view.jobParameters->theme->path, theme.path()) << "a name not ending in xml is not taken";

    // Kept to show that a refused theme leaves the parameters object untouched and that an
    // accepted one replaces it.
    const std::shared_ptr<JobParameters> before = view.jobParameters;
    EXPECT_FALSE(view.setRenderTheme(folder.path() + "absent.xml", folder.path(), true));
    EXPECT_EQ(view.jobParameters, before);

    ASSERT_TRUE(settle(view));
    EXPECT_GT(Pixels::count(*view.frameBuffer->frontBitmap, TILE_COLOUR), 0u);
    // An accepted theme builds new job parameters with that theme and carries the text scale over
    // unchanged.
    EXPECT_TRUE(view.setRenderTheme(upper.path(), upper.directory(), true));
    EXPECT_NE(view.jobParameters, before);
    EXPECT_EQ(view.jobParameters->theme->path, upper.path());
    EXPECT_FLOAT_EQ(view.jobParameters->textScale, before->textScale);
    // The tiles were thrown away and come again, made with the new parameters.
    ASSERT_TRUE(settle(view));
    // The tiles are images, so the theme does not change their colour. All 128 × 128 pixels being
    // tile colour shows that every tile came back after the cache was emptied.
    EXPECT_EQ(Pixels::count(*view.frameBuffer->frontBitmap, TILE_COLOUR), 128u * 128u);
}

TEST_F(MapViewTest, SettingsChangeSwitchesScaleBarUnitsAndCachePersistenceAtOnce)
{
    RecordingView view(128, 128);
    ASSERT_TRUE(view.switchMapGenerator(MapJobProcessor::MAP_TYPE_SQLITE_TILES, 3, nullptr, tileDatabase()));
    EXPECT_FALSE(view.mapScaleBar->imperialUnits.load());
    EXPECT_FALSE(view.fileSystemTileCache->isPersistent());
    // The settings singleton is changed directly; nothing in the view reacts until
    // handleSettingsChanged runs.
    MapCore::MapSettings::getInstance()->useMetricUnits = false;
    MapCore::MapSettings::getInstance()->persistentMapCache = true;
    const int repaints = view.repaintCount();
    // One call applies both changes and asks for at least one repaint.
    view.handleSettingsChanged();
    EXPECT_TRUE(view.mapScaleBar->imperialUnits.load());
    EXPECT_TRUE(view.fileSystemTileCache->isPersistent());
    EXPECT_GT(view.repaintCount(), repaints);
}

// The image of the view: the picture, the overlays from zoom level 4 and the scale bar.
class MapImage : public MapViewTest, public ::testing::WithParamInterface<int> {};

// Zoom 3 and zoom 4 sit on either side of the level where overlays start to appear in the image.
TEST_P(MapImage, IsThePictureWithOverlaysFromZoomFourAndTheScaleBar)
{
    const int zoom = GetParam();
    startAt(10, 10, static_cast<uint8_t>(zoom));
    RecordingView view(300, 200);
    ASSERT_TRUE(view.switchMapGenerator(MapJobProcessor::MAP_TYPE_SQLITE_TILES, 3, nullptr, tileDatabase()));
    ASSERT_TRUE(settle(view));
    // Outside the pin and the scale bar the image is the picture itself; the scale bar
    // sits 5 pixels from the left and bottom edges.
    const Rgba pinColour{250, 0, 250, 255};
    const auto expectPictureOutsidePinAndBar = [&](AGGBitmap& image) {
        // The scale bar covers x from 5 to 5 + BITMAP_WIDTH and y from barTop up to 195, that is 5
        // pixels above the 200-pixel bottom edge.
        const int barTop = 200 - MapScaleBar::BITMAP_HEIGHT - 5;
        const int barRight = 5 + MapScaleBar::BITMAP_WIDTH;
        AGGBitmap& picture = *view.frameBuffer->frontBitmap;
        std::size_t elsewhere = 0;
        std::size_t inBar = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 300; ++x) {
                if (Pixels::at(image, x, y) == Pixels::at(picture, x, y))
                    continue;
                // A pixel that differs from the picture counts as scale bar inside that box.
                // Outside it, only pin colour may differ.
                if (x >= 5 && x < barRight && y >= barTop && y < 195)
                    ++inBar;
                else if (Pixels::at(image, x, y) != pinColour)
                    ++elsewhere;
            }
        }
        // More than 50 changed pixels in the box show the bar was drawn; no stray changes
        // elsewhere show nothing else was added.
        EXPECT_GT(inBar, 50u);
        EXPECT_EQ(elsewhere, 0u);
    };

    // Before any overlay has something to show, its picture holds whatever the memory
    // held, and none of it reaches the image.
    ASSERT_TRUE(eventually([&] {
        MapCore::CoreMutexLocker locker(view.overlayController->mutex);
        return view.overlayController->frontBitmap != nullptr;
    }));
    {
        MapCore::CoreMutexLocker locker(view.overlayController->mutex);
        // The controller has a bitmap but no picture yet, so getMapAsImage must not use that
        // bitmap.
        ASSERT_FALSE(view.overlayController->hasPicture());
        AGGBitmap& unshown = *view.overlayController->frontBitmap;
        // Filling every byte of the 4-byte pixels with 0x7F makes any use of the unfinished bitmap
        // show up as changed pixels outside the scale bar.
        std::memset(unshown.getPixels(), 0x7F, static_cast<std::size_t>(unshown.getWidth()) * unshown.getHeight() * 4);
    }
    const std::shared_ptr<AGGBitmap> before = view.getMapAsImage();
    ASSERT_TRUE(before);
    expectPictureOutsidePinAndBar(*before);
    EXPECT_EQ(Pixels::count(*before, pinColour), 0u);

    // A bookmark pin at the centre, drawn by the overlay thread.
    auto pin = std::make_shared<MapTrack::TrackWayPoint>(10, 10, 0.0f, 0, "pin", "", -1, true);
    pin->kind = MapTrack::TrackWayPoint::KIND_BOOKMARK;
    // A 12 × 20 pin at the start position, the view's centre, so all 240 of its pixels are inside
    // the view.
    view.addOrUpdateWaypoint(pin, Pixels::filled(12, 20, pinColour), false);
    ASSERT_TRUE(eventually([&] {
        MapCore::CoreMutexLocker locker(view.overlayController->mutex);
        auto& overlay = view.overlayController->frontBitmap;
        // Waits until the overlay thread has drawn all 240 pin pixels into its picture.
        return view.overlayController->hasPicture() && Pixels::count(*overlay, pinColour) == 12u * 20u;
    }));

    const std::shared_ptr<AGGBitmap> image = view.getMapAsImage();
    ASSERT_TRUE(image);
    ASSERT_EQ(image->getWidth(), 300);
    ASSERT_EQ(image->getHeight(), 200);
    // At zoom 4 the image holds the whole pin; at zoom 3 the overlay picture is left out entirely.
    EXPECT_EQ(Pixels::count(*image, pinColour), zoom >= 4 ? 12u * 20u : 0u);
    expectPictureOutsidePinAndBar(*image);

    const std::string path = folder.path() + "view.png";
    ASSERT_TRUE(view.saveMapToImage(path));
    // The saved PNG, loaded back, must match the image pixel for pixel.
    AGGBitmap saved(300, 200, 4);
    ASSERT_TRUE(saved.loadFromFile(path));
    EXPECT_TRUE(Pixels::same(saved, *image));
}

INSTANTIATE_TEST_SUITE_P(ZoomLevels, MapImage, ::testing::Values(3, 4));

TEST_F(MapViewTest, SwitchingSourcesOverAndOverWithPansBetween)
{
    const std::string map = TesselinTest::testDataFolder() + "/maps/wahoo-tile-8-137-100-sea-v3.map";
    const bool haveMap = fileExists(map);
    // A local HTTP server serving tiles, so the online rounds need no network.
    MapGeneratorTest::TestHttpServer server;
    ASSERT_TRUE(server.start());
    server.serveTiles();
    // The %z, %x and %y placeholders make this a tile template rather than a single address.
    const std::string online = server.url("/%z/%x/%y.png").toStdString();
    const std::string database = tileDatabase();
    startAt(36.0, 13.3, 4);

    // Each round builds and joins a whole engine (four threads and a memory cache of a
    // hundred tiles); the default keeps the program quick, most of all under the
    // sanitizers; TESSELIN_SWITCH_LOOPS=1000 runs the long soak.
#if defined(__SANITIZE_ADDRESS__)
    const int defaultLoops = 12;
#else
    // Overridable with TESSELIN_SWITCH_LOOPS. A value atoi cannot read gives 0 loops, which skips
    // straight to the final check.
    const int defaultLoops = 150;
#endif
    const char* loopsValue = std::getenv("TESSELIN_SWITCH_LOOPS");
    const int loops = loopsValue != nullptr ? std::atoi(loopsValue) : defaultLoops;
    RecordingView view(256, 256);
    for (int i = 0; i < loops; ++i) {
        // Rounds cycle through tile database, online and vector file. Without the sample map the
        // vector round does nothing, and the previous source stays loaded.
        switch (i % 3) {
        case 0:
            ASSERT_TRUE(view.switchMapGenerator(MapJobProcessor::MAP_TYPE_SQLITE_TILES, 2, nullptr, database));
            break;
        case 1:
            ASSERT_TRUE(view.switchMapGenerator(MapJobProcessor::MAP_TYPE_ONLINE, -1, nullptr, online));
            break;
        default:
            if (haveMap) {
                ASSERT_TRUE(view.switchMapGenerator(MapJobProcessor::MAP_TYPE_VECTOR_FILE, 1, nullptr, map));
            }
            break;
        }
        // Panning the online map queues more downloads than there are slots, so the
        // teardown often finds the download worker asleep with every slot busy.
        view.mapViewPosition->moveCenter(static_cast<float>(i % 7) - 3.0f, static_cast<float>(i % 5) - 2.0f);
        // Delivers the Qt events queued so far before the next switch tears the engine down.
        QCoreApplication::processEvents();
    }
    // The last source still works: an online map fills the view with downloaded tiles.
    ASSERT_TRUE(view.switchMapGenerator(MapJobProcessor::MAP_TYPE_ONLINE, -1, nullptr, online));
    EXPECT_EQ(view.getLoadedMapType(), 3);
    // Waits until downloaded tiles have replaced every background pixel.
    EXPECT_TRUE(eventually([&] { return Pixels::count(*view.frameBuffer->frontBitmap, VIEW_BACKGROUND) == 0; }));
    EXPECT_GT(server.requestCount(), 0);
    view.destroy();
}

TEST_F(MapViewTest, OnlineTemplateOfABuiltInSourceUsesThatSource)
{
    std::vector<std::shared_ptr<DownloadMapSource>> builtIn;
    // Fills the vector with the renderer's built-in sources; the test needs at least one.
    DownloadMapRenderer::getAvailableDownloadSources(builtIn);
    ASSERT_FALSE(builtIn.empty());
    RecordingView view(64, 64);
    // Passing a built-in source's own URL selects that source, name and all.
    ASSERT_TRUE(view.switchMapGenerator(MapJobProcessor::MAP_TYPE_ONLINE, -1, nullptr, builtIn.front()->url));
    auto* renderer = dynamic_cast<DownloadMapRenderer*>(view.mapJobProcessor.get());
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->getMapSource()->name, builtIn.front()->name);

    // A template that matches no built-in source becomes a source named "Custom map" covering zoom
    // 0 to 22.
    ASSERT_TRUE(view.switchMapGenerator(MapJobProcessor::MAP_TYPE_ONLINE, -1, nullptr, "http://127.0.0.1:9/%z/%x/%y"));
    renderer = dynamic_cast<DownloadMapRenderer*>(view.mapJobProcessor.get());
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->getMapSource()->name, "Custom map");
    EXPECT_EQ(renderer->getMapSource()->minZoom, 0);
    EXPECT_EQ(renderer->getMapSource()->maxZoom, 22);
    view.destroy();
}

// Waypoints, bookmarks and the view's pointer handling with a recording track manager.
class Editing : public MapViewTest {
protected:
    // The view is built in the initialiser list, before the start position is set. This works
    // because the position is set before switchMapGenerator.
    Editing() : view(400, 300), manager(std::make_shared<FakeTrackManager>())
    {
        startAt(20, 20, 10);
        // The track manager is given before the engine starts, so every waypoint call in the tests
        // reaches the fake.
        view.setTrackManager(manager);
        EXPECT_TRUE(view.switchMapGenerator(MapJobProcessor::MAP_TYPE_SQLITE_TILES, 4, nullptr, tileDatabase()));
    }

    std::shared_ptr<MapTrack::TrackWayPoint> bookmark(double latitude, double longitude)
    {
        auto waypoint = std::make_shared<MapTrack::TrackWayPoint>(latitude, longitude, 0.0f, 0, "b", "", -1, true);
        waypoint->kind = MapTrack::TrackWayPoint::KIND_BOOKMARK;
        return waypoint;
    }

    // The middle of the pin the overlay thread has drawn.
    bool findPin(int& x, int& y)
    {
        // Holds the controller's mutex while scanning, so the overlay thread cannot change the
        // bitmap mid-scan. Returns false until a picture exists with at least one pin pixel.
        return eventually([&] {
            MapCore::CoreMutexLocker locker(view.overlayController->mutex);
            auto& overlay = view.overlayController->frontBitmap;
            if (!view.overlayController->hasPicture())
                return false;
            int count = 0, sumX = 0, sumY = 0;
            for (int py = 0; py < overlay->getHeight(); ++py) {
                for (int px = 0; px < overlay->getWidth(); ++px) {
                    if (Pixels::at(*overlay, px, py) == PIN) {
                        ++count;
                        sumX += px;
                        sumY += py;
                    }
                }
            }
            if (count == 0)
                return false;
            // Integer averages of the pin pixels. A 10-pixel-wide pin on columns 195 to 204 sums
            // to 1995, giving x = 199.
            x = sumX / count;
            y = sumY / count;
            return true;
        });
    }

    // The pin colour, matched exactly by findPin.
    const Rgba PIN{250, 0, 250, 255};
    RecordingView view;
    std::shared_ptr<FakeTrackManager> manager;
};

TEST_F(Editing, DragOnEmptyMapMovesTheContent)
{
    const MapCore::GeoPoint before = view.mapViewPosition->getCenter();
    // Button 1 is taken; button 2 below is refused. Pressing at (100, 100) and moving to (110, 95)
    // drags the content right and up.
    EXPECT_TRUE(view.handleMousePress(100, 100, 1));
    view.handleMouseMove(110, 95, true);
    view.handleMouseRelease(110, 95);
    const MapCore::GeoPoint after = view.mapViewPosition->getCenter();
    EXPECT_LT(after.longitude, before.longitude) << "content right: centre west";
    EXPECT_LT(after.latitude, before.latitude) << "content up: centre south";
    EXPECT_TRUE(view.clicked.empty() && view.moved.empty() && view.added.empty());
    // Another button neither drags nor calls back.
    EXPECT_FALSE(view.handleMousePress(100, 100, 2));
    EXPECT_FALSE(view.handleMouseMove(150, 150, true));
    EXPECT_EQ(view.mapViewPosition->getCenter(), after);
}

TEST_F(Editing, BookmarkIsAddedClickedDraggedAndRemoved)
{
    auto pin = bookmark(20, 20);
    view.addOrUpdateWaypoint(pin, Pixels::filled(10, 16, PIN), false);
    // A bookmark is added to the database with track id -1.
    ASSERT_EQ(manager->addedTrackIds, std::vector<int64_t>{-1});
    EXPECT_EQ(view.bookmarksOverlay->bookmarks.size(), 1u);

    int x = 0, y = 0;
    ASSERT_TRUE(findPin(x, y));
    // Press and release at the same spot count as a click on the pin.
    view.handleMousePress(x, y, 1);
    view.handleMouseRelease(x, y);
    ASSERT_EQ(view.clicked.size(), 1u);
    EXPECT_EQ(view.clicked.front(), pin);

    const MapCore::GeoPoint start = view.mapViewPosition->getCenter();
    view.handleMousePress(x, y, 1);
    view.handleMouseMove(x + 40, y + 30, true);
    view.handleMouseRelease(x + 40, y + 30);
    ASSERT_EQ(view.moved.size(), 1u);
    EXPECT_EQ(view.mapViewPosition->getCenter(), start) << "dragging a pin does not move the map";
    // The expected position is 8 pixels above the release point, half the 16-pixel height of the
    // pin bitmap.
    const MapCore::GeoPoint expected = view.mapViewPosition->getGeoPointForPosition(x + 40, y + 30 - 8, false);
    EXPECT_NEAR(pin->latitude, expected.latitude, 1e-9);
    EXPECT_NEAR(pin->longitude, expected.longitude, 1e-9);

    // Stored now: an update goes to the database, a removal deletes it there too.
    view.addOrUpdateWaypoint(pin, nullptr, false);
    // The first add gave the pin a row id, so this second call updates it instead of adding.
    EXPECT_EQ(manager->updates, 1);
    // true removes the bookmark from the database too, using its row id.
    view.removeWaypoint(pin, true);
    EXPECT_TRUE(view.bookmarksOverlay->bookmarks.empty());
    EXPECT_EQ(manager->deletedIds, std::vector<int64_t>{pin->dbRowId});
}

TEST_F(Editing, ClickInTrackEditingAddsAPointToTheEditedTrack)
{
    // The fake ignores the argument and creates the track with row id 42.
    view.startTrackEditingMode(nullptr);
    ASSERT_TRUE(manager->editedTrack);
    // (200, 150) is the middle of the 400 × 300 view, so the new point lies close to the map
    // centre.
    view.handleMousePress(200, 150, 1);
    view.handleMouseRelease(200, 150);
    ASSERT_EQ(view.added.size(), 1u);
    ASSERT_EQ(manager->editedTrack->segments.size(), 1u);
    ASSERT_EQ(manager->editedTrack->segments.front()->points.size(), 1u);
    const MapCore::GeoPoint centre = view.mapViewPosition->getCenter();
    EXPECT_NEAR(view.added.front()->latitude, centre.latitude, 0.01);
    EXPECT_NEAR(view.added.front()->longitude, centre.longitude, 0.01);
    EXPECT_EQ(manager->lastSegment, 0);

    // A track waypoint without a row id joins the edited track and the database with
    // the track's id.
    auto waypoint = std::make_shared<MapTrack::TrackWayPoint>(20, 20, 0.0f, 0, "w", "", -1, true);
    view.addOrUpdateWaypoint(waypoint, nullptr, false);
    EXPECT_EQ(manager->editedTrack->waypoints.size(), 1u);
    EXPECT_EQ(manager->drawnWaypoints, 1);
    EXPECT_EQ(manager->addedTrackIds, std::vector<int64_t>{42});
    // false removes the waypoint from the edited track only; nothing is deleted from the database.
    view.removeWaypoint(waypoint, false);
    EXPECT_TRUE(manager->editedTrack->waypoints.empty());
    EXPECT_TRUE(manager->deletedIds.empty());

    view.stopTrackEditingMode();
    EXPECT_FALSE(manager->editedTrack);
}

// While a track is edited only its own waypoints are picked up: a press on a bookmark
// drags the map instead and its release adds a track point.
TEST_F(Editing, InTrackEditingOtherWaypointsAreNotPickedUp)
{
    auto pin = bookmark(20, 20);
    view.addOrUpdateWaypoint(pin, Pixels::filled(10, 16, PIN), false);
    int x = 0, y = 0;
    ASSERT_TRUE(findPin(x, y));
    // Editing starts after the pin has been found, so its position is known before the pointer
    // handling changes.
    view.startTrackEditingMode(nullptr);
    ASSERT_TRUE(manager->editedTrack);

    const MapCore::GeoPoint pinBefore(pin->latitude, pin->longitude);
    const MapCore::GeoPoint centre = view.mapViewPosition->getCenter();
    view.handleMousePress(x, y, 1);
    view.handleMouseMove(x + 40, y + 30, true);
    view.handleMouseRelease(x + 40, y + 30);
    EXPECT_TRUE(view.clicked.empty() && view.moved.empty());
    EXPECT_EQ(MapCore::GeoPoint(pin->latitude, pin->longitude), pinBefore);
    EXPECT_NE(view.mapViewPosition->getCenter(), centre) << "the press dragged the map";

    // After the drag and this click, exactly one track point has been added and no waypoint
    // call-back has been made.
    view.handleMousePress(x, y, 1);
    view.handleMouseRelease(x, y);
    EXPECT_TRUE(view.clicked.empty());
    EXPECT_EQ(view.added.size(), 1u);
}

// A double click zooms one level about the pointer: the point under it stays there.
TEST_F(Editing, DoubleClickZoomsAboutThePointer)
{
    // Steps zoom out, out and in, so from 10 the levels go 9, 8 and 9.
    const int start = view.mapViewPosition->getZoomLevel();
    ASSERT_GE(start, 2);
    const struct {
        bool zoomOut;
        int zoom;
    } steps[] = {{true, start - 1}, {true, start - 2}, {false, start - 1}};
    for (const auto& step : steps) {
        const MapCore::GeoPoint under = view.mapViewPosition->getGeoPointForPosition(100, 80, false);
        EXPECT_TRUE(view.handleDoubleClick(100, 80, step.zoomOut));
        EXPECT_EQ(view.mapViewPosition->getZoomLevel(), step.zoom);
        const MapCore::GeoPoint now = view.mapViewPosition->getGeoPointForPosition(100, 80, false);
        // Degrees of longitude per pixel at the new zoom. At zoom 9 that is 360 / 131072, about
        // 0.0027°.
        const double pixel = 360.0 / (256 << step.zoom);
        EXPECT_NEAR(now.longitude, under.longitude, pixel);
        EXPECT_NEAR(now.latitude, under.latitude, 2 * pixel);
    }
}

TEST_F(Editing, BookmarksAreReadFreshFromTheDatabase)
{
    // Saved with a row id, so it gets one pin and one entry.
    view.addOrUpdateWaypoint(bookmark(1, 1), nullptr, false);
    // Added twice while it could not be saved: two pins, one entry.
    manager->refuseAdds = true;
    const auto unsaved = bookmark(2, 2);
    view.addOrUpdateWaypoint(unsaved, nullptr, false);
    view.addOrUpdateWaypoint(unsaved, nullptr, false);
    ASSERT_EQ(view.bookmarksOverlay->items.size(), 3u);
    // The first stored waypoint is marked as a track waypoint to check that refreshing turns it
    // into a bookmark.
    manager->stored = {bookmark(20, 20), bookmark(20.01, 20.01)};
    manager->stored[0]->kind = MapTrack::TrackWayPoint::KIND_TRACK;
    // Refreshing queries visible waypoints with track id -1, then replaces both the entries and
    // the pins with exactly what was returned.
    view.refreshBookmarkOverlay(Pixels::filled(4, 4, PIN));
    EXPECT_TRUE(manager->queriedVisibleOnly);
    EXPECT_EQ(manager->queriedTrackId, -1);
    EXPECT_EQ(view.bookmarksOverlay->bookmarks.size(), 2u);
    EXPECT_EQ(view.bookmarksOverlay->items.size(), 2u) << "only the stored bookmarks have pins";
    // The returned waypoints are shared with stored, so the kind the refresh set is seen here.
    for (const auto& waypoint : manager->stored)
        EXPECT_EQ(waypoint->kind, MapTrack::TrackWayPoint::KIND_BOOKMARK);
}

TEST_F(Editing, LocationFarEnoughAwayMovesTheViewWhenAsked)
{
    const MapCore::GeoPoint centre = view.mapViewPosition->getCenter();
    // 1e-6 degrees of latitude is about 0.11 m, well under the distance that moves the view.
    view.setLocationOverlayPosition(centre.latitude + 1e-6, centre.longitude, 10.0f, 0.0f, true);
    EXPECT_EQ(view.mapViewPosition->getCenter(), centre) << "closer than 5 m";
    view.setLocationOverlayPosition(21.0, 21.0, 10.0f, 0.0f, false);
    EXPECT_EQ(view.mapViewPosition->getCenter(), centre) << "not asked to centre";
    // A far position with centring asked for puts the centre exactly on it.
    view.setLocationOverlayPosition(21.0, 21.0, 10.0f, 0.0f, true);
    EXPECT_NEAR(view.mapViewPosition->getCenter().latitude, 21.0, 1e-9);
    EXPECT_NEAR(view.mapViewPosition->getCenter().longitude, 21.0, 1e-9);
}

} // namespace
