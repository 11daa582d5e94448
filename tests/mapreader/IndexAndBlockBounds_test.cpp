#include "mapreader/IndexCache.h"
#include "mapreader/MapDatabase.h"
#include "mapreader/SubFileParameter.h"
#include "mapreader/SubFileParameterBuilder.h"
#include "mapreader/support/MapFileWriter.h"
#include "mapreader/support/MemoryFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using MapCore::GeoPoint;
using MapCore::Tile;
using MapReader::IndexCache;
using MapReader::MapDatabase;
using TesselinTest::MapFileLayout;
using TesselinTest::MapFileSpec;
using TesselinTest::MapFileWriter;
using TesselinTest::MemoryFile;
using TesselinTest::WaySpec;

namespace {

// Two blocks side by side at zoom 8, (128, 127) and (129, 127), one way in each.
MapFileSpec twoBlocks()
{
    MapFileSpec spec = MapFileSpec::simple(0.1, 0.1, 0.9, 2.0, 8, 8, 9);
    spec.ways = {WaySpec::line({GeoPoint(0.5, 0.2), GeoPoint(0.6, 0.3)}),
                 WaySpec::line({GeoPoint(0.5, 1.6), GeoPoint(0.6, 1.7)})};
    return spec;
}

struct Damage {
    const char* name;
    // Changes the written file; the layout tells where things are.
    std::function<void(std::vector<uint8_t>&, const MapFileLayout&)> apply;
    Tile tile;
    // -1: the query has no result; otherwise the number of ways.
    int ways;
    bool water = false;
};

class IndexAndBlockBounds : public ::testing::TestWithParam<Damage> {};

TEST_P(IndexAndBlockBounds, ImpossibleEntriesEndTheQueryAndOddBlocksAreSkipped)
{
    MapFileLayout layout;
    std::vector<uint8_t> bytes = MapFileWriter::write(twoBlocks(), &layout);
    GetParam().apply(bytes, layout);
    MapDatabase database;
    const auto opened = database.openFile(std::make_unique<MemoryFile>(bytes).release());
    ASSERT_TRUE(opened->isSuccess()) << opened->errorMessage;
    const auto result = database.readMapData(GetParam().tile);
    if (GetParam().ways < 0) {
        EXPECT_EQ(result, nullptr);
    } else {
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(static_cast<int>(result->ways.size()), GetParam().ways);
        EXPECT_EQ(result->isWater, GetParam().water);
    }
}

const MapFileLayout::SubFile& sub(const MapFileLayout& layout)
{
    return layout.subFiles[0];
}

int64_t entryAt(const MapFileLayout& layout, int block)
{
    return sub(layout).indexStartAddress + 5 * block;
}

int64_t blockOffset(const MapFileLayout& layout, int block)
{
    return sub(layout).blocks[static_cast<size_t>(block)].offset - sub(layout).startAddress;
}

const Tile BOTH(64, 63, 7);
const Tile WEST(128, 127, 8);

INSTANTIATE_TEST_SUITE_P(
    All, IndexAndBlockBounds,
    ::testing::Values(
        Damage{"intact", [](std::vector<uint8_t>&, const MapFileLayout&) {}, BOTH, 2},
        Damage{"pointer_zero",
               [](std::vector<uint8_t>& f, const MapFileLayout& l) { MapFileWriter::putIndexEntry(f, entryAt(l, 0), false, 0); },
               BOTH, -1},
        Damage{"pointer_beyond_sub_file",
               [](std::vector<uint8_t>& f, const MapFileLayout& l) {
                   MapFileWriter::putIndexEntry(f, entryAt(l, 0), false, sub(l).size + 1);
               },
               WEST, -1},
        Damage{"next_pointer_beyond_sub_file",
               [](std::vector<uint8_t>& f, const MapFileLayout& l) {
                   MapFileWriter::putIndexEntry(f, entryAt(l, 1), false, sub(l).size + 1);
               },
               WEST, -1},
        Damage{"negative_size",
               [](std::vector<uint8_t>& f, const MapFileLayout& l) {
                   MapFileWriter::putIndexEntry(f, entryAt(l, 1), false, blockOffset(l, 0) - 1);
               },
               WEST, -1},
        // The next entry equals the block's own: an empty block, skipped.
        Damage{"empty_block",
               [](std::vector<uint8_t>& f, const MapFileLayout& l) {
                   MapFileWriter::putIndexEntry(f, entryAt(l, 0), false, blockOffset(l, 1));
               },
               BOTH, 1},
        // The last block ends where the header says the sub-file ends: beyond the file.
        Damage{"block_reaches_past_the_file",
               [](std::vector<uint8_t>& f, const MapFileLayout& l) {
                   MapFileWriter::putLong(f, sub(l).headerEntryOffset + 8, sub(l).size + 10);
               },
               BOTH, -1},
        // ... and a block larger than the buffer limit is skipped before that check.
        Damage{"block_above_the_size_limit",
               [](std::vector<uint8_t>& f, const MapFileLayout& l) {
                   MapFileWriter::putLong(f, sub(l).headerEntryOffset + 8, blockOffset(l, 1) + 2500001);
               },
               BOTH, 1},
        Damage{"block_at_the_size_limit_past_the_file",
               [](std::vector<uint8_t>& f, const MapFileLayout& l) {
                   MapFileWriter::putLong(f, sub(l).headerEntryOffset + 8, blockOffset(l, 1) + 2500000);
               },
               BOTH, -1},
        // A whole-world area at zoom 14 claims 2^28 blocks: an index far larger than
        // the file, so no query walks that grid.
        Damage{"absurd_grid",
               [](std::vector<uint8_t>& f, const MapFileLayout& l) {
                   f[static_cast<size_t>(sub(l).headerEntryOffset - 3)] = 14;
                   MapFileWriter::putInt(f, l.boundingBoxOffset, -85000000);
                   MapFileWriter::putInt(f, l.boundingBoxOffset + 4, -180000000);
                   MapFileWriter::putInt(f, l.boundingBoxOffset + 8, 85000000);
                   MapFileWriter::putInt(f, l.boundingBoxOffset + 12, 180000000);
               },
               Tile(0, 0, 0), -1},
        Damage{"water_flags",
               [](std::vector<uint8_t>& f, const MapFileLayout& l) {
                   MapFileWriter::putIndexEntry(f, entryAt(l, 0), true, blockOffset(l, 0));
                   MapFileWriter::putIndexEntry(f, entryAt(l, 1), true, blockOffset(l, 1));
               },
               BOTH, 2, true},
        // The index is cut short by the file's end: missing bytes read as 0.
        Damage{"index_beyond_the_file",
               [](std::vector<uint8_t>& f, const MapFileLayout& l) {
                   f.resize(static_cast<size_t>(entryAt(l, 1) + 2));
                   MapFileWriter::putLong(f, l.fileSizeOffset, static_cast<int64_t>(f.size()));
               },
               BOTH, -1}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A grid of 96 x 96 blocks at zoom 14: 72 index blocks of 128 entries.
std::shared_ptr<MapReader::SubFileParameter> largeGrid(int64_t indexStart, uint8_t baseZoom = 14, double extent = 2.2)
{
    MapReader::SubFileParameterBuilder builder;
    builder.baseZoomLevel = baseZoom;
    builder.boundingBox = std::make_shared<MapCore::BoundingBox>(0.1, 0.1, extent, extent);
    builder.startAddress = 1000;
    builder.indexStartAddress = indexStart;
    builder.subFileSize = 100000;
    return builder.build();
}

std::vector<uint8_t> pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) % 251);
    }
    return bytes;
}

