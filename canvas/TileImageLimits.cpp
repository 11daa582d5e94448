#include "canvas/TileImageLimits.h"

#include "canvas/InflatedSize.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

namespace {

using Refusal = TileImageLimits::Refusal;

// Reads `count` bytes at `offset` into `out`; false when they are not all there.
using ReadAt = std::function<bool(uint64_t offset, unsigned char* out, std::size_t count)>;

// The picture's sides as its header declares them.
struct Sides {
    uint32_t width = 0;
    uint32_t height = 0;
};

uint32_t bigEndian32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint32_t bigEndian16(const unsigned char* p)
{
    return (uint32_t(p[0]) << 8) | uint32_t(p[1]);
}

Refusal sidesRefusal(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0) {
        return Refusal::DAMAGED;
    }
    const auto limit = static_cast<uint32_t>(TileImageLimits::MAX_SIDE);
    return width <= limit && height <= limit ? Refusal::NONE : Refusal::TOO_LARGE;
}

const unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Chunks whose data hold a compressed stream that a decoder inflates.
enum class Inflated { NO, TEXT, PROFILE };

// The offset within `data`, of `end` bytes, of the first zero byte from `from` on; `end`
// when there is none.
uint64_t zeroAt(const ReadAt& read, uint64_t data, uint64_t from, uint64_t end)
{
    unsigned char piece[256];
    while (from < end) {
        const auto count = static_cast<std::size_t>(std::min<uint64_t>(sizeof(piece), end - from));
        if (!read(data + from, piece, count)) {
            return end;
        }
        if (const void* zero = std::memchr(piece, 0, count)) {
            return from + static_cast<uint64_t>(static_cast<const unsigned char*>(zero) - piece);
        }
        from += count;
    }
    return end;
}

// Whether a chunk of this type and data holds compressed text or a colour profile, and
// where within its data the compressed stream starts. A zTXt always holds compressed
// text and an iCCP a profile, each after a keyword, its terminator and the method byte;
// an iTXt when the byte after its keyword says so, after that flag, the method, a
// language tag and a translated keyword, each of the last two ending in a zero. An iTXt
// whose keyword does not end where it must counts as compressed text.
Inflated inflatedStream(const ReadAt& read, uint64_t data, uint64_t length, const unsigned char type[4],
                        uint64_t& stream)
{
    const bool text = std::memcmp(type, "zTXt", 4) == 0;
    const bool international = std::memcmp(type, "iTXt", 4) == 0;
    const bool profile = std::memcmp(type, "iCCP", 4) == 0;
    if (!text && !international && !profile) {
        return Inflated::NO;
    }
    // A keyword of 1 to 79 bytes, then its terminator.
    const uint64_t head = std::min<uint64_t>(length, 81);
    const uint64_t keywordEnd = zeroAt(read, data, 0, head);
    stream = length;
    if (!international) {
        stream = std::min(length, keywordEnd + 2);
        return profile ? Inflated::PROFILE : Inflated::TEXT;
    }
    unsigned char flag = 1;
    if (keywordEnd + 1 >= head || !read(data + keywordEnd + 1, &flag, 1)) {
        return Inflated::TEXT;
    }
    if (flag == 0) {
        return Inflated::NO;
    }
    const uint64_t languageEnd = zeroAt(read, data, std::min(length, keywordEnd + 3), length);
    const uint64_t translatedEnd = zeroAt(read, data, std::min(length, languageEnd + 1), length);
    stream = std::min(length, translatedEnd + 1);
    return Inflated::TEXT;
}

// What the compressed stream of `length` bytes at `offset` costs a decoder beyond its
// bytes: the bytes it inflates to and, for each of its blocks with codes of their own,
// METADATA_BYTES_PER_CODED_BLOCK; counted only until it passes `limit`.
uint64_t inflatingCost(const ReadAt& read, uint64_t offset, uint64_t length, uint64_t limit)
{
    const InflatedSize::Source source = [&](unsigned char* out, std::size_t capacity) -> std::size_t {
        const auto count = static_cast<std::size_t>(std::min<uint64_t>(capacity, length));
        if (count == 0 || !read(offset, out, count)) {
            return 0;
        }
        offset += count;
        length -= count;
        return count;
    };
    const uint64_t perBlock = TileImageLimits::METADATA_BYTES_PER_CODED_BLOCK;
    const InflatedSize::Count counted = InflatedSize::count(source, limit, limit / perBlock);
    return counted.bytes + counted.codedBlocks * perBlock;
}

