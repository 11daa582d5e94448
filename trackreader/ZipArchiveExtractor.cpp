/*
 * Unpacks a zip archive into a target folder with libzip, refusing archives whose entry names,
 * links, encryption, entry count or sizes break the given limits. extractArchiveToDirectory
 * creates and canonicalizes the target, then makes two hidden folders inside it. unpackInto checks
 * every entry, then writes all of them into the staging folder. moveInto then renames the results
 * into place, setting aside files it replaces and undoing its steps on failure. Both hidden
 * folders are removed on success and failure alike. listEntries and readEntryToMemory each open
 * the archive on their own, to read the names or one entry into a string.
 */
#include "trackreader/ZipArchiveExtractor.h"

#include "core/FileSystemUtils.h"

#include <zip.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <set>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Size of each read from an entry, and of the buffer reused across all entries.
constexpr size_t kReadChunk = 64 * 1024;

struct ArchiveCloser {
    // The archive is opened read-only, so discarding closes it without writing anything back.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using EntryPtr = std::unique_ptr<zip_file_t, EntryCloser>;

class FileDescriptor {
public:
    // Takes ownership of the descriptor, where a negative value means none.
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    // Hands the descriptor back so the caller can close it and check the result, which the
    // destructor ignores.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// The libzip error code is dropped. Callers only test for a null pointer.
ArchivePtr openArchive(const std::string& path)
{
    int error = 0;
    return ArchivePtr(zip_open(path.c_str(), ZIP_RDONLY, &error));
}

// For entries made on Unix, the file mode sits in the upper 16 bits of the external attributes.
// Entries from other systems, or with unreadable attributes, never count as links.
bool isSymbolicLink(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) {
        return false;
    }
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Matches names beginning with __MACOSX or _MACOSX of any kind, and files whose whole path starts
// with a dot. So ".x" matches, but "a/.x" does not.
bool isMetadataEntry(const std::string& name, bool isDirectory)
{
    if (name.compare(0, 8, "__MACOSX") == 0 || name.compare(0, 7, "_MACOSX") == 0) {
        return true;
    }
    return !isDirectory && !name.empty() && name[0] == '.';
}

// realpath resolves links and "." or ".." parts, and fails for a missing path. The resulting empty
// string is what isInside rejects.
std::string canonicalPath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) {
        return std::string();
    }
    return resolved;
}

// Both arguments must be canonical, because this is a string comparison. The slash check keeps
// "/data/out2" from counting as inside "/data/out".
bool isInside(const std::string& root, const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    if (root == "/" || path == root) {
        return true;
    }
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// Creates `relativeDir` below root one folder at a time, checking each folder before
// anything is made in it, so that a folder that is (or was replaced by) a link leading
// out of root cannot make the extraction create anything elsewhere.
bool makeDirectoryInside(const std::string& root, const std::string& relativeDir)
{
    // For "a/b", this makes root/a and then root/a/b. Empty parts from "a//b" are skipped, and an
    // empty relativeDir returns true without making anything.
    std::string::size_type start = 0;
    while (start < relativeDir.size()) {
        std::string::size_type end = relativeDir.find('/', start);
        if (end == std::string::npos) {
            end = relativeDir.size();
        }
        if (end > start) {
            const std::string folder = root + "/" + relativeDir.substr(0, end);
            // An existing name is accepted here, because the check below still rejects it unless
            // it resolves to a folder inside root.
            if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
                return false;
            }
            struct stat info;
            if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)
                || !isInside(root, canonicalPath(folder))) {
                return false;
            }
        }
        start = end + 1;
    }
    return true;
}

struct EntryPlan {
    zip_uint64_t index = 0;
    std::string relativePath; // "/"-separated
    bool isDirectory = false;
};

} // namespace

