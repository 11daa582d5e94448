/*
 * Resizes packed pixel buffers by nearest-neighbour or bilinear sampling. scaleImage checks both
 * sizes through ImageLimits and returns the source unchanged when the sizes match. Otherwise it
 * uses the given target or allocates one, then passes the work to one of the two local helpers,
 * chosen by the mode fixed at construction.
 */
#include "canvas/SimpleImageScaler.h"

#include "canvas/ImageLimits.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Walks the target in row order and maps each target pixel to a source pixel with fixed-point
// accumulators. Example: sw = 3 and tw = 2 give stepX = (3 << 16) / 2 + 1 = 98305, so the samples
// are source columns 0 and 98305 >> 16 = 1.
void scaleNearest(const unsigned char* source, int sw, int sh, int bpp, unsigned char* target,
                  int tw, int th)
{
    // 16.16 fixed point; the step is rounded up, so on large enlargements the last
    // samples would pass the source's edge: they are clamped to it. 64-bit arithmetic
    // keeps sources of 32768 pixels and more exact.
    const int64_t stepX = (static_cast<int64_t>(sw) << 16) / tw + 1;
    const int64_t stepY = (static_cast<int64_t>(sh) << 16) / th + 1;
    const std::size_t sourceRow = static_cast<std::size_t>(sw) * bpp;
    const std::size_t targetRow = static_cast<std::size_t>(tw) * bpp;
    int64_t accY = 0;
    for (int i = 0; i < th; ++i, accY += stepY) {
        const int64_t sy = std::min<int64_t>(accY >> 16, sh - 1);
        const unsigned char* sourceLine = source + static_cast<std::size_t>(sy) * sourceRow;
        unsigned char* out = target + static_cast<std::size_t>(i) * targetRow;
        int64_t accX = 0;
        for (int j = 0; j < tw; ++j, accX += stepX) {
            const int64_t sx = std::min<int64_t>(accX >> 16, sw - 1);
            std::memcpy(out + static_cast<std::size_t>(j) * bpp,
                        sourceLine + static_cast<std::size_t>(sx) * bpp, bpp);
        }
    }
}

void scaleBilinear(const unsigned char* source, int sw, int sh, int bpp, unsigned char* target,
                   int tw, int th)
{
    // Sample positions run from 0 toward sw - 1 without reaching it: with sw = 3 and tw = 2 the
    // ratio is 1, and columns 0 and 1 are sampled. A one-pixel source gives a ratio of 0, and the
    // +1 neighbours are clamped to that same pixel.
    const float xRatio = static_cast<float>(sw - 1) / static_cast<float>(tw);
    const float yRatio = static_cast<float>(sh - 1) / static_cast<float>(th);
    const std::size_t sourceRow = static_cast<std::size_t>(sw) * bpp;
    // Output is written sequentially, so target rows are packed at tw * bpp bytes each.
    unsigned char* out = target;
    for (int y = 0; y < th; ++y) {
        const float sy = static_cast<float>(y) * yRatio;
        const int iy = std::min(static_cast<int>(sy), sh - 1);
        const int iy1 = std::min(iy + 1, sh - 1);
        const float fy = sy - static_cast<float>(iy);
        const unsigned char* row0 = source + static_cast<std::size_t>(iy) * sourceRow;
        const unsigned char* row1 = source + static_cast<std::size_t>(iy1) * sourceRow;
        for (int x = 0; x < tw; ++x) {
            const float sx = static_cast<float>(x) * xRatio;
            const int ix = std::min(static_cast<int>(sx), sw - 1);
            const int ix1 = std::min(ix + 1, sw - 1);
            const float fx = sx - static_cast<float>(ix);
            const unsigned char* a = row0 + static_cast<std::size_t>(ix) * bpp;
            const unsigned char* b = row0 + static_cast<std::size_t>(ix1) * bpp;
            const unsigned char* c = row1 + static_cast<std::size_t>(ix) * bpp;
            const unsigned char* d = row1 + static_cast<std::size_t>(ix1) * bpp;
            for (int k = 0; k < bpp; ++k) {
                // Weights the four neighbours by the fractional distances. The clamp keeps float
                // error within 0..255, and the cast truncates, so 127.9 becomes 127.
                const float value = a[k] * (1 - fx) * (1 - fy) + b[k] * fx * (1 - fy)
                    + c[k] * fy * (1 - fx) + d[k] * fx * fy;
                *out++ = static_cast<unsigned char>(std::min(255.0f, std::max(0.0f, value)));
            }
        }
    }
}

} // namespace

SimpleImageScaler::SimpleImageScaler(ScalingMode mode)
    : m_mode(mode)
{
}

unsigned char* SimpleImageScaler::scaleImage(unsigned char* source, int sourceWidth,
                                             int sourceHeight, int bytesPerPixel,
                                             int /*sourceStride*/, int targetWidth,
                                             int targetHeight, unsigned char* target)
{
    if (source == nullptr || ImageLimits::bufferSize(sourceWidth, sourceHeight, bytesPerPixel) == 0) {
        return nullptr;
    }
    // Equal sizes return the source pointer itself and leave target untouched, so a caller that
    // frees the result must first compare it with the source.
    if (sourceWidth == targetWidth && sourceHeight == targetHeight) {
        return source;
    }
    const std::size_t targetBytes = ImageLimits::bufferSize(targetWidth, targetHeight, bytesPerPixel);
    if (targetBytes == 0) {
        return nullptr;
    }
    // A caller-supplied target must hold targetBytes. Otherwise a zeroed buffer is allocated here,
    // and the caller owns it.
    unsigned char* out = target;
    if (out == nullptr) {
        out = static_cast<unsigned char*>(std::calloc(targetBytes, 1));
        if (out == nullptr) {
            return nullptr;
        }
    }
    // Only NEAREST takes the nearest path; every other mode value is scaled bilinearly.
    if (m_mode == NEAREST) {
        scaleNearest(source, sourceWidth, sourceHeight, bytesPerPixel, out, targetWidth,
                     targetHeight);
    } else {
        scaleBilinear(source, sourceWidth, sourceHeight, bytesPerPixel, out, targetWidth,
                      targetHeight);
    }
    return out;
}
