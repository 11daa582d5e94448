/*
 * Holds one SQLite connection and runs statements on it. For a file from outside, opening first
 * turns off triggers, views and the trusted schema and caps value length. It then creates a step
 * budget that every statement prepared on the connection shares. Each open reads the schema so
 * that a file that is not a database fails at once; a bounded file is also measured in pages to
 * size its budget. exec and the statements count steps per run through SqliteStepBudget::Run, and
 * a run that the budget interrupted reports the budget's message. backupToFile copies into a
 * second connection held by a local SqliteDatabase.
 */
#include "core/SqliteDatabase.h"

#include "core/SqliteStepBudget.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace MapCore {

SqliteDatabase::~SqliteDatabase()
{
    close();
}

// The source is left with no connection and no budget, so its destructor and close do nothing.
SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_busyTimeoutMs(other.m_busyTimeoutMs),
      m_budget(std::move(other.m_budget))
{
}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept
{
    // Without this check, a self-move would close the connection it is about to keep.
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_busyTimeoutMs = other.m_busyTimeoutMs;
        m_budget = std::move(other.m_budget);
    }
    return *this;
}

namespace {

// Each switch is set before the first statement reads the schema.
bool guardAgainstSchema(sqlite3* db, const SqliteDatabase::OutsideFile& outside)
{
    for (const int option : {SQLITE_DBCONFIG_ENABLE_TRIGGER, SQLITE_DBCONFIG_ENABLE_VIEW,
                             SQLITE_DBCONFIG_TRUSTED_SCHEMA}) {
        // now starts at 1. A build that neither accepts the switch nor writes back its state
        // therefore counts as not turned off, and the open fails.
        int now = 1;
        if (sqlite3_db_config(db, option, 0, &now) != SQLITE_OK || now != 0) {
            return false;
        }
    }
    // This lowers the length limit for this connection only; SQLite never lets it rise above its
    // compiled maximum.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, outside.maxValueBytes);
    return true;
}

} // namespace

SqliteStatus SqliteDatabase::open(const std::string& path, OpenMode mode, int busyTimeoutMs)
{
    return openConnection(path, mode, busyTimeoutMs, nullptr);
}

SqliteStatus SqliteDatabase::open(const std::string& path, OpenMode mode, int busyTimeoutMs,
                                  const OutsideFile& outside)
{
    return openConnection(path, mode, busyTimeoutMs, &outside);
}

SqliteStatus SqliteDatabase::openConnection(const std::string& path, OpenMode mode, int busyTimeoutMs,
                                            const OutsideFile* outside)
{
    close();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (mode == OpenMode::ReadWrite) {
        flags = SQLITE_OPEN_READWRITE;
    } else if (mode == OpenMode::ReadOnly) {
        flags = SQLITE_OPEN_READONLY;
    }
    sqlite3* db = nullptr;
    // On failure SQLite may still return a handle. That handle's message is more telling than the
    // code's fixed text, and the handle must be closed; closing null does nothing.
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        SqliteStatus status(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return status;
    }
    m_db = db;
    // Only primary codes are reported, so comparisons with SQLITE_BUSY, SQLITE_LOCKED or
    // SQLITE_INTERRUPT elsewhere match every variant.
    sqlite3_extended_result_codes(m_db, 0);
    if (outside) {
        // The guards come before the budget and before any statement. A failing guard closes the
        // connection rather than leave it open without them.
        if (!guardAgainstSchema(m_db, *outside)) {
            close();
            return SqliteStatus(SQLITE_MISUSE, "this SQLite cannot keep a database file's schema from running code");
        }
        // The budget is made before the schema read below, so that read is counted too.
        m_budget = std::make_shared<SqliteStepBudget>(m_db, outside->baseStepsPerStatement, outside->stepsPerFileByte);
    }
    // This also stores the time-out that backupToFile uses.
    setBusyTimeout(busyTimeoutMs);
    // SQLite reads the file only at the first statement; reading the schema now lets
    // a file that is not a database (or cannot be read) fail the open itself.
    const SqliteStatus check = exec("SELECT count(*) FROM sqlite_master");
    if (!check.ok()) {
        close();
        return check;
    }
    if (m_budget) {
        // The pages SQLite counts, not the file system's size: a file's header cannot
        // claim pages the file does not have, and pages of a write-ahead log count too.
        SqliteStatement pages = prepare("SELECT page_count * page_size FROM pragma_page_count, pragma_page_size");
        const SqliteStatus read = pages.step();
        if (!read.isRow()) {
            close();
            return read.ok() ? SqliteStatus(SQLITE_CORRUPT, "the file's size cannot be read") : read;
        }
        // The product is clamped at 0 before the unsigned cast, so a negative value cannot turn
        // into a huge size. For example, 100 pages of 4096 bytes give 409600.
        m_budget->setFileBytes(static_cast<uint64_t>(std::max<int64_t>(0, pages.columnInt64(0))));
    }
    return SqliteStatus::success();
}

SqliteStatus SqliteDatabase::close()
{
    if (!m_db) {
        return SqliteStatus::success();
    }
    // close_v2 defers the release until statements still alive are finalised, so a
    // forgotten statement cannot leave a dangling connection behind.
    const int rc = sqlite3_close_v2(m_db);
    // The handle is cleared even when close_v2 reports an error, so the object counts as closed
    // either way. Statements keep their own share of the budget.
    m_db = nullptr;
    m_budget.reset();
    if (rc != SQLITE_OK) {
        return SqliteStatus(rc, sqlite3_errstr(rc));
    }
    return SqliteStatus::success();
}