// The bits of one pixel for a colour type and bit depth of a PNG header; 0 for what is no
// PNG.
unsigned pngBitsPerPixel(unsigned colourType, unsigned bitDepth)
{
    if (bitDepth != 1 && bitDepth != 2 && bitDepth != 4 && bitDepth != 8 && bitDepth != 16) {
        return 0;
    }
    switch (colourType) {
    case 0: // grey
    case 3: // palette
        return bitDepth;
    case 2: // red, green, blue
        return 3 * bitDepth;
    case 4: // grey and alpha
        return 2 * bitDepth;
    case 6: // red, green, blue and alpha
        return 4 * bitDepth;
    default:
        return 0;
    }
}

// The rows of a PNG picture before they are unfiltered, and the bytes they take: a
// filter byte and the packed pixels of each row, for an interlaced picture of each row
// of its seven passes (a pass without pixels has no rows).
struct Rows {
    uint64_t count = 0;
    uint64_t bytes = 0;
};

Rows pngRows(uint32_t width, uint32_t height, unsigned bitsPerPixel, bool interlaced)
{
    Rows total;
    const auto add = [&total, bitsPerPixel](uint64_t columns, uint64_t count) {
        if (columns != 0) {
            total.count += count;
            total.bytes += count * (1 + (columns * bitsPerPixel + 7) / 8);
        }
    };
    if (!interlaced) {
        add(width, height);
        return total;
    }
    // Each pass starts at a column and row and takes every so many of them.
    const struct {
        uint32_t column, row, columnStep, rowStep;
    } passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& pass : passes) {
        const uint64_t columns = width > pass.column ? (width - pass.column + pass.columnStep - 1) / pass.columnStep : 0;
        const uint64_t count = height > pass.row ? (height - pass.row + pass.rowStep - 1) / pass.rowStep : 0;
        add(columns, count);
    }
    return total;
}

