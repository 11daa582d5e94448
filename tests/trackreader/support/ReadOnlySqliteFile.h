#pragma once

#include <string>

namespace TestSupport {

// Makes one database file read-only for this process while the object lives, as a file
// of another user's or on a read-only share is: SQLite opens it for reading only, and
// every write fails with SQLITE_READONLY. The file's mode is set to 0444 as well; where
// that is enough (not for root), SQLite finds it so by itself, otherwise an SQLite file
// layer made the default opens the file as SQLite does when the system refuses writing.
class ReadOnlySqliteFile {
public:
    explicit ReadOnlySqliteFile(const std::string& path);
    ~ReadOnlySqliteFile();
    ReadOnlySqliteFile(const ReadOnlySqliteFile&) = delete;
    ReadOnlySqliteFile& operator=(const ReadOnlySqliteFile&) = delete;

    bool isReadOnly() const { return m_readOnly; }

private:
    std::string m_path;
    bool m_readOnly = false;
    bool m_layered = false;
};

} // namespace TestSupport
