// Tiles per second of the tile rendering job, one thread, at zoom levels 12, 14, 16 and
// 18, over a real map with a real theme, over a busy map made by the test writer, over
// the dense town of the test writer with the default style and the sample themes, and
// over the dense city of the test writer with the default style, a generated theme as
// large as the large downloaded ones, and at zoom 17 roads drawn with a pattern at the
// widest stroke or with many line symbols, split into reading, matching, label placement
// and rasterising (thread processor time per tile: median, slowest, and the phases'
// means); and the heap growth
// over a sweep of 10,000 tiles, which is what the cross-tile dependency cache keeps; and
// what the program's persistent disk cache adds to each new tile of the dense city.
// Live heap bytes are counted by replacing the global allocation functions of this
// program.
#include "canvas/AGGBitmap.h"
#include "core/MapSettings.h"
#include "core/MercatorProjection.h"
#include "mapreader/MapDatabase.h"
#include "mapreader/support/DenseCityMap.h"
#include "mapreader/support/DenseTownMap.h"
#include "mapreader/support/MemoryFile.h"
#include "mapreader/support/MapTestData.h"
#include "mapview/FileSystemTileCache.h"
#include "renderer/DatabaseRenderer.h"
#include "renderer/DependencyCache.h"
#include "renderer/LabelPlacement.h"
#include "renderer/support/RenderTestSupport.h"
#include "renderer/support/SceneBuilder.h"
#include "rendertheme/RenderThemeHandler.h"
#include "rendertheme/support/LargeRenderTheme.h"

#include "BenchEnvironment.h"
#include "CountingAllocator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <vector>
#include <sys/stat.h>