// Every chunk is a length, a type, the data and a checksum; the picture's size stands in
// the header chunk, which comes first. Reading stops at the end chunk: what follows it is
// never read by a decoder. Each chunk costs a decoder a step, and a warning when it finds
// it damaged; compressed text and colour profiles cost what they inflate to, for every
// copy (Qt's codec inflates each compressed text chunk to up to 8 MB and keeps a
// thousand of them, so that half a megabyte of them costs gigabytes). A theme's picture
// may also carry compressed text up to its allowance, which may cost more.
//
// After the picture's rows the decoder goes on inflating whatever the image data still
// hold, only to throw it away: 16 MB of data can hold 16 GB of it, 17 seconds of work.
// The image data of every real picture inflate to exactly its rows, so they may inflate
// to no more; counting that costs a fraction of decoding. Their blocks with codes of
// their own are bounded by the bytes that carry them and by the rows they make
// (IMAGE_DATA_BYTES_PER_CODED_BLOCK, ROW_BYTES_PER_CODED_BLOCK).
Refusal pngRefusal(const ReadAt& read, uint64_t size, uint64_t compressedTextAllowance, Sides& declared)
{
    unsigned char head[8 + 8 + 13];
    if (!read(0, head, sizeof(head)) || std::memcmp(head + 12, "IHDR", 4) != 0 || bigEndian32(head + 8) != 13) {
        return Refusal::DAMAGED;
    }
    const uint32_t width = bigEndian32(head + 16);
    const uint32_t height = bigEndian32(head + 20);
    const Refusal sides = sidesRefusal(width, height);
    if (sides != Refusal::NONE) {
        return sides;
    }
    const unsigned bitsPerPixel = pngBitsPerPixel(head[25], head[24]);
    const unsigned char interlace = head[28];
    if (bitsPerPixel == 0 || interlace > 1) {
        return Refusal::DAMAGED;
    }
    declared = {width, height};
    int chunks = 0;
    uint64_t compressedText = 0;
    uint64_t textCost = 0;
    // A picture with an allowance of compressed text may have it cost more than a tile's.
    const uint64_t textBound =
        compressedTextAllowance > 0 ? TileImageLimits::MAX_PICTURE_TEXT_COST : TileImageLimits::MAX_TILE_TEXT_COST;
    uint64_t profileCost = 0;
    uint64_t profileBytes = 0;
    uint64_t firstImageData = 0;
    uint64_t imageDataBytes = 0;
    uint64_t offset = sizeof(PNG_SIGNATURE);
    while (offset < size) {
        unsigned char chunk[8];
        if (!read(offset, chunk, sizeof(chunk))) {
            return Refusal::DAMAGED;
        }
        const uint64_t length = bigEndian32(chunk);
        // Lengths above 2^31 - 1 are not PNG; every chunk must end within the bytes.
        if (length > 0x7FFFFFFFu || length + 12 > size - offset) {
            return Refusal::DAMAGED;
        }
        if (std::memcmp(chunk + 4, "IEND", 4) == 0) {
            break;
        }
        if (std::memcmp(chunk + 4, "IDAT", 4) == 0) {
            if (firstImageData == 0) {
                firstImageData = offset;
            }
            imageDataBytes += length;
        } else if (++chunks > TileImageLimits::MAX_PNG_CHUNKS) {
            return Refusal::TOO_MANY_CHUNKS;
        }
        uint64_t stream = 0;
        const Inflated inflated = inflatedStream(read, offset + 8, length, chunk + 4, stream);
        // The cost of the chunk's kind so far, and its bound; counting stops past it.
        uint64_t* cost = inflated == Inflated::PROFILE ? &profileCost : &textCost;
        const uint64_t bound = inflated == Inflated::PROFILE ? TileImageLimits::MAX_COLOUR_PROFILE_COST : textBound;
        if (inflated != Inflated::NO && *cost <= bound) {
            *cost += length;
            if (*cost <= bound) {
                *cost += inflatingCost(read, offset + 8 + stream, length - stream, bound - *cost);
            }
        }
        if (inflated == Inflated::TEXT) {
            compressedText += length;
            if (textCost > TileImageLimits::MAX_TILE_TEXT_COST
                && (compressedText > compressedTextAllowance || textCost > textBound)) {
                return Refusal::TOO_MUCH_COMPRESSED_TEXT;
            }
        }
        if (profileCost > TileImageLimits::MAX_COLOUR_PROFILE_COST) {
            return Refusal::TOO_LARGE_COLOUR_PROFILES;
        }
        if (inflated == Inflated::PROFILE) {
            profileBytes += length;
        }
        offset += length + 12;
    }
    // What they inflate to, against the bytes they take.
    if (profileCost - profileBytes
        > TileImageLimits::COLOUR_PROFILE_ALLOWANCE + TileImageLimits::COLOUR_PROFILE_RATIO * profileBytes) {
        return Refusal::TOO_LARGE_COLOUR_PROFILES;
    }
    // Without image data the decoder finds the picture incomplete, as when the bytes end
    // between chunks before them.
    if (firstImageData == 0) {
        return Refusal::NONE;
    }
    // The data of the image data chunks as one stream, up to the end chunk or the end of
    // the bytes.
    uint64_t next = firstImageData;
    uint64_t dataOffset = 0;
    uint64_t dataLeft = 0;
    const InflatedSize::Source imageData = [&](unsigned char* out, std::size_t capacity) -> std::size_t {
        while (dataLeft == 0) {
            unsigned char chunk[8];
            if (next >= size || !read(next, chunk, sizeof(chunk))) {
                return 0;
            }
            const uint64_t length = bigEndian32(chunk);
            if (length + 12 > size - next || std::memcmp(chunk + 4, "IEND", 4) == 0) {
                return 0;
            }
            if (std::memcmp(chunk + 4, "IDAT", 4) == 0) {
                dataOffset = next + 8;
                dataLeft = length;
            }
            next += length + 12;
        }
        const auto count = static_cast<std::size_t>(std::min<uint64_t>(capacity, dataLeft));
        if (!read(dataOffset, out, count)) {
            return 0;
        }
        dataOffset += count;
        dataLeft -= count;
        return count;
    };
    const Rows rows = pngRows(width, height, bitsPerPixel, interlace == 1);
    const uint64_t byData = imageDataBytes / TileImageLimits::IMAGE_DATA_BYTES_PER_CODED_BLOCK;
    const uint64_t byRows = rows.bytes / TileImageLimits::ROW_BYTES_PER_CODED_BLOCK
        + TileImageLimits::CODED_BLOCKS_PER_ROW * rows.count;
    const uint64_t codedBlocks = std::min(byData, byRows) + TileImageLimits::MIN_CODED_BLOCKS;
    const InflatedSize::Count counted = InflatedSize::count(imageData, rows.bytes, codedBlocks);
    return counted.bytes > rows.bytes || counted.codedBlocks > codedBlocks ? Refusal::TOO_MUCH_IMAGE_DATA
                                                                           : Refusal::NONE;
}

