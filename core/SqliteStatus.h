#pragma once

#include <string>

namespace MapCore {

// Outcome of an SQLite call: the result code and, on failure, SQLite's message.
// SQLITE_ROW and SQLITE_DONE count as success.
class SqliteStatus {
public:
    SqliteStatus() = default;
    SqliteStatus(int code, std::string message);

    static SqliteStatus success();

    bool ok() const;
    bool isRow() const;
    bool isDone() const;
    explicit operator bool() const { return ok(); }

    int code() const { return m_code; }
    // Empty on success; otherwise SQLite's description of the failure.
    const std::string& message() const { return m_message; }

private:
    int m_code = 0;
    std::string m_message;
};

} // namespace MapCore
