// Theme matching speed on a real theme: ways through the matching cache (hits and
// misses) and points of interest, which are never cached.
#include "rendertheme/RenderTheme.h"
#include "rendertheme/RenderThemeHandler.h"
#include "rendertheme/XmlRenderTheme.h"
#include "rendertheme/support/FakeGraphicAdapter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace MapRenderTheme;

namespace {

using Tags = std::vector<MapCore::Tag>;

// Each of the nine render overrides only increments calls, so matching produces a count of draw
// instructions and no drawing work enters the timings.
class CountingCallback : public RenderCallback {
public:
    void renderArea(const std::shared_ptr<Paint>&, const std::shared_ptr<Paint>&, int) override { ++calls; }
    void renderAreaCaption(const std::string&, const Caption*) override { ++calls; }
    void renderAreaSymbol(const Symbol*) override { ++calls; }
    void renderPointOfInterestCaption(const std::string&, const Caption*) override { ++calls; }
    void renderPointOfInterestCircle(float, const std::shared_ptr<Paint>&, const std::shared_ptr<Paint>&,
                                     int) override
    {
        ++calls;
    }
    void renderPointOfInterestSymbol(const Symbol*) override { ++calls; }
    void renderWay(const std::shared_ptr<Paint>&, int) override { ++calls; }
    void renderWaySymbol(const LineSymbol*) override { ++calls; }
    void renderWayText(const std::string&, const PathText*) override { ++calls; }

