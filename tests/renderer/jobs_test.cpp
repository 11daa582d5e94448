// Tile jobs: their hashes, their identity as keys and the queue's order.
#include "renderer/DebugSettings.h"
#include "renderer/JobParameters.h"
#include "renderer/MapGeneratorJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

using namespace MapGenerator;

namespace {

// The theme gets an empty folder; lastModified is part of its identity, so one path with two times
// makes two different keys.
std::shared_ptr<MapRenderTheme::XmlRenderTheme> theme(const std::string& path, int64_t modified = 0)
{
    auto t = std::make_shared<MapRenderTheme::XmlRenderTheme>(path, "");
    t->lastModified = modified;
    return t;
}

// Each call makes a new Tile object, so jobs compared equal never rely on sharing a tile pointer.
std::shared_ptr<MapGeneratorJob> job(int64_t x, int64_t y, uint8_t zoom, const std::string& file = "a.map",
                                     const std::shared_ptr<JobParameters>& parameters = nullptr,
                                     const std::shared_ptr<DebugSettings>& debug = nullptr)
{
    return std::make_shared<MapGeneratorJob>(std::make_shared<MapCore::Tile>(x, y, zoom), file, parameters, debug);
}

struct DebugCase {
    bool coordinates, frames, water;
    int32_t hash;
};

TEST(DebugSettings, HashOfTheThreeFlags)
{
    // All true is 1252174; each false flag adds 5766, 186 or 6.
    const DebugCase cases[] = {
        {true, true, true, 1252174},          {false, true, true, 1252174 + 5766},
        {true, false, true, 1252174 + 186},   {true, true, false, 1252174 + 6},
        {false, false, false, 1252174 + 5958},
    };
    // The all-false case checks that the additions combine: 5766 + 186 + 6 = 5958.
    for (const DebugCase& c : cases) {
        const DebugSettings settings(c.coordinates, c.frames, c.water);
        EXPECT_EQ(settings.hashCode, c.hash) << c.coordinates << c.frames << c.water;
        EXPECT_EQ(settings.drawTileCoordinates, c.coordinates);
        EXPECT_EQ(settings.drawTileFrames, c.frames);
        EXPECT_EQ(settings.highlightWaterTiles, c.water);
    }
}

TEST(JobParameters, HashAddsTheTextScaleToTheThemeHash)
{
    const auto t = theme("/themes/a.xml", 1700000000);
    // The theme hash plus 217, times 31, wraps in 32 bits; the scale is then added as a float and
    // the sum truncated toward zero.
    const int32_t base = static_cast<int32_t>(31u * (static_cast<uint32_t>(t->hashCode()) + 217u));
    EXPECT_EQ(JobParameters(t, 1.0f).hashCodeValue, static_cast<int32_t>(static_cast<float>(base) + 1.0f));
    // With no theme the base is 31 × 217 = 6727, and 6727 + 1.5 = 6728.5 truncates to 6728.
    EXPECT_EQ(JobParameters(nullptr, 1.5f).hashCodeValue, static_cast<int32_t>(31 * 217 + 1.5f));
    // 6727 − 2.5 = 6724.5 truncates toward zero to 6724, that is 6727 − 3.
    EXPECT_EQ(JobParameters(nullptr, -2.5f).hashCodeValue, 31 * 217 - 3);
    // Scales that do not fit stay defined.
    EXPECT_EQ(JobParameters(nullptr, std::nanf("")).hashCodeValue, 0);
    EXPECT_EQ(JobParameters(nullptr, 1e30f).hashCodeValue, INT32_MAX);
}

TEST(MapGeneratorJob, HashFollowsTheParts)
{
    const MapCore::Tile tile(8801, 5371, 14);
    // No parts and an empty name: 31 * (31 * (31 * 31)) + tile hash.
    const MapGeneratorJob bare(std::make_shared<MapCore::Tile>(tile), "", nullptr, nullptr);
    EXPECT_EQ(bare.hashCodeValue, 923521 + tile.hashCodeValue);
    // A new job starts with priority 0.
    EXPECT_EQ(bare.priority, 0.0);

    const auto debug = std::make_shared<DebugSettings>(false, false, false);
    const auto parameters = std::make_shared<JobParameters>(theme("/t.xml"), 1.0f);
    const MapGeneratorJob full(std::make_shared<MapCore::Tile>(tile), "ab", parameters, debug);
    // Folds in the order debug settings, parameters, name, tile, each step multiplying by 31 and
    // wrapping in unsigned 32 bits; the name hash starts from 0, so "ab" is 31 × 'a' + 'b'.
    uint32_t h = 1;
    h = 31u * h + static_cast<uint32_t>(debug->hashCode);
    h = 31u * h + static_cast<uint32_t>(parameters->hashCodeValue);
    h = 31u * h + static_cast<uint32_t>(31 * 'a' + 'b');
    h = 31u * h + static_cast<uint32_t>(tile.hashCodeValue);
    EXPECT_EQ(full.hashCodeValue, static_cast<int32_t>(h));

    // Name bytes count as signed.
    const MapGeneratorJob accented(std::make_shared<MapCore::Tile>(tile), "\xC3\xA9", nullptr, nullptr);
    // Bytes above 127 enter as negative chars, here −61 and −87. 923521 / 31 = 29791 is the fold
    // before the name with both parts null, so null parts count as 0.
    const uint32_t name = 31u * static_cast<uint32_t>(-61) + static_cast<uint32_t>(-87);
    EXPECT_EQ(accented.hashCodeValue,
              static_cast<int32_t>(31u * (923521u / 31u + name) + static_cast<uint32_t>(tile.hashCodeValue)));
}

// Pairs of jobs whose hashes are equal although the jobs are not: as keys they must
// stay apart.
TEST(MapGeneratorJob, EqualHashesStillDifferentKeys)
{
    const auto t = theme("/themes/a.xml", 1700000000);
    const auto p1 = std::make_shared<JobParameters>(t, 1.0f);
    const auto p2 = std::make_shared<JobParameters>(t, 1.0001f);
    const auto debug = std::make_shared<DebugSettings>(false, false, false);

    struct Pair {
        const char* what;
        std::shared_ptr<MapGeneratorJob> a, b;
    };
    const Pair pairs[] = {
        {"tiles x+1 and y+31", job(100, 200, 15, "a.map", p1, debug), job(99, 231, 15, "a.map", p1, debug)},
        {"text scales", job(100, 200, 15, "a.map", p1, debug), job(100, 200, 15, "a.map", p2, debug)},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.what);
        // Tiles (100,200) and (99,231) hash alike, and a scale of 1.0001 adds nothing after
        // truncation, so both pairs collide.
        ASSERT_EQ(pair.a->hashCodeValue, pair.b->hashCodeValue);
        EXPECT_FALSE(*pair.a == *pair.b);
        // Exactly one of the two orders holds, so the strict order tells the pair apart beyond
        // their hash.
        EXPECT_NE(*pair.a < *pair.b, *pair.b < *pair.a);

        // Both the ordered map with KeyLess and the hashed set with KeyHash and KeyEqual keep two
        // entries.
        std::map<std::shared_ptr<MapGeneratorJob>, int, MapGeneratorJob::KeyLess> ordered;
        ordered[pair.a] = 1;
        ordered[pair.b] = 2;
        EXPECT_EQ(ordered.size(), 2u);
        std::unordered_set<std::shared_ptr<MapGeneratorJob>, MapGeneratorJob::KeyHash, MapGeneratorJob::KeyEqual>
            hashed{pair.a, pair.b};
        EXPECT_EQ(hashed.size(), 2u);
    }
}

