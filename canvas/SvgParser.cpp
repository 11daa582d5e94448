/*
 * Reads an SVG file through expat in fixed-size chunks and turns each element into calls on the
 * shared path_renderer. Shapes are bracketed by begin_path and end_path, groups by push_attr and
 * pop_attr, and gradients by start_gradient and end_gradient. Attribute text goes through
 * parse_attr: style strings return to it via parse_style and parse_name_value, and transform lists
 * go through parse_transform into per-function parsers that share parse_transform_args. An
 * exception raised in an expat handler is caught by guarded, which records it and stops expat, and
 * parse throws it again after XML_Parse returns. Title text is gathered only between title tags,
 * capped at MAX_TITLE and reduced to printable ASCII at the end.
 */
#include "canvas/SvgParser.h"

#include "canvas/SvgColors.h"
#include "canvas/SvgException.h"

#include <agg_rounded_rect.h>
#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

namespace agg {
namespace svg {

namespace {

// The six whitespace characters that std::isspace accepts in the C locale, tested directly so
// neither the locale nor the sign of char matters.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Characters that can belong to a number in a transform argument list; parse_transform_args
// consumes a whole run of them as one argument.
bool isTransformNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// Deleter for the unique_ptr that owns the file in parse, so the file is closed on every exit from
// parse, including throws.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Deleter for the unique_ptr that owns the expat parser in parse, so it is freed on every exit,
// including throws.
struct XmlParserFree {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

// Rounded corners of huge radius would be flattened into an endless number of segments;
// beyond this radius the arcs are flattened relative to their size.
constexpr double MAX_FINE_ARC_RADIUS = 1.0e4;

} // namespace

// ---- free functions ----

double parse_double(const char* text)
{
    // Only the space character is skipped; a value starting with a tab or newline goes to
    // scan_number as it is.
    while (*text == ' ') {
        ++text;
    }
    double value = 0.0;
    // A text with no number in front, such as "auto", yields 0 rather than an error.
    if (path_tokenizer::scan_number(text, value) == nullptr) {
        return 0.0;
    }
    // For example "1e999" overflows to infinity and is rejected; the message quotes at most 32
    // characters of the text.
    if (!std::isfinite(value)) {
        throw exception("parse_double: Number out of range '%.32s'", text);
    }
    const std::size_t length = std::strlen(text);
    // Only the last character of the whole text is tested: "50%" gives 0.5, while "50% " with a
    // trailing space gives 50.
    if (length > 0 && text[length - 1] == '%') {
        value /= 100.0;
    }
    return value;
}

std::string parse_url(const char* text)
{
    // The "#" is searched anywhere in the text first: "url(#grad1)" yields "grad1", "url(grad1)"
    // also yields "grad1", and a text with neither "#" nor "(" yields an empty id.
    const char* start = std::strchr(text, '#');
    if (start != nullptr) {
        ++start;
    } else {
        start = std::strchr(text, '(');
        if (start == nullptr) {
            return std::string();
        }
        ++start;
    }
    const char* end = std::strchr(start, ')');
    if (end == nullptr) {
        end = start + std::strlen(start);
    }
    // Whitespace before the ")" is dropped, but whitespace right after "(" or "#" is kept.
    while (end > start && isSpace(end[-1])) {
        --end;
    }
    return std::string(start, end);
}

unsigned parse_transform_args(const char* text, double* args, unsigned max_na, unsigned& na)
{
    na = 0;
    const char* ptr = text;
    while (*ptr != '\0' && *ptr != '(') {
        ++ptr;
    }
    // The text must hold a "(" and a ")" after it; only the characters between them are scanned.
    if (*ptr == '\0') {
        throw exception("parse_transform_args: Invalid syntax");
    }
    const char* end = ptr;
    while (*end != '\0' && *end != ')') {
        ++end;
    }
    if (*end == '\0') {
        throw exception("parse_transform_args: Invalid syntax");
    }
    while (ptr < end) {
        // Commas, spaces and any other characters between numbers are stepped over one at a time.
        if (isTransformNumberChar(*ptr)) {
            // The limit is tested before each further number is stored, so args never receives
            // more than max_na values: with max_na 2, "translate(1 2 3)" throws at the third
            // number.
            if (na >= max_na) {
                throw exception("parse_transform_args: Too many arguments");
            }
            double value = 0.0;
            if (path_tokenizer::scan_number(ptr, value) == nullptr || !std::isfinite(value)) {
                throw exception("parse_transform_args: Invalid number");
            }
            args[na++] = value;
            // The whole run is one argument ("10-5" is 10).
            while (ptr < end && isTransformNumberChar(*ptr)) {
                ++ptr;
            }
        } else {
            ++ptr;
        }
    }
    // For example "rotate(30)" returns 9, the index of ")", so parse_transform resumes at ")" and
    // steps past it as a non-letter.
    return static_cast<unsigned>(end - text);
}

// ---- parser ----

parser::parser(path_renderer& path) : m_path(path), m_buf(BUFFER_SIZE) { }

parser::~parser() = default;

void parser::parse(const char* file_name)
{
    std::unique_ptr<XML_ParserStruct, XmlParserFree> xml(XML_ParserCreate(nullptr));
    if (!xml) {
        throw exception("Couldn't allocate memory for parser");
    }
    // m_xml is non-null only while parse runs; guarded uses it to stop expat, and it is reset
    // before every throw and at the end.
    m_xml = xml.get();
    // The error state is cleared so a parser object can be used again after a failed parse.
    m_failed = false;
    m_error.clear();
    XML_SetUserData(m_xml, this);
    XML_SetElementHandler(m_xml, start_element, end_element);
    XML_SetCharacterDataHandler(m_xml, content);

    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(file_name, "r"));
    if (!file) {
        m_xml = nullptr;
        throw exception("Couldn't open file %s", file_name);
    }

