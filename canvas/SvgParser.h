#pragma once

#include "canvas/SvgPathRenderer.h"
#include "canvas/SvgPathTokenizer.h"

#include <agg_color_rgba.h>
#include <agg_trans_affine.h>

#include <string>
#include <vector>

struct XML_ParserStruct;

namespace agg {
namespace svg {

// Reads an SVG file with expat and fills a path renderer with its shapes, attributes and
// gradients. Handles svg, title, g, path, circle, ellipse, rect, line, polyline, polygon,
// linearGradient, radialGradient and stop; other elements are skipped while their children
// are read. Every error leaves parse() as agg::svg::exception.
class parser {
public:
    explicit parser(path_renderer& path);
    ~parser();
    parser(const parser&) = delete;
    parser& operator=(const parser&) = delete;

    void parse(const char* file_name);

    const char* title() const { return m_title.c_str(); }
    // x, y, width and height of the view box; (0, 0, -1, -1) without one.
    const double* view_box() const { return m_view_box; }

    // The attribute-level entry points, usable on their own.
    bool parse_attr(const char* name, const char* value);
    void parse_style(const char* text);
    agg::trans_affine parse_transform(const char* text);

    static constexpr std::size_t BUFFER_SIZE = 8192;
    static constexpr std::size_t MAX_TITLE = 255;

private:
    static void start_element(void* data, const char* el, const char** attr);
    static void end_element(void* data, const char* el);
    static void content(void* data, const char* s, int len);

    void on_start_element(const char* el, const char** attr);
    void on_end_element(const char* el);
    void on_content(const char* s, int len);
    template <class Handler>
    void guarded(Handler&& handler);

    void parse_svg(const char** attr);
    void parse_attr(const char** attr);
    void parse_path(const char** attr);
    void parse_circle(const char** attr);
    void parse_ellipse(const char** attr);
    void add_ellipse(double cx, double cy, double rx, double ry);
    void parse_rect(const char** attr);
    void parse_line(const char** attr);
    void parse_poly(const char** attr, bool close_flag);
    void parse_gradient(const char** attr, bool radial);
    void parse_gradient_stop(const char** attr);
    bool parse_name_value(const char* nv_start, const char* nv_end);

    unsigned parse_matrix(const char* str, agg::trans_affine& m);
    unsigned parse_translate(const char* str, agg::trans_affine& m);
    unsigned parse_rotate(const char* str, agg::trans_affine& m);
    unsigned parse_scale(const char* str, agg::trans_affine& m);
    unsigned parse_skew_x(const char* str, agg::trans_affine& m);
    unsigned parse_skew_y(const char* str, agg::trans_affine& m);

    path_renderer& m_path;
    path_tokenizer m_tokenizer;
    std::vector<char> m_buf;
    std::string m_title;
    bool m_title_flag = false;
    bool m_path_flag = false;
    // What "stop-color" and "stop-opacity" set; a stop that sets no colour is opaque black.
    agg::rgba8 m_stop_color = agg::rgba8(0, 0, 0, 255);
    double m_view_box[4] = { 0.0, 0.0, -1.0, -1.0 };

    // An error raised inside an expat call-back: expat is stopped and the error is thrown
    // again once expat has returned, so that no exception crosses its C frames.
    XML_ParserStruct* m_xml = nullptr;
    bool m_failed = false;
    std::string m_error;
};

// A number as in an SVG attribute: leading spaces skipped, 0 when there is none, divided by
// 100 when the text ends in "%". Throws when the number does not fit in a double.
double parse_double(const char* text);

// The id of "url(#id)": the text between the first "#" and the next ")"; without "#" the
// text inside the parentheses.
std::string parse_url(const char* text);

// Reads the numbers between "(" and ")" into args (at most max_na of them) and sets na to
// their count; returns the number of characters from text to the ")".
unsigned parse_transform_args(const char* text, double* args, unsigned max_na, unsigned& na);

} // namespace svg
} // namespace agg
