/*
 * Writes SQLite tile databases for tests. write creates a "tiles" table keyed on (x, y, z, s) and
 * inserts each row in one transaction, with s fixed at 0 and either the image or NULL. It reports
 * false as soon as a step fails. writeWithoutTiles creates only an unrelated table.
 */
#include "renderer/support/TileDatabaseWriter.h"

#include "core/SqliteDatabase.h"
#include "core/SqliteStatement.h"

namespace MapGeneratorTest {

bool TileDatabaseWriter::write(const std::string& path, const std::vector<TileRow>& rows)
{
    MapCore::SqliteDatabase db;
    if (!db.open(path).ok())
        return false;
    // The primary key makes a second row with the same x, y and z fail its insert, so write
    // returns false.
    if (!db.exec("CREATE TABLE tiles (x INTEGER, y INTEGER, z INTEGER, s INTEGER, image BLOB, "
                 "PRIMARY KEY (x, y, z, s))")
             .ok())
        return false;
    // One transaction: thousands of rows are written in a moment instead of one sync each.
    if (!db.exec("BEGIN").ok())
        return false;
    // One prepared statement for every row. reset before each row clears the previous execution so
    // the statement can be bound and run again.
    MapCore::SqliteStatement insert = db.prepare("INSERT INTO tiles (x, y, z, s, image) VALUES (?, ?, ?, 0, ?)");
    for (const TileRow& row : rows) {
        insert.reset();
        insert.bindInt64(1, row.x);
        insert.bindInt64(2, row.y);
        insert.bindInt64(3, row.z);
        if (row.null)
            insert.bindNull(4);
        else
            insert.bindBlob(4, row.image.data(), row.image.size());
        // A failed insert returns before COMMIT is reached.
        if (!insert.execute().ok())
            return false;
    }
    insert.finalize();
    return db.exec("COMMIT").ok();
}

bool TileDatabaseWriter::writeWithoutTiles(const std::string& path)
{
    MapCore::SqliteDatabase db;
    return db.open(path).ok() && db.exec("CREATE TABLE other (a INTEGER)").ok();
}

} // namespace MapGeneratorTest