namespace {

using namespace MapGenerator;
using MapGeneratorTest::RenderFixtures;
using MapGeneratorTest::SceneBuilder;

using BenchSupport::environment;

// A source of tiles: a map, a theme and the point the tiles are taken around.
struct Source {
    std::string name;
    std::function<std::shared_ptr<MapReader::MapDatabase>()> open;
    std::shared_ptr<MapRenderTheme::XmlRenderTheme> theme;
    MapCore::GeoPoint centre;
};

std::string liechtensteinMap()
{
    for (const std::string& path : TesselinTest::sampleMapFiles()) {
        if (path.find("liechtenstein") != std::string::npos) {
            return path;
        }
    }
    return std::string();
}

// The real map: the villages of Liechtenstein with the hiking theme and its symbols.
const Source* realSource()
{
    static const Source* source = [] () -> const Source* {
        const std::string map = liechtensteinMap();
        if (map.empty()) {
            return nullptr;
        }
        const std::string themes = TesselinTest::testDataFolder() + "/themes/sellrik-hikingmap-v1/";
        static Source s{"real", [map] { return RenderFixtures::openMapFile(map); },
                        std::make_shared<MapRenderTheme::XmlRenderTheme>(themes + "HikingMap.xml", themes),
                        MapCore::GeoPoint(47.1410, 9.5215)};
        return &s;
    }();
    return source;
}

// A busy town made by the test writer: a street grid with names, parks, lakes, and
// points of interest with captions and symbols, over 6 x 6 tiles of zoom 14.
const Source* writtenSource()
{
    static const Source* source = [] {
        BenchSupport::BenchEnvironment& env = environment();
        env.folder.write("pub.png", MapGeneratorTest::RenderTestTheme::pubSymbol());
        const std::string themePath = env.folder.write("theme.xml", MapGeneratorTest::RenderTestTheme::xml());
        const MapCore::Tile origin(8800, 5370, 14);
        auto scene = std::make_shared<SceneBuilder>(origin, 4, 14);
        const char* names[] = {"Ringstrasse", "Praterstrasse", "Landstrasser Hauptstrasse", "Mariahilfer Strasse",
                               "Favoritenstrasse", "Waehringer Strasse"};
        const double from = -640;
        const double to = 896;
        int n = 0;
        for (double v = from; v < to; v += 16) {
            const bool main = static_cast<int>(v) % 64 == 0;
            scene->way(main ? SceneBuilder::PRIMARY : SceneBuilder::TRACK, {{from - 20, v}, {to + 20, v + 3}}, 5,
                       main ? names[n++ % 6] : "");
            scene->way(main ? SceneBuilder::PRIMARY : SceneBuilder::TRACK, {{v, from - 20}, {v + 3, to + 20}}, 5,
                       main ? names[n++ % 6] : "");
        }
        for (double y = from + 8; y < to; y += 48) {
            for (double x = from + 8; x < to; x += 48) {
                const int i = static_cast<int>(x + 7 * y) & 0xFFFF;
                if (i % 3 == 0) {
                    scene->area(SceneBuilder::GRASS, {{x, y}, {x + 30, y}, {x + 30, y + 30}, {x, y + 30}}, 4,
                                "Park " + std::to_string(i % 97));
                } else if (i % 7 == 0) {
                    scene->area(SceneBuilder::WATER, {{x, y}, {x + 20, y + 5}, {x + 25, y + 30}, {x, y + 25}}, 3);
                }
                scene->poi(i % 2 == 0 ? SceneBuilder::PUB : SceneBuilder::TOWN, x + 20, y + 20,
                           "Place " + std::to_string(i % 113));
                scene->poi(SceneBuilder::TREE, x + 40, y + 10);
            }
        }
        const MapCore::GeoPoint centre = scene->at(128, 128);
        static Source s{"written", [scene] { return RenderFixtures::openMap(scene->spec); },
                        std::make_shared<MapRenderTheme::XmlRenderTheme>(themePath, env.folder.path()), centre};
        return &s;
    }();
    return source;
}

std::string defaultThemeFolder()
{
    return std::string(TESSELIN_SOURCE_DIR) + "/app/osmarender/";
}

// The real map with the default style, whose symbols (compiled into the program) are
// left out here.
const Source* realDefaultSource()
{
    static const Source* source = [] () -> const Source* {
        const std::string map = liechtensteinMap();
        if (map.empty()) {
            return nullptr;
        }
        static Source s{"real-default", [map] { return RenderFixtures::openMapFile(map); },
                        std::make_shared<MapRenderTheme::XmlRenderTheme>(defaultThemeFolder() + "osmarender.xml",
                                                                         defaultThemeFolder()),
                        MapCore::GeoPoint(47.1410, 9.5215)};
        return &s;
    }();
    return source;
}

// A map of the test writer, written once, with one theme.
const Source* writtenMapSource(const std::string& mapName, const std::function<TesselinTest::MapFileSpec()>& spec,
                               const MapCore::GeoPoint& centre, const std::string& themeFile,
                               const std::string& themeFolder)
{
    static std::map<std::string, std::shared_ptr<std::vector<uint8_t>>> maps;
    static std::vector<std::unique_ptr<Source>> sources;
    const std::string name = mapName + " " + themeFile;
    for (const auto& s : sources) {
        if (s->name == name) {
            return s.get();
        }
    }
    std::ifstream probe(themeFile);
    if (!probe) {
        return nullptr;
    }
    environment();
    std::shared_ptr<std::vector<uint8_t>>& bytes = maps[mapName];
    if (!bytes) {
        bytes = std::make_shared<std::vector<uint8_t>>(TesselinTest::MapFileWriter::write(spec()));
    }
    const std::shared_ptr<std::vector<uint8_t>> file = bytes;
    sources.push_back(std::make_unique<Source>(
        Source{name,
               [file] {
                   auto database = std::make_shared<MapReader::MapDatabase>();
                   auto memory = std::make_unique<TesselinTest::MemoryFile>(*file);
                   return database->openFile(memory.release())->isSuccess() ? database : nullptr;
               },
               std::make_shared<MapRenderTheme::XmlRenderTheme>(themeFile, themeFolder), centre}));
    return sources.back().get();
}

const Source* denseSource(const std::string& themeFile, const std::string& themeFolder)
{
    return writtenMapSource("town", TesselinTest::DenseTownMap::spec, TesselinTest::DenseTownMap::centre(), themeFile,
                            themeFolder);
}

const Source* cityDefaultSource()
{
    return writtenMapSource("city", TesselinTest::DenseCityMap::spec, TesselinTest::DenseCityMap::centre(),
                            defaultThemeFolder() + "osmarender.xml", defaultThemeFolder());
}

// The generated large theme with small images for its symbols, written once.
const Source* cityLargeThemeSource()
{
    static const std::string themeFile = [] {
        const BenchSupport::BenchEnvironment& env = environment();
        ::mkdir((env.folder.path() + "large").c_str(), 0755);
        ::mkdir((env.folder.path() + "large/symbols").c_str(), 0755);
        int i = 0;
        for (const std::string& symbol : TesselinTest::LargeRenderTheme::symbolFiles()) {
            const int shade = 40 + 4 * i++;
            env.folder.write("large/" + symbol, MapGeneratorTest::solidPng(12, 12, {shade, 90, 160, 255}));
        }
        return env.folder.write("large/theme.xml", TesselinTest::LargeRenderTheme::xml());
    }();
    return writtenMapSource("city", TesselinTest::DenseCityMap::spec, TesselinTest::DenseCityMap::centre(), themeFile,
                            environment().folder.path() + "large/");
}

// The dense city with every road drawn by one theme body (the rules of a road, written
// once with its pictures), the pictures made by `pictures` in the theme's folder.
const Source* cityRoadThemeSource(const std::string& name, const std::string& roadRule,
                                  const std::function<void(const std::string& folder)>& pictures)
{
    const BenchSupport::BenchEnvironment& env = environment();
    const std::string folder = env.folder.path() + name + "/";
    const std::string themeFile = folder + "theme.xml";
    if (!std::ifstream(themeFile)) {
        ::mkdir(folder.c_str(), 0755);
        pictures(folder);
        env.folder.write(name + "/theme.xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<rendertheme xmlns=\"http://mapsforge.org/renderTheme\" version=\"4\" "
                         "map-background=\"#F8F4F0\">\n<rule e=\"way\" k=\"highway\" v=\"*\">\n"
                             + roadRule + "</rule>\n</rendertheme>\n");
    }
    return writtenMapSource("city", TesselinTest::DenseCityMap::spec, TesselinTest::DenseCityMap::centre(), themeFile,
                            folder);
}

void writeFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every road of the dense city stroked with a 128-pixel wide PNG of the given height at
// the widest stroke a theme can ask for.
const Source* cityPatternSource(int height)
{
    return cityRoadThemeSource("pattern" + std::to_string(height),
                               "<line src=\"file:pattern.png\" stroke-width=\"100000\"/>\n",
                               [height](const std::string& folder) {
                                   writeFile(folder + "pattern.png",
                                             MapGeneratorTest::solidPng(128, height, {60, 120, 200, 255}));
                               });
}

// Every road of the dense city with a plain line and `count` distinct line symbols of
// 128 pixels, repeated along it.
const Source* cityLineSymbolSource(int count)
{
    std::string rule = "<line stroke=\"#888888\" stroke-width=\"2\"/>\n";
    for (int i = 0; i < count; ++i) {
        rule += "<lineSymbol src=\"file:symbol" + std::to_string(i)
            + ".png\" repeat=\"true\" align-center=\"true\"/>\n";
    }
    return cityRoadThemeSource("symbols" + std::to_string(count), rule, [count](const std::string& folder) {
        for (int i = 0; i < count; ++i) {
            writeFile(folder + "symbol" + std::to_string(i) + ".png",
                      MapGeneratorTest::solidPng(128, 128, {4 * i, 200 - 4 * i, 90, 255}));
        }
    });
}

// Every road of the dense city drawn with eight lines of the widest stroke a theme can
// ask for, dashed with the pattern (none: undashed).
const Source* cityDashSource(const std::string& name, const std::string& pattern)
{
    std::string rule;
    for (int i = 0; i < 8; ++i) {
        rule += "<line stroke=\"#4488cc\" stroke-width=\"200\""
            + (pattern.empty() ? std::string() : " stroke-dasharray=\"" + pattern + "\"") + "/>\n";
    }
    return cityRoadThemeSource("dashes-" + name, rule, [](const std::string&) {});
}

const Source* denseDefaultSource()
{
    return denseSource(defaultThemeFolder() + "osmarender.xml", defaultThemeFolder());
}

const Source* denseHikingSource()
{
    const std::string folder = TesselinTest::testDataFolder() + "/themes/sellrik-hikingmap-v1/";
    return denseSource(folder + "HikingMap.xml", folder);
}

const Source* denseOpenMapsSource()
{
    const std::string folder = TesselinTest::testDataFolder() + "/themes/";
    return denseSource(folder + "openmaps-LE-v1.xml", folder);
}

std::vector<MapCore::Tile> blockAround(const MapCore::GeoPoint& centre, uint8_t zoom, int side)
{
    const int64_t cx = MapCore::MercatorProjection::longitudeToTileX(centre.longitude, zoom);
    const int64_t cy = MapCore::MercatorProjection::latitudeToTileY(centre.latitude, zoom);
    std::vector<MapCore::Tile> tiles;
    for (int64_t y = cy - side / 2; y < cy - side / 2 + side; ++y) {
        for (int64_t x = cx - side / 2; x < cx - side / 2 + side; ++x) {
            tiles.emplace_back(x, y, zoom);
        }
    }
    return tiles;
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// One iteration renders a block of side x side tiles on a renderer whose theme is
// already built (the first job of a renderer loads the theme file, which a viewer does
// once). With `warm` set the renderer has drawn the block once before, untimed, so that
// its reader holds the block decoded, as a viewer's does while the user looks around:
// the slowest tile is then the densest one, not the one that decoded the block.
void renderBlock(benchmark::State& state, const Source* source, int side, bool warm = false)
{
    if (source == nullptr) {
        state.SkipWithError("sample map or theme not found");
        return;
    }
    environment();
    const uint8_t zoom = static_cast<uint8_t>(state.range(0));
    const std::vector<MapCore::Tile> tiles = blockAround(source->centre, zoom, side);
    auto bitmap = RenderFixtures::tileBitmap();
    std::vector<double> perTile;
    DatabaseRenderer::JobTimings sum;
    for (auto _ : state) {
        state.PauseTiming();
        DatabaseRenderer renderer(source->open());
        renderer.executeJob(RenderFixtures::job(MapCore::Tile(0, 0, zoom), source->theme), bitmap);
        for (const MapCore::Tile& tile : tiles) {
            if (warm) {
                renderer.executeJob(RenderFixtures::job(tile, source->theme), bitmap);
            }
        }
        state.ResumeTiming();
        for (const MapCore::Tile& tile : tiles) {
            if (!renderer.executeJob(RenderFixtures::job(tile, source->theme), bitmap)) {
                state.SkipWithError("a tile failed");
                return;
            }
            const DatabaseRenderer::JobTimings& t = renderer.getLastJobTimings();
            perTile.push_back(t.read + t.match + t.place + t.rasterise);
            sum.read += t.read;
            sum.match += t.match;
            sum.place += t.place;
            sum.rasterise += t.rasterise;
        }
        benchmark::DoNotOptimize(bitmap->getPixels());
    }
    const double n = static_cast<double>(perTile.size());
    state.counters["tiles_per_s"] =
        benchmark::Counter(static_cast<double>(tiles.size()) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["median_ms"] = median(perTile);
    state.counters["p90_ms"] = percentile(perTile, 0.9);
    state.counters["max_ms"] = perTile.empty() ? 0.0 : *std::max_element(perTile.begin(), perTile.end());
    state.counters["read_ms"] = sum.read / n;
    state.counters["match_ms"] = sum.match / n;
    state.counters["place_ms"] = sum.place / n;
    state.counters["raster_ms"] = sum.rasterise / n;
}

void BM_RealMapTiles(benchmark::State& state)
{
    renderBlock(state, realSource(), 10);
}

void BM_WrittenMapTiles(benchmark::State& state)
{
    // The tiles the town covers, at most 10 x 10.
    const int zoom = static_cast<int>(state.range(0));
    renderBlock(state, writtenSource(), zoom <= 12 ? 2 : zoom <= 14 ? 6 : 10);
}

void BM_RealMapDefaultStyleTiles(benchmark::State& state)
{
    renderBlock(state, realDefaultSource(), 10);
}

// The dense town: the tiles of 6 x 6 at zoom 14 around its centre, at every zoom level
// as many as a view shows at most.
int denseSide(const benchmark::State& state)
{
    const int zoom = static_cast<int>(state.range(0));
    return zoom <= 12 ? 2 : zoom <= 14 ? 6 : 10;
}

void BM_DenseTownDefaultStyleTiles(benchmark::State& state)
{
    renderBlock(state, denseDefaultSource(), denseSide(state));
}

void BM_DenseTownHikingThemeTiles(benchmark::State& state)
{
    renderBlock(state, denseHikingSource(), denseSide(state));
}

void BM_DenseTownOpenMapsThemeTiles(benchmark::State& state)
{
    renderBlock(state, denseOpenMapsSource(), denseSide(state));
}

// The dense city: 6 x 6 tiles of zoom 14 around its centre, the old core among them.
void BM_DenseCityDefaultStyleTiles(benchmark::State& state)
{
    renderBlock(state, cityDefaultSource(), denseSide(state), true);
}

void BM_DenseCityLargeThemeTiles(benchmark::State& state)
{
    renderBlock(state, cityLargeThemeSource(), denseSide(state), true);
}

// A pattern stroke at the widest stroke: the pattern of a low picture is scaled within
// a symbol's pixels and prepared once, as that of a square one is.
void BM_DenseCityPatternStrokeTiles(benchmark::State& state, int patternHeight)
{
    renderBlock(state, cityPatternSource(patternHeight), 2, true);
}

// Line symbols of 128 pixels on every road: 32 distinct ones cost about 32 times one.
void BM_DenseCityLineSymbolTiles(benchmark::State& state, int count)
{
    renderBlock(state, cityLineSymbolSource(count), 2, true);
}

// Wide dashed lines: dashes whose round caps close the gaps are drawn as the line they
// cover, others within the tile's dash budget.
void BM_DenseCityDashedLineTiles(benchmark::State& state, const char* name, const char* pattern)
{
    renderBlock(state, cityDashSource(name, pattern), 2, true);
}

BENCHMARK(BM_RealMapTiles)->Arg(12)->Arg(14)->Arg(16)->Arg(18)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WrittenMapTiles)->Arg(12)->Arg(14)->Arg(16)->Arg(18)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RealMapDefaultStyleTiles)->Arg(12)->Arg(14)->Arg(16)->Arg(18)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Three passes each, as a viewer renders the block again and again.
BENCHMARK(BM_DenseTownDefaultStyleTiles)->Arg(12)->Arg(14)->Arg(16)->Arg(18)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DenseTownHikingThemeTiles)->Arg(12)->Arg(14)->Arg(16)->Arg(18)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DenseTownOpenMapsThemeTiles)->Arg(12)->Arg(14)->Arg(16)->Arg(18)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DenseCityDefaultStyleTiles)->Arg(12)->Arg(14)->Arg(16)->Arg(18)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DenseCityLargeThemeTiles)->Arg(12)->Arg(14)->Arg(16)->Arg(18)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_DenseCityPatternStrokeTiles, 128x16, 16)->Arg(17)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_DenseCityPatternStrokeTiles, 128x128, 128)->Arg(17)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_DenseCityLineSymbolTiles, 1, 1)->Arg(17)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_DenseCityLineSymbolTiles, 32, 32)->Arg(17)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_DenseCityDashedLineTiles, undashed, "undashed", "")
    ->Arg(17)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_DenseCityDashedLineTiles, gaps_closed, "closed", "0.6,0.6")
    ->Arg(17)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_DenseCityDashedLineTiles, gaps_open, "open", "0.6,5")
    ->Arg(17)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// What a persistent disk cache adds to every new tile on the tile worker: the finished
