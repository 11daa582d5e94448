#pragma once

#include "core/SqliteStatus.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace MapCore {

class SqliteStepBudget;

// A prepared statement with bound parameters. Parameter and column numbers follow
// SQLite: parameters count from 1, columns from 0. Move-only; finalised on destruction.
class SqliteStatement {
public:
    SqliteStatement() = default;
    // Prepares the first statement of the text on the connection, whose statements keep
    // the step budget when one is given.
    SqliteStatement(sqlite3* db, const std::string& sql, std::shared_ptr<SqliteStepBudget> budget = nullptr);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Whether preparing succeeded; status() says why not.
    bool isValid() const { return m_stmt != nullptr; }
    // Outcome of the latest prepare, bind or step.
    const SqliteStatus& status() const { return m_status; }

    SqliteStatus bindText(int index, const std::string& value);
    SqliteStatus bindInt64(int index, int64_t value);
    SqliteStatus bindDouble(int index, double value);
    SqliteStatus bindBlob(int index, const void* data, size_t size);
    SqliteStatus bindNull(int index);
    // 0 when the statement has no parameter of that name (":name", "@name", "$name").
    int parameterIndex(const std::string& name) const;
    int parameterCount() const;

    // One step: isRow() while a row is there, isDone() at the end, else an error. The
    // first step of a run starts the run's step count afresh; a run stopped by the step
    // budget fails with a message that names it.
    SqliteStatus step();
    // Steps until the end; for statements that change rather than read.
    SqliteStatus execute();
    // Makes the statement runnable again; the bindings stay.
    SqliteStatus reset();
    void finalize();

    int columnCount() const;
    std::string columnName(int column) const;
    bool isNull(int column) const;
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int columnType(int column) const;
    // Column values of the current row; a NULL column gives the default.
    int columnInt(int column, int defaultValue = 0) const;
    int64_t columnInt64(int column, int64_t defaultValue = 0) const;
    double columnDouble(int column, double defaultValue = 0.0) const;
    std::string columnText(int column, const std::string& defaultValue = std::string()) const;
    std::vector<unsigned char> columnBlob(int column) const;

private:
    SqliteStatus record(int code);
    bool hasColumn(int column) const;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    SqliteStatus m_status;
    // Kept alive with the statement: its steps may run after the connection was closed.
    std::shared_ptr<SqliteStepBudget> m_budget;
    // Steps of the current run (or of preparing).
    uint64_t m_runSteps = 0;
};

} // namespace MapCore
