#pragma once

// Include this instead of <agg_pixfmt_rgba.h>: every file that blends into 32-bit pixels
// must see the declaration below before its first use of a pixel format.
#include <agg_pixfmt_rgba.h>

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace agg {

// Every anti-aliased edge pixel of a map tile, and every pixel of a translucent area, is
// blended one at a time; a dense city blends a few million of them per view. This is
// AGG's own blend (each colour channel moved towards the paint's by alpha with AGG's
// rounding, the alpha channel by prelerp) computed for all four channels at once in
// 16-bit lanes, giving the same bytes for every pixel, colour and alpha.
//
// AGG's rounded move from p towards q by a is p + M(|q - p| * a) when q >= p and
// p - M(|q - p| * a) otherwise, with M(d) = (((d + 128) >> 8) + d + 128) >> 8; no lane
// leaves 16 bits. The alpha channel is the same move towards 0, plus alpha.
template <>
inline void blender_rgba<rgba8, order_bgra>::blend_pix(value_type* p, value_type cr, value_type cg,
                                                       value_type cb, value_type alpha)
{
    int32_t pixel = 0;
    std::memcpy(&pixel, p, sizeof pixel);
    const __m128i zero = _mm_setzero_si128();
    const __m128i from = _mm_unpacklo_epi8(_mm_cvtsi32_si128(pixel), zero);
    // Lanes in memory order: blue, green, red, alpha.
    const __m128i to = _mm_set_epi16(0, 0, 0, 0, 0, static_cast<short>(cr), static_cast<short>(cg),
                                     static_cast<short>(cb));
    const __m128i distance = _mm_sub_epi16(_mm_max_epi16(from, to), _mm_min_epi16(from, to));
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(distance, _mm_set1_epi16(static_cast<short>(alpha))),
                                    _mm_set1_epi16(128));
    const __m128i step = _mm_srli_epi16(_mm_add_epi16(_mm_srli_epi16(t, 8), t), 8);
    const __m128i down = _mm_cmpgt_epi16(from, to);
    __m128i result = _mm_add_epi16(from, _mm_sub_epi16(_mm_xor_si128(step, down), down));
    result = _mm_add_epi16(result, _mm_set_epi16(0, 0, 0, 0, static_cast<short>(alpha), 0, 0, 0));
    // AGG keeps the low byte of its alpha sum.
    result = _mm_and_si128(result, _mm_set1_epi16(0xFF));
    pixel = _mm_cvtsi128_si32(_mm_packus_epi16(result, result));
    std::memcpy(p, &pixel, sizeof pixel);
}

} // namespace agg

#endif
