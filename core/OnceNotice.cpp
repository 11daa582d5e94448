/*
 * Writes a notice's line only the first time it is given.
 */
#include "core/OnceNotice.h"

#include <cstdio>

namespace MapCore {

void OnceNotice::give(const std::string& message)
{
    // exchange lets exactly one caller see false.
    if (!m_given.exchange(true)) {
        std::fprintf(stderr, "%s: %s\n", m_source, message.c_str());
    }
}

} // namespace MapCore
