#include "canvas/InflatedSize.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int MAX_CODE_BITS = 15;
// Codes of up to this many bits are found with one look-up; longer ones length by length.
constexpr int FAST_BITS = 9;
constexpr int LITERAL_LENGTH_SYMBOLS = 288;
constexpr int DISTANCE_SYMBOLS = 32;
constexpr int END_OF_BLOCK = 256;

// The bits of the stream, first bit lowest, read through a buffer from the source.
class BitReader {
public:
    explicit BitReader(const InflatedSize::Source& source)
        : m_source(source)
        , m_buffer(16 * 1024)
    {
    }

    // Holds as many bits as fit, or all that are left.
    void fill()
    {
        if (m_held > 56) {
            return;
        }
        if (m_end - m_next >= 8) {
            // As many whole bytes as fit, from one read of eight.
            uint64_t word = 0;
            for (int i = 7; i >= 0; --i) {
                word = word << 8 | m_next[i];
            }
            // The bits above those held are the lowest of the next byte, which the next
            // read puts in the same place again.
            m_bits |= word << m_held;
            m_next += (63 - m_held) / 8;
            m_held |= 56;
            return;
        }
        while (m_held <= 56) {
            if (m_next == m_end && !load()) {
                return;
            }
            m_bits |= uint64_t(*m_next++) << m_held;
            m_held += 8;
        }
    }
    // False when the stream ends before `count` bits (at most 32).
    bool take(int count, uint32_t& value)
    {
        if (m_held < count) {
            fill();
            if (m_held < count) {
                return false;
            }
        }
        value = peek(count);
        drop(count);
        return true;
    }
    uint32_t peek(int count) const { return static_cast<uint32_t>(m_bits & ((uint64_t(1) << count) - 1)); }
    void drop(int count)
    {
        m_bits >>= count;
        m_held -= count;
    }
    int held() const { return m_held; }
    // Drops the bits up to the next byte.
    void alignToByte() { drop(m_held % 8); }
    // Skips up to `count` bytes after a byte boundary; how many there were.
    uint64_t skipBytes(uint64_t count)
    {
        uint64_t skipped = 0;
        while (skipped < count && m_held >= 8) {
            drop(8);
            ++skipped;
        }
        if (skipped < count) {
            // Bits of the next byte read ahead go with it.
            m_bits = 0;
        }
        while (skipped < count) {
            if (m_next == m_end && !load()) {
                break;
            }
            const auto step = static_cast<std::size_t>(std::min<uint64_t>(count - skipped, m_end - m_next));
            m_next += step;
            skipped += step;
        }
        return skipped;
    }

private:
    bool load()
    {
        const std::size_t loaded = m_source(m_buffer.data(), m_buffer.size());
        m_next = m_buffer.data();
        m_end = m_next + std::min(loaded, m_buffer.size());
        return loaded > 0;
    }

    const InflatedSize::Source& m_source;
    std::vector<unsigned char> m_buffer;
    const unsigned char* m_next = nullptr;
    const unsigned char* m_end = nullptr;
    uint64_t m_bits = 0;
    int m_held = 0;
};

// Each byte with its bits in the opposite order.
constexpr std::array<uint8_t, 256> byteReversed()
{
    std::array<uint8_t, 256> table{};
    for (int value = 0; value < 256; ++value) {
        int reversed = 0;
        for (int bit = 0; bit < 8; ++bit) {
            reversed |= ((value >> bit) & 1) << (7 - bit);
        }
        table[static_cast<std::size_t>(value)] = static_cast<uint8_t>(reversed);
    }
    return table;
}
constexpr std::array<uint8_t, 256> BYTE_REVERSED = byteReversed();

