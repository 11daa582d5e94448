#pragma once

#include "canvas/AggCellSort.h"
#include "canvas/AggPixelBlend.h"
#include "canvas/SvgGradient.h"
#include "canvas/SvgPathAttributes.h"
#include "canvas/SvgPathTokenizer.h"

#include <agg_basics.h>
#include <agg_color_rgba.h>
#include <agg_conv_contour.h>
#include <agg_conv_curve.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_path_storage.h>
#include <agg_renderer_base.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_p.h>
#include <agg_span_allocator.h>
#include <agg_trans_affine.h>

#include <memory>
#include <vector>

namespace agg {
namespace svg {

// The shapes of one SVG document: every path in one vertex store with its own drawing
// attributes, the gradients the document declares, and the drawing of it all into 32-bit
// blue-green-red-alpha pixels. Errors are thrown as agg::svg::exception.
class path_renderer {
public:
    typedef agg::path_base<agg::vertex_block_storage<double, 8u, 256u>> vertex_storage;
    typedef agg::conv_curve<vertex_storage> curved;
    typedef agg::conv_stroke<curved> curved_stroked;
    typedef agg::conv_transform<curved_stroked> curved_stroked_trans;
    typedef agg::conv_transform<curved> curved_trans;
    typedef agg::conv_contour<curved_trans> curved_trans_contour;

    typedef agg::pixfmt_alpha_blend_rgba<agg::blender_rgba<agg::rgba8, agg::order_bgra>,
                                         agg::row_accessor<unsigned char>>
        pixfmt;
    typedef agg::renderer_base<pixfmt> renderer_base;
    typedef agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip<agg::ras_conv_int>> rasterizer;
    typedef agg::scanline_p8 scanline;

    // Geometry farther than this from the origin of the pixels (in pixels) or larger than
    // this is refused: nothing legitimate needs it, and curve flattening and the integer
    // rasteriser do not cope with it.
    static constexpr double MAX_PIXEL_COORDINATE = 1.0e6;

    path_renderer();
    ~path_renderer();
    path_renderer(const path_renderer&) = delete;
    path_renderer& operator=(const path_renderer&) = delete;

    // Forgets all paths, attributes and gradients.
    void remove_all();

    // Path building. Between begin_path and end_path the attributes of the new path are
    // the top of the attribute stack. rel: coordinates relative to the last vertex.
    void begin_path();
    void end_path();
    void move_to(double x, double y, bool rel = false);
    void line_to(double x, double y, bool rel = false);
    void hline_to(double x, bool rel = false);
    void vline_to(double y, bool rel = false);
    void curve3(double x1, double y1, double x, double y, bool rel = false);
    void curve3(double x, double y, bool rel = false); // smooth
    void curve4(double x1, double y1, double x2, double y2, double x, double y, bool rel = false);
    void curve4(double x2, double y2, double x, double y, bool rel = false); // smooth
    // angle in degrees.
    void elliptical_arc(double rx, double ry, double angle, bool large_arc_flag, bool sweep_flag,
                        double x, double y, bool rel = false);
    void close_subpath();
    // Interprets SVG path data read through the tokenizer.
    void parse_path(path_tokenizer& tok);

    // Attributes of the current path.
    void push_attr();
    void pop_attr();
    path_attributes& cur_attr();
    void fill(const agg::rgba8& color);
    void stroke(const agg::rgba8& color);
    void fill_none();
    void stroke_none();
    void fill_url(const char* id);
    void stroke_url(const char* id);
    void even_odd(bool flag);
    void stroke_width(double w);
    void line_join(agg::line_join_e join);
    void line_cap(agg::line_cap_e cap);
    void miter_limit(double limit);
    void opacity(double op);
    void fill_opacity(double op);
    void stroke_opacity(double op);
    agg::trans_affine& transform();

    // Gradients.
    void start_gradient(bool radial);
    void end_gradient();
    void add_gradient(std::unique_ptr<gradient> g);
    gradient* gradient_at(int i);
    gradient* find_gradient(const char* id);
    gradient* current_gradient() { return m_current_gradient; }
    unsigned gradient_count() const { return static_cast<unsigned>(m_gradients.size()); }

    // Access to what was built.
    vertex_storage& storage() { return m_storage; }
    unsigned path_count() const { return static_cast<unsigned>(m_attr_storage.size()); }
    const path_attributes& path_at(unsigned i) const { return m_attr_storage[i]; }

    // Turns every polygon of the store counter-clockwise.
    void arrange_orientations();
    // The bounding box of all vertices (curve control points included), each transformed
    // by its own path's transformation; false when there is no vertex.
    bool bounding_rect(double& x1, double& y1, double& x2, double& y2) const;

    // Draws all paths, transformed by mtx, clipped to the clip box (in pixels).
    void render(rasterizer& ras, scanline& sl, renderer_base& ren, const agg::trans_affine& mtx,
                const agg::rect_i& clip_box, double opacity = 1.0);
    // Paints the rasteriser's current outline with the gradient of that id.
    void render_gradient(rasterizer& ras, scanline& sl, renderer_base& ren, const char* id,
                         double opacity);

private:
    void check_geometry(const path_attributes& attr, double scale) const;
    bool last_is_vertex() const;
    void subpath_start(double& x, double& y) const;

    vertex_storage m_storage;
    std::vector<path_attributes> m_attr_storage;
    std::vector<path_attributes> m_attr_stack;
    agg::trans_affine m_transform;
    agg::span_allocator<agg::rgba8> m_alloc;
    std::vector<std::unique_ptr<gradient>> m_gradients;
    gradient* m_current_gradient = nullptr;

    curved m_curved;
    curved_stroked m_curved_stroked;
    curved_stroked_trans m_curved_stroked_trans;
    curved_trans m_curved_trans;
    curved_trans_contour m_curved_trans_contour;
};

} // namespace svg
} // namespace agg