    bool done = false;
    do {
        const std::size_t length = std::fread(m_buf.data(), 1, m_buf.size(), file.get());
        if (std::ferror(file.get())) {
            m_xml = nullptr;
            throw exception("Couldn't read file %s", file_name);
        }
        // A short read means end of file; a file whose size is an exact multiple of BUFFER_SIZE
        // ends with one more read of zero bytes, passed to expat as the final chunk.
        done = length < m_buf.size();
        const XML_Status status =
            XML_Parse(m_xml, m_buf.data(), static_cast<int>(length), done ? 1 : 0);
        // Tested before the status: after XML_StopParser expat reports its own abort error, while
        // m_error holds the message the handler raised.
        if (m_failed) {
            m_xml = nullptr;
            throw exception("%s", m_error.c_str());
        }
        if (status == XML_STATUS_ERROR) {
            const std::string message = XML_ErrorString(XML_GetErrorCode(m_xml));
            const int line = static_cast<int>(XML_GetCurrentLineNumber(m_xml));
            m_xml = nullptr;
            throw exception("%s at line %d\n", message.c_str(), line);
        }
    } while (!done);
    m_xml = nullptr;

    // Bytes below 32 or at or above 128 become spaces, so the title is printable ASCII; a two-byte
    // UTF-8 character becomes two spaces.
    for (char& c : m_title) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || u >= 128) {
            c = ' ';
        }
    }
}

template <class Handler>
void parser::guarded(Handler&& handler)
{
    // After the first failure every later handler call does nothing, so only the first error is
    // kept.
    if (m_failed) {
        return;
    }
    try {
        handler();
        return;
    } catch (const exception& e) {
        m_error = e.msg();
    } catch (const std::exception& e) {
        m_error = e.what();
    } catch (...) {
        m_error = "SVG parser: unknown error";
    }
    m_failed = true;
    // XML_FALSE means parsing cannot resume; XML_Parse then returns to parse, which throws
    // m_error.
    XML_StopParser(m_xml, XML_FALSE);
}

void parser::start_element(void* data, const char* el, const char** attr)
{
    // data is the user-data pointer set in parse, the parser itself.
    parser& self = *static_cast<parser*>(data);
    self.guarded([&] { self.on_start_element(el, attr); });
}

void parser::end_element(void* data, const char* el)
{
    parser& self = *static_cast<parser*>(data);
    self.guarded([&] { self.on_end_element(el); });
}

void parser::content(void* data, const char* s, int len)
{
    parser& self = *static_cast<parser*>(data);
    self.guarded([&] { self.on_content(s, len); });
}

