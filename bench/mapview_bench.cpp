// The map view's redraw of a full-HD view whose tiles are all in the memory cache (the
// cost of every pan over known ground), with and without a pending pan to apply to the
// old picture; cold views at zoom 14 with the tile renderer, of a real map and of the
// dense city of the test writer with the default style, timed from opening the map
// until the last tile is in the view, with the processor time all threads spent on it and
// the part of it the engine's own threads spent (the render work: the tile worker's
// rendering, nearly all of it); and the resident size of the whole
// engine over a thousand pans of the dense town and of the dense city, which must stay
// flat once the caches are full.
#include "canvas/AGGBitmap.h"
#include "canvas/QtSVGProcessor.h"
#include "core/MapPosition.h"
#include "core/MapSettings.h"
#include "core/MercatorProjection.h"
#include "core/Tile.h"
#include "mapreader/support/DenseCityMap.h"
#include "mapreader/support/DenseTownMap.h"
#include "mapreader/support/MapFileWriter.h"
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
#include <cmath>
#include <cstdio>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace MapGenerator;
using MapGeneratorTest::Pixels;
using MapGeneratorTest::Rgba;

using BenchSupport::environment;

using BenchView = MapGeneratorTest::TestMapView;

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

double cpuMilliseconds(clockid_t clock)
{
    timespec now {};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Minor page faults of the whole process so far: every first touch of fresh memory, which
// on some machines costs more than filling the page.
double pageFaults()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt);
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
    double renderTime = 0.0;
    double faults = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID);
        const double benchThreadStart = cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
        const double faultsStart = pageFaults();
        if (!view.switchMapGenerator(MapJobProcessor::MAP_TYPE_VECTOR_FILE, 1, nullptr, map)) {
            state.SkipWithError("map did not open");
            break;
        }
        // Every wake-up of this thread costs processor time of its own (on virtual
        // machines tens of microseconds); a millisecond adds at most that to the wall time.
        while (!view.jobQueue->isEmpty())
            QThread::usleep(1000);
        view.mapWorker->pause();
        view.mapWorker->awaitPausing();
        const auto end = std::chrono::steady_clock::now();
        const double processTime = cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
        processorTime += processTime;
        // All but this thread: the engine's threads, which include those of the map
        // closed by the switch for as long as they ran on.
        renderTime += processTime - (cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID) - benchThreadStart);
        faults += pageFaults() - faultsStart;
        view.mapWorker->proceed();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    const double views = static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["cpu_ms"] = processorTime / views;
    state.counters["render_cpu_ms"] = renderTime / views;
    state.counters["page_faults"] = faults / views;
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
// The process's resident size in MiB.
double residentMiB()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The point `dx`, `dy` pixels of zoom 15 away from `centre`.
MapCore::GeoPoint pixelsAway(const MapCore::GeoPoint& centre, double dx, double dy, int32_t tileSize)
{
    using MapCore::MercatorProjection;
    const double x = MercatorProjection::longitudeToPixelX(centre.longitude, 15, tileSize) + dx;
    const double y = MercatorProjection::latitudeToPixelY(centre.latitude, 15, tileSize) + dy;
    return MapCore::GeoPoint(MercatorProjection::pixelYToLatitude(y, 15, tileSize),
                             MercatorProjection::pixelXToLongitude(x, 15, tileSize));
}

// Waits until the worker has drawn every queued tile.
void settle(BenchView& view)
{
    while (!view.jobQueue->isEmpty())
        QThread::usleep(200);
    view.mapWorker->pause();
    view.mapWorker->awaitPausing();
    view.mapWorker->proceed();
}

// How a resident-size benchmark walks over its map.
struct PanWalk {
    MapCore::GeoPoint centre;
    // The farthest the walk goes from the centre, in pixels of zoom 15.
    double reachX;
    double reachY;
    // The zoom levels taken in turn, one for every 50 pans, the first at the start.
    std::vector<uint8_t> zoomLevels;
    // Every this many pans a drag of two tiles instead of a quarter, onto ground not yet
    // drawn; 0 for none.
    int longDragEvery;
};