TEST(MapGeneratorJob, EqualContentIsOneKey)
{
    // New objects for the same theme file and version, the same scale and flags.
    const auto a = job(5, 6, 12, "m.map", std::make_shared<JobParameters>(theme("/t.xml", 9), 1.0f),
                       std::make_shared<DebugSettings>(true, false, false));
    const auto b = job(5, 6, 12, "m.map", std::make_shared<JobParameters>(theme("/t.xml", 9), 1.0f),
                       std::make_shared<DebugSettings>(true, false, false));
    // Equality compares content, not object identity: theme path and lastModified, scale, flags,
    // file and tile.
    EXPECT_TRUE(*a == *b);
    EXPECT_FALSE(*a < *b);
    EXPECT_FALSE(*b < *a);
    std::map<std::shared_ptr<MapGeneratorJob>, int, MapGeneratorJob::KeyLess> ordered{{a, 1}};
    // b finds the entry stored under a.
    EXPECT_EQ(ordered.count(b), 1u);

    // Each part on its own makes another key.
    const std::shared_ptr<MapGeneratorJob> others[] = {
        job(5, 6, 13, "m.map", a->jobParameters, a->debugSettings),
        job(5, 6, 12, "n.map", a->jobParameters, a->debugSettings),
        job(5, 6, 12, "m.map", std::make_shared<JobParameters>(theme("/t.xml", 10), 1.0f), a->debugSettings),
        job(5, 6, 12, "m.map", std::make_shared<JobParameters>(theme("/u.xml", 9), 1.0f), a->debugSettings),
        job(5, 6, 12, "m.map", std::make_shared<JobParameters>(theme("/t.xml", 9), 1.25f), a->debugSettings),
        job(5, 6, 12, "m.map", a->jobParameters, std::make_shared<DebugSettings>(true, false, true)),
        job(5, 6, 12, "m.map", nullptr, a->debugSettings),
        job(5, 6, 12, "m.map", a->jobParameters, nullptr),
    };
    // The eight variants change the zoom, file, theme time, theme path, scale or a debug flag, or
    // set parameters or debug settings to null; each makes its own key, giving 1 + 8 entries.
    for (const auto& other : others) {
        EXPECT_FALSE(*a == *other);
        EXPECT_NE(*a < *other, *other < *a);
        ordered[other] = 2;
    }
    EXPECT_EQ(ordered.size(), 1u + std::size(others));
}

TEST(MapGeneratorJob, QueueOrderPutsTheSmallestPriorityOnTop)
{
    std::vector<std::shared_ptr<MapGeneratorJob>> jobs;
    const double priorities[] = {3.0, 0.5, 7.0, 0.25, 2.0};
    for (double p : priorities) {
        jobs.push_back(job(1, 1, 10));
        jobs.back()->priority = p;
    }
    // A null job sits in the heap with the others, so the comparator must order it too.
    jobs.push_back(nullptr);
    std::make_heap(jobs.begin(), jobs.end(), MapGeneratorJob::s_MapGeneratorJobPriorityComparator);
    std::vector<double> taken;
    while (!jobs.empty()) {
        std::pop_heap(jobs.begin(), jobs.end(), MapGeneratorJob::s_MapGeneratorJobPriorityComparator);
        // A popped null is recorded as −1 so its place in the order can be checked.
        taken.push_back(jobs.back() ? jobs.back()->priority : -1.0);
        jobs.pop_back();
    }
    // An empty entry is the least urgent of all.
    EXPECT_EQ(taken, (std::vector<double>{0.25, 0.5, 2.0, 3.0, 7.0, -1.0}));
}

} // namespace