void parser::on_start_element(const char* el, const char** attr)
{
    // Each shape emits its whole geometry at its start tag; end tags only matter for title, g,
    // path and the gradients. Children of skipped elements still arrive as start tags of their
    // own.
    if (std::strcmp(el, "svg") == 0) {
        parse_svg(attr);
    } else if (std::strcmp(el, "title") == 0) {
        m_title_flag = true;
    } else if (std::strcmp(el, "g") == 0) {
        // The group's attributes act on a saved copy of the inherited state, which pop_attr
        // restores at the group's end tag.
        m_path.push_attr();
        parse_attr(attr);
    } else if (std::strcmp(el, "path") == 0) {
        // m_path_flag stays true from a path's start tag to its end tag, so a path element inside
        // another one throws.
        if (m_path_flag) {
            throw exception("start_element: Nested path");
        }
        m_path.begin_path();
        parse_path(attr);
        m_path.end_path();
        m_path_flag = true;
    } else if (std::strcmp(el, "circle") == 0) {
        parse_circle(attr);
    } else if (std::strcmp(el, "ellipse") == 0) {
        parse_ellipse(attr);
    } else if (std::strcmp(el, "rect") == 0) {
        parse_rect(attr);
    } else if (std::strcmp(el, "line") == 0) {
        parse_line(attr);
    } else if (std::strcmp(el, "polyline") == 0) {
        parse_poly(attr, false);
    } else if (std::strcmp(el, "polygon") == 0) {
        parse_poly(attr, true);
    } else if (std::strcmp(el, "linearGradient") == 0) {
        parse_gradient(attr, false);
    } else if (std::strcmp(el, "radialGradient") == 0) {
        parse_gradient(attr, true);
    } else if (std::strcmp(el, "stop") == 0) {
        parse_gradient_stop(attr);
    } else {
        // Only a diagnostic on standard error; skipping an element is not an error.
        std::fprintf(stderr, "SVGParser igoring tag: \"%s\"\n", el);
    }
}

void parser::on_end_element(const char* el)
{
    if (std::strcmp(el, "title") == 0) {
        m_title_flag = false;
    } else if (std::strcmp(el, "g") == 0) {
        m_path.pop_attr();
    } else if (std::strcmp(el, "path") == 0) {
        m_path_flag = false;
    } else if (std::strcmp(el, "linearGradient") == 0 || std::strcmp(el, "radialGradient") == 0) {
        // Both gradient kinds end through end_gradient, pairing with start_gradient in
        // parse_gradient.
        m_path.end_gradient();
    }
}

void parser::on_content(const char* s, int len)
{
    // Text outside a title element is dropped.
    if (!m_title_flag || len <= 0) {
        return;
    }
    // Expat may deliver the title in several pieces; room is what is left of MAX_TITLE, e.g. 250
    // characters held and 10 delivered appends 5. The inner min keeps the subtraction from going
    // below zero.
    const std::size_t room = MAX_TITLE - std::min(MAX_TITLE, m_title.size());
    m_title.append(s, std::min(room, static_cast<std::size_t>(len)));
}

void parser::parse_attr(const char** attr)
{
    // attr is expat's null-terminated list of name and value pairs, so i steps by 2 and attr[i +
    // 1] is the value; unknown names are ignored.
    for (int i = 0; attr[i] != nullptr; i += 2) {
        if (std::strcmp(attr[i], "style") == 0) {
            parse_style(attr[i + 1]);
        } else {
            parse_attr(attr[i], attr[i + 1]);
        }
    }
}

void parser::parse_svg(const char** attr)
{
    // width and height are read only to reject negative values; they are not stored.
    double width = 0.0;
    double height = 0.0;
    // Every svg element resets the view box, so a nested svg overwrites the outer one.
    m_view_box[0] = 0.0;
    m_view_box[1] = 0.0;
    m_view_box[2] = -1.0;
    m_view_box[3] = -1.0;
    for (int i = 0; attr[i] != nullptr; i += 2) {
        if (std::strcmp(attr[i], "width") == 0) {
            width = parse_double(attr[i + 1]);
        } else if (std::strcmp(attr[i], "height") == 0) {
            height = parse_double(attr[i + 1]);
        } else if (std::strcmp(attr[i], "viewBox") == 0) {
            m_tokenizer.set_path_str(attr[i + 1]);
            // Exactly four numbers are read: "0 0 100 50" gives x 0, y 0, width 100, height 50.
            // Fewer numbers or a token that is not a number throws; extra numbers are ignored.
            for (double& v : m_view_box) {
                if (!m_tokenizer.next() || !m_tokenizer.number_read()) {
                    throw exception("parse_svg (viewBox): Too few coordinates");
                }
                v = m_tokenizer.last_number();
            }
        }
    }
    if (width < 0.0 || height < 0.0) {
        throw exception("parse_svg: Invalid width or height\n");
    }
}