// Rejects an empty name, an embedded NUL, a leading slash or backslash, a drive prefix such as
// "C:x", and any part that is exactly "..". So "a/../b" is refused, while "a..b" and "./x" pass.
bool ZipArchiveExtractor::isSafeEntryName(const std::string& name)
{
    if (name.empty() || name.find('\0') != std::string::npos) {
        return false;
    }
    if (name[0] == '/' || name[0] == '\\') {
        return false;
    }
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') {
        return false;
    }
    std::string::size_type start = 0;
    // The condition "<=" also checks the empty part after a trailing separator. compare returns 0
    // only when the whole part equals "..".
    while (start <= name.size()) {
        std::string::size_type end = name.find_first_of("/\\", start);
        if (end == std::string::npos) {
            end = name.size();
        }
        if (name.compare(start, end - start, "..") == 0) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool ZipArchiveExtractor::extractArchiveToDirectory(const std::string& archivePath, std::string targetDirectory,
                                                    bool skipMetadata)
{
    return extractArchiveToDirectory(archivePath, std::move(targetDirectory), skipMetadata, Limits());
}

namespace {

// Unpacks every entry of the archive below root (an empty folder), following the plan
// that the checks of all names and declared sizes produced first.
bool unpackInto(const std::string& archivePath, const std::string& root, bool skipMetadata,
                const ZipArchiveExtractor::Limits& limits, std::vector<EntryPlan>& plan)
{
    // Returns false when an entry fails the checks, or when reading or writing fails. Files
    // written before such a failure stay in root.
    ArchivePtr archive = openArchive(archivePath);
    if (!archive) {
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    // The count includes metadata entries that will be skipped.
    if (count < 0 || static_cast<uint64_t>(count) > limits.maxEntries) {
        return false;
    }

    // Check every entry before writing anything.
    plan.clear();
    uint64_t declaredTotal = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive.get(), i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !st.name) {
            return false;
        }
        const std::string name = st.name;
        const bool isDirectory = !name.empty() && (name.back() == '/' || name.back() == '\\');
        // Metadata entries are skipped before the name checks, so an unsafe metadata name does not
        // fail the archive.
        if (skipMetadata && isMetadataEntry(name, isDirectory)) {
            continue;
        }
        if (!ZipArchiveExtractor::isSafeEntryName(name) || isSymbolicLink(archive.get(), i)) {
            return false;
        }
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            return false;
        }
        if (st.valid & ZIP_STAT_SIZE) {
            // Written as a subtraction so the sum cannot overflow. For example, a max of 100, 90
            // already declared and a size of 20 is refused because 20 > 10. Entries with no
            // declared size are limited only while writing.
            if (st.size > limits.maxEntrySize || st.size > limits.maxTotalSize - declaredTotal) {
                return false;
            }
            declaredTotal += st.size;
        }
        EntryPlan entry;
        entry.index = i;
        entry.isDirectory = isDirectory;
        entry.relativePath = name;
        // After this, the code below splits paths only on '/'.
        for (char& c : entry.relativePath) {
            if (c == '\\') {
                c = '/';
            }
        }
        while (!entry.relativePath.empty() && entry.relativePath.back() == '/') {
            entry.relativePath.pop_back();
        }
        plan.push_back(std::move(entry));
    }

    // Counts real decompressed bytes across all entries, because declared sizes may be missing or
    // differ from the data.
    uint64_t writtenTotal = 0;
    std::vector<char> buffer(kReadChunk);
    for (const EntryPlan& entry : plan) {
        if (entry.isDirectory) {
            if (!makeDirectoryInside(root, entry.relativePath)) {
                return false;
            }
            continue;
        }
        // A top-level file has an empty parent, for which no folder is made.
        const std::string::size_type slash = entry.relativePath.rfind('/');
        const std::string parent = slash == std::string::npos ? std::string() : entry.relativePath.substr(0, slash);
        if (!makeDirectoryInside(root, parent)) {
            return false;
        }
        EntryPtr source(zip_fopen_index(archive.get(), entry.index, 0));
        if (!source) {
            return false;
        }
        const std::string target = root + "/" + entry.relativePath;
        // O_NOFOLLOW: a link already sitting at the target name is not written through.
        FileDescriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (out.get() < 0) {
            return false;
        }
        uint64_t entryBytes = 0;
        bool ok = true;
        for (;;) {
            const zip_int64_t got = zip_fread(source.get(), buffer.data(), buffer.size());
            if (got < 0) {
                ok = false;
                break;
            }
            if (got == 0) {
                break;
            }
            entryBytes += static_cast<uint64_t>(got);
            writtenTotal += static_cast<uint64_t>(got);
            // Checked before the chunk is written, so no file grows past maxEntrySize.
            if (entryBytes > limits.maxEntrySize || writtenTotal > limits.maxTotalSize) {
                ok = false;
                break;
            }
            const char* data = buffer.data();
            size_t left = static_cast<size_t>(got);
            while (left > 0) {
                // write may accept fewer bytes than asked, so the loop continues from where it
                // stopped. Any error, even an interrupted call, fails the entry.
                const ssize_t written = ::write(out.get(), data, left);
                if (written < 0) {
                    ok = false;
                    break;
                }
                data += written;
                left -= static_cast<size_t>(written);
            }
            if (!ok) {
                break;
            }
        }
        // close can report write errors, so its result is checked after release stops the
        // destructor from closing a second time.
        if (::close(out.release()) != 0) {
            ok = false;
        }
        if (!ok) {
            ::unlink(target.c_str());
            return false;
        }
    }
    return true;
}

