/*
 * Checks image sizes that come from outside against MAX_PIXELS, and derives buffer sizes only from
 * sizes that pass. It also reads a PNG's width and height from its first bytes without decoding
 * the picture.
 */
#include "canvas/ImageLimits.h"

#include <cmath>
#include <cstring>

bool ImageLimits::sizeAllowed(long long width, long long height)
{
    if (width < 1 || height < 1) {
        return false;
    }
    // Each side is capped first, so the product below cannot overflow. For example 8192 x 8192
    // equals MAX_PIXELS and passes, while 8193 x 8192 fails.
    if (width > static_cast<long long>(MAX_PIXELS) || height > static_cast<long long>(MAX_PIXELS)) {
        return false;
    }
    return static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height)
        <= MAX_PIXELS;
}

std::size_t ImageLimits::bufferSize(long long width, long long height, int bytesPerPixel)
{
    if (!sizeAllowed(width, height) || bytesPerPixel < 1 || bytesPerPixel > 16) {
        return 0;
    }
    // The product is at most MAX_PIXELS x 16 = 2^30, which fits even a 32-bit size_t.
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height)
        * static_cast<std::size_t>(bytesPerPixel);
}

bool ImageLimits::truncateSize(float width, float height, int& outWidth, int& outHeight)
{
    if (!std::isfinite(width) || !std::isfinite(height)) {
        return false;
    }
    // Compare before converting: a float beyond the int range must not be cast.
    if (width < 1.0f || height < 1.0f || width >= static_cast<float>(MAX_PIXELS) + 1.0f
        || height >= static_cast<float>(MAX_PIXELS) + 1.0f) {
        return false;
    }
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    // The casts truncate, so 2.9 x 1.5 becomes 2 x 1. Sides that each pass can still be refused
    // here by their product, such as 10000 x 10000.
    if (!sizeAllowed(w, h)) {
        return false;
    }
    outWidth = w;
    outHeight = h;
    return true;
}

static uint32_t readBigEndian32(const unsigned char* p)
{
    // Most significant byte first, as PNG stores integers.
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16)
        | (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

bool ImageLimits::readPngSize(const unsigned char* data, std::size_t length, uint32_t& width,
                              uint32_t& height)
{
    static const unsigned char signature[8] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    if (data == nullptr || length < PNG_HEADER_BYTES) {
        return false;
    }
    if (std::memcmp(data, signature, sizeof(signature)) != 0) {
        return false;
    }
    // Bytes 8 to 11 hold the first chunk's length and 12 to 15 its type. Width and height follow
    // at 16 and 20 and are returned without any range check.
    if (std::memcmp(data + 12, "IHDR", 4) != 0) {
        return false;
    }
    width = readBigEndian32(data + 16);
    height = readBigEndian32(data + 20);
    return true;
}
