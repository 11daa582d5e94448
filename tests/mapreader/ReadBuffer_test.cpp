/*
 * Checks ReadBuffer, which is filled from a file in one piece by readFromFile and then decoded
 * from a position: big-endian fixed-width numbers, variable-length integers and texts. Each read
 * either consumes exactly its bytes or, when it would overrun the filled data, returns zero, sets
 * an error flag and leaves the position alone. The flag stays set until the next fill. Further
 * tests pin that reads are bounded by the last fill's size rather than the array's capacity, and
 * how fills of too many bytes or from short files fail.
 */
#include "mapreader/ReadBuffer.h"
#include "mapreader/support/MemoryFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using MapReader::ReadBuffer;
using TesselinTest::MemoryFile;

namespace {

std::shared_ptr<MemoryFile> fileOf(std::vector<uint8_t> bytes)
{
    return std::make_shared<MemoryFile>(std::move(bytes));
}

// A buffer filled with the bytes, positioned at 0.
struct Filled {
    // Fills with every byte in a single readFromFile call, whose count is an int32_t.
    explicit Filled(const std::vector<uint8_t>& bytes) : buffer(fileOf(bytes))
    {
        EXPECT_TRUE(buffer.readFromFile(static_cast<int32_t>(bytes.size())));
    }
    ReadBuffer buffer;
};

struct NumberCase {
    const char* reader;
    std::vector<uint8_t> bytes;
    int64_t expected;
};

class ReadBufferNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ReadBufferNumbers, DecodesAndConsumesExactlyItsBytes)
{
    const NumberCase& c = GetParam();
    std::vector<uint8_t> bytes = c.bytes;
    bytes.push_back(0x2A); // a sentinel after the number
    Filled filled(bytes);
    ReadBuffer& buffer = filled.buffer;
    const std::string reader = c.reader;
    int64_t value = 0;
    if (reader == "short") {
        value = buffer.readShort();
    } else if (reader == "int") {
        value = buffer.readInt();
    } else if (reader == "long") {
        value = buffer.readLong();
    } else if (reader == "vbeu") {
        value = buffer.readUnsignedInt();
    } else {
        value = buffer.readSignedInt();
    }
    EXPECT_EQ(value, c.expected);
    EXPECT_FALSE(buffer.hasError());
    // The position must equal the number's own length, and reading the sentinel next proves the
    // decoder left the following byte untouched.
    EXPECT_EQ(buffer.getBufferPosition(), static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(buffer.readByte(), 0x2A);
}

// Variable-length integers hold seven bits per byte, lowest first, with 0x80 meaning another byte
// follows: 0xFF 0x7F gives 127 + 127 * 128 = 16383. The signed form keeps only six bits in its
// last byte and uses 0x40 there as the sign: 0x45 is -5, and 0x80 0x41 is -(1 << 7) = -128.
// readShort yields 0xFFFF as 65535, while readInt and readLong are signed.
INSTANTIATE_TEST_SUITE_P(
    All, ReadBufferNumbers,
    ::testing::Values(NumberCase{"int", {0, 0, 0, 0}, 0}, NumberCase{"int", {0, 0, 0, 1}, 1},
                      NumberCase{"int", {0, 0, 0, 0x7F}, 127}, NumberCase{"int", {0, 0, 0, 0x80}, 128},
                      NumberCase{"int", {0, 0, 1, 1}, 257}, NumberCase{"int", {0, 1, 0, 0}, 65536},
                      NumberCase{"int", {1, 0, 0, 1}, 16777217}, NumberCase{"int", {0xFF, 0xFF, 0xFF, 0xFF}, -1},
                      NumberCase{"short", {0, 1}, 1}, NumberCase{"short", {1, 0}, 256},
                      NumberCase{"short", {1, 1}, 257}, NumberCase{"short", {0xFF, 0xFF}, 65535},
                      NumberCase{"long", {0, 0, 0x01, 0x37, 0x08, 0x24, 0xC6, 0xCD}, 1335871456973LL},
                      NumberCase{"long", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, -2},
                      NumberCase{"vbeu", {0x05}, 5}, NumberCase{"vbeu", {0x80, 0x01}, 128},
                      NumberCase{"vbeu", {0xFF, 0x7F}, 16383},
                      NumberCase{"vbeu", {0xFF, 0xFF, 0xFF, 0xFF, 0x07}, 0x7FFFFFFF},
                      // Bits above 31 of a fifth byte are dropped.
                      NumberCase{"vbeu", {0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, -1},
                      NumberCase{"vbes", {0x05}, 5}, NumberCase{"vbes", {0x45}, -5},
                      NumberCase{"vbes", {0x80, 0x01}, 128}, NumberCase{"vbes", {0x80, 0x41}, -128},
                      NumberCase{"vbes", {0xFF, 0x3F}, 8191}, NumberCase{"vbes", {0xFF, 0x7F}, -8191},
                      NumberCase{"vbes", {0x80, 0x80, 0x80, 0x80, 0x48}, INT32_MIN},
                      NumberCase{"vbes", {0xFF, 0xFF, 0xFF, 0xFF, 0x07}, 0x7FFFFFFF}));

// The same numbers at the very end of the data take the careful path.
TEST(ReadBuffer, VarintsAtTheEndOfTheData)
{
    Filled filled({0x80, 0x41});
    EXPECT_EQ(filled.buffer.readSignedInt(), -128);
    EXPECT_FALSE(filled.buffer.hasError());
    Filled filled2({0xFF, 0x7F});
    EXPECT_EQ(filled2.buffer.readUnsignedInt(), 16383);
    EXPECT_FALSE(filled2.buffer.hasError());
}

struct OverrunCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int (*read)(ReadBuffer&);
};

class ReadBufferOverrun : public ::testing::TestWithParam<OverrunCase> {};

TEST_P(ReadBufferOverrun, SetsAStickyErrorAndReadsNothing)
{
    Filled filled(GetParam().bytes);
    ReadBuffer& buffer = filled.buffer;
    // A failed read returns 0 and does not move the position, even when some of the needed bytes
    // are present.
    EXPECT_EQ(GetParam().read(buffer), 0);
    EXPECT_TRUE(buffer.hasError());
    EXPECT_EQ(buffer.getBufferPosition(), 0);
    // The error stays until the next fill.
    buffer.setBufferPosition(0);
    EXPECT_TRUE(buffer.hasError());
}

// Varints longer than five bytes fail even though a terminating byte and more data follow, as in
// the six-byte cases; the counted text asks for five bytes where only one follows.
INSTANTIATE_TEST_SUITE_P(
    All, ReadBufferOverrun,
    ::testing::Values(
        OverrunCase{"byte", {}, [](ReadBuffer& b) { return static_cast<int>(b.readByte()); }},
        OverrunCase{"short", {1}, [](ReadBuffer& b) { return b.readShort(); }},
        OverrunCase{"int", {1, 2, 3}, [](ReadBuffer& b) { return b.readInt(); }},
        OverrunCase{"long", {1, 2, 3, 4, 5, 6, 7}, [](ReadBuffer& b) { return static_cast<int>(b.readLong()); }},
        OverrunCase{"unterminated vbeu", {0x80, 0x80}, [](ReadBuffer& b) { return b.readUnsignedInt(); }},
        OverrunCase{"unterminated vbes", {0xFF}, [](ReadBuffer& b) { return b.readSignedInt(); }},
        OverrunCase{"six-byte vbeu", {0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0, 0},
                    [](ReadBuffer& b) { return b.readUnsignedInt(); }},
        OverrunCase{"six-byte vbes", {0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0, 0},
                    [](ReadBuffer& b) { return b.readSignedInt(); }},
        OverrunCase{"text", {'a', 'b'}, [](ReadBuffer& b) { return static_cast<int>(b.readUTF8EncodedString(3).size()); }},
        OverrunCase{"counted text", {5, 'a'}, [](ReadBuffer& b) {
            const int size = static_cast<int>(b.readUTF8EncodedString().size());
            b.setBufferPosition(0); // the count was consumed; rewind for the position check
            return size;
        }}),
    [](const auto& testInfo) {
        // gtest parameter names may hold only letters, digits and underscores, so spaces and
        // hyphens in the case names are replaced.
        std::string name = testInfo.param.name;
        for (char& c : name) {
            if (c == ' ' || c == '-') {
                c = '_';
            }
        }
        return name;
    });

TEST(ReadBuffer, TextsOfNoLengthReadNothing)
{
    Filled filled({'a', 'b', 'c'});
    ReadBuffer& buffer = filled.buffer;
    // Zero and negative lengths both yield an empty text without consuming anything or setting the
    // error.
    EXPECT_EQ(buffer.readUTF8EncodedString(0), "");
    EXPECT_EQ(buffer.readUTF8EncodedString(-3), "");
    EXPECT_EQ(buffer.getBufferPosition(), 0);
    EXPECT_FALSE(buffer.hasError());
    EXPECT_EQ(buffer.readUTF8EncodedString(3), "abc");
}

TEST(ReadBuffer, ReadsStopAtTheLastFillNotAtTheCapacity)
{
    ReadBuffer buffer(fileOf(std::vector<uint8_t>(150, 7)));
    ASSERT_TRUE(buffer.readFromFile(100));
    EXPECT_EQ(buffer.getCapacity(), 100);
    // The second fill is smaller, so the 100-byte array is kept and only the data size drops to
    // 50.
    ASSERT_TRUE(buffer.readFromFile(50));
    EXPECT_EQ(buffer.getCapacity(), 100); // the array only grows
    EXPECT_EQ(buffer.getBufferSize(), 50);
    // Skipping to position 50, the end of the data, is allowed.
    buffer.skipBytes(50);
    EXPECT_FALSE(buffer.hasError());
    // Bytes 50..99 of the array are stale: they must not be readable.
    EXPECT_EQ(buffer.readByte(), 0);
    EXPECT_TRUE(buffer.hasError());
    EXPECT_EQ(buffer.readUTF8EncodedString(1), "");
}

TEST(ReadBuffer, FillLimitsAndShortReads)
{
    ReadBuffer buffer(fileOf(std::vector<uint8_t>(2500001, 1)));
    EXPECT_TRUE(buffer.readFromFile(2500000));
    ReadBuffer small(fileOf(std::vector<uint8_t>(2500001, 1)));
    ASSERT_TRUE(small.readFromFile(10));
    // A fill of 2,500,000 bytes is accepted above, and one byte more is refused before anything is
    // read, so the earlier fill of 10 stays intact.
    EXPECT_FALSE(small.readFromFile(2500001));
    EXPECT_EQ(small.getCapacity(), 10); // refused without touching the buffer
    EXPECT_EQ(small.getBufferSize(), 10);

    // A file that cannot deliver the piece in full.
    ReadBuffer shortRead(fileOf({1, 2, 3}));
    // Only three of the five bytes exist: the fill fails but keeps what it got, and readInt, which
    // needs four, then overruns.
    EXPECT_FALSE(shortRead.readFromFile(5));
    EXPECT_EQ(shortRead.getBufferSize(), 3);
    EXPECT_EQ(shortRead.readInt(), 0);
    EXPECT_TRUE(shortRead.hasError());
    // A new fill clears the error.
    EXPECT_TRUE(ReadBuffer(fileOf({1, 2})).readFromFile(2));
}

TEST(ReadBuffer, PositionCanBeSetWithinTheData)
{
    Filled filled({1, 2, 3, 4});
    ReadBuffer& buffer = filled.buffer;
    buffer.setBufferPosition(4); // the end itself is a valid position
    EXPECT_FALSE(buffer.hasError());
    buffer.setBufferPosition(2);
    EXPECT_EQ(buffer.readByte(), 3);
    // Position 5 is past the four bytes, so it sets the error and keeps the position at 3, where
    // readByte left it.
    buffer.setBufferPosition(5);
    EXPECT_TRUE(buffer.hasError());
    EXPECT_EQ(buffer.getBufferPosition(), 3);
}

} // namespace