// Every folder that the planned entries need, parents before children, each once.
std::vector<std::string> foldersOf(const std::vector<EntryPlan>& plan)
{
    // "a/b/c.txt" yields "a" and then "a/b". A directory entry "a/b" yields the same two folders.
    std::vector<std::string> folders;
    std::set<std::string> seen;
    for (const EntryPlan& entry : plan) {
        const std::string::size_type slash = entry.relativePath.rfind('/');
        const std::string folder = entry.isDirectory ? entry.relativePath
            : slash == std::string::npos            ? std::string()
                                                     : entry.relativePath.substr(0, slash);
        // Each pass takes the prefix up to the next slash, and the final pass takes the whole
        // folder.
        for (std::string::size_type end = 0; end != std::string::npos && !folder.empty();) {
            end = folder.find('/', end + 1);
            const std::string prefix = folder.substr(0, end);
            if (seen.insert(prefix).second) {
                folders.push_back(prefix);
            }
        }
    }
    return folders;
}

// What a failed move into the target has to undo.
struct MoveLog {
    std::vector<std::string> createdFolders;                         // absolute
    std::vector<std::pair<std::string, std::string>> replacedFiles;  // target, set-aside copy
    std::vector<std::pair<std::string, std::string>> movedFiles;     // target, staged file

    // Undoes in reverse: moved files go back to staging, set-aside files return to their names,
    // and created folders are removed, which succeeds only when empty. Failed steps are ignored.
    void undo() const
    {
        for (auto it = movedFiles.rbegin(); it != movedFiles.rend(); ++it) {
            ::rename(it->first.c_str(), it->second.c_str());
        }
        for (auto it = replacedFiles.rbegin(); it != replacedFiles.rend(); ++it) {
            ::rename(it->second.c_str(), it->first.c_str());
        }
        for (auto it = createdFolders.rbegin(); it != createdFolders.rend(); ++it) {
            ::rmdir(it->c_str());
        }
    }
};

// Moves what was unpacked into staging over to root. Folders that exist are used as
// they are (a link among them must stay inside root); files of the same name are
// replaced, never a folder and never through a link. Everything is checked before the
// first change, and a failure while moving puts back what had been changed.
bool moveInto(const std::string& staging, const std::string& root, const std::string& setAside,
              const std::vector<EntryPlan>& plan)
{
    // The set collapses duplicate file names, and each is moved once in sorted order.
    const std::vector<std::string> folders = foldersOf(plan);
    std::set<std::string> files;
    for (const EntryPlan& entry : plan) {
        if (!entry.isDirectory) {
            files.insert(entry.relativePath);
        }
    }
    for (const std::string& folder : folders) {
        struct stat info;
        const std::string path = root + "/" + folder;
        // stat follows links, so an existing link to a folder inside root is accepted. A link
        // leading out of root, or an existing non-folder, refuses the move. A missing folder
        // passes.
        if (::stat(path.c_str(), &info) == 0
            && (!S_ISDIR(info.st_mode) || !isInside(root, canonicalPath(path)))) {
            return false;
        }
    }
    for (const std::string& file : files) {
        struct stat info;
        const std::string path = root + "/" + file;
        // lstat does not follow links, so a link or folder standing at a file's name refuses the
        // whole move.
        if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            return false;
        }
    }

    MoveLog log;
    for (const std::string& folder : folders) {
        const std::string path = root + "/" + folder;
        // Folders come parent first, so each mkdir finds its parent. Only folders made here are
        // logged, so undo removes nothing that existed before.
        if (::mkdir(path.c_str(), 0777) == 0) {
            log.createdFolders.push_back(path);
        } else if (errno != EEXIST) {
            log.undo();
            return false;
        }
    }
    size_t replaced = 0;
    for (const std::string& file : files) {
        const std::string target = root + "/" + file;
        struct stat info;
        if (::lstat(target.c_str(), &info) == 0) {
            // Copies are numbered 0, 1, 2 and so on in setAside, which lies inside root, so each
            // rename stays on one file system.
            const std::string copy = setAside + "/" + std::to_string(replaced++);
            if (::rename(target.c_str(), copy.c_str()) != 0) {
                log.undo();
                return false;
            }
            log.replacedFiles.emplace_back(target, copy);
        }
        const std::string staged = staging + "/" + file;
        if (::rename(staged.c_str(), target.c_str()) != 0) {
            log.undo();
            return false;
        }
        log.movedFiles.emplace_back(target, staged);
    }
    return true;
}

