// The map view's redraw of a full-HD view whose tiles are all in the memory cache (the
// cost of every pan over known ground), with and without a pending pan to apply to the
// old picture; and cold views at zoom 14 with the tile renderer, of a real map and of the
// dense city of the test writer with the default style, timed from opening the map
// until the last tile is in the view, with the processor time all threads spent on it
// (the tile worker's rendering, nearly all of it).
#include "canvas/AGGBitmap.h"
#include "core/MapSettings.h"
#include "core/MercatorProjection.h"
#include "core/Tile.h"
#include "mapreader/support/DenseCityMap.h"
#include "mapreader/support/MapTestData.h"
#include "mapview/AbstractMapWorker.h"
#include "mapview/FileSystemTileCache.h"
#include "mapview/FrameBuffer.h"
#include "mapview/InMemoryTileCache.h"
#include "mapview/JobQueue.h"
#include "mapview/MapViewPosition.h"
#include "mapview/support/TestMapView.h"
#include "renderer/DebugSettings.h"
#include "renderer/JobParameters.h"
#include "renderer/MapGeneratorJob.h"
#include "renderer/support/RenderTestSupport.h"
#include "rendertheme/RenderThemeHandler.h"
#include "rendertheme/XmlRenderTheme.h"

#include "BenchEnvironment.h"

#include <QElapsedTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <sys/stat.h>

namespace {

using namespace MapGenerator;
using MapGeneratorTest::Pixels;
using MapGeneratorTest::Rgba;

using BenchSupport::environment;

class BenchView : public MapGeneratorTest::TestMapView {
public:
    using TestMapView::TestMapView;
    ~BenchView() override { destroy(); }
};

// A 1920 x 1080 view at zoom 12 whose visible tiles all sit in the memory cache.
std::unique_ptr<BenchView> cachedView()
{
    environment();
    MapCore::MapSettings::getInstance()->tileCacheDir = environment().folder.path() + "cache/";
    auto view = std::make_unique<BenchView>(1920, 1080);
    view->createViewParts();
    view->debugSettings = std::make_shared<DebugSettings>(false, false, false);
    view->jobParameters =
        std::make_shared<JobParameters>(std::make_shared<MapRenderTheme::XmlRenderTheme>("bench.xml", ""), 1.0f);
    view->fileSystemTileCache = std::make_shared<FileSystemTileCache>(10, 1);
    view->frameBuffer = std::make_shared<FrameBuffer>(view.get());
    view->inMemoryTileCache = std::make_shared<InMemoryTileCache>(100);
    view->jobQueue = std::make_shared<JobQueue>(view.get());
    view->mapFile = "bench-map";
    view->mapViewPosition->zoomLevel = 12;
    view->mapViewPosition->latitude = 47.14;
    view->mapViewPosition->longitude = 9.52;

    const int32_t tileSize = static_cast<int32_t>(MapCore::MapSettings::getTileSizeScaled());
    const double x = MapCore::MercatorProjection::longitudeToPixelX(9.52, 12, tileSize);
    const double y = MapCore::MercatorProjection::latitudeToPixelY(47.14, 12, tileSize);
    const auto tile = Pixels::filled(tileSize, tileSize, Rgba{120, 160, 90, 255});
    for (int64_t ty = MapCore::MercatorProjection::pixelYToTileY(y - 600, 12, tileSize);
         ty <= MapCore::MercatorProjection::pixelYToTileY(y + 600, 12, tileSize); ++ty) {
        for (int64_t tx = MapCore::MercatorProjection::pixelXToTileX(x - 1000, 12, tileSize);
             tx <= MapCore::MercatorProjection::pixelXToTileX(x + 1000, 12, tileSize); ++tx) {
            auto job = std::make_shared<MapGeneratorJob>(std::make_shared<MapCore::Tile>(tx, ty, 12), view->mapFile,
                                                         view->jobParameters, view->debugSettings);
            view->inMemoryTileCache->put(job, *tile);
        }
    }
    view->onSizeChanged(1920, 1080);
    return view;
}

void BM_CachedRedrawFullHd(benchmark::State& state)
{
    const auto view = cachedView();
    for (auto _ : state) {
        view->redraw();
    }
    state.counters["queued"] = static_cast<double>(view->jobQueue->size());
}
BENCHMARK(BM_CachedRedrawFullHd)->Unit(benchmark::kMillisecond);

// A pan of a few pixels, then the redraw: the old picture is moved once, then every
// tile is drawn again from memory.
void BM_CachedPanFullHd(benchmark::State& state)
{
    const auto view = cachedView();
    float step = 3.0f;
    for (auto _ : state) {
        view->mapViewPosition->moveCenter(step, -step);
        step = -step;
    }
}
BENCHMARK(BM_CachedPanFullHd)->Unit(benchmark::kMillisecond);

bool exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

double processMilliseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Opens the map at zoom 14 on the point in a fresh engine and waits for the tile worker
// to put the last visible tile into the view.
void coldView(benchmark::State& state, const std::string& map, const std::string& themeFile,
              const std::string& themeDir, const MapCore::GeoPoint& centre)
{
    MapCore::MapSettings* settings = MapCore::MapSettings::getInstance();
    settings->tileCacheDir = environment().folder.path() + "cache/";
    settings->persistentMapCache = false;
    settings->defaultThemeFile = themeFile;
    settings->defaultThemeDir = themeDir;
    settings->startMapPosition = std::make_shared<MapCore::MapPosition>(centre, 14);
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    BenchView view(width, height);
    double processorTime = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = processMilliseconds();
        if (!view.switchMapGenerator(MapJobProcessor::MAP_TYPE_VECTOR_FILE, 1, nullptr, map)) {
            state.SkipWithError("map did not open");
            break;
        }
        while (!view.jobQueue->isEmpty())
            QThread::usleep(200);
        view.mapWorker->pause();
        view.mapWorker->awaitPausing();
        const auto end = std::chrono::steady_clock::now();
        processorTime += processMilliseconds() - cpuStart;
        view.mapWorker->proceed();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["cpu_ms"] = processorTime / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}

void BM_ColdViewZoom14(benchmark::State& state)
{
    environment();
    const std::string map = TesselinTest::testDataFolder() + "/maps/wahoo-tile-8-134-89-liechtenstein-v3.map";
    const std::string themeDir = TesselinTest::testDataFolder() + "/themes/sellrik-hikingmap-v1/";
    if (!exists(map) || !exists(themeDir + "HikingMap.xml")) {
        state.SkipWithError("sample map or theme not found");
        return;
    }
    coldView(state, map, themeDir + "HikingMap.xml", themeDir, MapCore::GeoPoint(47.14, 9.52));
}
BENCHMARK(BM_ColdViewZoom14)->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// 45 tiles of the dense city with the default style, whose symbols (compiled into the
// program) are left out here.
void BM_ColdViewDenseCityZoom14(benchmark::State& state)
{
    static const std::string map = [] {
        const std::string path = environment().folder.path() + "dense-city.map";
        return TesselinTest::MapFileWriter::writeToFile(TesselinTest::DenseCityMap::spec(), path) ? path
                                                                                                  : std::string();
    }();
    const std::string themeDir = std::string(TESSELIN_SOURCE_DIR) + "/app/osmarender/";
    if (map.empty()) {
        state.SkipWithError("the city map could not be written");
        return;
    }
    coldView(state, map, themeDir + "osmarender.xml", themeDir, TesselinTest::DenseCityMap::centre());
}
BENCHMARK(BM_ColdViewDenseCityZoom14)->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