// tile encoded as PNG into a temporary file and renamed into place
// (FileSystemTileCache::put), for the 6 x 6 block of the dense city at zoom 14 with the
// default style, rendered beforehand. The rendering benchmarks leave the disk cache out.
void BM_DiskCachePutDenseCityTiles(benchmark::State& state)
{
    const Source* source = cityDefaultSource();
    BenchSupport::BenchEnvironment& env = environment();
    const uint8_t zoom = 14;
    const std::vector<MapCore::Tile> tiles = blockAround(source->centre, zoom, 6);
    std::vector<std::shared_ptr<AGGBitmap>> rendered;
    {
        DatabaseRenderer renderer(source->open());
        for (const MapCore::Tile& tile : tiles) {
            rendered.push_back(RenderFixtures::tileBitmap());
            renderer.executeJob(RenderFixtures::job(tile, source->theme), rendered.back());
        }
    }
    auto* settings = MapCore::MapSettings::getInstance();
    const bool persistent = settings->persistentMapCache;
    const std::string root = settings->tileCacheDir;
    settings->tileCacheDir = env.folder.path() + "diskcache/";
    int cacheId = 1;
    std::vector<double> perTile;
    double bytes = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        // A cache of its own each time, emptied and removed at the end of the pass.
        settings->persistentMapCache = true;
        auto cache = std::make_unique<FileSystemTileCache>(static_cast<int>(tiles.size()), cacheId++);
        state.ResumeTiming();
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            cache->put(RenderFixtures::job(tiles[i], source->theme), *rendered[i]);
            perTile.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        state.PauseTiming();
        if (cache->size() != tiles.size()) {
            state.SkipWithError("a tile was not written");
            break;
        }
        bytes = 0.0;
        struct stat info {};
        for (const MapCore::Tile& tile : tiles) {
            const TileFileKey key = TileFileKey::of(*RenderFixtures::job(tile, source->theme));
            if (::stat(FileSystemTileCache::tilePath(cache->getCacheDirectory(), key).c_str(), &info) == 0)
                bytes += static_cast<double>(info.st_size);
        }
        settings->persistentMapCache = false;
        cache.reset();
        state.ResumeTiming();
    }
    settings->persistentMapCache = persistent;
    settings->tileCacheDir = root;
    state.counters["median_ms"] = median(perTile);
    state.counters["p90_ms"] = percentile(perTile, 0.9);
    state.counters["kib_per_tile"] = bytes / static_cast<double>(tiles.size()) / 1024.0;
}
BENCHMARK(BM_DiskCachePutDenseCityTiles)->Unit(benchmark::kMillisecond)->Iterations(5);

