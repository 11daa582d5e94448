/*
 * Builds the message of agg::svg::exception with vsnprintf into a fixed buffer, so longer messages
 * are cut, and a formatting error leaves the message empty.
 */
#include "canvas/SvgException.h"

#include <cstdarg>
#include <cstdio>

namespace agg {
namespace svg {

exception::exception(const char* fmt, ...)
{
    char buffer[MAX_LENGTH + 1];
    va_list args;
    va_start(args, fmt);
    const int written = std::vsnprintf(buffer, sizeof(buffer), fmt, args);
    va_end(args);
    if (written < 0) {
        buffer[0] = '\0';
    }
    m_msg = buffer;
}

} // namespace svg
} // namespace agg
