#pragma once

#include <agg_basics.h>
#include <agg_color_rgba.h>

#include <cstddef>

namespace agg {
namespace svg {

// One entry of the table of colour keywords.
struct named_color {
    char name[22];
    agg::int8u r;
    agg::int8u g;
    agg::int8u b;
    agg::int8u a;
};

// The colour keywords of SVG 1.1, sorted by name (byte order), followed by an end marker
// "zzzzzzzzzzz" with all channels 0.
extern const named_color colors[];
extern const std::size_t colors_count;

// Orders two entries by name (for the binary search over the table).
int cmp_color(const void* a, const void* b);

// "#rgb", "#rrggbb", "rgb(r,g,b)" (numbers or percentages) or a colour keyword (exact
// case). Throws agg::svg::exception for anything else.
agg::rgba8 parse_color(const char* text);

} // namespace svg
} // namespace agg
