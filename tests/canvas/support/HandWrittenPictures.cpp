#include "HandWrittenPictures.h"

#include "ImageTestFiles.h"

namespace {

using Bytes = std::vector<unsigned char>;

void appendBigEndian(Bytes& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFF));
    }
}

// Bits in the order of a deflate stream: values from their lowest bit, Huffman codes from
// their highest.
class DeflateBits {
public:
    explicit DeflateBits(Bytes& out)
        : m_out(out)
    {
    }
    void value(uint32_t bits, int count)
    {
        m_bits |= bits << m_count;
        m_count += count;
        while (m_count >= 8) {
            m_out.push_back(static_cast<unsigned char>(m_bits & 0xFF));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    void code(uint32_t bits, int count)
    {
        uint32_t reversed = 0;
        for (int i = 0; i < count; ++i) {
            reversed |= ((bits >> i) & 1u) << (count - 1 - i);
        }
        value(reversed, count);
    }
    void flush()
    {
        if (m_count > 0) {
            m_out.push_back(static_cast<unsigned char>(m_bits & 0xFF));
        }
        m_bits = 0;
        m_count = 0;
    }

private:
    Bytes& m_out;
    uint32_t m_bits = 0;
    int m_count = 0;
};

// A zlib stream of `total` zero bytes: a zero, then copies of 258 bytes at distance 1,
// each one bit for its length and one for its distance in a block of its own codes.
Bytes zeros(uint64_t total)
{
    Bytes out = {0x78, 0x01};
    DeflateBits bits(out);
    bits.value(1, 1); // the last block
    bits.value(2, 2); // with its own codes
    bits.value(286 - 257, 5);
    bits.value(1 - 1, 5);
    bits.value(18 - 4, 4);
    // Code lengths of the code-length codes, in their order 16, 17, 18, 0, 8, 7, 9, 6, 10,
    // 5, 11, 4, 12, 3, 13, 2, 14, 1: 18 (a run of zeros) one bit, 1 and 2 two bits each.
    for (const int length : {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2}) {
        bits.value(static_cast<uint32_t>(length), 3);
    }
    // Codes: 18 = 0, 1 = 10, 2 = 11. Lengths of the literals and lengths: 0 two bits, 1
    // to 255 none, 256 (end of block) two bits, 257 to 284 none, 285 (length 258) one
    // bit; of the distances: 0 (distance 1) one bit.
    bits.code(3, 2);
    bits.code(0, 1);
    bits.value(138 - 11, 7);
    bits.code(0, 1);
    bits.value(117 - 11, 7);
    bits.code(3, 2);
    bits.code(0, 1);
    bits.value(28 - 11, 7);
    bits.code(2, 2);
    bits.code(2, 2);
    // Codes: 285 = 0, literal zero = 10, end of block = 11; distance 1 = 0.
    bits.code(2, 2);
    const uint64_t copies = (total - 1) / 258;
    for (uint64_t i = 0; i < copies; ++i) {
        bits.value(0, 2);
    }
    for (uint64_t i = 1 + copies * 258; i < total; ++i) {
        bits.code(2, 2);
    }
    bits.code(3, 2);
    bits.flush();
    // Adler-32 of zeros: the sum of bytes stays 1, the sum of sums counts them.
    appendBigEndian(out, static_cast<uint32_t>((total % 65521) << 16 | 1), 4);
    return out;
}

// Entropy-coded bits, from their highest, with a zero stuffed after each 0xFF byte.
class ScanBits {
public:
    explicit ScanBits(Bytes& out)
        : m_out(out)
    {
    }
    void put(uint32_t bits, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            m_byte = static_cast<unsigned char>(m_byte << 1 | ((bits >> i) & 1u));
            if (++m_count == 8) {
                store();
            }
        }
    }
    // Pads the last byte with ones.
    void flush()
    {
        while (m_count != 0) {
            put(1, 1);
        }
    }

private:
    void store()
    {
        m_out.push_back(m_byte);
        if (m_byte == 0xFF) {
            m_out.push_back(0x00);
        }
        m_byte = 0;
        m_count = 0;
    }
    Bytes& m_out;
    unsigned char m_byte = 0;
    int m_count = 0;
};

void appendSegment(Bytes& out, unsigned char marker, const Bytes& data)
{
    out.push_back(0xFF);
    out.push_back(marker);
    appendBigEndian(out, static_cast<uint32_t>(data.size() + 2), 2);
    out.insert(out.end(), data.begin(), data.end());
}

} // namespace

std::vector<unsigned char> HandWrittenPictures::progressiveJpeg(uint16_t width, uint16_t height, int scans,
                                                                const std::vector<unsigned char>& extraScanData)
{
    Bytes out = {0xFF, 0xD8};
    Bytes table = {0x00};
    table.insert(table.end(), 64, 1);
    appendSegment(out, 0xDB, table);
    appendSegment(out, 0xC2,
                  {8, static_cast<unsigned char>(height >> 8), static_cast<unsigned char>(height & 0xFF),
                   static_cast<unsigned char>(width >> 8), static_cast<unsigned char>(width & 0xFF), 1, 1, 0x11, 0});
    // Each table one code of one bit: for DC the difference 0, for AC a run of empty
    // blocks of 2^14 plus 14 more bits.
    for (const unsigned char classAndSymbol : {0x00, 0x10}) {
        Bytes huffman = {classAndSymbol, 1};
        huffman.insert(huffman.end(), 15, 0);
        huffman.push_back(classAndSymbol == 0x00 ? 0x00 : 0xE0);
        appendSegment(out, 0xC4, huffman);
    }
    const uint64_t blocks = uint64_t((width + 7) / 8) * ((height + 7) / 8);
    appendSegment(out, 0xDA, {1, 1, 0x00, 0, 0, 0x00});
    {
        ScanBits bits(out);
        for (uint64_t i = 0; i < blocks; ++i) {
            bits.put(0, 1);
        }
        bits.flush();
    }
    for (int scan = 1; scan < scans; ++scan) {
        appendSegment(out, 0xDA, {1, 1, 0x00, 1, 63, 0x00});
        ScanBits bits(out);
        for (uint64_t done = 0; done < blocks; done += 32767) {
            bits.put(0, 1);
            bits.put(0x3FFF, 14);
        }
        bits.flush();
        out.insert(out.end(), extraScanData.begin(), extraScanData.end());
    }
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

std::vector<unsigned char> HandWrittenPictures::blackPng(uint32_t width, uint32_t height)
{
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    appendBigEndian(header, width, 4);
    appendBigEndian(header, height, 4);
    header.insert(header.end(), {8, 0, 0, 0, 0}); // 8-bit grey, no interlace
    ImageTestFiles::appendPngChunk(out, "IHDR", header);
    // Each row a filter byte and its pixels, all zero.
    ImageTestFiles::appendPngChunk(out, "IDAT", zeros(uint64_t(height) * (uint64_t(width) + 1)));
    ImageTestFiles::appendPngChunk(out, "IEND", {});
    return out;
}
