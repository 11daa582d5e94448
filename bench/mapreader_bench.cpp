// Decoding speed of the map reader: readMapData over every tile of a real map.
#include "core/MercatorProjection.h"
#include "core/SimpleCFile.h"
#include "mapreader/MapDatabase.h"
#include "mapreader/MapFileInfo.h"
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
    int64_t nodes = 0;
    int64_t ways = 0;
    int64_t pois = 0;
    for (auto _ : state) {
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
    state.counters["tiles"] = static_cast<double>(tiles.size());
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
    state.counters["ways/s"] = benchmark::Counter(static_cast<double>(ways), benchmark::Counter::kIsRate);
    state.counters["pois/s"] = benchmark::Counter(static_cast<double>(pois), benchmark::Counter::kIsRate);
}

void BM_ReadLiechtenstein(benchmark::State& state)
{
    readWholeMap(state, "wahoo-tile-8-134-89-liechtenstein-v3.map");
}

void BM_ReadWorldCoastline(benchmark::State& state)
{
    readWholeMap(state, "senc-world-coastline-v3.map");
}

// Arguments: the zoom level, and 1 to read the file from memory. The zoom levels are
// the sub-file's base zoom (each block read once) and two levels finer (each block
// read for each of its 16 tiles, ways filtered by their sub-tile masks).
BENCHMARK(BM_ReadLiechtenstein)->ArgsProduct({{10, 12}, {0, 1}})->ArgNames({"zoom", "memory"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWorldCoastline)->ArgsProduct({{4, 6}, {0, 1}})->ArgNames({"zoom", "memory"})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
