#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

// Writes small ZIP archives byte by byte, including the malformed ones that a normal
// archiver refuses to make: hostile names, symbolic-link entries and size fields that
// lie about the data.
class ZipFixtureWriter {
public:
    struct Entry {
        std::string name;           // written as is (may hold "..", "\\", NUL, ...)
        std::string data;           // the bytes that unpack from the entry
        bool deflate = false;       // method 8 (stored deflate blocks) instead of method 0
        uint32_t unixMode = 0;      // e.g. S_IFLNK | 0777; 0 leaves the attributes empty
        int64_t declaredSize = -1;  // uncompressed size to claim; -1 = the real size
        bool wrongChecksum = false; // a CRC-32 that the data does not have
    };

    void addFile(const std::string& name, const std::string& data);
    void addDirectory(const std::string& name);
    void addEntry(const Entry& entry);

    // The archive as bytes, and written to a file (false when the file cannot be made).
    std::string bytes() const;
    bool writeTo(const std::string& path) const;

private:
    std::vector<Entry> m_entries;
};

} // namespace TestSupport