bool isStartOfFrame(unsigned char marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

constexpr unsigned char START_OF_SCAN = 0xDA;
constexpr unsigned char END_OF_IMAGE = 0xD9;

// Markers that stand alone, without a length: TEM, the restart markers and the start of
// image.
bool standsAlone(unsigned char marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

// Moves `offset` past the next marker, over whatever the decoder passes over on its way
// to one: any byte but 0xFF, 0xFF fill and a 0xFF followed by a zero. Within a scan's
// entropy-coded data these are the data, stuffed bytes and fill, and a restart marker
// belongs to the scan as well; before the first scan the decoder skips them as
// extraneous bytes with a warning, and passes over a restart marker as one that stands
// alone. False when the bytes end first. Reads blocks, so that the walk costs one pass
// over the bytes.
bool skipToMarker(const ReadAt& read, uint64_t size, uint64_t& offset, unsigned char& marker)
{
    unsigned char block[4096];
    bool afterFF = false;
    // Between segments a marker mostly follows at once: the first look is a short one.
    std::size_t look = 64;
    while (offset < size) {
        const auto count = static_cast<std::size_t>(std::min<uint64_t>(look, size - offset));
        look = sizeof(block);
        if (!read(offset, block, count)) {
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (!afterFF) {
                const void* ff = std::memchr(block + i, 0xFF, count - i);
                if (ff == nullptr) {
                    break;
                }
                i = static_cast<std::size_t>(static_cast<const unsigned char*>(ff) - block);
                afterFF = true;
                continue;
            }
            const unsigned char byte = block[i];
            if (byte == 0xFF) {
                continue;
            }
            afterFF = false;
            if (byte != 0x00 && !(byte >= 0xD0 && byte <= 0xD7)) {
                marker = byte;
                offset += i + 1;
                return true;
            }
        }
        offset += count;
    }
    return false;
}

// Segments are a marker and a length that counts itself; the frame header holds the
// picture's size. Up to the first scan every segment must lie within the bytes. The
// decoder of a progressive or multi-scan JPEG reads every scan before the first row comes
// out, so the walk goes on through the whole stream, skipping each scan's data, and counts
// the scans and all segments. Bytes between segments, which the decoder skips, cost a
// look each, as they cost the decoder. A stream that ends within or after a scan gives an
// incomplete picture and costs nothing more.
Refusal jpegRefusal(const ReadAt& read, uint64_t size, Sides& declared)
{
    uint64_t offset = 2;
    bool sawFrame = false;
    int scans = 0;
    int segments = 0;
    const Refusal cutShort = Refusal::NONE;
    for (;;) {
        unsigned char marker = 0;
        if (!skipToMarker(read, size, offset, marker)) {
            return scans == 0 ? Refusal::DAMAGED : cutShort;
        }
        if (standsAlone(marker)) {
            continue;
        }
        // Before the first scan the decoder finds no picture.
        if (marker == END_OF_IMAGE) {
            return scans == 0 ? Refusal::DAMAGED : Refusal::NONE;
        }
        if (++segments > TileImageLimits::MAX_JPEG_SEGMENTS) {
            return Refusal::TOO_MANY_SEGMENTS;
        }
        unsigned char lengthBytes[2];
        if (!read(offset, lengthBytes, sizeof(lengthBytes))) {
            return scans == 0 ? Refusal::DAMAGED : cutShort;
        }
        const uint64_t length = bigEndian16(lengthBytes);
        // A length below 2 would make the decoder read on from inside the segment.
        if (length < 2) {
            return Refusal::DAMAGED;
        }
        if (length > size - offset) {
            return scans == 0 ? Refusal::DAMAGED : cutShort;
        }
        if (isStartOfFrame(marker)) {
            unsigned char frame[5];
            if (length < 2 + sizeof(frame) || !read(offset + 2, frame, sizeof(frame))) {
                return Refusal::DAMAGED;
            }
            if (marker > TileImageLimits::LAST_ACCEPTED_JPEG_FRAME) {
                return Refusal::UNUSUAL_JPEG_CODING;
            }
            const Sides frameSides{bigEndian16(frame + 3), bigEndian16(frame + 1)};
            const Refusal sides = sidesRefusal(frameSides.width, frameSides.height);
            if (sides != Refusal::NONE) {
                return sides;
            }
            // The decoder refuses a second frame header; the first one stands.
            if (!sawFrame) {
                declared = frameSides;
            }
            sawFrame = true;
        } else if (marker == START_OF_SCAN) {
            if (!sawFrame) {
                return Refusal::DAMAGED;
            }
            if (++scans > TileImageLimits::MAX_JPEG_SCANS) {
                return Refusal::TOO_MANY_SCANS;
            }
        }
        offset += length;
    }
}

Refusal imageRefusal(const ReadAt& read, uint64_t size, uint64_t compressedTextAllowance, Sides& declared)
{
    unsigned char magic[8];
    if (size < sizeof(magic) || !read(0, magic, sizeof(magic))) {
        return Refusal::NOT_PNG_OR_JPEG;
    }
    if (std::memcmp(magic, PNG_SIGNATURE, sizeof(PNG_SIGNATURE)) == 0) {
        return pngRefusal(read, size, compressedTextAllowance, declared);
    }
    if (magic[0] == 0xFF && magic[1] == 0xD8) {
        return jpegRefusal(read, size, declared);
    }
    return Refusal::NOT_PNG_OR_JPEG;
}

Refusal bytesRefusal(const unsigned char* data, std::size_t length, uint64_t compressedTextAllowance, Sides& declared)
{
    if (data == nullptr) {
        return Refusal::NOT_PNG_OR_JPEG;
    }
    const ReadAt read = [data, length](uint64_t offset, unsigned char* out, std::size_t count) {
        if (offset > length || count > length - offset) {
            return false;
        }
        std::memcpy(out, data + offset, count);
        return true;
    };
    return imageRefusal(read, length, compressedTextAllowance, declared);
}

Refusal fileRefusal(const std::string& path, uint64_t compressedTextAllowance, Sides& declared)
{
    const QString name = QString::fromUtf8(path.c_str());
    // Opening a pipe or a terminal waits for someone to write to it; none of them, nor a
    // directory or a device, holds a picture.
    if (!QFileInfo(name).isFile()) {
        return Refusal::NOT_A_REGULAR_FILE;
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly) || file.isSequential()) {
        return Refusal::NOT_A_REGULAR_FILE;
    }
    const auto size = static_cast<uint64_t>(file.size());
    // The headers are read through a window of the file, so that reading byte by byte
    // does not mean a system call per byte.
    constexpr qint64 WINDOW = 64 * 1024;
    QByteArray window;
    uint64_t windowStart = 0;
    const ReadAt read = [&](uint64_t offset, unsigned char* out, std::size_t count) {
        if (offset > size || count > size - offset) {
            return false;
        }
        if (offset < windowStart || offset + count > windowStart + static_cast<uint64_t>(window.size())) {
            if (!file.seek(static_cast<qint64>(offset))) {
                return false;
            }
            window = file.read(std::max<qint64>(WINDOW, static_cast<qint64>(count)));
            windowStart = offset;
            if (static_cast<uint64_t>(window.size()) < count) {
                return false;
            }
        }
        std::memcpy(out, window.constData() + (offset - windowStart), count);
        return true;
    };
    return imageRefusal(read, size, compressedTextAllowance, declared);
}

// The declared sides of an accepted picture; nothing otherwise.
Refusal withSides(Refusal refusal, const Sides& declared, int& width, int& height)
{
    if (refusal == Refusal::NONE) {
        width = static_cast<int>(declared.width);
        height = static_cast<int>(declared.height);
    }
    return refusal;
}

} // namespace

