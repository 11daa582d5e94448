// The size a zlib stream inflates to, counted without inflating it: the same as zlib makes
// of streams zlib wrote in each kind of block, and where the count stops.
#include "canvas/InflatedSize.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

InflatedSize::Count counted(const QByteArray& stream, uint64_t byteLimit = UINT64_MAX, uint64_t blockLimit = UINT64_MAX)
{
    int read = 0;
    return InflatedSize::count(
        [&](unsigned char* out, std::size_t capacity) {
            // A few bytes at a time, so that codes straddle the pieces.
            const int count = std::min({static_cast<int>(capacity), stream.size() - read, 7});
            std::memcpy(out, stream.constData() + read, static_cast<std::size_t>(count));
            read += count;
            return static_cast<std::size_t>(count);
        },
        byteLimit, blockLimit);
}

// Bytes that repeat no run: of all 256 values, or of 16 letters, which codes of a block's
// own write in fewer bits.
QByteArray noise(int size, bool letters = false)
{
    QByteArray bytes(size, '\0');
    uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(letters ? 'a' + (state >> 28) : state >> 24);
    }
    return bytes;
}

QByteArray zlibStream(const QByteArray& data, int level)
{
    return qCompress(data, level).mid(4); // without Qt's length
}

TEST(InflatedSize, CountsWhatZlibMakesOfEachKindOfBlock)
{
    const QByteArray picture = noise(3000).repeated(40) + QByteArray(200000, 'a') + noise(70000);
    const struct {
        const char* what;
        QByteArray data;
        int level;
        int firstBlockType;
    } cases[] = {
        {"stored blocks", picture, 0, 0},
        {"blocks with codes of their own", picture, 9, 2},
        // Codes of a few bits, whose look-up tables are short.
        {"codes of 16 letters", noise(100000, true), 9, 2},
        {"codes of one to three bits", QByteArray(100000, 'a') + "b" + QByteArray(5000, 'a'), 9, 2},
        {"fixed codes", QByteArray("a few words, a few words"), 6, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray stream = zlibStream(c.data, c.level);
        ASSERT_EQ((stream.at(2) >> 1) & 3, c.firstBlockType);
        const auto size = static_cast<uint64_t>(c.data.size());
        EXPECT_EQ(counted(stream).bytes, size);
        // What follows the final block is no part of the stream.
        EXPECT_EQ(counted(stream + noise(5000)).bytes, size);
        // A stream cut short makes less.
        EXPECT_LE(counted(stream.left(stream.size() / 2)).bytes, size);
        if (size > 0) {
            const uint64_t limit = size / 2;
            const uint64_t stopped = counted(stream, limit).bytes;
            EXPECT_GT(stopped, limit);
            EXPECT_LE(stopped, limit + 65535);
        }
    }
}

// Each block with codes of its own costs an inflater new tables, whatever it makes: the
// count stops at the first block past the limit, before reading its codes.
TEST(InflatedSize, StopsAtTheFirstCodedBlockPastTheLimit)
{
    const QByteArray data = noise(200000, true);
    const QByteArray stream = zlibStream(data, 9);
    const InflatedSize::Count all = counted(stream);
    EXPECT_EQ(all.bytes, static_cast<uint64_t>(data.size()));
    ASSERT_GT(all.codedBlocks, 2u);
    EXPECT_EQ(counted(stream, UINT64_MAX, all.codedBlocks).bytes, all.bytes);
    const InflatedSize::Count stopped = counted(stream, UINT64_MAX, 2);
    EXPECT_EQ(stopped.codedBlocks, 3u);
    EXPECT_LT(stopped.bytes, all.bytes);
}

} // namespace
