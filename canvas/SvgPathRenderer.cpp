/*
 * Builds the paths of an SVG document into one vertex store, keeps for each path a snapshot of the
 * attribute stack, and rasterises them. begin_path pushes the attribute stack and records where
 * the path's vertices start; end_path stores the attributes set meanwhile and pops. Path data
 * arrives as single commands or through parse_path, which turns tokenizer output into those
 * commands. render walks the path records in order and checks each path's geometry against
 * MAX_PIXEL_COORDINATE. Fills then run through curve, transform and contour converters, strokes
 * through curve, stroke and transform converters, and each is painted with a solid colour or a
 * gradient looked up by id.
 */
#include "canvas/SvgPathRenderer.h"

#include "canvas/SvgException.h"
#include "canvas/SvgLinearGradient.h"
#include "canvas/SvgRadialGradient.h"

#include <agg_renderer_scanline.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace agg {
namespace svg {

namespace {

// Keeps every vertex that reaches the integer rasteriser inside a range whose subpixel
// coordinates and their differences fit in an int. Only pathological joins (a huge miter
// limit at a hairpin turn) reach that far; clipping makes the clamp invisible.
template <class VertexSource>
class conv_clamp {
public:
    // Holds a reference only, so the wrapped converter must outlive this object; render builds
    // both clamps on the stack around member converters.
    explicit conv_clamp(VertexSource& source) : m_source(source) { }

    void rewind(unsigned path_id) { m_source.rewind(path_id); }

    // Only coordinate-carrying commands are clamped; end-poly and stop commands pass through
    // untouched.
    unsigned vertex(double* x, double* y)
    {
        const unsigned cmd = m_source.vertex(x, y);
        if (agg::is_vertex(cmd)) {
            *x = clamp(*x);
            *y = clamp(*y);
        }
        return cmd;
    }

private:
    // With limit 2e6, a value of -5e6 gives -2e6 and 3e6 gives 2e6. NaN fails every comparison,
    // reaches the first branch, is neither negative nor equal to itself, and becomes 0.
    static double clamp(double v)
    {
        const double limit = 2.0 * path_renderer::MAX_PIXEL_COORDINATE;
        if (!(v > -limit)) {
            return v < 0.0 ? -limit : (v == v ? -limit : 0.0);
        }
        return v > limit ? limit : v;
    }

    VertexSource& m_source;
};

// Colours of a gradient for a run of pixels: each pixel centre is mapped into the
// gradient's canonical square, where the linear gradient reads x over -128..128 and the
// radial one the distance from the origin over 0..128. Computed in double, so that far
// away pixels and steep gradients cannot overflow.
class gradient_span_generator {
public:
    typedef agg::rgba8 color_type;

    // The colour table is held by reference, so the gradient that owns it must stay alive while
    // the spans are generated.
    gradient_span_generator(const agg::trans_affine& pixel_to_canonical, int type,
                            const gradient::color_lut_type& lut, bool degenerate)
        : m_matrix(pixel_to_canonical), m_type(type), m_lut(lut), m_degenerate(degenerate)
    {
    }

    // Empty, but the scanline renderer calls it before generating spans.
    void prepare() { }

