/*
 * Wraps an SQLite result code and message; ok() counts SQLITE_OK, SQLITE_ROW and SQLITE_DONE as
 * success, while isRow() and isDone() tell a row from the end.
 */
#include "core/SqliteStatus.h"

#include <sqlite3.h>

#include <utility>

namespace MapCore {

SqliteStatus::SqliteStatus(int code, std::string message) : m_code(code), m_message(std::move(message))
{
}

SqliteStatus SqliteStatus::success()
{
    // The default code 0 is SQLITE_OK with an empty message.
    return SqliteStatus();
}

bool SqliteStatus::ok() const
{
    return m_code == SQLITE_OK || m_code == SQLITE_ROW || m_code == SQLITE_DONE;
}

bool SqliteStatus::isRow() const
{
    return m_code == SQLITE_ROW;
}

bool SqliteStatus::isDone() const
{
    return m_code == SQLITE_DONE;
}

} // namespace MapCore
