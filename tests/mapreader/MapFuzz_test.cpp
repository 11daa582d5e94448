/*
 * Damages map files at random and feeds each copy to MapDatabase, which may refuse it or answer
 * tile queries but must give a message whenever it refuses. fuzz first opens the undamaged bytes,
 * then a fixed number of copies from mutate. Each copy goes to exercise, which opens the bytes in
 * memory and queries the tiles from probeTiles, while an Outcome tallies files opened or refused
 * and tiles with or without data. The inputs are a writer-made map using many format features, in
 * plain and debug form, plus any sample map files found in the test data. A seeded generator makes
 * each run repeat the same damage.
 */
#include "core/MercatorProjection.h"
#include "mapreader/MapDatabase.h"
#include "mapreader/MapFileInfo.h"
#include "mapreader/SubFileParameter.h"
#include "mapreader/support/MapFileWriter.h"
#include "mapreader/support/MapTestData.h"
#include "mapreader/support/MemoryFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

using MapCore::GeoPoint;
using MapCore::MercatorProjection;
using MapCore::Tile;
using MapReader::MapDatabase;
using TesselinTest::MapFileSpec;
using TesselinTest::MapFileWriter;
using TesselinTest::MemoryFile;
using TesselinTest::PoiSpec;
using TesselinTest::SubFileSpec;
using TesselinTest::WaySpec;