void parser::parse_path(const char** attr)
{
    for (int i = 0; attr[i] != nullptr; i += 2) {
        if (std::strcmp(attr[i], "d") == 0) {
            m_tokenizer.set_path_str(attr[i + 1]);
            m_path.parse_path(m_tokenizer);
        } else {
            // A single pair wrapped as a null-terminated list for the list overload of parse_attr.
            const char* single[3] = { attr[i], attr[i + 1], nullptr };
            parse_attr(single);
        }
    }
}

void parser::parse_circle(const char** attr)
{
    double cx = 0.0;
    double cy = 0.0;
    double r = 0.0;
    m_path.begin_path();
    for (int i = 0; attr[i] != nullptr; i += 2) {
        // parse_attr returns false only for names it does not know, and only those are tested for
        // geometry; unset cx, cy and r stay 0.
        if (!parse_attr(attr[i], attr[i + 1])) {
            if (std::strcmp(attr[i], "cx") == 0) {
                cx = parse_double(attr[i + 1]);
            } else if (std::strcmp(attr[i], "cy") == 0) {
                cy = parse_double(attr[i + 1]);
            } else if (std::strcmp(attr[i], "r") == 0) {
                r = parse_double(attr[i + 1]);
            }
        }
    }
    if (r < 0.0) {
        throw exception("parse_circle: Invalid radius: %f", r);
    }
    // An r of 0 leaves an empty path between begin_path and end_path.
    if (r != 0.0) {
        add_ellipse(cx, cy, r, r);
    }
    m_path.end_path();
}

