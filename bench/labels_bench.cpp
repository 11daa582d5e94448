// Memory held by the cross-tile dependency cache while a sweep of 10,000 tiles is
// rendered through label placement, and the time per tile. Live heap bytes are counted
// by replacing the global allocation functions of this program.
#include "core/Tile.h"
#include "renderer/DependencyCache.h"
#include "renderer/LabelPlacement.h"
#include "renderer/PointTextContainer.h"
#include "renderer/SymbolContainer.h"
#include "renderer/support/LabelFixtures.h"

#include "CountingAllocator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>

namespace {

using namespace MapGenerator;
using MapGeneratorTest::LabelFactory;

// The sweep is kSide by kSide tiles; the same constant also seeds each tile's random layout and
// bounds the cache scan, which runs one tile past each edge.
const int kSide = 100; // 100 x 100 = 10,000 tiles

// A theme's worth of shared paints and bitmaps.
struct Theme {
    // The three paints and the three bitmaps are indexed by the same style draw (0 to 2), and
    // every tile shares these same objects.
    std::vector<std::shared_ptr<MapRenderTheme::Paint>> paints{LabelFactory::paint(6, 10), LabelFactory::paint(7, 12),
                                                               LabelFactory::paint(5, 9)};
    std::vector<std::shared_ptr<MapRenderTheme::Bitmap>> bitmaps{LabelFactory::bitmap(16, 16), LabelFactory::bitmap(20, 14),
                                                                 LabelFactory::bitmap(12, 18)};
};

// What a busy town tile collects: 40 points of interest, 30 of them with symbols, and
// 6 area captions, spread over the tile and its margins.
void collect(const Theme& theme, int col, int row, LabelPlacement::Labels& labels, LabelPlacement::Symbols& symbols,
             LabelPlacement::Labels& areaLabels)
{
    // Seeding with row * kSide + col gives each tile its own layout, repeated in every iteration.
    // For example, column 3 of row 2 uses seed 203.
    std::mt19937 random(static_cast<unsigned>(row * kSide + col));
    // The range -20 to 276 lets positions fall up to 20 units outside 0 to 256, so some labels
    // cross the tile's edges.
    std::uniform_real_distribution<double> pos(-20.0, 276.0);
    std::uniform_int_distribution<int> pick(0, 2);
    std::uniform_int_distribution<int> priority(-1, 5);
    for (int i = 0; i < 40; ++i) {
        const double x = pos(random);
        const double y = pos(random);
        const int style = pick(random);
        std::shared_ptr<SymbolContainer> symbol;
        // Only the first 30 of the 40 points get a symbol. The other 10 labels carry a null
        // symbol.
        if (i < 30) {
            const auto& bitmap = theme.bitmaps[static_cast<std::size_t>(style)];
            symbol = std::make_shared<SymbolContainer>();
            // The symbol's corner is offset by half the bitmap, so the bitmap is centred on the
            // point. For example, a 16 x 16 bitmap at x = 100 starts at 92.
            symbol->init(bitmap, MapCore::Point(x - bitmap->getWidth() / 2, y - bitmap->getHeight() / 2), false, 0.0f,
                         false, priority(random));
            symbols.push_back(symbol);
        }
        // The label keeps the same symbol pointer, which ties the two together. Priority is drawn
        // again here, so the symbol and its label can differ.
        labels.push_back(std::make_shared<PointTextContainer>("Place name " + std::to_string(i), x, y,
                                                              theme.paints[static_cast<std::size_t>(style)], nullptr,
                                                              symbol, false, priority(random)));
    }
    // The area captions all use paint 0, have no symbol and have priority 0.
    for (int i = 0; i < 6; ++i) {
        areaLabels.push_back(std::make_shared<PointTextContainer>("Park " + std::to_string(i), pos(random), pos(random),
                                                                  theme.paints[0], nullptr, nullptr, false, 0));
    }
    std::sort(symbols.begin(), symbols.end(), SymbolContainer::SymbolContainerComparator);
    std::sort(labels.begin(), labels.end(), PointTextContainer::PointTextContainerComparator);
}

void BM_DependencyCacheSweep10000Tiles(benchmark::State& state)
{
    const Theme theme;
    long long cacheBytes = 0;
    std::size_t records = 0;
    std::size_t handed = 0;
    for (auto _ : state) {
        // Counting starts before the placement is built, so the difference includes the placement
        // and everything it still holds after the sweep.
        const long long before = CountingAllocator::liveBytes();
        auto placement = std::make_unique<LabelPlacement>();
        for (int row = 0; row < kSide; ++row) {
            for (int col = 0; col < kSide; ++col) {
                // These vectors are rebuilt and freed for every tile, so only what placement keeps
                // from them stays counted.
                LabelPlacement::Labels labels;
                LabelPlacement::Symbols symbols;
                LabelPlacement::Labels areaLabels;
                LabelPlacement::WayNames wayNames;
                LabelPlacement::Labels result;
                collect(theme, col, row, labels, symbols, areaLabels);
                placement->placeLabels(labels, symbols, areaLabels, wayNames,
                                       std::make_shared<MapCore::Tile>(8000 + col, 5000 + row, 14), result);
                benchmark::DoNotOptimize(result.data());
            }
        }
        cacheBytes = CountingAllocator::liveBytes() - before;
        const DependencyCache& cache = *placement->getDependencyCache();
        records = cache.getRecordCount();
        handed = 0;
        // Rows and columns -1 to kSide give 102 x 102 lookups, which covers tiles just outside the
        // sweep that edge labels may refer to.
        for (int row = -1; row <= kSide; ++row) {
            for (int col = -1; col <= kSide; ++col) {
                if (const DependencyOnTile* r = cache.getDependencyOnTile(MapCore::Tile(8000 + col, 5000 + row, 14))) {
                    handed += r->labels.size() + r->symbols.size();
                }
            }
        }
    }
    const double tiles = static_cast<double>(kSide) * kSide;
    state.counters["cache_MiB"] = static_cast<double>(cacheBytes) / (1024.0 * 1024.0);
    // For example, 20,000,000 bytes spread over 10,000 tiles gives 2,000 bytes per tile.
    state.counters["bytes_per_tile"] = static_cast<double>(cacheBytes) / tiles;
    state.counters["records"] = static_cast<double>(records);
    state.counters["entries"] = static_cast<double>(handed);
    // kIsRate divides by elapsed time. With one iteration, this is 10,000 tiles over the sweep's
    // seconds.
    state.counters["tiles_per_s"] = benchmark::Counter(tiles * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

// One iteration suffices: a single sweep renders 10,000 tiles, and the counters only reflect the
// last iteration.
BENCHMARK(BM_DependencyCacheSweep10000Tiles)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