namespace {

// A small map with every feature of the format: several sub-files, POIs and ways of
// every kind, both encodings, water.
MapFileSpec featureMap(bool debug)
{
    MapFileSpec spec = MapFileSpec::simple(0.02, 0.02, 0.7, 0.7, 8, 0, 9);
    spec.debugFile = debug;
    spec.startPosition = GeoPoint(0.3, 0.3);
    spec.startZoomLevel = 12;
    spec.languagePreference = "en";
    spec.comment = "fuzz";
    spec.createdBy = "tesselin";
    spec.poiTags = {"amenity=cafe", "place=town", "natural=peak"};
    spec.wayTags = {"highway=primary", "building=yes", "natural=water"};
    // A second sub-file at base zoom 12 serves zooms 10–16 and carries two water tiles.
    SubFileSpec fine;
    fine.baseZoom = 12;
    fine.minZoom = 10;
    fine.maxZoom = 16;
    fine.waterTiles = {{2049, 2046}, {2050, 2046}};
    spec.subFiles.push_back(fine);
    // Twelve POIs along the diagonal cycle through the three POI tags and both name scripts. Every
    // third one also gets an elevation and a house number, and their minimum zoom rises from 0 to
    // 11.
    for (int i = 0; i < 12; ++i) {
        PoiSpec poi;
        poi.position = GeoPoint(0.05 + 0.05 * i, 0.06 + 0.05 * i);
        poi.tagIds = {i % 3};
        poi.name = i % 2 ? "Café " + std::to_string(i) : "Гора";
        if (i % 3 == 0) {
            poi.elevation = 100 * i;
            poi.houseNumber = std::to_string(i);
        }
        poi.layer = static_cast<uint8_t>(i % 16);
        poi.minZoom = static_cast<uint8_t>(i);
        spec.pois.push_back(poi);
    }
    // Ten ways, each an almost closed 40-point ring of radius 0.03° (angles up to 39 × 0.16 = 6.24
    // rad) with a triangle as its second coordinate block. Every third way gets a second data
    // block, and encoding, ref, house number and label vary on different cycles.
    for (int i = 0; i < 10; ++i) {
        WaySpec way;
        const double base = 0.04 + 0.06 * i;
        WaySpec::CoordinateBlock outer;
        for (int n = 0; n < 40; ++n) {
            outer.emplace_back(base + 0.03 * std::sin(n * 0.16), base + 0.03 * std::cos(n * 0.16));
        }
        WaySpec::CoordinateBlock inner = {GeoPoint(base, base), GeoPoint(base + 0.005, base), GeoPoint(base, base + 0.005)};
        way.dataBlocks = {{outer, inner}};
        if (i % 3 == 0) {
            way.dataBlocks.push_back({outer});
        }
        way.doubleDeltaEncoding = i % 2 == 0;
        way.tagIds = {i % 3};
        way.name = "Weg " + std::to_string(i);
        way.ref = i % 2 ? std::optional<std::string>("B" + std::to_string(i)) : std::nullopt;
        way.houseNumber = i % 4 == 0 ? std::optional<std::string>("4a") : std::nullopt;
        way.labelPosition = i % 3 == 1 ? std::optional<GeoPoint>(GeoPoint(base, base)) : std::nullopt;
        way.minZoom = static_cast<uint8_t>(i + 2);
        spec.ways.push_back(way);
    }
    return spec;
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, because the stream yields no characters.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Tiles to ask a map for: the area's tiles at each sub-file's base zoom (at most 40),
// finer and coarser tiles, the whole world and tiles off the map.
std::vector<Tile> probeTiles(const MapDatabase& database)
{
    // The fixed probes are the whole world, a zoom-1 tile, a zoom far past any sub-file, a
    // negative column, and the largest zoom a uint8_t holds.
    std::vector<Tile> tiles = {Tile(0, 0, 0), Tile(1, 1, 1), Tile(3, 2, 30), Tile(-1, 5, 8), Tile(0, 0, 255)};
    const auto info = database.getMapFileInfo();
    const MapCore::BoundingBox& box = *info->boundingBox;
    for (int zoom = 0; zoom <= 22; zoom += 1) {
        const auto sub = database.getSubFileParameter(static_cast<uint8_t>(zoom));
        // Visits each sub-file once, at the first zoom it serves, and skips zooms that no sub-file
        // serves.
        if (!sub || sub->zoomLevelMin != zoom) {
            continue;
        }
        const uint8_t base = sub->baseZoomLevel;
        int count = 0;
        // Rows run from the northern edge down because tile Y grows southward, and count caps the
        // tiles at 40 per sub-file across both loops.
        for (int64_t y = MercatorProjection::latitudeToTileY(box.maxLatitude, base);
             y <= MercatorProjection::latitudeToTileY(box.minLatitude, base) && count < 40; ++y) {
            for (int64_t x = MercatorProjection::longitudeToTileX(box.minLongitude, base);
                 x <= MercatorProjection::longitudeToTileX(box.maxLongitude, base) && count < 40; ++x, ++count) {
                tiles.emplace_back(x, y, base);
                // Every fourth tile also yields a tile inside it one and three levels finer, and
                // its ancestor two levels coarser, clamped to zoom 0.
                if (count % 4 == 0) {
                    tiles.emplace_back(2 * x + 1, 2 * y, static_cast<uint8_t>(base + 1));
                    tiles.emplace_back(8 * x + 5, 8 * y + 3, static_cast<uint8_t>(base + 3));
                    tiles.emplace_back(x / 4, y / 4, static_cast<uint8_t>(base > 2 ? base - 2 : 0));
                }
            }
        }
    }
    return tiles;
}

struct Outcome {
    int opened = 0;
    int failedToOpen = 0;
    int64_t answered = 0;
    int64_t unanswered = 0;
};

// Opens the bytes and, when that works, reads every probe tile. Anything may fail;
// nothing may crash, read outside its buffers or leak (the sanitizer build checks).
void exercise(std::vector<uint8_t> bytes, Outcome& outcome)
{
    MapDatabase database;
    // release hands the MemoryFile to openFile as a raw pointer.
    const auto result = database.openFile(std::make_unique<MemoryFile>(std::move(bytes)).release());
    if (!result->isSuccess()) {
        // A refused file must say why and must leave the database without an open file.
        EXPECT_FALSE(result->errorMessage.empty());
        EXPECT_FALSE(database.hasOpenFile());
        ++outcome.failedToOpen;
        return;
    }
    ++outcome.opened;
    for (const Tile& tile : probeTiles(database)) {
        const auto data = database.readMapData(tile);
        if (!data) {
            ++outcome.unanswered;
            continue;
        }
        ++outcome.answered;
        // Every returned way block must hold between 2 and 8192 points, however damaged the input.
        for (const auto& way : data->ways) {
            for (const auto& block : way.geoPoints) {
                EXPECT_GE(block.size(), 2u);
                EXPECT_LE(block.size(), 8192u);
            }
        }
    }
}

// Damages a copy of the file: cut it short, flip bits anywhere or in the first part
// (header and index), or overwrite a run of bytes.
std::vector<uint8_t> mutate(const std::vector<uint8_t>& original, size_t frontSize, std::mt19937& random)
{
    std::vector<uint8_t> bytes = original;
    // below(limit) picks a value from 0 to limit − 1, and returns 0 for a limit of 0 instead of
    // taking a modulus by zero.
    auto below = [&random](size_t limit) { return limit == 0 ? size_t(0) : static_cast<size_t>(random() % limit); };
    // The four kinds of damage are equally likely.
    switch (random() % 4) {
    case 0:
        // The cut always shortens the file, since the new length is at most one less than the old.
        bytes.resize(below(bytes.size()));
        break;
    case 1: {
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips; ++i) {
            bytes[below(bytes.size())] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        break;
    }
    case 2: {
        const int flips = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < flips; ++i) {
            // These flips stay inside the front part, where the header and the first index lie.
            bytes[below(std::min(frontSize, bytes.size()))] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        break;
    }
    default: {
        const size_t start = below(bytes.size());
        // The overwritten run is 1 to 16 bytes long, clipped at the end of the file.
        const size_t length = std::min(bytes.size() - start, 1 + below(16));
        const uint8_t value = (random() % 2) ? 0xFF : static_cast<uint8_t>(random());
        std::fill(bytes.begin() + static_cast<long>(start), bytes.begin() + static_cast<long>(start + length), value);
        break;
    }
    }
    return bytes;
}

void fuzz(const std::vector<uint8_t>& original, int cases, uint32_t seed)
{
    // The part that holds the header and the first index, where single flips matter most.
    size_t frontSize = std::min<size_t>(original.size(), 1200);
    std::mt19937 random(seed);
    Outcome outcome;
    exercise(original, outcome);
    // Without a readable undamaged file, refusals of the damaged copies would prove nothing.
    ASSERT_EQ(outcome.opened, 1) << "the undamaged file must open";
    for (int i = 0; i < cases; ++i) {
        exercise(mutate(original, frontSize, random), outcome);
    }
    // Both paths were taken.
    EXPECT_GT(outcome.opened, 1);
    EXPECT_GT(outcome.failedToOpen, 0);
    EXPECT_GT(outcome.answered, 0);
    std::printf("%d opened, %d refused, %lld tiles answered, %lld without data\n", outcome.opened,
                outcome.failedToOpen, static_cast<long long>(outcome.answered),
                static_cast<long long>(outcome.unanswered));
}

TEST(MapFuzz, DamagedWriterMadeFiles)
{
    // Fixed seeds make every run apply the same sequence of damage, so a failure can be
    // reproduced.
    fuzz(MapFileWriter::write(featureMap(false)), 800, 20240601u);
    fuzz(MapFileWriter::write(featureMap(true)), 800, 20240602u);
}

TEST(MapFuzz, DamagedSampleFiles)
{
    const std::vector<std::string> files = TesselinTest::sampleMapFiles();
    if (files.empty()) {
        GTEST_SKIP() << "no sample map files in " TESSELIN_TESTDATA_DIR "/maps";
    }
    // Each sample file gets its own seed, counting up from 7.
    uint32_t seed = 7;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        fuzz(readFile(path), 600, seed++);
    }
}

} // namespace
