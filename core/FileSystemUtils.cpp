#include "core/FileSystemUtils.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes the contents of the directory open as dirFd, then nothing else.
// Working relative to directory descriptors keeps the walk inside the tree even
// when somebody swaps a component for a link while it runs.
int removeContents(int dirFd)
{
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return -1;
    }
    int result = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat st {};
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            result = -1;
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            const int childFd = ::openat(::dirfd(dir), name.c_str(),
                                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childFd < 0) {
                result = -1;
                break;
            }
            result = removeContents(childFd);
            if (result == 0) {
                result = ::unlinkat(::dirfd(dir), name.c_str(), AT_REMOVEDIR);
            }
        } else {
            result = ::unlinkat(::dirfd(dir), name.c_str(), 0);
        }
        if (result != 0) {
            break;
        }
    }
    ::closedir(dir);
    return result;
}

} // namespace

int FileSystemUtils::mkpath(std::string path, int mode)
{
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    for (std::string::size_type slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (prefix.empty()) {
            continue;
        }
        if (::mkdir(prefix.c_str(), static_cast<mode_t>(mode)) != 0) {
            if (errno != EEXIST || !isDirectory(prefix)) {
                return -1;
            }
        }
    }
    return 0;
}

int FileSystemUtils::remove_directory(const char* path)
{
    if (!path) {
        return -1;
    }
    // The top itself may be reached through a link (the caller named it); everything
    // below it is walked without following links.
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    const int result = removeContents(fd);
    if (result != 0) {
        return result;
    }
    return ::rmdir(path);
}
