/*
 * Wraps one prepared SQLite statement. Every bind and step passes its result code through record
 * into m_status, so the status describes the latest call. After a failed prepare m_stmt stays
 * null, and each later call hands back that failure. step counts the virtual machine's steps of
 * each run in m_runSteps under the shared step budget. The column readers give values only while
 * the latest step produced a row.
 */
#include "core/SqliteStatement.h"

#include "core/SqliteStepBudget.h"

#include <sqlite3.h>

#include <climits>
#include <utility>

namespace MapCore {

SqliteStatement::SqliteStatement(sqlite3* db, const std::string& sql, std::shared_ptr<SqliteStepBudget> budget)
    : m_db(db), m_budget(std::move(budget))
{
    // The statement then stays null, and every later call reports this misuse.
    if (!db) {
        m_status = SqliteStatus(SQLITE_MISUSE, "database is not open");
        return;
    }
    // SQLite takes the length as an int, so longer text is refused rather than cut short by the
    // cast.
    if (sql.size() > static_cast<size_t>(INT_MAX)) {
        m_status = SqliteStatus(SQLITE_TOOBIG, sqlite3_errstr(SQLITE_TOOBIG));
        return;
    }
    // Preparing reads the schema the first time, which runs statements of SQLite's own.
    int rc = SQLITE_OK;
    {
        // The prepare's steps go into m_runSteps; the first step starts a run and clears them
        // again.
        const SqliteStepBudget::Run run(m_budget.get(), m_runSteps);
        rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &m_stmt, nullptr);
    }
    if (rc != SQLITE_OK) {
        // The code is recorded before finalize so that the message is the prepare's own.
        record(rc);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    } else if (!m_stmt) {
        // Only blanks or a comment: nothing to run.
        m_status = SqliteStatus(SQLITE_MISUSE, "no statement in the text");
    }
}

SqliteStatement::~SqliteStatement()
{
    finalize();
}

// The source keeps no handle, so its destructor finalises nothing.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_stmt(std::exchange(other.m_stmt, nullptr)),
      m_status(std::move(other.m_status)), m_budget(std::move(other.m_budget)), m_runSteps(other.m_runSteps)
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    if (this != &other) {
        finalize();
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_status = std::move(other.m_status);
        m_budget = std::move(other.m_budget);
        m_runSteps = other.m_runSteps;
    }
    return *this;
}

void SqliteStatement::finalize()
{
    if (m_stmt) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

SqliteStatus SqliteStatement::record(int code)
{
    // Success codes are kept in the status so that isRow and the column readers can tell a row
    // from the end.
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE) {
        m_status = SqliteStatus(code, std::string());
    } else if (code == SQLITE_INTERRUPT && m_budget && m_budget->stopped(m_runSteps)) {
        m_status = SqliteStatus(code, m_budget->message());
    } else {
        // The connection's message is more telling than the code's fixed text.
        m_status = SqliteStatus(code, m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code));
    }
    return m_status;
}