const char* TileImageLimits::describe(Refusal refusal)
{
    switch (refusal) {
    case Refusal::NONE:
        return "acceptable";
    case Refusal::NOT_A_REGULAR_FILE:
        return "not a regular file";
    case Refusal::NOT_PNG_OR_JPEG:
        return "not a PNG or JPEG";
    case Refusal::TOO_LARGE: {
        static const std::string text = "larger than " + std::to_string(MAX_SIDE) + " pixels a side";
        return text.c_str();
    }
    case Refusal::DAMAGED:
        return "damaged";
    case Refusal::TOO_MUCH_COMPRESSED_TEXT:
        return "too much compressed text";
    case Refusal::UNUSUAL_JPEG_CODING:
        return "arithmetic-coded, lossless or hierarchical JPEG";
    case Refusal::TOO_MANY_SCANS: {
        static const std::string text = "more than " + std::to_string(MAX_JPEG_SCANS) + " scans";
        return text.c_str();
    }
    case Refusal::TOO_MANY_SEGMENTS: {
        static const std::string text = "more than " + std::to_string(MAX_JPEG_SEGMENTS) + " segments";
        return text.c_str();
    }
    case Refusal::TOO_MUCH_IMAGE_DATA:
        return "more image data than its size holds";
    case Refusal::TOO_LARGE_COLOUR_PROFILES:
        return "colour profiles too large";
    case Refusal::TOO_MANY_CHUNKS: {
        static const std::string text = "more than " + std::to_string(MAX_PNG_CHUNKS) + " chunks";
        return text.c_str();
    }
    }
    return "refused";
}

