/*
 * Records a theme file's path and modification time, and hashes and compares themes by those two
 * values alone.
 */
#include "rendertheme/XmlRenderTheme.h"

#include <sys/stat.h>

namespace MapRenderTheme {

XmlRenderTheme::XmlRenderTheme(const std::string& themePath, const std::string& prefix)
    : path(themePath), relativePathPrefix(prefix)
{
    struct stat status {};
    // When stat fails, lastModified keeps its default of 0.
    if (::stat(path.c_str(), &status) == 0)
        lastModified = static_cast<int64_t>(status.st_mtime);
}

int XmlRenderTheme::hashCode() const
{
    const uint64_t modified = static_cast<uint64_t>(lastModified);
    const uint32_t m = static_cast<uint32_t>(modified ^ (modified >> 32));
    uint32_t h = 0;
    for (const char c : path)
        h = 31u * h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    // Path characters are sign-extended and folded with the multiplier 31. For path "a" modified
    // at 0, h is 97, m is 0 and the result is 31 * 31 + 97 = 1058.
    return static_cast<int32_t>(31u * (31u + m) + h);
}

bool XmlRenderTheme::operator==(const XmlRenderTheme& other) const
{
    return this == &other || (lastModified == other.lastModified && path == other.path);
}

} // namespace MapRenderTheme
