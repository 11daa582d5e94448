// Decoding speed of the map reader: readMapData over every tile of a real map, and over
// a full-screen view of a dense town.
#include "core/MercatorProjection.h"
#include "core/SimpleCFile.h"
#include "mapreader/MapDatabase.h"
#include "mapreader/MapFileInfo.h"
#include "mapreader/support/DenseTownMap.h"
#include "mapreader/support/MapFileWriter.h"
#include "mapreader/support/MemoryFile.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string MAP_FOLDER = std::string(TESSELIN_TESTDATA_DIR) + "/maps/";

std::vector<MapCore::Tile> tilesOf(const MapReader::MapDatabase& database, uint8_t zoom)
{
    const MapCore::BoundingBox& box = *database.getMapFileInfo()->boundingBox;
    std::vector<MapCore::Tile> tiles;
    for (int64_t y = MapCore::MercatorProjection::latitudeToTileY(box.maxLatitude, zoom);
         y <= MapCore::MercatorProjection::latitudeToTileY(box.minLatitude, zoom); ++y) {
        for (int64_t x = MapCore::MercatorProjection::longitudeToTileX(box.minLongitude, zoom);
             x <= MapCore::MercatorProjection::longitudeToTileX(box.maxLongitude, zoom); ++x) {
            tiles.emplace_back(x, y, zoom);
        }
    }
    return tiles;
}

// The map through a stdio file, as the viewer reads it, or from memory, which leaves
// the decoding alone.
TesselinFileInterface* openSample(const std::string& name, bool inMemory)
{
    if (inMemory) {
        std::ifstream in(MAP_FOLDER + name, std::ios::binary);
        if (!in) {
            return nullptr;
        }
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return std::make_unique<TesselinTest::MemoryFile>(std::move(bytes)).release();
    }
    auto file = std::make_unique<SimpleCFile>();
    return file->openFile(MAP_FOLDER + name, "rb") ? file.release() : nullptr;
}

// Forgets the decoded blocks kept for neighbouring tiles, outside the timing, so that
// every iteration reads as a newly opened view does.
void forgetSharedBlocks(benchmark::State& state, MapReader::MapDatabase& database)
{
    state.PauseTiming();
    const size_t capacity = database.getBlockCache().getCapacity();
    database.setBlockCacheCapacity(0);
    database.setBlockCacheCapacity(capacity);
    state.ResumeTiming();
}

// Reads all the tiles once an iteration, each iteration starting without shared blocks,
// and reports how many nodes, ways and POIs were decoded per second.
void readTilesTimed(benchmark::State& state, MapReader::MapDatabase& database,
                    const std::vector<MapCore::Tile>& tiles)
{
    int64_t nodes = 0;
    int64_t ways = 0;
    int64_t pois = 0;
    for (auto _ : state) {
        forgetSharedBlocks(state, database);
        for (const MapCore::Tile& tile : tiles) {
            const auto result = database.readMapData(tile);
            if (!result) {
                state.SkipWithError("a tile could not be read");
                return;
            }
            pois += static_cast<int64_t>(result->pointOfInterests.size());
            ways += static_cast<int64_t>(result->ways.size());
            for (const auto& way : result->ways) {
                for (const auto& block : way.geoPoints) {
                    nodes += static_cast<int64_t>(block.size());
                }
            }
            benchmark::DoNotOptimize(result.get());
        }
    }
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
    state.counters["ways/s"] = benchmark::Counter(static_cast<double>(ways), benchmark::Counter::kIsRate);
    state.counters["pois/s"] = benchmark::Counter(static_cast<double>(pois), benchmark::Counter::kIsRate);
}

// Reads every tile of the map's area at one zoom level, once per iteration.
void readWholeMap(benchmark::State& state, const std::string& name)
{
    MapReader::MapDatabase database;
    TesselinFileInterface* file = openSample(name, state.range(1) != 0);
    if (file == nullptr) {
        state.SkipWithError(("sample map missing: " + MAP_FOLDER + name).c_str());
        return;
    }
    const auto opened = database.openFile(file);
    if (!opened->isSuccess()) {
        state.SkipWithError(opened->errorMessage.c_str());
        return;
    }
    const std::vector<MapCore::Tile> tiles = tilesOf(database, static_cast<uint8_t>(state.range(0)));
    readTilesTimed(state, database, tiles);
    state.counters["tiles"] = static_cast<double>(tiles.size());
}

void BM_ReadLiechtenstein(benchmark::State& state)
{
    readWholeMap(state, "wahoo-tile-8-134-89-liechtenstein-v3.map");
}

void BM_ReadWorldCoastline(benchmark::State& state)
{
    readWholeMap(state, "senc-world-coastline-v3.map");
}

// A full-HD view (8 x 5 tiles) of the dense writer-made town, row by row as a view
// fills. Arguments: the zoom level, and 1 to keep decoded blocks for the neighbouring
// tiles that share them (0 decodes every tile's block anew).
void BM_ReadDenseTownView(benchmark::State& state)
{
    static const std::vector<uint8_t> bytes =
        TesselinTest::MapFileWriter::write(TesselinTest::DenseTownMap::spec());
    MapReader::MapDatabase database;
    if (!database.openFile(std::make_unique<TesselinTest::MemoryFile>(bytes).release())->isSuccess()) {
        state.SkipWithError("the dense town does not open");
        return;
    }
    if (state.range(1) == 0) {
        database.setBlockCacheCapacity(0);
    }
    const auto zoom = static_cast<uint8_t>(state.range(0));
    const MapCore::GeoPoint centre = TesselinTest::DenseTownMap::centre();
    const int64_t left = MapCore::MercatorProjection::longitudeToTileX(centre.longitude, zoom) - 4;
    const int64_t top = MapCore::MercatorProjection::latitudeToTileY(centre.latitude, zoom) - 2;
    std::vector<MapCore::Tile> tiles;
    for (int64_t y = top; y < top + 5; ++y) {
        for (int64_t x = left; x < left + 8; ++x) {
            tiles.emplace_back(x, y, zoom);
        }
    }
    readTilesTimed(state, database, tiles);
    state.counters["s/tile"] = benchmark::Counter(static_cast<double>(tiles.size()),
                                                  benchmark::Counter::kIsIterationInvariantRate
                                                      | benchmark::Counter::kInvert);
}

// Arguments: the zoom level, and 1 to read the file from memory. The zoom levels are
// the sub-file's base zoom (each block read once), two levels finer (each block read
// for each of its 16 tiles, ways filtered by their sub-tile masks) and four levels
// finer (16 neighbouring tiles share each sub-tile's decoded objects).
BENCHMARK(BM_ReadLiechtenstein)->ArgsProduct({{10, 12, 14}, {0, 1}})->ArgNames({"zoom", "memory"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWorldCoastline)->ArgsProduct({{4, 6}, {0, 1}})->ArgNames({"zoom", "memory"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDenseTownView)->ArgsProduct({{14, 16}, {0, 1}})->ArgNames({"zoom", "shared"})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
