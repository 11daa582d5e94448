#include "core/SqliteTransaction.h"

#include "core/SqliteDatabase.h"

#include <sqlite3.h>

namespace MapCore {

SqliteTransaction::SqliteTransaction(SqliteDatabase& db) : m_db(db)
{
}

SqliteTransaction::~SqliteTransaction()
{
    if (m_active) {
        rollback();
    }
}

SqliteStatus SqliteTransaction::begin(Mode mode)
{
    if (m_active) {
        return SqliteStatus(SQLITE_MISUSE, "transaction already begun");
    }
    const char* sql = "BEGIN DEFERRED TRANSACTION";
    if (mode == Mode::Immediate) {
        sql = "BEGIN IMMEDIATE TRANSACTION";
    } else if (mode == Mode::Exclusive) {
        sql = "BEGIN EXCLUSIVE TRANSACTION";
    }
    SqliteStatus status = m_db.exec(sql);
    m_active = status.ok();
    return status;
}

SqliteStatus SqliteTransaction::commit()
{
    if (!m_active) {
        return SqliteStatus(SQLITE_MISUSE, "no transaction to commit");
    }
    SqliteStatus status = m_db.exec("COMMIT TRANSACTION");
    // A commit that failed on a lock leaves the transaction open; the destructor or
    // the caller then rolls it back.
    m_active = !status.ok() && m_db.handle() && sqlite3_get_autocommit(m_db.handle()) == 0;
    return status;
}

SqliteStatus SqliteTransaction::rollback()
{
    if (!m_active) {
        return SqliteStatus(SQLITE_MISUSE, "no transaction to roll back");
    }
    m_active = false;
    if (m_db.handle() && sqlite3_get_autocommit(m_db.handle()) != 0) {
        // SQLite has already rolled back after an error such as a full disk.
        return SqliteStatus::success();
    }
    return m_db.exec("ROLLBACK TRANSACTION");
}

} // namespace MapCore
