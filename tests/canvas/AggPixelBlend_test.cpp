// The four-lane blend of a paint into a blue-green-red-alpha pixel gives AGG's own bytes
// for every pixel value, paint value and alpha: AGG's blend for red-green-blue-alpha
// pixels, which keeps its generic code, is the reference.
#include "canvas/AggPixelBlend.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using Fast = agg::blender_rgba<agg::rgba8, agg::order_bgra>;
using Reference = agg::blender_rgba<agg::rgba8, agg::order_rgba>;

// Blends one paint into one pixel both ways; the pixel's channels and the paint's are
// given in red, green, blue, alpha order.
bool sameBlend(const uint8_t pixel[4], uint8_t r, uint8_t g, uint8_t b, uint8_t alpha, unsigned cover)
{
    uint8_t bgra[4] = {pixel[2], pixel[1], pixel[0], pixel[3]};
    uint8_t rgba[4] = {pixel[0], pixel[1], pixel[2], pixel[3]};
    Fast::blend_pix(bgra, r, g, b, alpha, static_cast<agg::cover_type>(cover));
    Reference::blend_pix(rgba, r, g, b, alpha, static_cast<agg::cover_type>(cover));
    return bgra[2] == rgba[0] && bgra[1] == rgba[1] && bgra[0] == rgba[2] && bgra[3] == rgba[3];
}

TEST(AggPixelBlend, EveryPixelPaintAndAlphaBlendsAsAggDoes)
{
    // Each colour channel depends on its pixel value, its paint value and alpha alone:
    // all 2^24 triples, with the channels of one call set apart from each other. The
    // alpha channel depends on the pixel's alpha and the paint's alpha alone, which the
    // same loop runs through.
    long differing = 0;
    for (int p = 0; p < 256; ++p) {
        for (int q = 0; q < 256; ++q) {
            for (int a = 0; a < 256; ++a) {
                const uint8_t pixel[4] = {uint8_t(p), uint8_t(255 - p), uint8_t(q ^ 0x5A), uint8_t(p)};
                if (!sameBlend(pixel, uint8_t(q), uint8_t(a ^ q), uint8_t(255 - q), uint8_t(a), 255))
                    ++differing;
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(AggPixelBlend, PartialCoverScalesAlphaAsAggDoes)
{
    // An anti-aliased edge pixel: the paint's alpha is first scaled by the cover.
    long differing = 0;
    const uint8_t pixel[4] = {200, 17, 90, 128};
    for (int alpha = 0; alpha < 256; ++alpha) {
        for (int cover = 0; cover < 256; ++cover) {
            if (!sameBlend(pixel, 3, 250, 128, uint8_t(alpha), unsigned(cover)))
                ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
}

} // namespace
