/*
 * Exercises InMemoryTileCache through its public calls: which entries a capacity-bound cache keeps
 * as puts arrive, how keys compare, that bitmaps already handed out keep their pixels, which puts
 * it refuses, clear and destroy, the capacity allowed by the memory budget, and puts racing with
 * reads. Tiles come from TileCacheFixtures, each filled uniformly with one seed so that isUniform
 * can tell which put a bitmap came from. Throughout, the pool and the index together hold capacity
 * + 1 bitmaps, so for example getPoolSize() is 4 on an empty cache of capacity 3.
 */
#include "mapview/InMemoryTileCache.h"
#include "mapview/support/TileCacheFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using MapGenerator::InMemoryTileCache;
using MapGenerator::MapGeneratorJob;
using MapGeneratorTest::TileCacheFixtures;

namespace {

// Edge in pixels of every cache and tile here; tiles one pixel larger or smaller are refused.
constexpr int MEMORY_TILE = 16;

// One scenario on a cache of capacity 3: a sequence of steps, then which tiles remain.
// "a" puts job object a (made at first use, with pixels of its own); "a'" puts a new
// job object equal to a, with other pixels; "?a" gets a.
struct EvictionCase {
    // Also printed as the test's parameter name.
    const char* name;
    // Whitespace-separated tokens, read in order by the test.
    const char* steps;
    // Ids whose tiles must still be found after all steps.
    std::set<char> cached;
};

// Lets gtest name a failing case by its name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& os, const EvictionCase& c)
{
    return os << c.name;
}

class InMemoryEviction : public ::testing::TestWithParam<EvictionCase> {};

// Plays the steps on a capacity-3 cache while tracking in seeds which pixels each id should hold,
// then probes every id ever used. A put over a key already cached keeps the first pixels, so seeds
// only changes when the id is new or absent. For "a b c a d": a gets seed 1, b 2, c 3; the second
// a finds a cached and keeps seed 1; d evicts b, leaving a, c and d.
TEST_P(InMemoryEviction, KeepsTheYoungestInsertionsAndReturnsEveryBitmapToThePool)
{
    const EvictionCase& c = GetParam();
    InMemoryTileCache cache(3, MEMORY_TILE);
    ASSERT_EQ(cache.getCapacity(), 3);
    ASSERT_EQ(cache.getPoolSize(), 4u);

    std::map<char, std::shared_ptr<MapGeneratorJob>> jobs;
    std::map<char, uint32_t> seeds;
    // Creates a job once per id and reuses that same object afterwards, so "a" twice is one object
    // while "a'" is a fresh equal one.
    auto jobFor = [&](char id) {
        auto& job = jobs[id];
        if (!job) {
            job = TileCacheFixtures::job(id, 0, 10);
        }
        return job;
    };
    uint32_t nextSeed = 1;
    std::istringstream steps(c.steps);
    std::string step;
    while (steps >> step) {
        if (step[0] == '?') {
            cache.get(jobFor(step[1]));
            continue;
        }
        const char id = step[0];
        const bool equalCopy = step.size() > 1 && step[1] == '\'';
        std::shared_ptr<MapGeneratorJob> job = jobFor(id);
        if (equalCopy) {
            job = TileCacheFixtures::job(id, 0, 10);
        }
        const uint32_t seed = nextSeed++;
        // When the key is still cached the stored pixels are expected to stay those of the earlier
        // put.
        if (!seeds.count(id) || !cache.containsKey(job)) {
            seeds[id] = seed;
        }
        cache.put(job, *TileCacheFixtures::tile(MEMORY_TILE, seed));
    }

    std::set<char> cached;
    // Walks every id that took part, including evicted ones, so that a tile kept by mistake is
    // caught.
    for (const auto& entry : jobs) {
        // An equal job finds the tile as well as the object it was put with.
        const auto probe = TileCacheFixtures::job(entry.first, 0, 10);
        EXPECT_EQ(cache.containsKey(entry.second), cache.containsKey(probe));
        if (auto bitmap = cache.get(probe)) {
            cached.insert(entry.first);
            EXPECT_TRUE(TileCacheFixtures::isUniform(*bitmap, seeds[entry.first])) << entry.first;
        }
    }
    EXPECT_EQ(cached, c.cached);
    EXPECT_EQ(cache.getPoolSize() + cached.size(), 4u) << "pool and index hold capacity + 1 bitmaps";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, InMemoryEviction,
    ::testing::Values(
        EvictionCase{"FirstInFirstOut", "a b c d", {'b', 'c', 'd'}},
        EvictionCase{"UnderCapacity", "a b", {'a', 'b'}},
        EvictionCase{"ReadingDoesNotRenew", "a b c ?a d", {'b', 'c', 'd'}},
        EvictionCase{"SameObjectAgainIsYoungest", "a b c a d", {'a', 'c', 'd'}},
        // The equal job keeps the first pixels and a queue entry of its own; once a is
        // gone that entry is stale and skipped, so d goes before the stale entry's turn.
        EvictionCase{"EqualJobKeepsOldPlace", "a b c a' d", {'b', 'c', 'd'}},
        EvictionCase{"StaleQueueEntrySkipped", "a b c a' d e f g", {'e', 'f', 'g'}},
        EvictionCase{"ManyRounds", "a b c d e f g h i j k", {'i', 'j', 'k'}}),
    [](const ::testing::TestParamInfo<EvictionCase>& testInfo) { return std::string(testInfo.param.name); });

// Two jobs with equal hashCodeValue, one with another scale and one with another map file must
// each get their own entry.
TEST(InMemoryTileCache, KeysCompareWholeJobsNotHashes)
{
    InMemoryTileCache cache(10, MEMORY_TILE);
    // (x + 1, y) and (x, y + 31) share a hash at every zoom level.
    const auto left = TileCacheFixtures::job(1, 0, 12);
    const auto below = TileCacheFixtures::job(0, 31, 12);
    // Guards the premise; if these hashes ever differ the test no longer checks hash collisions.
    ASSERT_EQ(left->hashCodeValue, below->hashCodeValue);
    const auto scaled = TileCacheFixtures::job(1, 0, 12, 2.0f);
    const auto otherMap = TileCacheFixtures::job(1, 0, 12, 1.0f, "other.map");

    cache.put(left, *TileCacheFixtures::tile(MEMORY_TILE, 11));
    EXPECT_FALSE(cache.containsKey(below));
    EXPECT_FALSE(cache.containsKey(scaled));
    cache.put(below, *TileCacheFixtures::tile(MEMORY_TILE, 22));
    cache.put(scaled, *TileCacheFixtures::tile(MEMORY_TILE, 33));
    cache.put(otherMap, *TileCacheFixtures::tile(MEMORY_TILE, 44));

    EXPECT_TRUE(TileCacheFixtures::isUniform(*cache.get(left), 11));
    EXPECT_TRUE(TileCacheFixtures::isUniform(*cache.get(below), 22));
    EXPECT_TRUE(TileCacheFixtures::isUniform(*cache.get(scaled), 33));
    EXPECT_TRUE(TileCacheFixtures::isUniform(*cache.get(otherMap), 44));
    // Capacity 10 gives 11 bitmaps; four entries are held, leaving 7 in the pool.
    EXPECT_EQ(cache.getPoolSize(), 11u - 4u);
}

// A bitmap returned by get keeps its pixels while the caller holds it, even after its entry is
// evicted and 12 further puts have cycled through the cache of capacity 2.
TEST(InMemoryTileCache, HeldBitmapIsNeverOverwritten)
{
    InMemoryTileCache cache(2, MEMORY_TILE);
    const auto first = TileCacheFixtures::job(0, 0, 5);
    cache.put(first, *TileCacheFixtures::tile(MEMORY_TILE, 7));
    const auto held = cache.get(first);
    ASSERT_TRUE(held);

    // Evict the first tile and cycle every pool bitmap through new tiles several times.
    for (int i = 1; i <= 12; ++i) {
        cache.put(TileCacheFixtures::job(i, 0, 5), *TileCacheFixtures::tile(MEMORY_TILE, 100 + i));
    }
    EXPECT_FALSE(cache.containsKey(first));
    EXPECT_TRUE(TileCacheFixtures::isUniform(*held, 7));
    // Two entries are cached, so 3 - 2 = 1 bitmap is left in the pool.
    EXPECT_EQ(cache.getPoolSize(), 1u);
}

// Tiles of 17 and 15 pixels and an empty bitmap are all refused without taking a bitmap from the
// pool (4 + 1 = 5); a null job stores nothing either.
TEST(InMemoryTileCache, RefusesTilesOfAnotherSize)
{
    InMemoryTileCache cache(4, MEMORY_TILE);
    const auto job = TileCacheFixtures::job(0, 0, 5);
    cache.put(job, *TileCacheFixtures::tile(MEMORY_TILE + 1, 1));
    cache.put(job, *TileCacheFixtures::tile(MEMORY_TILE - 1, 1));
    MapGenerator::AGGBitmap empty;
    cache.put(job, empty);
    EXPECT_FALSE(cache.containsKey(job));
    EXPECT_EQ(cache.getPoolSize(), 5u);
    cache.put(nullptr, *TileCacheFixtures::tile(MEMORY_TILE, 1));
    EXPECT_FALSE(cache.containsKey(nullptr));
}

// A capacity of 0 or below disables the cache: it reports 0, has no pool and stores nothing. clear
// empties the index and returns all 4 bitmaps to the pool while a bitmap handed out earlier keeps
// its pixels; destroy also empties the pool, after which puts store nothing.
TEST(InMemoryTileCache, ClearDestroyAndZeroCapacity)
{
    const auto job = TileCacheFixtures::job(3, 4, 5);
    const auto tile = TileCacheFixtures::tile(MEMORY_TILE, 9);
    for (const int capacity : {0, -5}) {
        InMemoryTileCache disabled(capacity, MEMORY_TILE);
        disabled.put(job, *tile);
        EXPECT_EQ(disabled.getCapacity(), 0);
        EXPECT_FALSE(disabled.containsKey(job));
        EXPECT_FALSE(disabled.get(job));
        EXPECT_EQ(disabled.getPoolSize(), 0u);
    }

    InMemoryTileCache cache(3, MEMORY_TILE);
    cache.put(job, *tile);
    cache.put(TileCacheFixtures::job(1, 1, 5), *tile);
    const auto held = cache.get(job);
    cache.clear();
    EXPECT_FALSE(cache.containsKey(job));
    EXPECT_EQ(cache.getPoolSize(), 4u);
    EXPECT_TRUE(TileCacheFixtures::isUniform(*held, 9));
    cache.put(job, *tile);
    EXPECT_TRUE(cache.containsKey(job));

    cache.destroy();
    EXPECT_FALSE(cache.containsKey(job));
    EXPECT_EQ(cache.getPoolSize(), 0u);
    cache.put(job, *tile);
    EXPECT_FALSE(cache.containsKey(job));
    EXPECT_FALSE(cache.get(job));
}

struct BudgetCase {
    int requested;
    int tileSize;
    int expected;
};

// The expected counts fit capacity + 1 bitmaps of 4 bytes a pixel in 256 MiB: 268435456 / (256 ×
// 256 × 4) = 1024 bitmaps, so 1023 tiles; with 2560 pixels 10.24 bitmaps fit, so 9. At 8192 pixels
// a single bitmap already takes the whole budget, and the 2 × 2 view floor gives 4. A request
// below the cap is kept as it is, and a zero or negative request or tile size gives 0.
TEST(InMemoryTileCache, CapacityStaysWithinTheMemoryBudgetButHoldsAFullHdView)
{
    // 256 MiB: 1023 tiles of 256 pixels, 63 of 1024, 9 of 2560; a 1920 x 1080 view
    // shows up to 9 x 6 tiles of 256 pixels and 2 x 2 of 2560 or more.
    const std::vector<BudgetCase> cases = {
        {100, 256, 100}, {5000, 256, 1023}, {100, 1024, 63}, {100, 2560, 9}, {3, 2560, 3},
        {100, 8192, 4},  {0, 256, 0},       {-1, 256, 0},    {100, 0, 0},
    };
    for (const BudgetCase& c : cases) {
        EXPECT_EQ(InMemoryTileCache::capacityWithinBudget(c.requested, c.tileSize), c.expected)
            << c.requested << " tiles of " << c.tileSize;
    }
}

// A reader keeps getting the 40 jobs while 20 rounds of puts churn through a capacity of 8. Any
// bitmap it gets must be uniform in the colour of its own job, so a get never sees a bitmap being
// refilled for another tile.
TEST(InMemoryTileCache, ConcurrentPutsAndReadsKeepTheInvariant)
{
    InMemoryTileCache cache(8, MEMORY_TILE);
    std::atomic<bool> done{false};
    std::atomic<int> wrongPixels{0};
    std::thread reader([&] {
        while (!done) {
            for (int i = 0; i < 40; ++i) {
                if (auto bitmap = cache.get(TileCacheFixtures::job(i, 0, 9))) {
                    if (!TileCacheFixtures::isUniform(*bitmap, static_cast<uint32_t>(1000 + i))) {
                        ++wrongPixels;
                    }
                }
            }
        }
    });
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 40; ++i) {
            cache.put(TileCacheFixtures::job(i, 0, 9), *TileCacheFixtures::tile(MEMORY_TILE, static_cast<uint32_t>(1000 + i)));
        }
    }
    done = true;
    reader.join();
    EXPECT_EQ(wrongPixels.load(), 0);
    // 9 bitmaps with 8 cached leaves 1 in the pool.
    EXPECT_EQ(cache.getPoolSize(), 1u);
}

} // namespace
