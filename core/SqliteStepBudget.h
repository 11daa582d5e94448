#pragma once

#include <cstdint>
#include <string>

struct sqlite3;

namespace MapCore {

// The steps of SQLite's virtual machine that one statement on a connection to a file from
// outside may take, from its start to its end, all its rows together: a fixed part, and a
// part for each byte of the file. Any reading of the whole file, or building an index over
// one of its tables, takes a few steps per row and at most about one per byte, so a file's
// own work always fits; what no file of its size can need does not: an endless or
// recursive query, or a broken tree of pages that names the same pages again and again and
// so yields rows without end.
//
// SqliteDatabase makes one per connection and shares it with the connection's statements;
// each run of a statement (and each preparation, and each statement of exec) counts on its
// own inside a Run. Past the budget the statement fails as interrupted, and message() says
// which bound stopped it.
class SqliteStepBudget {
public:
    // Installs itself as the connection's progress handler; the file counts as empty until
    // setFileBytes.
    SqliteStepBudget(sqlite3* db, uint64_t baseSteps, uint64_t stepsPerFileByte);
    SqliteStepBudget(const SqliteStepBudget&) = delete;
    SqliteStepBudget& operator=(const SqliteStepBudget&) = delete;

    // The size of the file whose statements this bounds (its pages).
    void setFileBytes(uint64_t bytes);
    // Steps one statement may take.
    uint64_t steps() const { return m_steps; }
    // Whether a run that counted these steps was stopped by the budget.
    bool stopped(uint64_t runSteps) const { return runSteps >= m_steps; }
    // What the user is told about a statement stopped by the budget: the bound and the
    // file size it was sized from.
    std::string message() const;

    // Counts the steps SQLite takes while it lives into `steps`, which the caller keeps for
    // one run of a statement. A null budget counts nothing.
    class Run {
    public:
        Run(SqliteStepBudget* budget, uint64_t& steps);
        ~Run();
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

    private:
        SqliteStepBudget* m_budget;
        uint64_t* m_previous;
    };

private:
    static int onProgress(void* budget);

    sqlite3* m_db;
    uint64_t m_baseSteps;
    uint64_t m_stepsPerFileByte;
    uint64_t m_fileBytes = 0;
    uint64_t m_steps = 0;
    // How many steps pass between two calls of the handler.
    int m_interval = 1;
    // Where the steps of the run under way go; steps taken outside any run count together
    // in m_unaccounted, which is never reset.
    uint64_t* m_current = nullptr;
    uint64_t m_unaccounted = 0;
};

} // namespace MapCore
