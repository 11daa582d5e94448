#pragma once

#include <string>

namespace agg {
namespace svg {

// The one error type of the SVG engine. Parsing and rendering throw it with a printf-style
// message; AGGSVGRenderer catches it so that it never leaves the canvas.
class exception {
public:
    explicit exception(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    const char* msg() const { return m_msg.c_str(); }

    // Messages are cut to this many characters.
    static constexpr std::size_t MAX_LENGTH = 4095;

private:
    std::string m_msg;
};

} // namespace svg
} // namespace agg