SqliteStatus SqliteStatement::bindText(int index, const std::string& value)
{
    if (!m_stmt) {
        return m_status;
    }
    if (value.size() > static_cast<size_t>(INT_MAX)) {
        return record(SQLITE_TOOBIG);
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may end right after the
    // call.
    return record(sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
}

SqliteStatus SqliteStatement::bindInt64(int index, int64_t value)
{
    if (!m_stmt) {
        return m_status;
    }
    return record(sqlite3_bind_int64(m_stmt, index, static_cast<sqlite3_int64>(value)));
}

SqliteStatus SqliteStatement::bindDouble(int index, double value)
{
    if (!m_stmt) {
        return m_status;
    }
    return record(sqlite3_bind_double(m_stmt, index, value));
}

SqliteStatus SqliteStatement::bindBlob(int index, const void* data, size_t size)
{
    if (!m_stmt) {
        return m_status;
    }
    if (size > static_cast<size_t>(INT_MAX)) {
        return record(SQLITE_TOOBIG);
    }
    if (size == 0) {
        // A zero-length blob, not NULL.
        return record(sqlite3_bind_zeroblob(m_stmt, index, 0));
    }
    return record(sqlite3_bind_blob(m_stmt, index, data, static_cast<int>(size), SQLITE_TRANSIENT));
}

SqliteStatus SqliteStatement::bindNull(int index)
{
    if (!m_stmt) {
        return m_status;
    }
    return record(sqlite3_bind_null(m_stmt, index));
}

int SqliteStatement::parameterIndex(const std::string& name) const
{
    // The name includes its prefix, such as :name; the result is 0 when no parameter has it.
    return m_stmt ? sqlite3_bind_parameter_index(m_stmt, name.c_str()) : 0;
}

int SqliteStatement::parameterCount() const
{
    return m_stmt ? sqlite3_bind_parameter_count(m_stmt) : 0;
}

SqliteStatus SqliteStatement::step()
{
    if (!m_stmt) {
        // A failed prepare gives its own failure again; otherwise the missing statement is a
        // misuse.
        return m_status.ok() ? SqliteStatus(SQLITE_MISUSE, "statement is not prepared") : m_status;
    }
    // Not busy means a new run: before the first step, after SQLITE_DONE, or after reset.
    if (!sqlite3_stmt_busy(m_stmt)) {
        // A step budget (SqliteStepBudget) counts one run of a statement; SQLite's own
        // count, which tells when the budget is asked, would go on over every run of a
        // statement used again.
        sqlite3_stmt_status(m_stmt, SQLITE_STMTSTATUS_VM_STEP, 1);
        // The third argument of 1 above also zeroes SQLite's own counter, so both counts start
        // together.
        m_runSteps = 0;
    }
    const SqliteStepBudget::Run run(m_budget.get(), m_runSteps);
    return record(sqlite3_step(m_stmt));
}

SqliteStatus SqliteStatement::execute()
{
    // Steps until the run stops producing rows, discarding them. The result is the SQLITE_DONE
    // status on success, or else the first failure.
    SqliteStatus status = step();
    while (status.isRow()) {
        status = step();
    }
    return status;
}

SqliteStatus SqliteStatement::reset()
{
    if (!m_stmt) {
        return m_status;
    }
    // reset repeats the error of the last step; the reset itself has worked.
    sqlite3_reset(m_stmt);
    m_status = SqliteStatus::success();
    return m_status;
}

int SqliteStatement::columnCount() const
{
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

bool SqliteStatement::hasColumn(int column) const
{
    // sqlite3_data_count is 0 unless a row is current. The status check keeps readers off a stale
    // row after a failed call.
    return m_stmt && m_status.isRow() && column >= 0 && column < sqlite3_data_count(m_stmt);
}

std::string SqliteStatement::columnName(int column) const
{
    // Names come from the prepared statement, so they are available before any step.
    if (!m_stmt || column < 0 || column >= sqlite3_column_count(m_stmt)) {
        return std::string();
    }
    const char* name = sqlite3_column_name(m_stmt, column);
    return name ? std::string(name) : std::string();
}

int SqliteStatement::columnType(int column) const
{
    return hasColumn(column) ? sqlite3_column_type(m_stmt, column) : SQLITE_NULL;
}

bool SqliteStatement::isNull(int column) const
{
    return columnType(column) == SQLITE_NULL;
}

int SqliteStatement::columnInt(int column, int defaultValue) const
{
    // NULL, a missing row or a bad index give the default. Values of other types are converted by
    // SQLite, so the text '12' reads as 12.
    return isNull(column) ? defaultValue : sqlite3_column_int(m_stmt, column);
}

int64_t SqliteStatement::columnInt64(int column, int64_t defaultValue) const
{
    return isNull(column) ? defaultValue : static_cast<int64_t>(sqlite3_column_int64(m_stmt, column));
}

double SqliteStatement::columnDouble(int column, double defaultValue) const
{
    return isNull(column) ? defaultValue : sqlite3_column_double(m_stmt, column);
}

std::string SqliteStatement::columnText(int column, const std::string& defaultValue) const
{
    if (isNull(column)) {
        return defaultValue;
    }
    const unsigned char* text = sqlite3_column_text(m_stmt, column);
    // The size is asked for after the text, as SQLite requires, so that it measures the converted
    // text.
    const int size = sqlite3_column_bytes(m_stmt, column);
    // Empty text gives an empty string, not the default, which only NULL gets.
    if (!text || size <= 0) {
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
}

std::vector<unsigned char> SqliteStatement::columnBlob(int column) const
{
    if (isNull(column)) {
        return {};
    }
    const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(m_stmt, column));
    const int size = sqlite3_column_bytes(m_stmt, column);
    if (!data || size <= 0) {
        return {};
    }
    // The bytes are copied because SQLite's pointer lasts only until the next step, reset or
    // finalize.
    return std::vector<unsigned char>(data, data + size);
}

} // namespace MapCore
