#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads ZIP archives (KMZ tracks, render style packages). Archives come from outside,
// so every entry name is checked before anything is written, nothing is ever written
// outside the target directory, and sizes are capped by what is actually unpacked,
// never trusted from the archive's own size fields.
class ZipArchiveExtractor {
public:
    struct Limits {
        uint64_t maxEntries = 65536;
        uint64_t maxEntrySize = 1024ull * 1024 * 1024;     // 1 GiB
        uint64_t maxTotalSize = 4ull * 1024 * 1024 * 1024; // 4 GiB
    };

    // Largest entry that readEntryToMemory accepts unless the caller asks for less.
    static constexpr uint64_t kMaxInMemoryEntrySize = 256ull * 1024 * 1024;

    ZipArchiveExtractor() = default;

    // Unpacks the whole archive below targetDirectory, creating it and every folder an
    // entry needs; files of the same name are replaced. With skipMetadata, "__MACOSX"
    // folders and top-level dot files are passed over. All or nothing: the archive is
    // unpacked into a hidden folder inside the target first and moved into place only
    // when every entry came out, so false (the archive cannot be read, an entry is unsafe
    // (see isSafeEntryName, symbolic links), a limit is exceeded, or an entry would
    // replace a folder or a link) leaves the target as it was.
    static bool extractArchiveToDirectory(const std::string& archivePath, std::string targetDirectory,
                                          bool skipMetadata);
    static bool extractArchiveToDirectory(const std::string& archivePath, std::string targetDirectory,
                                          bool skipMetadata, const Limits& limits);

    // Names of all entries in archive order (folders end with "/"), replacing the
    // vector's content.
    static bool listEntries(const std::string& archivePath, std::vector<std::string>& names);

    // Unpacks one entry, found by its exact name, into memory. Fails when the entry is
    // missing, unreadable, encrypted or larger than maxSize bytes (checked against the
    // declared size first and against the bytes unpacked as they arrive).
    static bool readEntryToMemory(const std::string& archivePath, const std::string& entryName,
                                  std::string& data, uint64_t maxSize = kMaxInMemoryEntrySize);

    // A relative path of plain components: not empty, no NUL, not absolute ("/", "\\",
    // "C:"), and no ".." component with "/" or "\\" as separators.
    static bool isSafeEntryName(const std::string& name);
};
