/*
 * Tests the SQLite wrapper. SqliteDatabase opens or creates a file, runs SQL, prepares statements
 * and makes backups; SqliteStatement binds parameters, steps and reads typed columns, and can
 * outlive the connection that prepared it; SqliteTransaction begins, commits or rolls back, and
 * rolls back when it leaves scope uncommitted. Calls report through a SqliteStatus carrying
 * SQLite's result code and message. A database opened with OutsideFile limits runs none of its
 * schema's code and bounds value lengths and steps per statement. Each test works in its own
 * mkdtemp directory, which TearDown removes.
 */
#include "core/SqliteDatabase.h"
#include "core/SqliteStatement.h"
#include "core/SqliteTransaction.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>

using MapCore::SqliteDatabase;
using MapCore::SqliteStatement;
using MapCore::SqliteStatus;
using MapCore::SqliteTransaction;

namespace {

class SqliteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/tesselin-sqlite-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
};

TEST_F(SqliteTest, BoundValuesComeBackWithTheirTypes)
{
    SqliteDatabase db;
    ASSERT_TRUE(db.open(path("t.db")).ok());
    ASSERT_TRUE(db.exec("CREATE TABLE t (v)").ok());

    // Nine bytes with an embedded NUL, quotes, a printf directive and a backslash: the bound
    // length must come from the string, and nothing may be formatted or escaped on the way.
    const std::string textWithNul("a\0b\"'%s\\", 9);
    const unsigned char bytes[] = {0, 1, 2, 255};
    struct Case {
        const char* name;
        std::function<SqliteStatus(SqliteStatement&)> bind;
        int type;
        std::function<void(const SqliteStatement&)> check;
    };
    // Each case binds ?1, and the test then checks the type SQLite stored and the value read back.
    const std::vector<Case> cases = {
        {"text", [&](SqliteStatement& s) { return s.bindText(1, textWithNul); }, SQLITE_TEXT,
         [&](const SqliteStatement& s) { EXPECT_EQ(s.columnText(0), textWithNul); }},
        {"non-Latin text", [](SqliteStatement& s) { return s.bindText(1, "Zürich – 東京"); }, SQLITE_TEXT,
         [](const SqliteStatement& s) { EXPECT_EQ(s.columnText(0), "Zürich – 東京"); }},
        {"int64", [](SqliteStatement& s) { return s.bindInt64(1, std::numeric_limits<int64_t>::min()); },
         SQLITE_INTEGER,
         [](const SqliteStatement& s) { EXPECT_EQ(s.columnInt64(0), std::numeric_limits<int64_t>::min()); }},
        {"double", [](SqliteStatement& s) { return s.bindDouble(1, 47.123456789); }, SQLITE_FLOAT,
         [](const SqliteStatement& s) { EXPECT_EQ(s.columnDouble(0), 47.123456789); }},
        {"blob", [&](SqliteStatement& s) { return s.bindBlob(1, bytes, sizeof bytes); }, SQLITE_BLOB,
         [&](const SqliteStatement& s) {
             EXPECT_EQ(s.columnBlob(0), std::vector<unsigned char>(bytes, bytes + sizeof bytes));
         }},
        {"empty blob", [](SqliteStatement& s) { return s.bindBlob(1, nullptr, 0); }, SQLITE_BLOB,
         [](const SqliteStatement& s) { EXPECT_TRUE(s.columnBlob(0).empty()); }},
        {"null", [](SqliteStatement& s) { return s.bindNull(1); }, SQLITE_NULL,
         [](const SqliteStatement& s) {
             EXPECT_TRUE(s.isNull(0));
             EXPECT_EQ(s.columnInt(0, 7), 7);
             EXPECT_EQ(s.columnInt64(0, -8), -8);
             EXPECT_EQ(s.columnDouble(0, 1.5), 1.5);
             EXPECT_EQ(s.columnText(0, "none"), "none");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is emptied for each case so the SELECT sees exactly one row.
        ASSERT_TRUE(db.exec("DELETE FROM t").ok());
        SqliteStatement insert = db.prepare("INSERT INTO t (v) VALUES (?1)");
        ASSERT_TRUE(insert.isValid()) << insert.status().message();
        ASSERT_TRUE(c.bind(insert).ok());
        ASSERT_TRUE(insert.execute().isDone());
        EXPECT_EQ(db.changes(), 1);

        SqliteStatement query = db.prepare("SELECT v FROM t");
        ASSERT_TRUE(query.step().isRow());
        EXPECT_EQ(query.columnType(0), c.type);
        c.check(query);
        EXPECT_TRUE(query.step().isDone());
        // After the end there is no row to read from.
        EXPECT_TRUE(query.isNull(0));
    }
}

TEST_F(SqliteTest, ParametersByNameAndReuseAfterReset)
{
    SqliteDatabase db;
    ASSERT_TRUE(db.open("").ok()); // private temporary database
    ASSERT_TRUE(db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, a INTEGER, b TEXT)").ok());
    SqliteStatement insert = db.prepare("INSERT INTO t (a, b) VALUES (:a, :b)");
    ASSERT_EQ(insert.parameterCount(), 2);
    // Named parameters are numbered from 1 in order of appearance; an unknown name gives 0.
    ASSERT_EQ(insert.parameterIndex(":b"), 2);
    EXPECT_EQ(insert.parameterIndex(":missing"), 0);
    for (int i = 0; i < 3; ++i) {
        // Reset before rebinding so that the statement can execute again after its previous run.
        insert.reset();
        insert.bindInt64(insert.parameterIndex(":a"), i);
        insert.bindText(insert.parameterIndex(":b"), "row" + std::to_string(i));
        ASSERT_TRUE(insert.execute().ok());
        // INTEGER PRIMARY KEY on an empty table hands out the row ids 1, 2 and 3.
        EXPECT_EQ(db.lastInsertRowId(), i + 1);
    }
    SqliteStatement query = db.prepare("SELECT a, b FROM t ORDER BY id");
    EXPECT_EQ(query.columnCount(), 2);
    EXPECT_EQ(query.columnName(1), "b");
    int rows = 0;
    while (query.step().isRow()) {
        EXPECT_EQ(query.columnInt(0), rows);
        EXPECT_EQ(query.columnText(1), "row" + std::to_string(rows));
        ++rows;
    }
    EXPECT_EQ(rows, 3);
    // After the loop ends on done, the statement's status still reports done.
    EXPECT_TRUE(query.status().isDone());
}

TEST_F(SqliteTest, FailuresAreReturnedWithSqliteMessages)
{
    SqliteDatabase db;
    ASSERT_TRUE(db.open(path("e.db")).ok());
    ASSERT_TRUE(db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT NOT NULL)").ok());

    // A failed prepare leaves an invalid statement holding SQLite's code and message; step and
    // bind on it then fail as well.
    SqliteStatement bad = db.prepare("SELEC nothing");
    EXPECT_FALSE(bad.isValid());
    EXPECT_EQ(bad.status().code(), SQLITE_ERROR);
    EXPECT_NE(bad.status().message().find("syntax error"), std::string::npos) << bad.status().message();
    EXPECT_FALSE(bad.step().ok());
    EXPECT_FALSE(bad.bindInt64(1, 1).ok());

    SqliteStatement missing = db.prepare("SELECT * FROM nosuchtable");
    EXPECT_NE(missing.status().message().find("no such table"), std::string::npos);

    SqliteStatement insert = db.prepare("INSERT INTO t (v) VALUES (?1)");
    insert.bindNull(1);
    const SqliteStatus failed = insert.execute();
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.code(), SQLITE_CONSTRAINT);
    EXPECT_NE(failed.message().find("NOT NULL"), std::string::npos) << failed.message();
    EXPECT_EQ(db.lastInsertRowId(), 0); // no row id from a failed insert
    EXPECT_FALSE(insert.bindText(5, "x").ok()); // out of range

    const SqliteStatus execFailed = db.exec("INSERT INTO nosuchtable VALUES (1)");
    EXPECT_FALSE(execFailed.ok());
    EXPECT_NE(execFailed.message().find("no such table"), std::string::npos);

    // A database that was never opened refuses exec and prepare, and tableExists reports false.
    SqliteDatabase closed;
    EXPECT_FALSE(closed.exec("SELECT 1").ok());
    EXPECT_FALSE(closed.prepare("SELECT 1").isValid());
    EXPECT_FALSE(closed.tableExists("t"));
}

TEST_F(SqliteTest, OpeningFilesThatAreNoDatabaseOrMissingFails)
{
    {
        std::ofstream out(path("text.db"));
        out << "This is a plain text file and certainly no SQLite database at all.\n";
    }
    std::ofstream(path("empty.db")).close();
    struct Case {
        std::string file;
        SqliteDatabase::OpenMode mode;
        bool opens;
        int code;
    };
    // Plain text is refused as not a database even read-only; an empty file opens as a new empty
    // database; a read-only open of a missing file, or any open in a missing directory, gives
    // SQLITE_CANTOPEN.
    const Case cases[] = {
        {path("text.db"), SqliteDatabase::OpenMode::ReadWriteCreate, false, SQLITE_NOTADB},
        {path("text.db"), SqliteDatabase::OpenMode::ReadOnly, false, SQLITE_NOTADB},
        {path("empty.db"), SqliteDatabase::OpenMode::ReadWriteCreate, true, SQLITE_OK},
        {path("new.db"), SqliteDatabase::OpenMode::ReadWriteCreate, true, SQLITE_OK},
        {path("absent.db"), SqliteDatabase::OpenMode::ReadOnly, false, SQLITE_CANTOPEN},
        {path("no/such/dir.db"), SqliteDatabase::OpenMode::ReadWriteCreate, false, SQLITE_CANTOPEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SqliteDatabase db;
        const SqliteStatus status = db.open(c.file, c.mode);
        EXPECT_EQ(status.ok(), c.opens) << status.message();
        EXPECT_EQ(status.code(), c.code);
        EXPECT_EQ(db.isOpen(), c.opens);
        if (!c.opens) {
            EXPECT_FALSE(status.message().empty());
        }
    }
    // The failed read-only open must not have created the file.
    EXPECT_EQ(access(path("absent.db").c_str(), F_OK), -1);
}

TEST_F(SqliteTest, LockedDatabaseFailsAfterTheBusyTimeout)
{
    SqliteDatabase holder;
    ASSERT_TRUE(holder.open(path("l.db")).ok());
    ASSERT_TRUE(holder.exec("CREATE TABLE t (v)").ok());
    // The exclusive transaction holds the lock that the second connection runs into.
    SqliteTransaction lock(holder);
    ASSERT_TRUE(lock.begin(SqliteTransaction::Mode::Exclusive).ok());

    SqliteDatabase other;
    // The last argument is the busy timeout, 50 here; the open itself fails with SQLITE_BUSY once
    // that wait runs out.
    const SqliteStatus opened = other.open(path("l.db"), SqliteDatabase::OpenMode::ReadWriteCreate, 50);
    EXPECT_FALSE(opened.ok());
    EXPECT_EQ(opened.code(), SQLITE_BUSY);
    EXPECT_NE(opened.message().find("locked"), std::string::npos) << opened.message();

    // Once the commit releases the lock, the same open succeeds.
    ASSERT_TRUE(lock.commit().ok());
    EXPECT_TRUE(other.open(path("l.db"), SqliteDatabase::OpenMode::ReadWriteCreate, 50).ok());
}

TEST_F(SqliteTest, TransactionsCommitOrRollBack)
{
    SqliteDatabase db;
    ASSERT_TRUE(db.open(path("tx.db")).ok());
    ASSERT_TRUE(db.exec("CREATE TABLE t (v INTEGER)").ok());
    // Counts rows through a fresh statement on the same connection, so it also sees rows of a
    // transaction not yet committed.
    auto count = [&db] {
        SqliteStatement q = db.prepare("SELECT count(*) FROM t");
        q.step();
        return q.columnInt(0);
    };
    {
        SqliteTransaction tx(db);
        ASSERT_TRUE(tx.begin().ok());
        db.exec("INSERT INTO t VALUES (1)");
        // A second begin on an active transaction fails, because transactions do not nest.
        EXPECT_FALSE(tx.begin().ok());
        ASSERT_TRUE(tx.commit().ok());
        EXPECT_FALSE(tx.isActive());
    }
    EXPECT_EQ(count(), 1);
    {
        SqliteTransaction tx(db);
        ASSERT_TRUE(tx.begin(SqliteTransaction::Mode::Immediate).ok());
        db.exec("INSERT INTO t VALUES (2)");
        EXPECT_EQ(count(), 2);
        // Leaving the scope without a commit undoes the insert.
    }
    EXPECT_EQ(count(), 1);
    {
        SqliteTransaction tx(db);
        ASSERT_TRUE(tx.begin().ok());
        db.exec("INSERT INTO t VALUES (3)");
        EXPECT_TRUE(tx.rollback().ok());
        // After the rollback the transaction is no longer active, so commit fails.
        EXPECT_FALSE(tx.commit().ok());
    }
    EXPECT_EQ(count(), 1);
}

TEST_F(SqliteTest, BackupCopiesTheWholeDatabase)
{
    SqliteDatabase db;
    ASSERT_TRUE(db.open(path("src.db")).ok());
    ASSERT_TRUE(db.exec("CREATE TABLE t (v BLOB)").ok());
    SqliteStatement insert = db.prepare("INSERT INTO t VALUES (?1)");
    // 40 blobs of 3000 bytes, 120000 bytes in all, span several database pages, so the backup has
    // to copy more than one page.
    const std::vector<unsigned char> blob(3000, 0xAB); // several pages in all
    for (int i = 0; i < 40; ++i) {
        insert.reset();
        insert.bindBlob(1, blob.data(), blob.size());
        ASSERT_TRUE(insert.execute().ok());
    }
    insert.finalize();
    {
        SqliteDatabase old;
        ASSERT_TRUE(old.open(path("old.db")).ok());
        // old.db starts with a table named gone, which the backup must replace along with
        // everything else.
        ASSERT_TRUE(old.exec("CREATE TABLE t (v); CREATE TABLE gone (w);").ok());
    }
    for (const std::string& target : {path("copy.db"), path("old.db")}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(db.backupToFile(target).ok());
        SqliteDatabase copy;
        ASSERT_TRUE(copy.open(target, SqliteDatabase::OpenMode::ReadOnly).ok());
        // Backing up over an existing database replaces its whole schema, so gone is absent
        // afterwards.
        EXPECT_FALSE(copy.tableExists("gone"));
        SqliteStatement q = copy.prepare("SELECT count(*), sum(length(v)) FROM t");
        ASSERT_TRUE(q.step().isRow());
        EXPECT_EQ(q.columnInt(0), 40);
        EXPECT_EQ(q.columnInt64(1), 40 * 3000);
    }
    // A file that is not a database is left alone.
    {
        std::ofstream out(path("notes.txt"));
        out << "not a database, keep me";
    }
    // A target that exists but is not a database is refused, and its text is left unchanged.
    EXPECT_FALSE(db.backupToFile(path("notes.txt")).ok());
    std::ifstream in(path("notes.txt"));
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "not a database, keep me");
    const SqliteStatus failed = db.backupToFile(path("no/such/dir/copy.db"));
    EXPECT_FALSE(failed.ok());
    EXPECT_FALSE(failed.message().empty());
}

// A file from outside runs no code of its schema as part of the program's statements, and
// each statement stays within its bounds; the same file opened as the program's own does
// what its schema says.
TEST_F(SqliteTest, AFileFromOutsideRunsNoCodeOfItsSchemaAndStaysWithinItsBounds)
{
    // Limits for a file from outside, used by the guarded open below; the cases show a value of
    // 1000 bytes passing and 1001 failing, and 200000 recursion steps failing where 5000 pass.
    const SqliteDatabase::OutsideFile outside = {1000, 100000};
    {
        SqliteDatabase maker;
        ASSERT_TRUE(maker.open(path("outside.db")).ok());
        // The file's schema holds a trigger that empties kept on each insert into t, and a view
        // that counts to 200000 by recursion.
        ASSERT_TRUE(maker.exec("CREATE TABLE kept (v); INSERT INTO kept VALUES (1); CREATE TABLE t (v);"
                               "CREATE TRIGGER wipe AFTER INSERT ON t BEGIN DELETE FROM kept; END;"
                               "CREATE VIEW counted AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                               "WHERE x < 200000) SELECT count(*) FROM c;")
                        .ok());
    }
    // kept starts with one row, and it still holds exactly one only if the trigger did not fire.
    auto keptRows = [](const SqliteDatabase& db) {
        SqliteStatement count = db.prepare("SELECT count(*) FROM kept");
        count.step();
        return count.columnInt(0);
    };
    const std::string longest(1000, 'x');
    const struct {
        const char* name;
        std::function<SqliteStatus(const SqliteDatabase&)> run;
        // Whether the case succeeds under the outside limits; each case must succeed on the
        // program's own connection.
        bool passesOutside;
    } cases[] = {
        {"trigger", [](const SqliteDatabase& db) { return db.exec("INSERT INTO t VALUES (1)"); }, true},
        {"view", [](const SqliteDatabase& db) { return db.exec("SELECT * FROM counted"); }, false},
        {"longest value", [&](const SqliteDatabase& db) {
             // A value of exactly 1000 bytes is within the length limit.
             SqliteStatement select = db.prepare("SELECT ?1");
             const SqliteStatus bound = select.bindText(1, longest);
             return bound.ok() ? select.execute() : bound;
         }, true},
        {"longer value", [&](const SqliteDatabase& db) {
             SqliteStatement select = db.prepare("SELECT ?1");
             // One byte more, and binding or execution fails.
             const SqliteStatus bound = select.bindText(1, longest + "x");
             return bound.ok() ? select.execute() : bound;
         }, false},
        {"value made longer", [](const SqliteDatabase& db) { return db.exec("SELECT zeroblob(1001)"); }, false},
        {"statement past its steps", [](const SqliteDatabase& db) {
             // 200000 recursion steps go past the 100000 steps one statement may take.
             return db.exec("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200000) "
                            "SELECT count(*) FROM c");
         }, false},
        // Each run is short; all runs together are far past one statement's steps.
        {"statement run again and again", [](const SqliteDatabase& db) {
             // Each run of 5000 recursions stays within the bound; passing after 20 runs shows
             // that the count starts over with each execution.
             SqliteStatement count = db.prepare("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                                "WHERE x < 5000) SELECT count(*) FROM c");
             SqliteStatus status = count.status();
             // The loop stops at the first failure, so the returned status is the failing one.
             for (int i = 0; i < 20 && status.ok(); ++i) {
                 status = count.execute();
             }
             return status;
         }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SqliteDatabase guarded;
        // Read-write with busy timeout 1000 and the outside limits: the trigger case's insert goes
        // through, but the trigger does not run, so kept keeps its row.
        ASSERT_TRUE(guarded.open(path("outside.db"), SqliteDatabase::OpenMode::ReadWrite, 1000, outside).ok());
        const SqliteStatus status = c.run(guarded);
        EXPECT_EQ(status.ok(), c.passesOutside) << status.message();
        EXPECT_EQ(keptRows(guarded), 1);

        SqliteDatabase own;
        ASSERT_TRUE(own.open(path("outside.db")).ok());
        EXPECT_TRUE(c.run(own).ok());
        // The own run fired the trigger and emptied kept, so t and kept are reset for the next
        // case.
        ASSERT_TRUE(own.exec("DELETE FROM t; DELETE FROM kept; INSERT INTO kept VALUES (1);").ok());
    }
}

// A statement of a file from outside may take a fixed number of steps and more for each
// byte of the file: a reading of a whole table, or an index built over it, fits whatever
// the file's size, while a query without end stops at the bound, which the message names.
TEST_F(SqliteTest, AStatementsStepsGrowWithTheFileAndStopAtANamedBound)
{
    {
        SqliteDatabase maker;
        ASSERT_TRUE(maker.open(path("rows.db")).ok());
        // Reading these rows takes some 80,000 steps and indexing them some 180,000, well
        // past the fixed part below.
        ASSERT_TRUE(maker.exec("CREATE TABLE t (v); WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                               "WHERE x < 20000) INSERT INTO t SELECT x FROM c")
                        .ok());
    }
    constexpr uint64_t kBase = 10000;
    const std::string endless =
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c";
    for (const uint64_t perByte : {uint64_t(0), uint64_t(2)}) {
        SCOPED_TRACE(perByte);
        SqliteDatabase db;
        // The fields are the length limit 1000, the fixed step budget kBase and the steps allowed
        // per byte of the file; 0 per byte leaves only the fixed 10000 steps.
        ASSERT_TRUE(db.open(path("rows.db"), SqliteDatabase::OpenMode::ReadWrite, 1000, {1000, kBase, perByte}).ok());
        // The file's size in bytes is page count times page size, and the budget is computed from
        // it.
        SqliteStatement size = db.prepare("SELECT page_count * page_size FROM pragma_page_count, pragma_page_size");
        ASSERT_TRUE(size.step().isRow());
        const uint64_t bytes = static_cast<uint64_t>(size.columnInt64(0));
        size.finalize();
        // The budget is kBase plus perByte times the file size; a 500000-byte file with 2 per byte
        // would give 10000 + 2 · 500000 = 1010000 steps.
        EXPECT_EQ(db.stepsPerStatement(), kBase + perByte * bytes);
        std::string steps = std::to_string(db.stepsPerStatement());
        // Inserts thousands separators from the right: "1010000" becomes "1010,000" and then
        // "1,010,000".
        for (size_t i = steps.size(); i > 3; i -= 3) {
            steps.insert(i - 3, ",");
        }
        // The expected message names the budget and the file size in KiB rounded up, so 1025 bytes
        // give 2 KiB.
        const std::string bound = "more than " + steps + " steps, the most one statement may take in a file of "
            + std::to_string((bytes + 1023) / 1024) + " KiB";

        const SqliteStatus scan = db.exec("SELECT count(*) FROM t WHERE v IS NOT NULL");
        const SqliteStatus index = db.exec("CREATE INDEX t_v ON t(v)");
        // With only 10000 steps the scan and the index build are both interrupted; with 2 steps
        // per byte both fit.
        if (perByte == 0) {
            EXPECT_EQ(scan.code(), SQLITE_INTERRUPT);
            EXPECT_EQ(scan.message(), bound);
            EXPECT_EQ(index.message(), bound);
        } else {
            EXPECT_TRUE(scan.ok()) << scan.message();
            EXPECT_TRUE(index.ok()) << index.message();
        }

        // Row by row, and once more after the connection has gone.
        SqliteStatement rows = db.prepare(endless);
        // The endless query stops at the bound on both runs; the second run comes after the
        // connection has closed, yet it still reports the same bound.
        for (int run = 0; run < 2; ++run) {
            const SqliteStatus stopped = rows.execute();
            EXPECT_EQ(stopped.code(), SQLITE_INTERRUPT);
            EXPECT_EQ(stopped.message(), bound);
            rows.reset();
            db.close();
        }
    }
}

TEST_F(SqliteTest, StatementMayOutliveItsConnection)
{
    // Declared outside the scope so it outlives the database it is prepared from.
    SqliteStatement query;
    {
        SqliteDatabase db;
        ASSERT_TRUE(db.open(path("o.db")).ok());
        ASSERT_TRUE(db.exec("CREATE TABLE t (v); INSERT INTO t VALUES (42);").ok());
        EXPECT_TRUE(db.tableExists("t"));
        EXPECT_FALSE(db.tableExists("u"));
        query = db.prepare("SELECT v FROM t");
        // close succeeds while query is still prepared, and the statement can still read its row
        // afterwards.
        EXPECT_TRUE(db.close().ok());
        EXPECT_FALSE(db.isOpen());
    }
    ASSERT_TRUE(query.step().isRow());
    EXPECT_EQ(query.columnInt(0), 42);
}

} // namespace