// A canonical Huffman code: codes of each length follow in the order of their symbols, and
// are read from their highest bit.
class HuffmanCode {
public:
    // False when the lengths give more codes than the bits can tell apart. Lengths that
    // leave codes unused are taken: those codes are found nowhere.
    bool build(const uint8_t* lengths, int symbols)
    {
        // A block's codes are built anew for every block, and a stream of small empty
        // blocks is nothing but building them: the symbols without a code, most of them in
        // such a block, are passed over eight at a time.
        const auto forEachCoded = [lengths, symbols](auto&& visit) {
            int symbol = 0;
            for (; symbol + 8 <= symbols; symbol += 8) {
                uint64_t eight = 0;
                std::memcpy(&eight, lengths + symbol, sizeof eight);
                if (eight == 0) {
                    continue;
                }
                for (int i = symbol; i < symbol + 8; ++i) {
                    if (lengths[i] != 0) {
                        visit(i, lengths[i]);
                    }
                }
            }
            for (; symbol < symbols; ++symbol) {
                if (lengths[symbol] != 0) {
                    visit(symbol, lengths[symbol]);
                }
            }
        };
        std::array<uint16_t, MAX_CODE_BITS + 1> perLength{};
        int longest = 0;
        forEachCoded([&perLength, &longest](int, int length) {
            ++perLength[static_cast<std::size_t>(length)];
            longest = std::max(longest, length);
        });
        int left = 1;
        for (int length = 1; length <= MAX_CODE_BITS; ++length) {
            left = 2 * left - perLength[length];
            if (left < 0) {
                return false;
            }
        }
        m_perLength = perLength;
        // Symbols by length, then by symbol; the codes of each length follow the shorter
        // ones'.
        std::array<uint16_t, MAX_CODE_BITS + 1> firstIndex{};
        std::array<uint32_t, MAX_CODE_BITS + 1> nextCode{};
        for (int length = 1; length <= MAX_CODE_BITS; ++length) {
            firstIndex[length] = static_cast<uint16_t>(firstIndex[length - 1] + perLength[length - 1]);
            nextCode[length] = (nextCode[length - 1] + perLength[length - 1]) << 1;
        }
        m_firstIndex = firstIndex;
        m_firstCode = nextCode;
        // When no code is longer than FAST_BITS, the look-up goes by as many bits as the
        // longest code has, and the table is made only that long.
        m_fastBits = std::max(1, std::min(FAST_BITS, longest));
        const uint32_t made = 1u << m_fastBits;
        std::fill(m_fast.begin(), m_fast.begin() + made, 0);
        forEachCoded([&](int symbol, int length) {
            m_sorted[firstIndex[length]++] = static_cast<uint16_t>(symbol);
            const uint32_t code = nextCode[length]++;
            if (length <= FAST_BITS) {
                // The stream holds the code's highest bit first, as the lowest bit read.
                const uint32_t reversed =
                    (uint32_t(BYTE_REVERSED[code & 0xFF]) << 8 | BYTE_REVERSED[code >> 8]) >> (16 - length);
                const auto entry = static_cast<uint16_t>(symbol << 4 | length);
                for (uint32_t index = reversed; index < made; index += 1u << length) {
                    m_fast[index] = entry;
                }
            }
        });
        return true;
    }

    // The next symbol; -1 when the stream ends first or its bits are no code.
    int decode(BitReader& bits) const
    {
        if (bits.held() < MAX_CODE_BITS) {
            bits.fill();
        }
        const uint16_t entry = m_fast[bits.peek(m_fastBits)];
        if (entry != 0) {
            const int length = entry & 15;
            if (length > bits.held()) {
                return -1;
            }
            bits.drop(length);
            return entry >> 4;
        }
        // A longer code: its first bits are the highest of the code, and it is one of the
        // codes of its length when it lies within them.
        const uint32_t stream = bits.peek(MAX_CODE_BITS);
        const uint32_t code = uint32_t(BYTE_REVERSED[stream & 0xFF]) << 7 | BYTE_REVERSED[stream >> 8] >> 1;
        const int longest = std::min(MAX_CODE_BITS, bits.held());
        for (int length = FAST_BITS + 1; length <= longest; ++length) {
            const uint32_t offset = (code >> (MAX_CODE_BITS - length)) - m_firstCode[length];
            if (offset < m_perLength[length]) {
                bits.drop(length);
                return m_sorted[m_firstIndex[length] + offset];
            }
        }
        return -1;
    }

private:
    // For the next m_fastBits bits of the stream: symbol << 4 | code length, or 0 when the
    // code is longer or there is none.
    std::array<uint16_t, 1 << FAST_BITS> m_fast{};
    int m_fastBits = FAST_BITS;
    std::array<uint16_t, MAX_CODE_BITS + 1> m_perLength{};
    // Of each length: the first code, and the first of its symbols in m_sorted.
    std::array<uint32_t, MAX_CODE_BITS + 1> m_firstCode{};
    std::array<uint16_t, MAX_CODE_BITS + 1> m_firstIndex{};
    std::array<uint16_t, LITERAL_LENGTH_SYMBOLS> m_sorted{};
};

const uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t LENGTH_EXTRA_BITS[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// Counts the symbols of one compressed block up to its end; false when the stream ends
// or cannot go on within it, or once the count passes the limit.
bool countBlock(BitReader& bits, const HuffmanCode& literals, const HuffmanCode& distances, uint64_t& count,
                uint64_t limit)
{
    // Counted here, where nothing else can change it between symbols.
    uint64_t total = count;
    const auto finish = [&](bool atEnd) {
        count = total;
        return atEnd;
    };
    for (;;) {
        const int symbol = literals.decode(bits);
        if (symbol < END_OF_BLOCK) {
            if (symbol < 0) {
                return finish(false);
            }
            ++total;
        } else if (symbol == END_OF_BLOCK) {
            return finish(true);
        } else {
            const int index = symbol - 257;
            // 286 and 287 have codes in the fixed code but stand for nothing.
            if (index >= 29) {
                return finish(false);
            }
            uint32_t extra = 0;
            if (!bits.take(LENGTH_EXTRA_BITS[index], extra)) {
                return finish(false);
            }
            const int distance = distances.decode(bits);
            if (distance < 0 || distance >= 30) {
                return finish(false);
            }
            uint32_t distanceExtra = 0;
            if (!bits.take(distance < 4 ? 0 : distance / 2 - 1, distanceExtra)) {
                return finish(false);
            }
            total += LENGTH_BASE[index] + extra;
        }
        if (total > limit) {
            return finish(false);
        }
    }
}

// Reads the code lengths of a block with codes of its own and builds its codes; false
// when the stream ends or no inflater could go on.
bool readCodes(BitReader& bits, HuffmanCode& lengthCode, HuffmanCode& literals, HuffmanCode& distances)
{
    uint32_t literalCount = 0;
    uint32_t distanceCount = 0;
    uint32_t lengthCodeCount = 0;
    if (!bits.take(5, literalCount) || !bits.take(5, distanceCount) || !bits.take(4, lengthCodeCount)) {
        return false;
    }
    literalCount += 257;
    distanceCount += 1;
    lengthCodeCount += 4;
    if (literalCount > 286 || distanceCount > 30) {
        return false;
    }
    static const uint8_t ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    uint8_t lengthCodeLengths[19] = {};
    for (uint32_t i = 0; i < lengthCodeCount; ++i) {
        uint32_t length = 0;
        if (!bits.take(3, length)) {
            return false;
        }
        lengthCodeLengths[ORDER[i]] = static_cast<uint8_t>(length);
    }
    if (!lengthCode.build(lengthCodeLengths, 19)) {
        return false;
    }
    uint8_t lengths[286 + 30] = {};
    const uint32_t total = literalCount + distanceCount;
    for (uint32_t i = 0; i < total;) {
        const int symbol = lengthCode.decode(bits);
        if (symbol < 0) {
            return false;
        }
        if (symbol < 16) {
            lengths[i++] = static_cast<uint8_t>(symbol);
            continue;
        }
        // 16 repeats the length before 3 to 6 times, 17 and 18 give 3 to 10 and 11 to 138
        // zeros.
        uint32_t repeat = 0;
        uint8_t value = 0;
        if (symbol == 16) {
            if (i == 0 || !bits.take(2, repeat)) {
                return false;
            }
            value = lengths[i - 1];
            repeat += 3;
        } else if (symbol == 17) {
            if (!bits.take(3, repeat)) {
                return false;
            }
            repeat += 3;
        } else {
            if (!bits.take(7, repeat)) {
                return false;
            }
            repeat += 11;
        }
        if (repeat > total - i) {
            return false;
        }
        std::fill(lengths + i, lengths + i + repeat, value);
        i += repeat;
    }
    return literals.build(lengths, static_cast<int>(literalCount))
        && distances.build(lengths + literalCount, static_cast<int>(distanceCount));
}

} // namespace

InflatedSize::Count InflatedSize::count(const Source& source, uint64_t byteLimit, uint64_t blockLimit)
{
    BitReader bits(source);
    Count counted;
    // The zlib header: a method and window size, and flags.
    uint32_t header = 0;
    if (!bits.take(16, header)) {
        return counted;
    }
    // The codes live on the heap: a block's own and the code of their lengths, and, made
    // once, the fixed ones.
    struct Codes {
        HuffmanCode literals;
        HuffmanCode distances;
    };
    const auto own = std::make_unique<Codes>();
    const auto lengthCode = std::make_unique<HuffmanCode>();
    std::unique_ptr<Codes> fixed;
    for (;;) {
        uint32_t last = 0;
        uint32_t type = 0;
        if (!bits.take(1, last) || !bits.take(2, type)) {
            return counted;
        }
        if (type == 0) {
            bits.alignToByte();
            uint32_t length = 0;
            uint32_t complement = 0;
            if (!bits.take(16, length) || !bits.take(16, complement) || length != (~complement & 0xFFFFu)) {
                return counted;
            }
            const uint64_t stored = bits.skipBytes(length);
            counted.bytes += stored;
            if (stored < length || counted.bytes > byteLimit) {
                return counted;
            }
        } else if (type == 1) {
            if (!fixed) {
                fixed = std::make_unique<Codes>();
                uint8_t lengths[LITERAL_LENGTH_SYMBOLS];
                std::fill(lengths, lengths + 144, 8);
                std::fill(lengths + 144, lengths + 256, 9);
                std::fill(lengths + 256, lengths + 280, 7);
                std::fill(lengths + 280, lengths + 288, 8);
                fixed->literals.build(lengths, LITERAL_LENGTH_SYMBOLS);
                std::fill(lengths, lengths + DISTANCE_SYMBOLS, 5);
                fixed->distances.build(lengths, DISTANCE_SYMBOLS);
            }
            if (!countBlock(bits, fixed->literals, fixed->distances, counted.bytes, byteLimit)) {
                return counted;
            }
        } else if (type == 2) {
            if (++counted.codedBlocks > blockLimit || !readCodes(bits, *lengthCode, own->literals, own->distances)
                || !countBlock(bits, own->literals, own->distances, counted.bytes, byteLimit)) {
                return counted;
            }
        } else {
            return counted;
        }
        if (last != 0) {
            return counted;
        }
    }
}