SqliteStatus SqliteDatabase::setBusyTimeout(int milliseconds)
{
    // The value is kept even while closed; the next open replaces it with its own argument.
    m_busyTimeoutMs = milliseconds;
    if (!m_db) {
        return SqliteStatus(SQLITE_MISUSE, "database is not open");
    }
    const int rc = sqlite3_busy_timeout(m_db, milliseconds);
    return rc == SQLITE_OK ? SqliteStatus::success() : lastError();
}

SqliteStatement SqliteDatabase::prepare(const std::string& sql) const
{
    // On a closed connection the statement is made with a null handle and records the misuse
    // itself.
    return SqliteStatement(m_db, sql, m_budget);
}

SqliteStatus SqliteDatabase::exec(const std::string& sql) const
{
    if (!m_db) {
        return SqliteStatus(SQLITE_MISUSE, "database is not open");
    }
    // As sqlite3_exec, with each statement's steps counted on their own.
    const char* next = sql.c_str();
    while (*next != '\0') {
        // The Run lasts for this statement's prepare and steps, adding them to this count.
        uint64_t steps = 0;
        const SqliteStepBudget::Run run(m_budget.get(), steps);
        sqlite3_stmt* statement = nullptr;
        const char* rest = nullptr;
        int rc = sqlite3_prepare_v2(m_db, next, -1, &statement, &rest);
        // A null statement with SQLITE_OK means the rest of the text is only blanks or comments.
        if (rc == SQLITE_OK && statement) {
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            }
            if (rc == SQLITE_DONE) {
                rc = SQLITE_OK;
            }
        }
        // The status is read before finalize, which resets the connection's error state.
        const SqliteStatus status = rc == SQLITE_OK ? SqliteStatus::success() : failure(rc, steps);
        sqlite3_finalize(statement);
        if (!status.ok()) {
            return status;
        }
        // Stops when SQLite reports no further text, or consumed none of it, which would otherwise
        // loop for ever.
        if (!rest || rest == next) {
            break;
        }
        next = rest;
    }
    return SqliteStatus::success();
}

SqliteStatus SqliteDatabase::failure(int code, uint64_t runSteps) const
{
    // Only an interrupt that the budget reports as its own for this run gets the budget's message;
    // any other interrupt keeps SQLite's.
    if (code == SQLITE_INTERRUPT && m_budget && m_budget->stopped(runSteps)) {
        return SqliteStatus(code, m_budget->message());
    }
    return SqliteStatus(code, sqlite3_errmsg(m_db));
}

uint64_t SqliteDatabase::stepsPerStatement() const
{
    return m_budget ? m_budget->steps() : 0;
}

int64_t SqliteDatabase::lastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int SqliteDatabase::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

bool SqliteDatabase::tableExists(const std::string& table) const
{
    // The name is bound, not spliced into the SQL. A failed prepare or bind reads as no such
    // table.
    SqliteStatement query = prepare("SELECT name FROM sqlite_master WHERE type='table' AND name=?1");
    if (!query.isValid() || !query.bindText(1, table).ok()) {
        return false;
    }
    return query.step().isRow();
}

SqliteStatus SqliteDatabase::backupToFile(const std::string& targetPath) const
{
    if (!m_db) {
        return SqliteStatus(SQLITE_MISUSE, "database is not open");
    }
    // Holding the target in a SqliteDatabase closes it on every return below.
    SqliteDatabase target;
    sqlite3* targetDb = nullptr;
    int rc = sqlite3_open_v2(targetPath.c_str(), &targetDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        SqliteStatus status(rc, targetDb ? sqlite3_errmsg(targetDb) : sqlite3_errstr(rc));
        sqlite3_close_v2(targetDb);
        return status;
    }
    target.m_db = targetDb;
    sqlite3_busy_timeout(targetDb, m_busyTimeoutMs);

    // A failed init leaves its error on the target connection, hence target.lastError().
    sqlite3_backup* backup = sqlite3_backup_init(targetDb, "main", m_db, "main");
    if (!backup) {
        return target.lastError();
    }
    // Copy a few pages at a time so that other connections get their turn; give up
    // when the source or the target stays locked longer than the busy time-out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_busyTimeoutMs);
    do {
        rc = sqlite3_backup_step(backup, 10);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (std::chrono::steady_clock::now() > deadline) {
                break;
            }
            sqlite3_sleep(10);
        }
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    // Finish must run on every path to free the backup, and it returns its own code, so the step's
    // result is kept apart.
    const int stepRc = rc;
    rc = sqlite3_backup_finish(backup);
    if (stepRc != SQLITE_DONE) {
        return SqliteStatus(stepRc, sqlite3_errstr(stepRc));
    }
    if (rc != SQLITE_OK) {
        return target.lastError();
    }
    // A failed close of the target is reported as the result too.
    return target.close();
}

SqliteStatus SqliteDatabase::lastError() const
{
    if (!m_db) {
        return SqliteStatus(SQLITE_MISUSE, "database is not open");
    }
    const int rc = sqlite3_errcode(m_db);
    // ROW and DONE are step outcomes, not errors.
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) {
        return SqliteStatus::success();
    }
    return SqliteStatus(rc, sqlite3_errmsg(m_db));
}

} // namespace MapCore