bool TileImageLimits::acceptable(const unsigned char* data, std::size_t length)
{
    Sides declared;
    return bytesRefusal(data, length, 0, declared) == Refusal::NONE;
}

bool TileImageLimits::fileAcceptable(const std::string& path)
{
    Sides declared;
    return fileRefusal(path, 0, declared) == Refusal::NONE;
}

TileImageLimits::Refusal TileImageLimits::pictureRefusal(const unsigned char* data, std::size_t length)
{
    Sides declared;
    return bytesRefusal(data, length, MAX_PICTURE_COMPRESSED_TEXT, declared);
}

TileImageLimits::Refusal TileImageLimits::pictureRefusal(const unsigned char* data, std::size_t length, int& width,
                                                         int& height)
{
    Sides declared;
    return withSides(bytesRefusal(data, length, MAX_PICTURE_COMPRESSED_TEXT, declared), declared, width, height);
}

TileImageLimits::Refusal TileImageLimits::pictureFileRefusal(const std::string& path)
{
    Sides declared;
    return fileRefusal(path, MAX_PICTURE_COMPRESSED_TEXT, declared);
}

TileImageLimits::Refusal TileImageLimits::pictureFileRefusal(const std::string& path, int& width, int& height)
{
    Sides declared;
    return withSides(fileRefusal(path, MAX_PICTURE_COMPRESSED_TEXT, declared), declared, width, height);
}

bool TileImageLimits::pictureFileAcceptable(const std::string& path)
{
    return pictureFileRefusal(path) == Refusal::NONE;
}