    void generate(color_type* span, int x, int y, unsigned len)
    {
        const unsigned last = gradient::color_lut_type::size() - 1;
        if (m_degenerate) {
            // A gradient without extent shows its last colour.
            std::fill(span, span + len, m_lut[last]);
            return;
        }
        // Pixel centres sit half a pixel inside the integer cell, so pixel (3, 7) is sampled at
        // (3.5, 7.5).
        double cx = x + 0.5;
        double cy = y + 0.5;
        m_matrix.transform(&cx, &cy);
        // Moving one pixel right adds the matrix's x column (sx, shy) to the canonical point, so
        // only the first pixel of the run needs a full transform.
        for (unsigned i = 0; i < len; ++i) {
            // Radial distance is doubled, so distance 64 gives t = 128; linear x is shifted, so x
            // = -128 gives t = 0 and x = 0 gives t = 128.
            const double t = (m_type == gradient::RADIAL) ? std::sqrt(cx * cx + cy * cy) * 2.0
                                                          : cx + 128.0;
            unsigned index = 0;
            // Negative and NaN values of t fail this test and take the first colour; values at or
            // past the last entry take the last one.
            if (t > 0.0) {
                index = t >= last ? last : static_cast<unsigned>(t);
            }
            span[i] = m_lut[index];
            cx += m_matrix.sx;
            cy += m_matrix.shy;
        }
    }

private:
    agg::trans_affine m_matrix;
    int m_type;
    const gradient::color_lut_type& m_lut;
    bool m_degenerate;
};

// The colour's own alpha is scaled by opacity: alpha 255 with opacity 0.5 gives 127.5 + 0.5,
// truncated to 128. A product outside 0..1, or NaN, leaves alpha unchanged.
agg::rgba8 with_opacity(agg::rgba8 color, double opacity)
{
    const double a = color.a / 255.0 * opacity;
    if (a >= 0.0 && a <= 1.0) {
        color.a = static_cast<agg::int8u>(a * 255.0 + 0.5);
    }
    return color;
}

// A null id is stored as an empty string. Longer ids are cut to GRADIENT_ID_SIZE - 1 characters,
// and the last byte is always set to zero, because strncpy leaves the target unterminated when the
// source fills it.
void copy_id(char* target, const char* id)
{
    if (id == nullptr) {
        id = "";
    }
    std::strncpy(target, id, path_attributes::GRADIENT_ID_SIZE - 1);
    target[path_attributes::GRADIENT_ID_SIZE - 1] = '\0';
}

// Each command's first parameter must already have been read by the tokenizer; when it was not,
// the command letter goes into the error message.
double first_number(const path_tokenizer& tok, char cmd)
{
    if (!tok.number_read()) {
        throw exception("parse_path: Command %c: bad or missing parameters", cmd);
    }
    return tok.last_number();
}

} // namespace

// The converter members are declared after m_storage and m_transform and in this chain order, so
// each one is built on an object that already exists.
path_renderer::path_renderer()
    : m_curved(m_storage),
      m_curved_stroked(m_curved),
      m_curved_stroked_trans(m_curved_stroked, m_transform),
      m_curved_trans(m_curved, m_transform),
      m_curved_trans_contour(m_curved_trans)
{
    // The contour then takes each polygon's winding from the orientation flags stored in the path,
    // such as those arrange_orientations writes, instead of measuring it.
    m_curved_trans_contour.auto_detect_orientation(false);
}

path_renderer::~path_renderer() = default;

void path_renderer::remove_all()
{
    m_storage.remove_all();
    m_attr_storage.clear();
    m_attr_stack.clear();
    m_transform.reset();
    // The current gradient points into m_gradients, so it is cleared together with the list.
    m_current_gradient = nullptr;
    m_gradients.clear();
}

// ---- path building ----

void path_renderer::begin_path()
{
    // The pushed copy of the top of the stack lets the new path inherit its parent's attributes
    // while its own changes stay local.
    push_attr();
    const unsigned index = m_storage.start_new_path();
    // start_new_path returns the index of the path's first vertex; the record is a snapshot now
    // and is overwritten by end_path.
    m_attr_storage.push_back(cur_attr());
    m_attr_storage.back().index = index;
}

void path_renderer::end_path()
{
    if (m_attr_storage.empty()) {
        throw exception("end_path : The path was not begun");
    }
    // The vertex index from begin_path is kept, and the attributes set since then replace the
    // snapshot.
    const unsigned index = m_attr_storage.back().index;
    m_attr_storage.back() = cur_attr();
    m_attr_storage.back().index = index;
    pop_attr();
}

void path_renderer::move_to(double x, double y, bool rel)
{
    if (rel) {
        // rel_to_abs adds the last vertex's coordinates, so with a last vertex at (10, 5) a
        // relative (2, 3) becomes (12, 8).
        m_storage.rel_to_abs(&x, &y);
    }
    m_storage.move_to(x, y);
}

void path_renderer::line_to(double x, double y, bool rel)
{
    if (rel) {
        m_storage.rel_to_abs(&x, &y);
    }
    m_storage.line_to(x, y);
}

void path_renderer::hline_to(double x, bool rel)
{
    // Without any vertex there is no current point to draw from, so the command adds nothing.
    if (m_storage.total_vertices() == 0) {
        return;
    }
    double x0 = 0.0;
    double y0 = 0.0;
    m_storage.last_vertex(&x0, &y0);
    if (rel) {
        // Only x changes; the line keeps the previous y, so from (4, 9) a relative 3 ends at (7,
        // 9).
        x += x0;
    }
    m_storage.line_to(x, y0);
}

void path_renderer::vline_to(double y, bool rel)
{
    if (m_storage.total_vertices() == 0) {
        return;
    }
    double x0 = 0.0;
    double y0 = 0.0;
    m_storage.last_vertex(&x0, &y0);
    if (rel) {
        // Only y changes; from (4, 9) an absolute 2 ends at (4, 2).
        y += y0;
    }
    m_storage.line_to(x0, y);
}

void path_renderer::curve3(double x1, double y1, double x, double y, bool rel)
{
    if (rel) {
        m_storage.rel_to_abs(&x1, &y1);
        m_storage.rel_to_abs(&x, &y);
    }
    // Both the control point and the end point were made absolute against the same last vertex,
    // since the converted control point is not added until the curve is stored.
    m_storage.curve3(x1, y1, x, y);
}

void path_renderer::curve3(double x, double y, bool rel)
{
    if (rel) {
        m_storage.rel_to_abs(&x, &y);
    }
    // Adds nothing without a current vertex; reflects the previous control point.
    m_storage.curve3(x, y);
}

void path_renderer::curve4(double x1, double y1, double x2, double y2, double x, double y,
                           bool rel)
{
    if (rel) {
        m_storage.rel_to_abs(&x1, &y1);
        m_storage.rel_to_abs(&x2, &y2);
        m_storage.rel_to_abs(&x, &y);
    }
    m_storage.curve4(x1, y1, x2, y2, x, y);
}

// Smooth cubic: the first control point is the reflection of the previous curve's second one,
// which the store derives from its last vertices.
void path_renderer::curve4(double x2, double y2, double x, double y, bool rel)
{
    if (rel) {
        m_storage.rel_to_abs(&x2, &y2);
        m_storage.rel_to_abs(&x, &y);
    }
    m_storage.curve4(x2, y2, x, y);
}

void path_renderer::elliptical_arc(double rx, double ry, double angle, bool large_arc_flag,
                                   bool sweep_flag, double x, double y, bool rel)
{
    if (rel) {
        m_storage.rel_to_abs(&x, &y);
    }
    // The store takes radians: 90 degrees becomes pi / 2.
    m_storage.arc_to(rx, ry, angle * agg::pi / 180.0, large_arc_flag, sweep_flag, x, y);
}

void path_renderer::close_subpath()
{
    // The store adds the closing command only after a vertex, so a repeated close adds nothing.
    m_storage.end_poly(agg::path_flags_close);
}

// The store reports a stop command as the last command when it is empty, so this is false then.
bool path_renderer::last_is_vertex() const
{
    return agg::is_vertex(m_storage.vertices().last_command());
}

void path_renderer::subpath_start(double& x, double& y) const
{
    // The last move-to of the current path, else its first vertex, else the origin.
    x = 0.0;
    y = 0.0;
    // The scan is limited to the current path, from the index recorded by begin_path, so a move-to
    // of an earlier path is never used.
    const unsigned first = m_attr_storage.empty() ? 0u : m_attr_storage.back().index;
    const unsigned total = m_storage.total_vertices();
    for (unsigned i = total; i > first; --i) {
        if (agg::is_move_to(m_storage.vertices().command(i - 1))) {
            m_storage.vertices().vertex(i - 1, &x, &y);
            return;
        }
    }
    if (first < total && agg::is_vertex(m_storage.vertices().command(first))) {
        m_storage.vertices().vertex(first, &x, &y);
    }
}

void path_renderer::parse_path(path_tokenizer& tok)
{
    // next() advances to the next number or command letter; repeated parameter groups reuse the
    // last command letter, so "L 1 2 3 4" draws two lines.
    while (tok.next()) {
        double arg[7];
        const char cmd = tok.last_command();
        switch (cmd) {
        case 'M':
        case 'm': {
            // True only when the letter itself was just read, not when a further pair repeats it.
            const bool explicit_move = tok.command_read();
            arg[0] = first_number(tok, cmd);
            // next(cmd) returns the following number and reports cmd in its error when none can be
            // read.
            arg[1] = tok.next(cmd);
            // Pairs after the first one of a moveto are lines.
            if (explicit_move) {
                move_to(arg[0], arg[1], cmd == 'm');
            } else {
                line_to(arg[0], arg[1], cmd == 'm');
            }
            break;
        }
        case 'L':
        case 'l':
            arg[0] = first_number(tok, cmd);
            arg[1] = tok.next(cmd);
            line_to(arg[0], arg[1], cmd == 'l');
            break;
        case 'H':
        case 'h':
            hline_to(first_number(tok, cmd), cmd == 'h');
            break;
        case 'V':
        case 'v':
            vline_to(first_number(tok, cmd), cmd == 'v');
            break;
        case 'C':
        case 'c':
            arg[0] = first_number(tok, cmd);
            for (int i = 1; i < 6; ++i) {
                arg[i] = tok.next(cmd);
            }
            curve4(arg[0], arg[1], arg[2], arg[3], arg[4], arg[5], cmd == 'c');
            break;
        case 'S':
        case 's':
            arg[0] = first_number(tok, cmd);
            for (int i = 1; i < 4; ++i) {
                arg[i] = tok.next(cmd);
            }
            curve4(arg[0], arg[1], arg[2], arg[3], cmd == 's');
            break;
        case 'Q':
        case 'q':
            arg[0] = first_number(tok, cmd);
            for (int i = 1; i < 4; ++i) {
                arg[i] = tok.next(cmd);
            }
            curve3(arg[0], arg[1], arg[2], arg[3], cmd == 'q');
            break;
        case 'T':
        case 't':
            arg[0] = first_number(tok, cmd);
            arg[1] = tok.next(cmd);
            curve3(arg[0], arg[1], cmd == 't');
            break;
        case 'A':
        case 'a':
            arg[0] = first_number(tok, cmd);
            for (int i = 1; i < 7; ++i) {
                arg[i] = tok.next(cmd);
            }
            // Any nonzero value counts as a set flag.
            elliptical_arc(arg[0], arg[1], arg[2], arg[3] != 0.0, arg[4] != 0.0, arg[5], arg[6],
                           cmd == 'a');
            break;
        case 'Z':
        case 'z': {
            // Drawing goes on from the start of the closed subpath.
            double x = 0.0;
            double y = 0.0;
            // The start is read before closing, and the move-to re-creates the current point
            // there, so a relative command after Z starts from the subpath's first point.
            subpath_start(x, y);
            close_subpath();
            move_to(x, y);
            break;
        }
        // Any letter outside the SVG path command set stops parsing with an exception.
        default:
            throw exception("parse_path: Invalid Command %c", cmd);
        }
    }
}

// ---- attributes ----

void path_renderer::push_attr()
{
    // The first level, on an empty stack, gets the defaults of path_attributes.
    m_attr_stack.push_back(m_attr_stack.empty() ? path_attributes() : m_attr_stack.back());
}

void path_renderer::pop_attr()
{
    if (m_attr_stack.empty()) {
        throw exception("pop_attr : Attribute stack is empty");
    }
    m_attr_stack.pop_back();
}

path_attributes& path_renderer::cur_attr()
{
    if (m_attr_stack.empty()) {
        throw exception("cur_attr : Attribute stack is empty");
    }
    return m_attr_stack.back();
}

void path_renderer::fill(const agg::rgba8& color)
{
    path_attributes& attr = cur_attr();
    attr.fill_color = color;
    attr.fill_flag = true;
}

void path_renderer::stroke(const agg::rgba8& color)
{
    path_attributes& attr = cur_attr();
    attr.stroke_color = color;
    attr.stroke_flag = true;
}

void path_renderer::fill_none()
{
    cur_attr().fill_flag = false;
}

void path_renderer::stroke_none()
{
    cur_attr().stroke_flag = false;
}

void path_renderer::fill_url(const char* id)
{
    copy_id(cur_attr().fill_gradient, id);
}

void path_renderer::stroke_url(const char* id)
{
    copy_id(cur_attr().stroke_gradient, id);
}

void path_renderer::even_odd(bool flag)
{
    cur_attr().even_odd_flag = flag;
}

void path_renderer::stroke_width(double w)
{
    cur_attr().stroke_width = w;
}

void path_renderer::line_join(agg::line_join_e join)
{
    cur_attr().line_join = join;
}

void path_renderer::line_cap(agg::line_cap_e cap)
{
    cur_attr().line_cap = cap;
}

void path_renderer::miter_limit(double limit)
{
    cur_attr().miter_limit = limit;
}

void path_renderer::opacity(double op)
{
    // Opacities multiply down the stack: 0.5 inside 0.5 gives 0.25.
    cur_attr().opacity *= op;
}

void path_renderer::fill_opacity(double op)
{
    path_attributes& attr = cur_attr();
    // The alpha is set, not multiplied: 0.5 gives 128. Values outside 0..1, and NaN, are ignored.
    if (op >= 0.0 && op <= 1.0) {
        attr.fill_color.a = static_cast<agg::int8u>(op * 255.0 + 0.5);
    }
}

void path_renderer::stroke_opacity(double op)
{
    path_attributes& attr = cur_attr();
    if (op >= 0.0 && op <= 1.0) {
        attr.stroke_color.a = static_cast<agg::int8u>(op * 255.0 + 0.5);
    }
}

// Callers change the matrix in place through this reference; it throws when no attribute level
// exists.
agg::trans_affine& path_renderer::transform()
{
    return cur_attr().transform;
}

// ---- gradients ----

void path_renderer::start_gradient(bool radial)
{
    if (m_current_gradient != nullptr) {
        std::fprintf(stderr, "path_renderer::StartGradient() - ERROR: previous gradient (%s) not finished!\n",
                     m_current_gradient->id().c_str());
    }
    // The new gradient is stored and becomes current even when an earlier one is still open; that
    // one stays in the list without being realised.
    std::unique_ptr<gradient> g;
    if (radial) {
        g = std::make_unique<radial_gradient>();
    } else {
        g = std::make_unique<linear_gradient>();
    }
    m_current_gradient = g.get();
    add_gradient(std::move(g));
}

void path_renderer::end_gradient()
{
    if (m_current_gradient == nullptr) {
        std::fprintf(stderr, "path_renderer::EndGradient() - ERROR: no gradient started!\n");
        return;
    }
    // Realises the gradient from what was set on it while it was current.
    m_current_gradient->realize();
    m_current_gradient = nullptr;
}

void path_renderer::add_gradient(std::unique_ptr<gradient> g)
{
    if (g) {
        m_gradients.push_back(std::move(g));
    }
}

gradient* path_renderer::gradient_at(int i)
{
    // Negative and past-the-end indexes yield null rather than throwing.
    if (i < 0 || static_cast<std::size_t>(i) >= m_gradients.size()) {
        return nullptr;
    }
    return m_gradients[static_cast<std::size_t>(i)].get();
}

gradient* path_renderer::find_gradient(const char* id)
{
    if (id == nullptr) {
        return nullptr;
    }
    // Linear scan in insertion order, so with duplicate ids the first declared gradient wins.
    for (const auto& g : m_gradients) {
        if (g->id() == id) {
            return g.get();
        }
    }
    return nullptr;
}

// ---- geometry ----

void path_renderer::arrange_orientations()
{
    auto& v = m_storage.vertices();
    const unsigned total = v.total_vertices();
    unsigned start = 0;
    while (start < total) {
        // Skips the stop and end-poly commands that separate polygons and paths.
        while (start < total && !agg::is_vertex(v.command(start))) {
            ++start;
        }
        if (start >= total) {
            break;
        }
        // Of several move-tos in a row only the last one starts the polygon.
        while (start + 1 < total && agg::is_move_to(v.command(start))
               && agg::is_move_to(v.command(start + 1))) {
            ++start;
        }
        // A polygon runs until the next move-to, end-poly or stop command.
        unsigned end = start + 1;
        while (end < total && !agg::is_next_poly(v.command(end))) {
            ++end;
        }
        // Fewer than three vertices enclose no area, so such polygons and their closing commands
        // are left as they are.
        if (end - start > 2) {
            double area = 0.0;
            const unsigned count = end - start;
            // Shoelace sum over the polygon, wrapping from the last vertex to the first. For
            // (0,0), (1,0), (0,1) it is 0 + 1 + 0 = 1, positive, so that polygon is kept as it is.
            for (unsigned i = 0; i < count; ++i) {
                double x1 = 0.0;
                double y1 = 0.0;
                double x2 = 0.0;
                double y2 = 0.0;
                v.vertex(start + i, &x1, &y1);
                v.vertex(start + (i + 1) % count, &x2, &y2);
                area += x1 * y2 - y1 * x2;
            }
            if (area < 0.0) {
                // Reverse the polygon: commands move one place back so that curves keep
                // their control points, then the vertices swap end for end.
                const unsigned first_cmd = v.command(start);
                for (unsigned i = start; i + 1 < end; ++i) {
                    v.modify_command(i, v.command(i + 1));
                }
                v.modify_command(end - 1, first_cmd);
                // swap_vertices exchanges commands as well as coordinates, so the move-to shifted
                // to the end comes back to the front.
                for (unsigned a = start, b = end - 1; a < b; ++a, --b) {
                    v.swap_vertices(a, b);
                }
            }
            // Every closing command of the polygon is marked counter-clockwise, which the contour
            // converter reads since auto-detection is off.
            while (end < total && agg::is_end_poly(v.command(end))) {
                v.modify_command(end, agg::set_orientation(v.command(end), agg::path_flags_ccw));
                ++end;
            }
        }
        start = end;
    }
}

bool path_renderer::bounding_rect(double& x1, double& y1, double& x2, double& y2) const
{
    bool found = false;
    const auto& v = m_storage.vertices();
    const unsigned total = v.total_vertices();
    for (const path_attributes& attr : m_attr_storage) {
        // start_new_path puts a stop command between paths, so each scan ends where the next path
        // begins; the last one ends at the end of the store.
        for (unsigned i = attr.index; i < total; ++i) {
            double x = 0.0;
            double y = 0.0;
            const unsigned cmd = v.vertex(i, &x, &y);
            if (agg::is_stop(cmd)) {
                break;
            }
            if (!agg::is_vertex(cmd)) {
                continue;
            }
            attr.transform.transform(&x, &y);
            if (!found) {
                x1 = x2 = x;
                y1 = y2 = y;
                found = true;
            } else {
                x1 = std::min(x1, x);
                y1 = std::min(y1, y);
                x2 = std::max(x2, x);
                y2 = std::max(y2, y);
            }
        }
    }
    return found;
}

// Throws before any drawing when the path, under m_transform, would leave the range the converters
// and the rasteriser can handle.
void path_renderer::check_geometry(const path_attributes& attr, double scale) const
{
    if (!std::isfinite(scale)) {
        throw exception("render: Transformation out of range");
    }
    const auto& v = m_storage.vertices();
    const unsigned total = v.total_vertices();
    bool any = false;
    double ux1 = 0.0;
    double uy1 = 0.0;
    double ux2 = 0.0;
    double uy2 = 0.0;
    for (unsigned i = attr.index; i < total; ++i) {
        double x = 0.0;
        double y = 0.0;
        const unsigned cmd = v.vertex(i, &x, &y);
        if (agg::is_stop(cmd)) {
            break;
        }
        if (!agg::is_vertex(cmd)) {
            continue;
        }
        if (!any) {
            ux1 = ux2 = x;
            uy1 = uy2 = y;
            any = true;
        } else {
            ux1 = std::min(ux1, x);
            uy1 = std::min(uy1, y);
            ux2 = std::max(ux2, x);
            uy2 = std::max(uy2, y);
        }
        m_transform.transform(&x, &y);
        // The negated test also throws for NaN coordinates, which fail every comparison.
        if (!(std::fabs(x) <= MAX_PIXEL_COORDINATE && std::fabs(y) <= MAX_PIXEL_COORDINATE)) {
            throw exception("render: Coordinates out of range");
        }
    }
    // Curves are flattened to the approximation scale in user units; their size measured
    // that way bounds the number of segments even when the matrix squeezes them.
    const double extent = std::max(ux2 - ux1, uy2 - uy1) * scale;
    if (!(extent <= 2.0 * MAX_PIXEL_COORDINATE)) {
        throw exception("render: Path out of range");
    }
    // Strokes are widened in user units and transformed afterwards, so the width counts at the
    // matrix's scale.
    if (attr.stroke_flag && !(std::fabs(attr.stroke_width * scale) <= MAX_PIXEL_COORDINATE)) {
        throw exception("render: Stroke width out of range");
    }
}

// ---- rendering ----

void path_renderer::render(rasterizer& ras, scanline& sl, renderer_base& ren,
                           const agg::trans_affine& mtx, const agg::rect_i& clip_box,
                           double opacity)
{
    // Set once for all paths; with clipping, the clamped far-away vertices stay outside what is
    // drawn.
    ras.clip_box(clip_box.x1, clip_box.y1, clip_box.x2, clip_box.y2);
    agg::renderer_scanline_aa_solid<renderer_base> solid(ren);
    conv_clamp<curved_trans_contour> fill_path(m_curved_trans_contour);
    conv_clamp<curved_stroked_trans> stroke_path(m_curved_stroked_trans);

    for (const path_attributes& attr : m_attr_storage) {
        // The path's own matrix is applied first, then mtx, taking user space to document space to
        // pixels.
        m_transform = attr.transform;
        m_transform *= mtx;
        const double scale = m_transform.scale();
        check_geometry(attr, scale);
        // Curves are flattened before the transform, so the tolerance is scaled to stay fine in
        // pixels.
        m_curved.approximation_scale(scale);
        // Reset for every path, so a wide stroke's finer angle tolerance never carries into the
        // next path's fill.
        m_curved.angle_tolerance(0.0);

        if (attr.fill_flag) {
            // Each outline is rasterised on its own, so fill and stroke are painted separately
            // with their own rules.
            ras.reset();
            ras.filling_rule(attr.even_odd_flag ? agg::fill_even_odd : agg::fill_non_zero);
            // Widens every filled shape by half a pixel so that shapes that touch leave no
            // hairline gap between them.
            m_curved_trans_contour.width(1.0);
            m_curved_trans_contour.line_join(agg::miter_join);
            m_curved_trans_contour.miter_limit(attr.miter_limit);
            // The rasteriser starts from the path's first vertex and stops at its stop command.
            ras.add_path(fill_path, attr.index);
            if (attr.fill_gradient[0] != '\0') {
                render_gradient(ras, sl, ren, attr.fill_gradient, attr.opacity);
            } else {
                solid.color(with_opacity(attr.fill_color, opacity * attr.opacity));
                agg::render_scanlines(ras, sl, solid);
            }
        }

        if (attr.stroke_flag) {
            // The stroker runs before the transform, so its width, and its own approximation
            // scale, are in user units.
            m_curved_stroked.width(attr.stroke_width);
            m_curved_stroked.line_join(attr.line_join);
            m_curved_stroked.line_cap(attr.line_cap);
            m_curved_stroked.miter_limit(attr.miter_limit);
            m_curved_stroked.inner_join(agg::inner_round);
            m_curved_stroked.approximation_scale(scale);
            // Wide strokes show the corners of flattened curves; follow the turns closer.
            if (attr.stroke_width * scale > 1.0) {
                m_curved.angle_tolerance(0.2);
            }
            ras.reset();
            // Strokes always use non-zero winding, so overlapping parts of one stroke are painted
            // once.
            ras.filling_rule(agg::fill_non_zero);
            ras.add_path(stroke_path, attr.index);
            if (attr.stroke_gradient[0] != '\0') {
                render_gradient(ras, sl, ren, attr.stroke_gradient, attr.opacity);
            } else {
                solid.color(with_opacity(attr.stroke_color, opacity * attr.opacity));
                agg::render_scanlines(ras, sl, solid);
            }
        }
    }
}

void path_renderer::render_gradient(rasterizer& ras, scanline& sl, renderer_base& ren,
                                    const char* id, double opacity)
{
    gradient* g = find_gradient(id);
    if (g == nullptr) {
        return;
    }
    // A gradient without stops of its own borrows those of the one it refers to.
    gradient* stopSource = g;
    if (g->stop_count() == 0) {
        const auto it = g->attributes().find("xlink:href");
        if (it != g->attributes().end() && !it->second.empty()) {
            // The first character, the '#' of the reference, is skipped before the id is looked
            // up; only one level of reference is followed.
            gradient* referenced = find_gradient(it->second.c_str() + 1);
            if (referenced != nullptr) {
                stopSource = referenced;
            }
        }
    }
    // The colour table is built with the path's opacity folded into its colours.
    stopSource->prepare_lut(opacity);
    if (!stopSource->lut().valid()) {
        // No stops at all: the gradient paints nothing.
        return;
    }

    // The gradient's matrix followed by the path's full transform maps canonical gradient space to
    // pixels; the inverse takes pixel centres back into canonical space.
    agg::trans_affine matrix = g->transformation();
    matrix *= m_transform;
    const double det = matrix.determinant();
    // A zero or non-finite determinant cannot be inverted, so the whole outline takes the last
    // colour.
    bool degenerate = !(std::isfinite(det) && det != 0.0);
    if (!degenerate) {
        matrix.invert();
        degenerate = !(std::isfinite(matrix.sx) && std::isfinite(matrix.shy)
                       && std::isfinite(matrix.shx) && std::isfinite(matrix.sy)
                       && std::isfinite(matrix.tx) && std::isfinite(matrix.ty));
    }
    gradient_span_generator spans(matrix, g->type(), stopSource->lut(), degenerate);
    // The span allocator member is reused across calls, so its buffer is kept between spans and
    // paths.
    agg::render_scanlines_aa(ras, sl, ren, m_alloc, spans);
}

} // namespace svg
} // namespace agg
