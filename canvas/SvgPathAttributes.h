#pragma once

#include <agg_basics.h>
#include <agg_color_rgba.h>
#include <agg_math_stroke.h>
#include <agg_trans_affine.h>

namespace agg {
namespace svg {

// The drawing attributes of one path of an SVG document, and of every level of the
// attribute stack while the document is parsed.
struct path_attributes {
    // Capacity of the gradient ids, terminating zero included.
    static constexpr unsigned GRADIENT_ID_SIZE = 64;

    unsigned index = 0; // first vertex of the path in the vertex store
    agg::rgba8 fill_color = agg::rgba8(0, 0, 0, 255);
    agg::rgba8 stroke_color = agg::rgba8(0, 0, 0, 255);
    double opacity = 1.0; // product of every "opacity" in force
    bool fill_flag = true;
    bool stroke_flag = false;
    bool even_odd_flag = true;
    agg::line_join_e line_join = agg::miter_join;
    agg::line_cap_e line_cap = agg::butt_cap;
    double miter_limit = 4.0;
    double stroke_width = 1.0;
    agg::trans_affine transform; // user space to document space
    char stroke_gradient[GRADIENT_ID_SIZE] = {};
    char fill_gradient[GRADIENT_ID_SIZE] = {};
};

} // namespace svg
} // namespace agg