// A 1280 x 800 view of a generated map as the program shows it (default style, disk cache
// kept between runs) panned a quarter of a tile's width or height at a time on a fixed
// random walk, each pan drawn to the end. Reports the resident size once the first view
// is drawn, once the caches have filled (after 200 pans) and after all pans.
void panResidentSize(benchmark::State& state, const TesselinTest::MapFileSpec& spec, const std::string& name,
                     const PanWalk& walk)
{
    environment();
    const std::string map = environment().folder.path() + name + ".map";
    if (!TesselinTest::MapFileWriter::writeToFile(spec, map)) {
        state.SkipWithError("the map could not be written");
        return;
    }
    const std::string themeDir = std::string(TESSELIN_SOURCE_DIR) + "/app/osmarender/";
    MapCore::MapSettings* settings = MapCore::MapSettings::getInstance();
    settings->tileCacheDir = environment().folder.path() + name + "-cache/";
    settings->persistentMapCache = true;
    settings->defaultThemeFile = themeDir + "osmarender.xml";
    settings->defaultThemeDir = themeDir;
    settings->startMapPosition = std::make_shared<MapCore::MapPosition>(walk.centre, walk.zoomLevels.front());
    // The default style's symbols are SVG pictures compiled into the program.
    const auto svgBefore = AGGBitmap::m_svgProcessor;
    AGGBitmap::m_svgProcessor = std::make_shared<QtSVGProcessor>();
    const int pans = static_cast<int>(state.range(0));
    const int32_t tileSize = static_cast<int32_t>(MapCore::MapSettings::getTileSizeScaled());
    for (auto _ : state) {
        BenchView view(1280, 800);
        if (!view.switchMapGenerator(MapJobProcessor::MAP_TYPE_VECTOR_FILE, 52, nullptr, map)) {
            state.SkipWithError("the map did not open");
            break;
        }
        settle(view);
        state.counters["start_MiB"] = residentMiB();
        uint32_t random = 12345u;
        double offsetX = 0.0;
        double offsetY = 0.0;
        for (int pan = 1; pan <= pans; ++pan) {
            if (pan % 50 == 0)
                view.mapViewPosition->setZoomLevel(walk.zoomLevels[(pan / 50) % walk.zoomLevels.size()]);
            random = random * 1664525u + 1013904223u;
            const bool longDrag = walk.longDragEvery > 0 && pan % walk.longDragEvery == 0;
            const double step = tileSize * (longDrag ? 2.0 : 0.25) * ((random >> 16) % 2 == 0 ? 1.0 : -1.0);
            double dx = (random >> 20) % 2 == 0 ? step : 0.0;
            double dy = dx == 0.0 ? step : 0.0;
            if (std::abs(offsetX + dx) > walk.reachX)
                dx = -dx;
            if (std::abs(offsetY + dy) > walk.reachY)
                dy = -dy;
            offsetX += dx;
            offsetY += dy;
            view.mapViewPosition->setCenter(pixelsAway(walk.centre, offsetX, offsetY, tileSize));
            settle(view);
            if (pan == 200)
                state.counters["after_200_pans_MiB"] = residentMiB();
        }
        state.counters["after_all_pans_MiB"] = residentMiB();
    }
    AGGBitmap::m_svgProcessor = svgBefore;
}

// The dense town between zoom levels 15 and 16 (half its side there is 2048 pixels of
// zoom 15).
void BM_PanDenseTownResidentSize(benchmark::State& state)
{
    panResidentSize(state, TesselinTest::DenseTownMap::spec(), "dense-town",
                    PanWalk{TesselinTest::DenseTownMap::centre(), 1400.0, 1600.0, {15, 16}, 0});
}
BENCHMARK(BM_PanDenseTownResidentSize)->Arg(1000)->Unit(benchmark::kSecond)->Iterations(1);

// The much busier dense city over zoom levels 14 to 16, with a long drag onto new ground
// every 25 pans (half its side at zoom 15 is 2560 pixels).
void BM_PanDenseCityResidentSize(benchmark::State& state)
{
    panResidentSize(state, TesselinTest::DenseCityMap::spec(), "dense-city",
                    PanWalk{TesselinTest::DenseCityMap::centre(), 2000.0, 2200.0, {15, 16, 15, 14}, 25});
}
BENCHMARK(BM_PanDenseCityResidentSize)->Arg(1000)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