// A new, empty, hidden folder inside root; empty when none can be made.
std::string makeHiddenFolder(const std::string& root, const char* name)
{
    // mkdtemp replaces the X's in place, so it needs the writable buffer of path. It creates the
    // folder with owner-only permissions.
    std::string path = root + "/." + name + "-XXXXXX";
    if (!::mkdtemp(&path[0])) {
        return std::string();
    }
    return path;
}

} // namespace

bool ZipArchiveExtractor::extractArchiveToDirectory(const std::string& archivePath, std::string targetDirectory,
                                                    bool skipMetadata, const Limits& limits)
{
    // Creates the target and any missing parents. A nonzero result means failure.
    if (FileSystemUtils::mkpath(targetDirectory, 0777) != 0) {
        return false;
    }
    // isInside compares strings, so the root must be the resolved path.
    const std::string root = canonicalPath(targetDirectory);
    if (root.empty()) {
        return false;
    }
    // The archive is unpacked whole into a folder of its own inside the target (the same
    // file system, so that moving is renaming) and only then moved into place: an archive
    // that fails part-way leaves the target as it was.
    const std::string staging = makeHiddenFolder(root, "unpacking");
    if (staging.empty()) {
        return false;
    }
    const std::string setAside = makeHiddenFolder(root, "replaced");
    std::vector<EntryPlan> plan;
    // Steps run in order and stop at the first failure. If setAside could not be made, nothing is
    // unpacked, but staging is still removed below.
    const bool done = !setAside.empty() && unpackInto(archivePath, staging, skipMetadata, limits, plan)
        && moveInto(staging, root, setAside, plan);
    FileSystemUtils::remove_directory(staging.c_str());
    if (!setAside.empty()) {
        FileSystemUtils::remove_directory(setAside.c_str());
    }
    return done;
}

// Lists every name, including metadata and unsafe ones. On failure, names keeps what was read
// before the error.
bool ZipArchiveExtractor::listEntries(const std::string& archivePath, std::vector<std::string>& names)
{
    names.clear();
    ArchivePtr archive = openArchive(archivePath);
    if (!archive) {
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0) {
        return false;
    }
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        const char* name = zip_get_name(archive.get(), i, 0);
        if (!name) {
            return false;
        }
        names.emplace_back(name);
    }
    return true;
}

bool ZipArchiveExtractor::readEntryToMemory(const std::string& archivePath, const std::string& entryName,
                                            std::string& data, uint64_t maxSize)
{
    data.clear();
    ArchivePtr archive = openArchive(archivePath);
    if (!archive) {
        return false;
    }
    // Looks up the exact name with flags 0, which in libzip means a case-sensitive match on the
    // full path.
    const zip_int64_t index = zip_name_locate(archive.get(), entryName.c_str(), 0);
    if (index < 0) {
        return false;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0) {
        return false;
    }
    // A declared size over the limit is refused before any decompression.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > maxSize) {
        return false;
    }
    EntryPtr source(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
    if (!source) {
        return false;
    }
    // The buffer grows with the bytes that really arrive; the declared size only
    // served to refuse early.
    std::vector<char> buffer(kReadChunk);
    for (;;) {
        const zip_int64_t got = zip_fread(source.get(), buffer.data(), buffer.size());
        if (got < 0) {
            data.clear();
            return false;
        }
        if (got == 0) {
            break;
        }
        // For example, with a max of 100 KiB, 64 KiB already held and another 64 KiB read, the
        // total of 128 KiB fails. data is cleared on every failure.
        if (data.size() + static_cast<uint64_t>(got) > maxSize) {
            data.clear();
            return false;
        }
        data.append(buffer.data(), static_cast<size_t>(got));
    }
    return true;
}