// Four cubic quarter arcs, starting at the top.
void parser::add_ellipse(double cx, double cy, double rx, double ry)
{
    // 0.56 times the radius is the control-point offset of each cubic quarter arc: with r 10 at
    // the origin, the first curve runs from (0, -10) via (5.6, -10) and (10, -5.6) to (10, 0),
    // then on through bottom and left back to the top.
    const double kx = 0.56 * rx;
    const double ky = 0.56 * ry;
    m_path.move_to(cx, cy - ry);
    m_path.curve4(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
    m_path.curve4(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
    m_path.curve4(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
    m_path.curve4(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
    m_path.close_subpath();
}

void parser::parse_ellipse(const char** attr)
{
    double cx = 0.0;
    double cy = 0.0;
    double rx = 0.0;
    double ry = 0.0;
    m_path.begin_path();
    for (int i = 0; attr[i] != nullptr; i += 2) {
        if (!parse_attr(attr[i], attr[i + 1])) {
            if (std::strcmp(attr[i], "cx") == 0) {
                cx = parse_double(attr[i + 1]);
            } else if (std::strcmp(attr[i], "cy") == 0) {
                cy = parse_double(attr[i + 1]);
            } else if (std::strcmp(attr[i], "rx") == 0) {
                rx = parse_double(attr[i + 1]);
            } else if (std::strcmp(attr[i], "ry") == 0) {
                ry = parse_double(attr[i + 1]);
            }
        }
    }
    // The sign checks run only when both radii are nonzero, so rx -5 with ry 0 draws nothing and
    // does not throw.
    if (rx != 0.0 && ry != 0.0) {
        if (rx < 0.0) {
            throw exception("parse_ellipse: Invalid x-radius: %f", rx);
        }
        if (ry < 0.0) {
            throw exception("parse_ellipse: Invalid y-radius: %f", ry);
        }
        add_ellipse(cx, cy, rx, ry);
    }
    m_path.end_path();
}

void parser::parse_rect(const char** attr)
{
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;
    double rx = 0.0;
    double ry = 0.0;
    m_path.begin_path();
    for (int i = 0; attr[i] != nullptr; i += 2) {
        if (!parse_attr(attr[i], attr[i + 1])) {
            if (std::strcmp(attr[i], "x") == 0) {
                x = parse_double(attr[i + 1]);
            } else if (std::strcmp(attr[i], "y") == 0) {
                y = parse_double(attr[i + 1]);
            } else if (std::strcmp(attr[i], "width") == 0) {
                w = parse_double(attr[i + 1]);
            } else if (std::strcmp(attr[i], "height") == 0) {
                h = parse_double(attr[i + 1]);
            } else if (std::strcmp(attr[i], "rx") == 0) {
                rx = parse_double(attr[i + 1]);
            } else if (std::strcmp(attr[i], "ry") == 0) {
                ry = parse_double(attr[i + 1]);
            }
        }
    }
    // As with the ellipse, a zero width or height draws nothing, and negative sizes throw only
    // when both are nonzero.
    if (w != 0.0 && h != 0.0) {
        if (w < 0.0) {
            throw exception("parse_rect: Invalid width: %f", w);
        }
        if (h < 0.0) {
            throw exception("parse_rect: Invalid height: %f", h);
        }
        // A negative radius is treated as none.
        rx = std::max(rx, 0.0);
        ry = std::max(ry, 0.0);
        if (rx > 0.0 || ry > 0.0) {
            agg::rounded_rect rounded(x, y, x + w, y + h, 0.0);
            rounded.radius(rx, ry);
            // normalize_radius shrinks radii that are too large for the rectangle's sides.
            rounded.normalize_radius();
            // Example: w 2e5, h 1e5 and rx 1e6 give radius min(1e6, 1e5) = 1e5 and scale 1e4 / 1e5
            // = 0.1; any radius up to 1e4 keeps scale 1.
            const double radius = std::min(std::max(rx, ry), std::max(w, h) / 2.0);
            rounded.approximation_scale(radius > MAX_FINE_ARC_RADIUS ? MAX_FINE_ARC_RADIUS / radius
                                                                     : 1.0);
            // concat_path appends the rounded outline's vertices to the storage of the path just
            // begun.
            m_path.storage().concat_path(rounded);
        } else {
            m_path.move_to(x, y);
            m_path.line_to(x + w, y);
            m_path.line_to(x + w, y + h);
            m_path.line_to(x, y + h);
            m_path.close_subpath();
        }
    }
    m_path.end_path();
}

void parser::parse_line(const char** attr)
{
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    m_path.begin_path();
    for (int i = 0; attr[i] != nullptr; i += 2) {
        if (!parse_attr(attr[i], attr[i + 1])) {
            if (std::strcmp(attr[i], "x1") == 0) {
                x1 = parse_double(attr[i + 1]);
            } else if (std::strcmp(attr[i], "y1") == 0) {
                y1 = parse_double(attr[i + 1]);
            } else if (std::strcmp(attr[i], "x2") == 0) {
                x2 = parse_double(attr[i + 1]);
            } else if (std::strcmp(attr[i], "y2") == 0) {
                y2 = parse_double(attr[i + 1]);
            }
        }
    }
    // The line is always emitted, even when all coordinates keep their default 0.
    m_path.move_to(x1, y1);
    m_path.line_to(x2, y2);
    m_path.end_path();
}

void parser::parse_poly(const char** attr, bool close_flag)
{
    m_path.begin_path();
    for (int i = 0; attr[i] != nullptr; i += 2) {
        if (!parse_attr(attr[i], attr[i + 1]) && std::strcmp(attr[i], "points") == 0) {
            m_tokenizer.set_path_str(attr[i + 1]);
            double coords[2] = { 0.0, 0.0 };
            // The first pair is required: "10,20" gives only a move_to, and "10" throws for too
            // few coordinates.
            for (double& c : coords) {
                if (!m_tokenizer.next()) {
                    throw exception("parse_poly: Too few coordinates");
                }
                if (!m_tokenizer.number_read()) {
                    throw exception("parse_poly: Invalid coordinates");
                }
                c = m_tokenizer.last_number();
            }
            m_path.move_to(coords[0], coords[1]);
            // Remaining numbers pair up into line_to calls; "10,20 30,40 50" throws on the odd
            // count.
            while (m_tokenizer.next()) {
                if (!m_tokenizer.number_read()) {
                    throw exception("parse_poly: Invalid coordinates");
                }
                const double px = m_tokenizer.last_number();
                if (!m_tokenizer.next()) {
                    throw exception("parse_poly: Odd number of coordinates");
                }
                if (!m_tokenizer.number_read()) {
                    throw exception("parse_poly: Invalid coordinates");
                }
                m_path.line_to(px, m_tokenizer.last_number());
            }
        }
    }
    // Only polygon closes its outline; polyline stays open.
    if (close_flag) {
        m_path.close_subpath();
    }
    m_path.end_path();
}

void parser::parse_gradient(const char** attr, bool radial)
{
    // start_gradient creates the gradient that current_gradient returns, and stops are added to it
    // until its end tag.
    m_path.start_gradient(radial);
    gradient* g = m_path.current_gradient();
    for (int i = 0; attr[i] != nullptr; i += 2) {
        if (std::strcmp(attr[i], "id") == 0) {
            g->set_id(attr[i + 1]);
        } else if (std::strcmp(attr[i], "gradientTransform") == 0) {
            // gradientTransform goes to the gradient, not to the path state.
            g->set_transformation(parse_transform(attr[i + 1]));
        } else {
            // Everything else, including geometry such as x1, is kept as text for the gradient to
            // read when realized; linear_gradient::realize reads x1, y1, x2 and y2 with defaults.
            // A style attribute is not expanded here.
            g->set_attribute(attr[i], attr[i + 1]);
        }
    }
}

void parser::parse_gradient_stop(const char** attr)
{
    double offset = 0.0;
    agg::rgba8 color(0, 0, 0, 255);
    for (int i = 0; attr[i] != nullptr; i += 2) {
        if (std::strcmp(attr[i], "offset") == 0) {
            offset = parse_double(attr[i + 1]);
        } else if (std::strcmp(attr[i], "style") == 0) {
            // The style sets m_stop_color through parse_attr, and the stop takes whatever
            // m_stop_color holds afterwards.
            parse_style(attr[i + 1]);
            color = m_stop_color;
        } else if (std::strcmp(attr[i], "stop-color") == 0) {
            // Attributes act in document order: stop-color resets alpha to 255, so stop-opacity
            // only takes effect after it; stop-opacity="0.5" followed by stop-color="red" is
            // opaque.
            color = parse_color(attr[i + 1]);
            color.a = 255;
        } else if (std::strcmp(attr[i], "stop-opacity") == 0) {
            const double opacity = parse_double(attr[i + 1]);
            // Opacity outside 0..1 is ignored; 0.5 gives alpha 128, as 127.5 + 0.5 truncates to
            // 128.
            if (opacity >= 0.0 && opacity <= 1.0) {
                color.a = static_cast<agg::int8u>(opacity * 255.0 + 0.5);
            }
        }
    }
    gradient* g = m_path.current_gradient();
    // Tested only after the attributes are read, so an invalid attribute throws first.
    if (g == nullptr) {
        throw exception("parse_gradient_stop() outside of gradient tag!\n");
    }
    g->add_stop(offset, color);
}

bool parser::parse_attr(const char* name, const char* value)
{
    // Returns true for each listed name even when its value is not recognised, e.g. stroke-linecap
    // "foo" returns true and changes nothing; false only for unlisted names, which the shape
    // parsers then read as geometry.
    if (std::strcmp(name, "style") == 0) {
        parse_style(value);
    } else if (std::strcmp(name, "opacity") == 0) {
        m_path.opacity(parse_double(value));
    } else if (std::strcmp(name, "fill") == 0) {
        if (std::strcmp(value, "none") == 0) {
            m_path.fill_none();
        } else if (std::strncmp(value, "url", 3) == 0) {
            // Any value starting with "url" is a reference, and parse_url extracts its id.
            m_path.fill_url(parse_url(value).c_str());
        } else {
            m_path.fill(parse_color(value));
        }
    } else if (std::strcmp(name, "fill-opacity") == 0) {
        m_path.fill_opacity(parse_double(value));
    } else if (std::strcmp(name, "fill-rule") == 0) {
        // Any value other than "evenodd", including "nonzero", turns even-odd filling off.
        m_path.even_odd(std::strcmp(value, "evenodd") == 0);
    } else if (std::strcmp(name, "stroke") == 0) {
        if (std::strcmp(value, "none") == 0) {
            m_path.stroke_none();
        } else if (std::strncmp(value, "url", 3) == 0) {
            m_path.stroke_url(parse_url(value).c_str());
        } else {
            m_path.stroke(parse_color(value));
        }
    } else if (std::strcmp(name, "stroke-width") == 0) {
        m_path.stroke_width(parse_double(value));
    } else if (std::strcmp(name, "stroke-linecap") == 0) {
        if (std::strcmp(value, "butt") == 0) {
            m_path.line_cap(agg::butt_cap);
        } else if (std::strcmp(value, "round") == 0) {
            m_path.line_cap(agg::round_cap);
        } else if (std::strcmp(value, "square") == 0) {
            m_path.line_cap(agg::square_cap);
        }
    } else if (std::strcmp(name, "stroke-linejoin") == 0) {
        if (std::strcmp(value, "miter") == 0) {
            m_path.line_join(agg::miter_join);
        } else if (std::strcmp(value, "round") == 0) {
            m_path.line_join(agg::round_join);
        } else if (std::strcmp(value, "bevel") == 0) {
            m_path.line_join(agg::bevel_join);
        }
    } else if (std::strcmp(name, "stroke-miterlimit") == 0) {
        m_path.miter_limit(parse_double(value));
    } else if (std::strcmp(name, "stroke-opacity") == 0) {
        m_path.stroke_opacity(parse_double(value));
    } else if (std::strcmp(name, "transform") == 0) {
        // The element's own transformation applies first, the inherited one after it.
        m_path.transform().premultiply(parse_transform(value));
    } else if (std::strcmp(name, "stop-color") == 0) {
        // These update m_stop_color, which parse_gradient_stop takes over when a stop's style sets
        // them.
        m_stop_color = parse_color(value);
    } else if (std::strcmp(name, "stop-opacity") == 0) {
        const double opacity = parse_double(value);
        if (opacity >= 0.0 && opacity <= 1.0) {
            m_stop_color.a = static_cast<agg::int8u>(opacity * 255.0 + 0.5);
        }
    } else {
        return false;
    }
    return true;
}

void parser::parse_style(const char* text)
{
    while (*text != '\0') {
        // Splits at ";" and trims whitespace: "fill: red ; stroke:blue;" becomes "fill: red" and
        // "stroke:blue", while empty parts such as ";;" are skipped.
        while (*text != '\0' && isSpace(*text)) {
            ++text;
        }
        const char* start = text;
        while (*text != '\0' && *text != ';') {
            ++text;
        }
        const char* end = text;
        while (end > start && (end[-1] == ';' || isSpace(end[-1]))) {
            --end;
        }
        if (end > start) {
            // The result is ignored; declarations without a colon or with unknown names change
            // nothing.
            parse_name_value(start, end);
        }
        if (*text == ';') {
            ++text;
        }
    }
}

bool parser::parse_name_value(const char* nv_start, const char* nv_end)
{
    const char* colon = nv_start;
    while (colon < nv_end && *colon != ':') {
        ++colon;
    }
    if (colon == nv_end) {
        return false;
    }
    const char* name_end = colon;
    while (name_end > nv_start && (name_end[-1] == ':' || isSpace(name_end[-1]))) {
        --name_end;
    }
    const char* value_start = colon;
    // Extra colons are skipped like spaces: "fill::red" gives value "red", and "fill : red" gives
    // name "fill".
    while (value_start < nv_end && (*value_start == ':' || isSpace(*value_start))) {
        ++value_start;
    }
    // Copies of their own: a nested call must not pull the text from under this one.
    const std::string name(nv_start, name_end);
    const std::string value(value_start, nv_end);
    // A style does not hold a style; following one would let a document recurse deeply.
    if (name == "style") {
        return false;
    }
    return parse_attr(name.c_str(), value.c_str());
}

agg::trans_affine parser::parse_transform(const char* text)
{
    agg::trans_affine matrix;
    while (*text != '\0') {
        // Only a lowercase letter can start a function name; spaces, commas, ")" and other
        // characters are stepped over one at a time.
        if (std::islower(static_cast<unsigned char>(*text))) {
            agg::trans_affine m;
            unsigned length = 0;
            // "scale" is tested before "skewX" and "skewY"; all start with "s", but their
            // five-character prefixes differ.
            if (std::strncmp(text, "matrix", 6) == 0) {
                length = parse_matrix(text, m);
            } else if (std::strncmp(text, "translate", 9) == 0) {
                length = parse_translate(text, m);
            } else if (std::strncmp(text, "rotate", 6) == 0) {
                length = parse_rotate(text, m);
            } else if (std::strncmp(text, "scale", 5) == 0) {
                length = parse_scale(text, m);
            } else if (std::strncmp(text, "skewX", 5) == 0) {
                length = parse_skew_x(text, m);
            } else if (std::strncmp(text, "skewY", 5) == 0) {
                length = parse_skew_y(text, m);
            }
            // A length of 0 means no name matched, so the letter is skipped and unknown words are
            // dropped character by character.
            if (length > 0) {
                // Each later function is applied before those already collected: in
                // "translate(10,0) scale(2)" the point (1, 0) is scaled to (2, 0), then translated
                // to (12, 0).
                matrix.premultiply(m);
                text += length;
                continue;
            }
        }
        ++text;
    }
    return matrix;
}

unsigned parser::parse_matrix(const char* str, agg::trans_affine& m)
{
    double args[6] = { 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 };
    unsigned na = 0;
    const unsigned length = parse_transform_args(str, args, 6, na);
    // Exactly six numbers, a to f in SVG order, which match trans_affine(sx, shy, shx, sy, tx,
    // ty).
    if (na != 6) {
        throw exception("parse_matrix: Invalid number of arguments");
    }
    m = agg::trans_affine(args[0], args[1], args[2], args[3], args[4], args[5]);
    return length;
}

unsigned parser::parse_translate(const char* str, agg::trans_affine& m)
{
    double args[2] = { 0.0, 0.0 };
    unsigned na = 0;
    const unsigned length = parse_transform_args(str, args, 2, na);
    // A single argument leaves ty at 0, so translate(5) moves by (5, 0); with no arguments both
    // stay 0.
    if (na == 1) {
        args[1] = 0.0;
    }
    m = agg::trans_affine_translation(args[0], args[1]);
    return length;
}

unsigned parser::parse_rotate(const char* str, agg::trans_affine& m)
{
    double args[3] = { 0.0, 0.0, 0.0 };
    unsigned na = 0;
    const unsigned length = parse_transform_args(str, args, 3, na);
    // The angle is in degrees; with a centre the point is moved to the origin, rotated and moved
    // back, so rotate(90 10 0) keeps (10, 0) fixed. Two arguments, or none, throw.
    if (na == 1) {
        m = agg::trans_affine_rotation(agg::deg2rad(args[0]));
    } else if (na == 3) {
        m = agg::trans_affine_translation(-args[1], -args[2]);
        m *= agg::trans_affine_rotation(agg::deg2rad(args[0]));
        m *= agg::trans_affine_translation(args[1], args[2]);
    } else {
        throw exception("parse_rotate: Invalid number of arguments");
    }
    return length;
}

unsigned parser::parse_scale(const char* str, agg::trans_affine& m)
{
    double args[2] = { 0.0, 0.0 };
    unsigned na = 0;
    const unsigned length = parse_transform_args(str, args, 2, na);
    // A single argument scales both axes alike: scale(2) gives (2, 2).
    if (na == 1) {
        args[1] = args[0];
    }
    m = agg::trans_affine_scaling(args[0], args[1]);
    return length;
}

unsigned parser::parse_skew_x(const char* str, agg::trans_affine& m)
{
    double args[1] = { 0.0 };
    unsigned na = 0;
    const unsigned length = parse_transform_args(str, args, 1, na);
    // The angle is in degrees; an empty argument list gives a skew of 0, which is the identity.
    m = agg::trans_affine_skewing(agg::deg2rad(args[0]), 0.0);
    return length;
}

unsigned parser::parse_skew_y(const char* str, agg::trans_affine& m)
{
    double args[1] = { 0.0 };
    unsigned na = 0;
    const unsigned length = parse_transform_args(str, args, 1, na);
    m = agg::trans_affine_skewing(0.0, agg::deg2rad(args[0]));
    return length;
}

} // namespace svg
} // namespace agg
