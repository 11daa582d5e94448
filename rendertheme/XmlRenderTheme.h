#pragma once

#include <cstdint>
#include <string>

namespace MapRenderTheme {

// Names a theme file in one version: its path, the directory its relative symbol
// sources are resolved against, and its modification time when this object was made.
class XmlRenderTheme {
public:
    XmlRenderTheme(const std::string& path, const std::string& relativePathPrefix);

    int hashCode() const;
    // Same file in the same version; the prefix does not count.
    bool operator==(const XmlRenderTheme& other) const;
    bool operator!=(const XmlRenderTheme& other) const { return !(*this == other); }

    std::string path;
    std::string relativePathPrefix;
    // Seconds since the epoch; 0 when the file's status cannot be read.
    int64_t lastModified = 0;
};

} // namespace MapRenderTheme
