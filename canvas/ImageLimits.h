#pragma once

#include <cstddef>
#include <cstdint>

// Bounds for pictures whose size comes from outside (image files, tile servers, theme
// attributes). Every buffer size derived from such a size is computed here in size_t.
class ImageLimits {
public:
    // 64 megapixels: far above any symbol, tile or frame the viewer draws, far below
    // what a forged header can ask for.
    static constexpr std::size_t MAX_PIXELS = 64u * 1024u * 1024u;

    // Both sides at least 1 and the picture no larger than MAX_PIXELS.
    static bool sizeAllowed(long long width, long long height);

    // width x height x bytesPerPixel, or 0 when the size is not allowed or bytesPerPixel
    // is not between 1 and 16.
    static std::size_t bufferSize(long long width, long long height, int bytesPerPixel);

    // Float sizes (target sizes of symbols) truncated toward zero, checked with
    // sizeAllowed; NaN and infinities are refused.
    static bool truncateSize(float width, float height, int& outWidth, int& outHeight);

    // Reads the width and height from the IHDR chunk that starts every PNG stream.
    // False when the bytes do not begin with a PNG signature and an IHDR chunk.
    static bool readPngSize(const unsigned char* data, std::size_t length, uint32_t& width,
                            uint32_t& height);

    // The number of leading bytes readPngSize needs to see.
    static constexpr std::size_t PNG_HEADER_BYTES = 24;
};
