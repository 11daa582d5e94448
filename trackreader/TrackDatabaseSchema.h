#pragma once

#include "core/SqliteDatabase.h"
#include "core/SqliteStatus.h"

#include <string>
#include <vector>

namespace MapTrack {

// The tables and indexes of the track database, and what a file from elsewhere may keep
// under their names.
//
// Other tools and later versions write the same tables in their own spelling, add columns
// and indexes, and keep tables of their own beside them: all of that is used as it is.
// What is refused is what would run as part of this program's own statements, which
// the connection's switches (SqliteDatabase::OutsideFile) do not stop: a view or virtual
// table under a table's name, and in one of the program's tables a generated column, a
// CHECK, a DEFAULT that is not a plain value, or an index of an expression or with a
// WHERE. Also refused: a table lacking a column that the program reads or writes, and an
// index under one of the program's names on other columns, which the reading statements
// could not use.
class TrackDatabaseSchema {
public:
    struct Object {
        std::string type; // "table" or "index"
        std::string name;
        // The statement this program runs to make the object.
        std::string sql;
        // For an index: its table. Empty for a table.
        std::string table;
        // For a table: the columns the program reads or writes. For an index: its column.
        std::vector<std::string> columns;

        bool isTable() const { return table.empty(); }
    };

    // The indexes that the reading statements name, so that statistics a file stores
    // (sqlite_stat1) cannot make SQLite read a whole table for every track or segment.
    enum class ReaderIndex { WaypointsOfTrack, SegmentsOfTrack, PointsOfSegment };

    static const Object& appSettings();
    // POI, TRACKS, TRACK_POINT, TRACK_SEGMENT and the four indexes, in the order they are made.
    static const std::vector<Object>& trackObjects();
    static const Object& onlineMaps();
    static const Object& readerIndex(ReaderIndex index);

    // Why the file cannot be used, naming the object; empty when it can (also when it
    // lacks some of the program's objects, which are then made). On a failing query the
    // status says why, and the result is empty.
    static std::string refusal(const MapCore::SqliteDatabase& db, MapCore::SqliteStatus& status);

    // Whether the file has the index, on its table and column with SQLite's own text
    // comparison, so that a statement may name it (INDEXED BY). A file that may not be
    // written to can lack it.
    static bool hasUsableIndex(const MapCore::SqliteDatabase& db, ReaderIndex index);

    // A name under which the statements may read the row id of the table: the first of
    // SQLite's three (rowid, _rowid_, oid) that no column of the table takes for itself.
    // Empty for a table without row ids, or one whose columns take all three.
    static std::string rowIdName(const MapCore::SqliteDatabase& db, const std::string& table);

    // The DEFAULT text of a column (as SQLite reports it) is a plain value: a number, a
    // text, a blob, NULL, TRUE, FALSE or the current time or date.
    static bool isPlainDefault(const std::string& text);
    // Whether the CREATE TABLE text has a CHECK constraint.
    static bool hasCheckConstraint(const std::string& createText);
};

} // namespace MapTrack