int64_t entryIn(const std::vector<uint8_t>& bytes, int64_t offset)
{
    int64_t entry = 0;
    for (int i = 0; i < 5; ++i) {
        entry = (entry << 8) | bytes[static_cast<size_t>(offset + i)];
    }
    return entry;
}

TEST(IndexCache, KeepsTheLast64IndexBlocksInOrderOfReading)
{
    const auto subFile = largeGrid(0);
    ASSERT_GE(subFile->numberOfBlocks, 65 * 128);
    const std::vector<uint8_t> bytes = pattern(static_cast<size_t>(subFile->indexEndAddress));
    auto file = std::make_shared<MemoryFile>(bytes);
    IndexCache cache(file, nullptr);

    for (int64_t block = 0; block < 65; ++block) {
        const int64_t number = block * 128 + 3;
        EXPECT_EQ(cache.getIndexEntry(subFile, number), entryIn(bytes, number * 5));
    }
    EXPECT_EQ(file->readCount, 65);
    // Neighbours share an index block.
    EXPECT_EQ(cache.getIndexEntry(subFile, 64 * 128 + 127), entryIn(bytes, (64 * 128 + 127) * 5));
    EXPECT_EQ(file->readCount, 65);
    // The first index block read has been evicted; reading it again evicts the second.
    EXPECT_EQ(cache.getIndexEntry(subFile, 5), entryIn(bytes, 25));
    EXPECT_EQ(file->readCount, 66);
    EXPECT_EQ(cache.getIndexEntry(subFile, 2 * 128), entryIn(bytes, 2 * 128 * 5));
    EXPECT_EQ(file->readCount, 66);
    EXPECT_EQ(cache.getIndexEntry(subFile, 128), entryIn(bytes, 128 * 5));
    EXPECT_EQ(file->readCount, 67);
    EXPECT_EQ(cache.getCache()->size(), 64u);

    // Outside the grid there is no entry.
    EXPECT_EQ(cache.getIndexEntry(subFile, subFile->numberOfBlocks), 0);
    EXPECT_EQ(cache.getIndexEntry(subFile, -1), 0);
    // The last index block is shorter than 640 bytes and still complete.
    const int64_t last = subFile->numberOfBlocks - 1;
    EXPECT_EQ(cache.getIndexEntry(subFile, last), entryIn(bytes, last * 5));
}

TEST(IndexCache, KeysWithEqualHashesStayApart)
{
    // Sub-file hashes that differ by one, and index block numbers that differ by 31,
    // give the same key hash.
    const auto a = largeGrid(0, 10, 40.0);
    const auto b = largeGrid(30000, 11, 40.0);
    ASSERT_EQ(b->hashCodeValue, a->hashCodeValue + 1);
    const MapReader::IndexCacheEntryKey keyA(a, 31);
    const MapReader::IndexCacheEntryKey keyB(b, 0);
    ASSERT_EQ(keyA.hashCodeValue, keyB.hashCodeValue);
    EXPECT_FALSE(keyA == keyB);

    // Grids at zoom 10 and 11 have enough blocks for these numbers.
    const std::vector<uint8_t> bytes = pattern(60000);
    IndexCache cache(std::make_shared<MemoryFile>(bytes), nullptr);
    const int64_t numberA = 31 * 128 + 1;
    const int64_t numberB = 1;
    ASSERT_LT(numberA, a->numberOfBlocks);
    ASSERT_LT(numberB, b->numberOfBlocks);
    EXPECT_EQ(cache.getIndexEntry(a, numberA), entryIn(bytes, numberA * 5));
    EXPECT_EQ(cache.getIndexEntry(b, numberB), entryIn(bytes, 30000 + numberB * 5));
    EXPECT_EQ(cache.getIndexEntry(a, numberA), entryIn(bytes, numberA * 5));
    EXPECT_EQ(cache.getCache()->size(), 2u);
}

} // namespace
