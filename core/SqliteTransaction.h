#pragma once

#include "core/SqliteStatus.h"

namespace MapCore {

class SqliteDatabase;

// A transaction that rolls back unless committed. The database must outlive it.
class SqliteTransaction {
public:
    enum class Mode { Deferred, Immediate, Exclusive };

    explicit SqliteTransaction(SqliteDatabase& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    SqliteStatus begin(Mode mode = Mode::Deferred);
    SqliteStatus commit();
    SqliteStatus rollback();
    bool isActive() const { return m_active; }

private:
    SqliteDatabase& m_db;
    bool m_active = false;
};

} // namespace MapCore
