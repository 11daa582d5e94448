#pragma once

#include "core/SqliteStatement.h"
#include "core/SqliteStatus.h"

#include <cstdint>
#include <memory>
#include <string>

struct sqlite3;

namespace MapCore {

class SqliteStepBudget;

// One connection to an SQLite database file. Move-only; closes on destruction.
// Statements made from it may outlive it: the connection is then released when the
// last of them is finalised.
class SqliteDatabase {
public:
    enum class OpenMode { ReadWriteCreate, ReadWrite, ReadOnly };

    // Waiting for another process's lock this long before a statement fails.
    static constexpr int DEFAULT_BUSY_TIMEOUT_MS = 120000;

    // Bounds for a database file from outside, one another program (or anybody) wrote.
    struct OutsideFile {
        // Longest text, blob or row a statement may read or write; past it the statement
        // fails as too big.
        int maxValueBytes;
        // Most steps of SQLite's virtual machine one statement may take from its start to
        // its end, all its rows together, whatever the file's size (SqliteStepBudget) ...
        uint64_t baseStepsPerStatement;
        // ... and this many more for each byte of the file as it is opened. Past them the
        // statement fails, with a message that names the bound.
        uint64_t stepsPerFileByte = 0;
    };

    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Opens (and with ReadWriteCreate creates) the file and sets the busy time-out.
    // A file that is not an SQLite database fails here rather than at the first
    // statement. An empty path gives a private temporary database.
    SqliteStatus open(const std::string& path, OpenMode mode = OpenMode::ReadWriteCreate,
                      int busyTimeoutMs = DEFAULT_BUSY_TIMEOUT_MS);
    // The same for a file from outside. Its schema is the file's own, so this program's
    // statements would otherwise run whatever it stores: triggers do not fire, views
    // cannot be read, functions in the schema (defaults, checks, generated columns,
    // index expressions) run only where SQLite deems them harmless, and every statement
    // stays within the bounds.
    SqliteStatus open(const std::string& path, OpenMode mode, int busyTimeoutMs, const OutsideFile& outside);
    SqliteStatus close();
    bool isOpen() const { return m_db != nullptr; }

    SqliteStatus setBusyTimeout(int milliseconds);

    // Prepares the first statement of the text; check the statement's status().
    SqliteStatement prepare(const std::string& sql) const;
    // Runs every statement of the text (no parameters, rows are discarded).
    SqliteStatus exec(const std::string& sql) const;

    // Steps one statement may take on this connection; 0 when it is not bounded (a file
    // of the program's own).
    uint64_t stepsPerStatement() const;

    // Row id of the last successful insert on this connection (0 when none).
    int64_t lastInsertRowId() const;
    // Rows changed by the last finished INSERT, UPDATE or DELETE.
    int changes() const;
    bool tableExists(const std::string& table) const;

    // Copies the whole main database into the file at the target path with SQLite's
    // online backup, replacing what the target held.
    SqliteStatus backupToFile(const std::string& targetPath) const;

    // The connection's latest error as a status.
    SqliteStatus lastError() const;
    sqlite3* handle() const { return m_db; }

private:
    SqliteStatus openConnection(const std::string& path, OpenMode mode, int busyTimeoutMs, const OutsideFile* outside);

    // The failure of the statement that ended with this code, named by the step budget
    // when that stopped it.
    SqliteStatus failure(int code, uint64_t runSteps) const;

    sqlite3* m_db = nullptr;
    int m_busyTimeoutMs = DEFAULT_BUSY_TIMEOUT_MS;
    // Shared with the statements, which may outlive the connection.
    std::shared_ptr<SqliteStepBudget> m_budget;
};

} // namespace MapCore
