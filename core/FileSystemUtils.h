#pragma once

#include <string>

// Directory helpers shared by the disk tile cache and the archive extractor.
class FileSystemUtils {
public:
    FileSystemUtils() = default;

    // Creates every directory along the path ("/" and "\\" both separate components),
    // like "mkdir -p". Directories that exist already are accepted; a component that
    // exists but is not a directory (or cannot be made) fails. Returns 0 or -1.
    static int mkpath(std::string path, int mode);

    // Removes a directory tree. Symbolic links are removed as links and never followed,
    // so nothing outside the tree is touched. Returns 0 on success, otherwise the result
    // of the call that failed (-1); what was removed before stays removed.
    static int remove_directory(const char* path);
};
