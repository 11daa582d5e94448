#include "canvas/TileImageLimits.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

namespace {

// Reads `count` bytes at `offset` into `out`; false when they are not all there.
using ReadAt = std::function<bool(uint64_t offset, unsigned char* out, std::size_t count)>;

uint32_t bigEndian32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint32_t bigEndian16(const unsigned char* p)
{
    return (uint32_t(p[0]) << 8) | uint32_t(p[1]);
}

bool sideAllowed(uint32_t side)
{
    return side >= 1 && side <= static_cast<uint32_t>(TileImageLimits::MAX_SIDE);
}

const unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Whether a text chunk of this type and data is compressed: a zTXt always is; an iTXt
// when the byte after its keyword says so. An iTXt whose keyword does not end where it
// must counts as compressed.
bool isCompressedText(const ReadAt& read, uint64_t offset, uint64_t length, const unsigned char type[4])
{
    if (std::memcmp(type, "zTXt", 4) == 0) {
        return true;
    }
    if (std::memcmp(type, "iTXt", 4) != 0) {
        return false;
    }
    // A keyword of 1 to 79 bytes, its terminator, then the compression flag.
    unsigned char head[81];
    const std::size_t count = static_cast<std::size_t>(std::min<uint64_t>(length, sizeof(head)));
    if (!read(offset, head, count)) {
        return true;
    }
    const auto* end = static_cast<const unsigned char*>(std::memchr(head, 0, count));
    return end == nullptr || end + 1 >= head + count || end[1] != 0;
}

// Every chunk is a length, a type, the data and a checksum; the picture's size stands in
// the header chunk, which comes first. Reading stops at the end chunk: what follows it is
// never read by a decoder. The decoder inflates each compressed text chunk to up to 8 MB
// and keeps a thousand of them, so that half a megabyte of them costs gigabytes: a tile
// needs no text and may carry none compressed, a theme's picture no more than its
// allowance.
bool pngAcceptable(const ReadAt& read, uint64_t size, uint64_t compressedTextAllowance)
{
    unsigned char head[8 + 8 + 13];
    if (!read(0, head, sizeof(head)) || std::memcmp(head + 12, "IHDR", 4) != 0 || bigEndian32(head + 8) != 13
        || !sideAllowed(bigEndian32(head + 16)) || !sideAllowed(bigEndian32(head + 20))) {
        return false;
    }
    uint64_t compressedText = 0;
    uint64_t offset = sizeof(PNG_SIGNATURE);
    while (offset < size) {
        unsigned char chunk[8];
        if (!read(offset, chunk, sizeof(chunk))) {
            return false;
        }
        const uint64_t length = bigEndian32(chunk);
        // Lengths above 2^31 - 1 are not PNG; every chunk must end within the bytes.
        if (length > 0x7FFFFFFFu || length + 12 > size - offset) {
            return false;
        }
        if (std::memcmp(chunk + 4, "IEND", 4) == 0) {
            return true;
        }
        if (isCompressedText(read, offset + 8, length, chunk + 4)) {
            compressedText += length;
            if (compressedText > compressedTextAllowance) {
                return false;
            }
        }
        offset += length + 12;
    }
    // Cut short between chunks: the decoder finds the picture incomplete.
    return true;
}

bool isStartOfFrame(unsigned char marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Segments are a marker and a length that counts itself; the frame header holds the
// picture's size. The entropy-coded data after the first scan header is the decoder's.
bool jpegAcceptable(const ReadAt& read, uint64_t size)
{
    uint64_t offset = 2;
    bool sawFrame = false;
    while (offset < size) {
        unsigned char byte = 0;
        if (!read(offset, &byte, 1) || byte != 0xFF) {
            return false;
        }
        // Fill bytes may stand before a marker.
        while (byte == 0xFF) {
            if (!read(++offset, &byte, 1)) {
                return false;
            }
        }
        const unsigned char marker = byte;
        ++offset;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            continue;
        }
        if (marker == 0xD9 || marker == 0x00) {
            return false;
        }
        unsigned char lengthBytes[2];
        if (!read(offset, lengthBytes, sizeof(lengthBytes))) {
            return false;
        }
        const uint64_t length = bigEndian16(lengthBytes);
        if (length < 2 || length > size - offset) {
            return false;
        }
        if (isStartOfFrame(marker)) {
            unsigned char frame[5];
            if (length < 2 + sizeof(frame) || !read(offset + 2, frame, sizeof(frame))
                || !sideAllowed(bigEndian16(frame + 1)) || !sideAllowed(bigEndian16(frame + 3))) {
                return false;
            }
            sawFrame = true;
        } else if (marker == 0xDA) {
            return sawFrame;
        }
        offset += length;
    }
    return false;
}

bool imageAcceptable(const ReadAt& read, uint64_t size, uint64_t compressedTextAllowance)
{
    unsigned char magic[8];
    if (size < sizeof(magic) || !read(0, magic, sizeof(magic))) {
        return false;
    }
    if (std::memcmp(magic, PNG_SIGNATURE, sizeof(PNG_SIGNATURE)) == 0) {
        return pngAcceptable(read, size, compressedTextAllowance);
    }
    if (magic[0] == 0xFF && magic[1] == 0xD8) {
        return jpegAcceptable(read, size);
    }
    return false;
}

bool fileAcceptableWith(const std::string& path, uint64_t compressedTextAllowance)
{
    QFile file(QString::fromUtf8(path.c_str()));
    if (!file.open(QIODevice::ReadOnly) || file.isSequential()) {
        return false;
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
    return imageAcceptable(read, size, compressedTextAllowance);
}

} // namespace

bool TileImageLimits::acceptable(const unsigned char* data, std::size_t length)
{
    if (data == nullptr) {
        return false;
    }
    const ReadAt read = [data, length](uint64_t offset, unsigned char* out, std::size_t count) {
        if (offset > length || count > length - offset) {
            return false;
        }
        std::memcpy(out, data + offset, count);
        return true;
    };
    return imageAcceptable(read, length, 0);
}

bool TileImageLimits::fileAcceptable(const std::string& path)
{
    return fileAcceptableWith(path, 0);
}

bool TileImageLimits::pictureFileAcceptable(const std::string& path)
{
    return fileAcceptableWith(path, MAX_PICTURE_COMPRESSED_TEXT);
}