// A sweep of 100 x 100 tiles of zoom 16 row by row on one renderer, as a long session
// of panning would render them. The growth of the live heap from the 1,000th tile on
// is what the renderer keeps per tile: the caches of the reader, the theme and the
// rasterer are bounded and full by then, so the rest is the dependency cache.
void BM_DependencyCacheSweep10000Tiles(benchmark::State& state)
{
    const Source* source = realSource();
    if (source == nullptr) {
        state.SkipWithError("sample map not found in " TESSELIN_TESTDATA_DIR);
        return;
    }
    environment();
    const int side = 100;
    const std::vector<MapCore::Tile> tiles = blockAround(source->centre, 16, side);
    auto bitmap = RenderFixtures::tileBitmap();
    long long warm = 0;
    long long end = 0;
    std::size_t records = 0;
    std::vector<double> perTile;
    for (auto _ : state) {
        DatabaseRenderer renderer(source->open());
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            if (i == 1000) {
                warm = CountingAllocator::liveBytes();
            }
            renderer.executeJob(RenderFixtures::job(tiles[i], source->theme), bitmap);
            const DatabaseRenderer::JobTimings& t = renderer.getLastJobTimings();
            perTile.push_back(t.read + t.match + t.place + t.rasterise);
        }
        end = CountingAllocator::liveBytes();
        records = renderer.getLabelPlacement()->getDependencyCache()->getRecordCount();
    }
    const double counted = static_cast<double>(tiles.size() - 1000);
    state.counters["growth_bytes_per_tile"] = static_cast<double>(end - warm) / counted;
    state.counters["records"] = static_cast<double>(records);
    state.counters["median_ms"] = median(perTile);
    state.counters["tiles_per_s"] = benchmark::Counter(static_cast<double>(tiles.size()) * state.iterations(),
                                                      benchmark::Counter::kIsRate);
}

BENCHMARK(BM_DependencyCacheSweep10000Tiles)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