    // Read after each loop both to keep the matching from being optimised away and to compute the
    // per-way counter.
    long long calls = 0;
};

// The theme is loaded at most once per process into a function-local static that all three
// benchmarks share. A failed load leaves it null, so the next call tries again, and every caller
// checks for null and skips.
std::shared_ptr<RenderTheme> loadTheme()
{
    static std::shared_ptr<RenderTheme> theme;
    if (!theme) {
        const std::string dir = std::string(TESSELIN_TESTDATA_DIR) + "/themes/";
        // A sink that discards every message is installed only for the duration of loading and is
        // replaced right after, whether or not the load succeeded.
        RenderThemeHandler::setTraceSink([](const std::string&) {});
        theme = RenderThemeHandler::getRenderTheme(std::make_shared<MapRenderThemeTest::FakeGraphicAdapter>(),
                                                   XmlRenderTheme(dir + "openmaps-LE-v1.xml", dir));
        RenderThemeHandler::setTraceSink({});
        // Both scale factors are set to 1.0 only when a theme came back.
        if (theme) {
            theme->scaleStrokeWidth(1.0f);
            theme->scaleTextSize(1.0f);
        }
    }
    return theme;
}

// The kinds of ways a zoom-14 tile holds, each in a few variants.
std::vector<Tags> sampleWays()
{
    // Yields 97 tag lists: 12 highways times 6 variants (4 names, a bridge, a tunnel) is 72, plus
    // 10 areas with and without a name is 20, plus 5 single ways.
    std::vector<Tags> ways;
    const char* highways[] = {"motorway", "trunk", "primary", "secondary", "tertiary", "residential",
                              "service", "track", "path", "footway", "cycleway", "unclassified"};
    const char* names[] = {"Hauptstraße", "Lindenweg", "Am Bach", "Ringstraße"};
    for (const char* highway : highways) {
        for (const char* name : names)
            ways.push_back({{"highway", highway}, {"name", name}});
        ways.push_back({{"highway", highway}, {"ref", "B 2"}, {"bridge", "yes"}, {"layer", "1"}});
        ways.push_back({{"highway", highway}, {"tunnel", "yes"}});
    }
    const char* areas[][2] = {{"landuse", "forest"},   {"landuse", "residential"}, {"natural", "water"},
                              {"leisure", "park"},     {"building", "yes"},        {"landuse", "farmland"},
                              {"natural", "wood"},     {"amenity", "parking"},     {"waterway", "riverbank"},
                              {"landuse", "meadow"}};
    for (const auto& area : areas) {
        ways.push_back({{area[0], area[1]}});
        ways.push_back({{area[0], area[1]}, {"name", "Stadtpark"}});
    }
    ways.push_back({{"railway", "rail"}});
    ways.push_back({{"waterway", "river"}, {"name", "Elster"}});
    ways.push_back({{"waterway", "stream"}});
    ways.push_back({{"boundary", "administrative"}, {"admin_level", "8"}});
    ways.push_back({{"power", "line"}});
    return ways;
}

std::vector<Tags> samplePois()
{
    return {{{"amenity", "restaurant"}, {"name", "Zur Post"}},
            {{"amenity", "pub"}, {"name", "Kneipe"}},
            {{"shop", "supermarket"}, {"name", "Markt"}},
            {{"place", "town"}, {"name", "Leipzig"}},
            {{"place", "village"}, {"name", "Dorf"}},
            {{"natural", "peak"}, {"ele", "1214"}, {"name", "Brocken"}},
            {{"tourism", "hotel"}, {"name", "Hotel"}},
            {{"highway", "bus_stop"}},
            {{"amenity", "post_box"}},
            {{"addr:housenumber", "12"}}};
}

// Before timing, every way is matched once open and once closed, so the timed loop repeats only
// combinations already seen. The loop alternates NO and YES by the parity of i. Because 97 is odd,
// each way gets both over successive passes: i=0 matches way 0 with NO, i=97 matches way 0 with
// YES.
void BM_MatchWayCached(benchmark::State& state)
{
    const auto theme = loadTheme();
    if (!theme) {
        state.SkipWithError("theme test data absent");
        return;
    }
    const std::vector<Tags> ways = sampleWays();
    CountingCallback callback;
    for (const Tags& tags : ways) {
        theme->matchWay(callback, tags, 14, RuleDefsClosed::NO);
        theme->matchWay(callback, tags, 14, RuleDefsClosed::YES);
    }
    size_t i = 0;
    for (auto _ : state) {
        const Tags& tags = ways[i % ways.size()];
        theme->matchWay(callback, tags, 14, (i & 1) ? RuleDefsClosed::YES : RuleDefsClosed::NO);
        ++i;
    }
    benchmark::DoNotOptimize(callback.calls);
    state.SetItemsProcessed(state.iterations());
    // The callback also counted the 2 x 97 warm-up matches, so they are added to the divisor to
    // keep the average per match.
    state.counters["drawCallsPerWay"] =
        static_cast<double>(callback.calls) / static_cast<double>(state.iterations() + 2 * ways.size());
}
BENCHMARK(BM_MatchWayCached);

// The cache is cleared before every match, so each one is a miss. The cost of clear is part of
// each timed iteration. Only open ways are matched here.
void BM_MatchWayUncached(benchmark::State& state)
{
    const auto theme = loadTheme();
    if (!theme) {
        state.SkipWithError("theme test data absent");
        return;
    }
    const std::vector<Tags> ways = sampleWays();
    CountingCallback callback;
    size_t i = 0;
    for (auto _ : state) {
        theme->matchingCache->clear();
        theme->matchWay(callback, ways[i % ways.size()], 14, RuleDefsClosed::NO);
        ++i;
    }
    benchmark::DoNotOptimize(callback.calls);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatchWayUncached);

// Nodes are matched at zoom 16 with no warm-up. The ten POIs repeat in a cycle of i modulo 10.
void BM_MatchNode(benchmark::State& state)
{
    const auto theme = loadTheme();
    if (!theme) {
        state.SkipWithError("theme test data absent");
        return;
    }
    const std::vector<Tags> pois = samplePois();
    CountingCallback callback;
    size_t i = 0;
    for (auto _ : state) {
        theme->matchNode(callback, pois[i % pois.size()], 16);
        ++i;
    }
    benchmark::DoNotOptimize(callback.calls);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatchNode);

} // namespace

// Supplies main, which runs the three registered benchmarks.
BENCHMARK_MAIN();
