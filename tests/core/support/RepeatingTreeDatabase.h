#pragma once

#include <cstddef>
#include <string>

namespace TestSupport {

// A broken database, as a damaged or hostile file may be: each page of one table's tree
// above the rows names one and the same page below `fanOut` times, so that a scan of the
// table yields its first rows over and over: a small file gives hundreds of millions of
// rows.
class RepeatingTreeDatabase {
public:
    // Makes the file with pages of pageSize bytes and runs `schemaAndRows`, which must
    // make the table and give it rows enough for a tree of at least three levels; then
    // rewrites the tree. fanOut may be at most a sixth of pageSize, the most cells SQLite
    // lets a page hold. False when the file cannot be made or its tree has fewer levels.
    static bool write(const std::string& path, const std::string& table, const std::string& schemaAndRows,
                      std::size_t pageSize, unsigned fanOut);
};

} // namespace TestSupport
