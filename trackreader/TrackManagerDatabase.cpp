// The track database half of TrackManager: schema, waypoints, bookmarks and online map
// sources, tracks with their segments and points.
#include "trackreader/TrackManager.h"

#include "core/CNumbers.h"
#include "core/SqliteStatement.h"
#include "core/SqliteTransaction.h"
#include "trackreader/TrackDatabaseSchema.h"
#include "trackreader/TrackFileSupport.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace MapTrack {

using MapCore::CNumbers;
using MapCore::SqliteDatabase;
using MapCore::SqliteStatement;
using MapCore::SqliteStatus;
using MapCore::SqliteTransaction;
using MapGenerator::DownloadMapSource;

namespace {

using Schema = TrackDatabaseSchema;
using ReaderIndex = TrackDatabaseSchema::ReaderIndex;

// How long adding a missing index waits for another program's lock.
const int kIndexLockWaitMs = 1000;

const char* const DB_VERSION_KEY = "db_version";
const int DB_VERSION = 1;

// Binds values one after another, in the form the mobile editions store them, and
// keeps the first failure.
class Binder {
public:
    explicit Binder(SqliteStatement& statement) : m_statement(statement), m_status(statement.status()) {}

    // Texts end at a NUL and carry apostrophes for double quotes, as the mobile
    // editions' double-quoted literals leave them.
    Binder& text(const std::string& value)
    {
        std::string stored = value.substr(0, value.find('\0'));
        std::replace(stored.begin(), stored.end(), '"', '\'');
        return keep(m_statement.bindText(m_index++, stored));
    }
    // Reals go in as the decimal text the mobile editions write: the NUMERIC column
    // turns it into the very same stored value (an integral one into an INTEGER).
    // A value that is not a finite number has no such text and is stored as NULL.
    Binder& coordinate(double value) { return real("%0.8f", value); }
    Binder& real(double value) { return real("%f", value); }
    Binder& integer(int64_t value) { return keep(m_statement.bindInt64(m_index++, value)); }

    const SqliteStatus& status() const { return m_status; }
    bool ok() const { return m_status.ok(); }

private:
    Binder& real(const char* format, double value)
    {
        if (!std::isfinite(value)) {
            return keep(m_statement.bindNull(m_index++));
        }
        return keep(m_statement.bindText(m_index++, CNumbers::format(format, value)));
    }
    Binder& keep(const SqliteStatus& status)
    {
        if (m_status.ok() && !status.ok()) {
            m_status = status;
        }
        return *this;
    }

    SqliteStatement& m_statement;
    SqliteStatus m_status;
    int m_index = 1;
};

bool schemaObjectExists(const SqliteDatabase& db, const Schema::Object& object, SqliteStatus& status)
{
    SqliteStatement query = db.prepare("SELECT 1 FROM sqlite_master WHERE type=?1 AND name=?2 COLLATE NOCASE");
    query.bindText(1, object.type);
    query.bindText(2, object.name);
    status = query.step();
    return status.isRow();
}

// Runs a statement whose only parameter is a row id (deletes by id).
SqliteStatus runWithRowId(const SqliteDatabase& db, const char* sql, int64_t rowId)
{
    SqliteStatement statement = db.prepare(sql);
    Binder bind(statement);
    bind.integer(rowId);
    return bind.ok() ? statement.execute() : bind.status();
}

// Rows of one kind that one reading may still take; a failure that names the limit
// once they are used up.
class RowBudget {
public:
    RowBudget(size_t limit, const char* rows) : m_left(limit), m_limit(limit), m_rows(rows) {}

    SqliteStatus take()
    {
        if (m_left == 0) {
            return SqliteStatus(SQLITE_TOOBIG, "more than " + CNumbers::groupedDigits(m_limit) + " " + m_rows
                                                   + ", the most this program reads at once");
        }
        --m_left;
        return SqliteStatus::success();
    }

private:
    size_t m_left;
    size_t m_limit;
    const char* m_rows;
};

// What one reading may take from the file, counted row by row as it is read: a track of
// the database holds at most what one track file may, and so do all the bookmarks; a
// listing holds at most what a list of tracks may (TrackManager::kMaxListedTracks and
// kMaxListedSegments), and its texts together what one track file may. The texts count
// although the file holds them: the rows of a crafted file can all point at one and the
// same stored text, so that a file of a few megabytes lists gigabytes of names.
class ReadBudget {
public:
    ReadBudget() = default;
    explicit ReadBudget(size_t segmentLimit) : segments(segmentLimit, "track segments") {}

    RowBudget tracks{TrackManager::kMaxListedTracks, "tracks"};
    RowBudget segments{TrackFileSupport::kMaxSegments, "track segments"};
    RowBudget points{TrackFileSupport::pointLimit(), "points"};
    RowBudget waypoints{TrackFileSupport::kMaxWaypoints, "waypoints"};
    RowBudget onlineMaps{TrackManager::kMaxOnlineMaps, "online maps"};

    // The texts of a row just read.
    SqliteStatus takeText(std::initializer_list<const std::string*> texts)
    {
        for (const std::string* text : texts) {
            if (text->size() > m_textLeft) {
                return SqliteStatus(SQLITE_TOOBIG, "more than "
                                                       + std::to_string(TrackFileSupport::kMaxText / (1024 * 1024))
                                                       + " MiB of names and descriptions, the most this program "
                                                         "reads at once");
            }
            m_textLeft -= text->size();
        }
        return SqliteStatus::success();
    }

private:
    size_t m_textLeft = TrackFileSupport::kMaxText;
};

// A course read back from the file: whole degrees, -1 (none) when it does not fit.
int16_t courseFromColumn(double value)
{
    if (!(value > -32769.0 && value < 32768.0)) {
        return -1;
    }
    return static_cast<int16_t>(value);
}

// Rows that a listing left out because each holds a value longer than the file may give
// (TrackManager::kMaxValueBytes): such a value fails the statement that comes to it, before
// it is read, so the listing notes the row and goes on after it.
class LeftOut {
public:
    // The kinds of rows, in the order the message names them: each the word for one row
    // and for several.
    explicit LeftOut(std::initializer_list<std::pair<const char*, const char*>> kinds)
    {
        for (const auto& kind : kinds) {
            m_kinds.push_back(Kind{kind.first, kind.second, {}});
        }
    }

    void add(size_t kind, int64_t rowId) { m_kinds.at(kind).rowIds.push_back(rowId); }
    bool empty() const
    {
        return std::all_of(m_kinds.begin(), m_kinds.end(), [](const Kind& kind) { return kind.rowIds.empty(); });
    }

    // What the user is told, naming the rows by their ids (a name may be the long value).
    std::string message() const
    {
        constexpr size_t kShownIds = 10;
        std::vector<std::string> parts;
        size_t rows = 0;
        for (const Kind& kind : m_kinds) {
            if (kind.rowIds.empty()) {
                continue;
            }
            std::vector<int64_t> ids = kind.rowIds;
            std::sort(ids.begin(), ids.end());
            rows += ids.size();
            const size_t shown = std::min(ids.size(), kShownIds);
            std::string part = std::string("the ") + (ids.size() == 1 ? kind.one : kind.many) + " of row id"
                + (ids.size() == 1 ? " " : "s ");
            for (size_t i = 0; i < shown; ++i) {
                if (i > 0) {
                    part += i + 1 == shown && shown == ids.size() ? " and " : ", ";
                }
                part += std::to_string(ids[i]);
            }
            if (shown < ids.size()) {
                part += " and " + CNumbers::groupedDigits(ids.size() - shown) + " more";
            }
            parts.push_back(part);
        }
        std::string text = "Not listed: ";
        for (size_t i = 0; i < parts.size(); ++i) {
            text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
        }
        return text + (rows == 1 ? ", which holds a value" : ", which hold values") + " longer than "
            + valueBoundText() + ", the most this program reads.";
    }

    static std::string valueBoundText()
    {
        return std::to_string(TrackManager::kMaxValueBytes / (1024 * 1024)) + " MiB";
    }

private:
    struct Kind {
        const char* one;
        const char* many;
        std::vector<int64_t> rowIds;
    };
    std::vector<Kind> m_kinds;
};

// A reading of a table's rows in the order of their row ids, the order in which SQLite
// keeps them: nothing is sorted before the first row comes, and the reading can go on
// after any row. A reading that may leave rows out (leaveOut) does so with a row that holds
// a value past the bound, and goes on after it; the others fail there, naming the bound.
// A table without row ids is read in SQLite's order and cannot leave rows out.
class RowReader {
public:
    struct Query {
        std::string table;
        // The columns read; the row id is read after them, as the last column.
        std::string columns;
        // The table, or the table named with its index.
        std::string from;
        // Conditions on the row, their parameters ?1, ?2, ... bound at start; may be empty.
        std::string where;
        bool descending;
    };
    // Where the rows left out go: they count against the budget of the rows read, and
    // are told as rows of the kind.
    struct LeaveOut {
        RowBudget* budget;
        LeftOut* leftOut;
        size_t kind;
    };
    using Bind = std::function<SqliteStatus(SqliteStatement&)>;

    RowReader(const SqliteDatabase& db, Query query, const LeaveOut* leaveOut = nullptr)
        : m_db(db), m_query(std::move(query)), m_rowId(Schema::rowIdName(db, m_query.table))
    {
        if (leaveOut && !m_rowId.empty()) {
            m_leaveOut = *leaveOut;
            m_leavesOut = true;
        }
    }

    // Starts the reading (again) with the conditions' parameters bound by bind.
    SqliteStatus start(Bind bind)
    {
        m_bind = std::move(bind);
        m_haveLast = false;
        return run(statement(false, false), 0);
    }

    // The next row (isRow, its columns in row()), or the end, or why the reading failed.
    SqliteStatus next()
    {
        for (;;) {
            if (!m_current) {
                return m_status;
            }
            const SqliteStatus status = m_current->step();
            if (status.isRow()) {
                if (!m_rowId.empty()) {
                    m_last = m_current->columnInt64(m_current->columnCount() - 1);
                    m_haveLast = true;
                }
                return status;
            }
            if (status.code() != SQLITE_TOOBIG) {
                return status;
            }
            const SqliteStatus tooLong(SQLITE_TOOBIG, "a value longer than " + LeftOut::valueBoundText()
                                                          + ", the most this program reads");
            if (!m_leavesOut) {
                return tooLong;
            }
            // The row that failed is the first after the last one read.
            SqliteStatement& find = statement(m_haveLast, true);
            SqliteStatus found = run(find, m_last);
            m_current = nullptr;
            if (found.ok()) {
                found = find.step();
            }
            if (!found.isRow()) {
                return found.ok() ? tooLong : found;
            }
            const int64_t rowId = find.columnInt64(0);
            find.reset();
            // That row read on its own fails as well, unless SQLite sorted before the first
            // row, where any row may have failed: then the reading fails rather than
            // leave out a row it could read.
            SqliteStatement& check = statement(true, false, true);
            SqliteStatus alone = run(check, rowId, false);
            m_current = nullptr;
            if (alone.ok()) {
                alone = check.step();
                check.reset();
            }
            if (alone.code() != SQLITE_TOOBIG) {
                return alone.ok() ? tooLong : alone;
            }
            const SqliteStatus taken = m_leaveOut.budget->take();
            if (!taken.ok()) {
                return taken;
            }
            m_leaveOut.leftOut->add(m_leaveOut.kind, rowId);
            m_last = rowId;
            m_haveLast = true;
            const SqliteStatus resumed = run(statement(true, false), rowId);
            if (!resumed.ok()) {
                return resumed;
            }
        }
    }

    const SqliteStatement& row() const { return *m_current; }

private:
    // The reading; with afterRow, the reading after the row :after; with rowIdOnly, the
    // row id of the first row it reads; with oneRow, the row :after alone.
    std::string sql(bool afterRow, bool rowIdOnly, bool oneRow) const
    {
        if (oneRow) {
            return "SELECT " + m_query.columns + " FROM " + m_query.table + " WHERE " + m_rowId + " = :after";
        }
        std::string text = "SELECT " + (rowIdOnly ? m_rowId : m_query.columns)
            + (rowIdOnly || m_rowId.empty() ? "" : ", " + m_rowId) + " FROM " + m_query.from;
        std::string conditions = m_query.where.empty() ? std::string() : "(" + m_query.where + ")";
        if (afterRow) {
            conditions += (conditions.empty() ? "" : " AND ") + m_rowId + (m_query.descending ? " < " : " > ") + ":after";
        }
        if (!conditions.empty()) {
            text += " WHERE " + conditions;
        }
        if (!m_rowId.empty()) {
            text += " ORDER BY " + m_rowId + (m_query.descending ? " DESC" : "");
        }
        return rowIdOnly ? text + " LIMIT 1" : text;
    }

    SqliteStatement& statement(bool afterRow, bool rowIdOnly, bool oneRow = false)
    {
        const int which = oneRow ? 4 : (afterRow ? 2 : 0) + (rowIdOnly ? 1 : 0);
        if (!m_prepared[which]) {
            m_statements[which] = m_db.prepare(sql(afterRow, rowIdOnly, oneRow));
            m_prepared[which] = true;
        }
        return m_statements[which];
    }

    // Makes the statement current, bound anew: the conditions' parameters unless told
    // not to, and `after` to its :after, if it has one.
    SqliteStatus run(SqliteStatement& statement, int64_t after, bool conditions = true)
    {
        statement.reset();
        m_status = m_bind && conditions ? m_bind(statement) : statement.status();
        const int afterIndex = statement.parameterIndex(":after");
        if (m_status.ok() && afterIndex > 0) {
            m_status = statement.bindInt64(afterIndex, after);
        }
        m_current = m_status.ok() ? &statement : nullptr;
        return m_status;
    }

    const SqliteDatabase& m_db;
    Query m_query;
    std::string m_rowId;
    bool m_leavesOut = false;
    LeaveOut m_leaveOut{};
    Bind m_bind;
    SqliteStatement m_statements[5];
    bool m_prepared[5] = {false, false, false, false, false};
    SqliteStatement* m_current = nullptr;
    SqliteStatus m_status;
    int64_t m_last = 0;
    bool m_haveLast = false;
};

SqliteStatus bindRowId(SqliteStatement& statement, int64_t rowId)
{
    Binder bind(statement);
    bind.integer(rowId);
    return bind.status();
}

// Puts the items appended after `from` in the order of their row ids.
template <typename Item>
void sortByRowId(std::vector<std::shared_ptr<Item>>& items, size_t from = 0)
{
    std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(from), items.end(),
                     [](const auto& a, const auto& b) { return a->dbRowId < b->dbRowId; });
}

// The readers below find rows by their track or segment through the program's indexes,
// named in the statements: statistics a file stores (sqlite_stat1) could otherwise make
// SQLite read the whole table for every track or segment instead. A file that may not be
// written to can lack an index; the rows are then found by one reading of the whole
// table per operation, never one per track or segment, so that the step budget of that
// one statement bounds it.

// The clause that names the index, when the file has it.
std::string indexedBy(ReaderIndex index, bool indexed)
{
    return indexed ? " INDEXED BY " + Schema::readerIndex(index).name : std::string();
}

std::string indexedBy(const SqliteDatabase& db, ReaderIndex index)
{
    return indexedBy(index, Schema::hasUsableIndex(db, index));
}

// The waypoints of the track (-1: the bookmarks), in the order of their row ids. With
// leftOut, a waypoint holding a value past the bound is left out, not the reading.
SqliteStatus readWaypoints(const SqliteDatabase& db, int64_t trackRowId, bool visibleOnly,
                           std::vector<std::shared_ptr<TrackWayPoint>>& out, ReadBudget& budget, LeftOut* leftOut)
{
    const RowReader::LeaveOut leaveOut{&budget.waypoints, leftOut, 0};
    RowReader rows(db,
                   {"POI",
                    "poi_id, poi_name, poi_desc, poi_lat, poi_lon, poi_alt, poi_time, poi_type, poi_url, poi_visible",
                    "POI" + indexedBy(db, ReaderIndex::WaypointsOfTrack),
                    visibleOnly ? "track_id=?1 AND poi_visible=1" : "track_id=?1", false},
                   leftOut ? &leaveOut : nullptr);
    const size_t first = out.size();
    SqliteStatus status = rows.start([trackRowId](SqliteStatement& query) { return bindRowId(query, trackRowId); });
    while (status.ok() && (status = rows.next()).isRow()) {
        status = budget.waypoints.take();
        if (!status.ok()) {
            break;
        }
        const SqliteStatement& query = rows.row();
        auto waypoint = std::make_shared<TrackWayPoint>(
            query.columnDouble(3), query.columnDouble(4), static_cast<float>(query.columnDouble(5)),
            query.columnInt64(6), query.columnText(1), query.columnText(2), query.columnInt64(0),
            query.columnInt(9) != 0);
        waypoint->url = query.columnText(8);
        waypoint->type = query.columnInt(7);
        if (trackRowId == -1) {
            waypoint->kind = TrackWayPoint::KIND_BOOKMARK;
        }
        status = budget.takeText({&waypoint->name, &waypoint->description, &waypoint->url});
        if (!status.ok()) {
            break;
        }
        out.push_back(std::move(waypoint));
    }
    sortByRowId(out, first);
    return status;
}

const char* const SEGMENT_COLUMNS = "segment_id, seg_distance, seg_time, seg_duration, seg_name, seg_description, "
                                    "seg_avgspeed, seg_ascent, seg_descent";

// The reading of the segments of one track (?1), without points; through the index when
// the file has it.
RowReader::Query segmentsOfTrack(bool indexed)
{
    return {"TRACK_SEGMENT", SEGMENT_COLUMNS,
            "TRACK_SEGMENT" + indexedBy(ReaderIndex::SegmentsOfTrack, indexed), "track_id=?1", false};
}

// A segment from a row of SEGMENT_COLUMNS, its texts taken from the budget; the
// statistics that are not stored stay at their initial values.
std::shared_ptr<TrackSegment> segmentFromRow(const SqliteStatement& query, ReadBudget& budget, SqliteStatus& status)
{
    status = budget.segments.take();
    if (!status.ok()) {
        return {};
    }
    auto segment = std::make_shared<TrackSegment>();
    segment->dbRowId = query.columnInt64(0);
    segment->distance = static_cast<float>(query.columnDouble(1));
    segment->startTime = query.columnInt64(2);
    segment->duration = query.columnInt64(3);
    segment->name = query.columnText(4);
    segment->description = query.columnText(5);
    segment->avgSpeed = static_cast<float>(query.columnDouble(6));
    segment->ascent = static_cast<float>(query.columnDouble(7));
    segment->descent = static_cast<float>(query.columnDouble(8));
    status = budget.takeText({&segment->name, &segment->description});
    return status.ok() ? segment : nullptr;
}

// Reads the segment rows of one track with the reader (segmentsOfTrack) and appends them
// in the order of their row ids.
SqliteStatus readSegments(RowReader& rows, int64_t trackRowId, std::vector<std::shared_ptr<TrackSegment>>& out,
                          ReadBudget& budget)
{
    const size_t first = out.size();
    SqliteStatus status = rows.start([trackRowId](SqliteStatement& query) { return bindRowId(query, trackRowId); });
    while (status.ok() && (status = rows.next()).isRow()) {
        auto segment = segmentFromRow(rows.row(), budget, status);
        if (!segment) {
            break;
        }
        out.push_back(std::move(segment));
    }
    sortByRowId(out, first);
    return status;
}

// Reads every row of the reader into the list of the owners whose row id its column
// `ownerColumn` holds, then puts each list in the order of its items' row ids, as reading
// owner by owner gives. `make` makes the row's item, or nothing with the status that says
// why.
template <typename Owner, typename Item, typename Make>
SqliteStatus readIntoOwners(RowReader& rows, SqliteStatus status, int ownerColumn,
                            const std::vector<std::shared_ptr<Owner>>& owners,
                            std::vector<std::shared_ptr<Item>> Owner::*list, Make make)
{
    std::unordered_map<int64_t, std::vector<Owner*>> byRowId;
    for (const auto& owner : owners) {
        byRowId[owner->dbRowId].push_back(owner.get());
    }
    while (status.ok() && (status = rows.next()).isRow()) {
        const auto found = byRowId.find(rows.row().columnInt64(ownerColumn));
        if (found == byRowId.end()) {
            continue;
        }
        for (Owner* owner : found->second) {
            std::shared_ptr<Item> item = make(rows.row(), status);
            if (!item) {
                return status;
            }
            (owner->*list).push_back(std::move(item));
        }
    }
    if (status.ok()) {
        for (const auto& owner : owners) {
            sortByRowId((*owner).*list);
        }
    }
    return status;
}

// The segments of all the listed tracks in one reading of the table.
SqliteStatus readSegmentsOfTracks(const SqliteDatabase& db, const std::vector<std::shared_ptr<GpsTrack>>& tracks,
                                  ReadBudget& budget, const RowReader::LeaveOut& leaveOut)
{
    RowReader rows(db, {"TRACK_SEGMENT", std::string(SEGMENT_COLUMNS) + ", track_id", "TRACK_SEGMENT", "", false},
                   &leaveOut);
    return readIntoOwners(rows, rows.start(nullptr), 9, tracks, &GpsTrack::segments,
                          [&budget](const SqliteStatement& row, SqliteStatus& status) {
                              return segmentFromRow(row, budget, status);
                          });
}

std::shared_ptr<TrackPoint> pointFromRow(const SqliteStatement& query)
{
    return std::make_shared<TrackPoint>(query.columnDouble(0), query.columnDouble(1),
                                        static_cast<float>(query.columnDouble(2)), query.columnInt64(3),
                                        static_cast<float>(query.columnDouble(4)),
                                        courseFromColumn(query.columnDouble(5)),
                                        static_cast<float>(query.columnDouble(6)), query.columnInt64(7));
}

const char* const POINT_COLUMNS = "tp_lat, tp_lon, tp_alt, tp_time, tp_speed, tp_course, tp_distance, tp_id";

// Appends the points of the track's segments, in the order of their row ids; the
// stored statistics are kept as they are, not recomputed.
SqliteStatus readPoints(const SqliteDatabase& db, const std::vector<std::shared_ptr<TrackSegment>>& segments,
                        ReadBudget& budget)
{
    if (Schema::hasUsableIndex(db, ReaderIndex::PointsOfSegment)) {
        SqliteStatement query = db.prepare("SELECT " + std::string(POINT_COLUMNS) + " FROM TRACK_POINT"
                                           + indexedBy(ReaderIndex::PointsOfSegment, true)
                                           + " WHERE segment_id=?1 ORDER BY tp_id");
        SqliteStatus status = query.status();
        for (size_t i = 0; status.ok() && i < segments.size(); ++i) {
            TrackSegment& segment = *segments[i];
            query.reset();
            status = bindRowId(query, segment.dbRowId);
            while (status.ok() && (status = query.step()).isRow() && (status = budget.points.take()).ok()) {
                segment.points.push_back(pointFromRow(query));
            }
        }
        return status;
    }
    if (segments.empty()) {
        return SqliteStatus::success();
    }
    // The range of the track's segment ids costs a row two comparisons, where a look-up in
    // the list of them would cost a search; the rows of other segments within the range,
    // if any, are passed over below.
    const auto byRowId = [](const auto& a, const auto& b) { return a->dbRowId < b->dbRowId; };
    const int64_t lowest = (*std::min_element(segments.begin(), segments.end(), byRowId))->dbRowId;
    const int64_t highest = (*std::max_element(segments.begin(), segments.end(), byRowId))->dbRowId;
    RowReader rows(db, {"TRACK_POINT", std::string(POINT_COLUMNS) + ", segment_id", "TRACK_POINT",
                        "segment_id BETWEEN ?1 AND ?2", false});
    const SqliteStatus started = rows.start([lowest, highest](SqliteStatement& query) {
        Binder bind(query);
        bind.integer(lowest).integer(highest);
        return bind.status();
    });
    return readIntoOwners(rows, started, 8, segments, &TrackSegment::points,
                          [&budget](const SqliteStatement& row, SqliteStatus& status) {
                              status = budget.points.take();
                              return status.ok() ? pointFromRow(row) : nullptr;
                          });
}

const char* const INSERT_POINT_SQL = "INSERT INTO TRACK_POINT (segment_id, tp_lat, tp_lon, tp_alt, tp_time, tp_speed, "
                                     "tp_course, tp_distance) VALUES(?1,?2,?3,?4,?5,?6,?7,?8)";

// Runs the prepared point insert for one point; the new row id, or -1.
int64_t insertPoint(const SqliteDatabase& db, SqliteStatement& insert, const TrackPoint& point, int64_t segmentRowId,
                    SqliteStatus& status)
{
    insert.reset();
    Binder bind(insert);
    bind.integer(segmentRowId)
        .coordinate(point.latitude)
        .coordinate(point.longitude)
        .real(point.altitude)
        .integer(point.time)
        .real(point.speed)
        .integer(point.course)
        .real(point.distance);
    status = bind.ok() ? insert.execute() : bind.status();
    return status.ok() ? db.lastInsertRowId() : -1;
}

// Statistics of a segment that were never computed (a track file's reader appended the
// points directly) are all zero although the points lead somewhere.
bool statisticsMissing(const TrackSegment& segment)
{
    return segment.points.size() >= 2 && segment.distance == 0.0f && segment.duration == 0;
}

} // namespace

bool TrackManager::databaseFailed(const std::string& what, const SqliteStatus& status)
{
    lastDatabaseError = what;
    if (!status.message().empty()) {
        lastDatabaseError += ": " + status.message();
    }
    return false;
}

SqliteDatabase::OutsideFile TrackManager::outsideFile() const
{
    return {kMaxValueBytes, databaseBaseStatementSteps, kStatementStepsPerFileByte};
}

bool TrackManager::openDatabase(SqliteDatabase& db)
{
    lastDatabaseError.clear();
    const SqliteStatus status =
        db.open(databasePath, SqliteDatabase::OpenMode::ReadWriteCreate, databaseBusyTimeoutMs, outsideFile());
    if (!status.ok()) {
        return databaseFailed("Cannot open the track database \"" + databasePath + "\"", status);
    }
    return true;
}

bool TrackManager::initializeDatabase(const std::string& path)
{
    lastDatabaseError.clear();
    SqliteDatabase db;
    SqliteStatus status =
        db.open(path, SqliteDatabase::OpenMode::ReadWriteCreate, databaseBusyTimeoutMs, outsideFile());
    if (!status.ok()) {
        return databaseFailed("Cannot open the track database \"" + path + "\"", status);
    }
    auto cannotRead = [this, &path](const SqliteStatus& why) {
        return databaseFailed("Cannot read the track database \"" + path + "\"", why);
    };

    const std::string refusal = Schema::refusal(db, status);
    if (!status.ok()) {
        return cannotRead(status);
    }
    if (!refusal.empty()) {
        lastDatabaseError = "Cannot use the track database \"" + path + "\": " + refusal;
        return false;
    }

    int version = 0;
    bool hasVersionRow = false;
    if (schemaObjectExists(db, Schema::appSettings(), status)) {
        SqliteStatement query = db.prepare("SELECT app_value FROM APP_SETTINGS WHERE app_key=?1");
        query.bindText(1, DB_VERSION_KEY);
        if (query.step().isRow()) {
            hasVersionRow = true;
            version = static_cast<int>(CNumbers::strtol(query.columnText(0).c_str()));
        }
    } else if (!status.ok()) {
        return cannotRead(status);
    }

    // What the file lacks, found before anything is written: a file that lacks nothing
    // (of any version) is only read, so that one that may not be written to opens too.
    // The version row is written after the tables, in the same transaction.
    std::vector<const Schema::Object*> lacking;
    auto noteIfLacking = [&db, &status, &lacking](const Schema::Object& object) {
        if (status.ok() && !schemaObjectExists(db, object, status) && status.ok()) {
            lacking.push_back(&object);
        }
    };
    auto madeNow = [&lacking](const std::string& table) {
        return std::any_of(lacking.begin(), lacking.end(),
                           [&table](const Schema::Object* object) { return object->name == table; });
    };
    const bool needTrackTables = version != DB_VERSION;
    if (needTrackTables) {
        noteIfLacking(Schema::appSettings());
        for (const Schema::Object& object : Schema::trackObjects()) {
            noteIfLacking(object);
        }
    } else {
        // Version 1 has all its tables; only the indexes that the readers name are added,
        // where their tables are there. index_app_key is not: no lookup needs it, and
        // building it (UNIQUE) fails on a file whose settings repeat a key.
        for (const ReaderIndex index :
             {ReaderIndex::WaypointsOfTrack, ReaderIndex::SegmentsOfTrack, ReaderIndex::PointsOfSegment}) {
            const Schema::Object& object = Schema::readerIndex(index);
            const Schema::Object table{"table", object.table, "", "", {}};
            if (status.ok() && schemaObjectExists(db, table, status)) {
                noteIfLacking(object);
            }
        }
    }
    const bool needOnlineMaps = status.ok() && !schemaObjectExists(db, Schema::onlineMaps(), status);
    if (!status.ok()) {
        return cannotRead(status);
    }

    // Tables, the version row and the indexes of tables made now, in one go, so that a
    // mobile edition never sees half a schema and an interrupted run leaves nothing
    // behind. Only what is missing is added; existing tables are never changed.
    std::vector<const Schema::Object*> laterIndexes;
    bool makeTables = needOnlineMaps || (needTrackTables && !hasVersionRow);
    for (const Schema::Object* object : lacking) {
        makeTables = makeTables || object->isTable();
    }
    if (makeTables) {
        SqliteTransaction transaction(db);
        status = transaction.begin(SqliteTransaction::Mode::Immediate);
        if (!status.ok()) {
            return databaseFailed("Cannot write to the track database \"" + path + "\"", status);
        }
        // Made unless another program made it meanwhile.
        auto create = [&db, &status](const Schema::Object& object) {
            SqliteStatus exists;
            if (schemaObjectExists(db, object, exists)) {
                return true;
            }
            status = db.exec(object.sql);
            return status.ok();
        };
        for (const Schema::Object* object : lacking) {
            if (!object->isTable() && !madeNow(object->table)) {
                laterIndexes.push_back(object);
                continue;
            }
            if (!create(*object)) {
                return databaseFailed("Cannot create the track tables", status);
            }
        }
        if (needTrackTables && !hasVersionRow) {
            SqliteStatement insert = db.prepare("INSERT INTO APP_SETTINGS (app_key,app_value) VALUES(?1,?2)");
            Binder(insert).text(DB_VERSION_KEY).text(CNumbers::format("%d", DB_VERSION));
            status = insert.execute();
            if (!status.ok()) {
                return databaseFailed("Cannot create the track tables", status);
            }
        }
        if (needOnlineMaps) {
            if (!create(Schema::onlineMaps())) {
                return databaseFailed("Cannot create the online map table", status);
            }
            for (const auto& source : DownloadMapSource::createBuiltInSources()) {
                if (insertOnlineMap(db, *source) < 0) {
                    return false;
                }
            }
        }
        status = transaction.commit();
        if (!status.ok()) {
            return databaseFailed("Cannot write to the track database \"" + path + "\"", status);
        }
    } else {
        laterIndexes = lacking;
    }

    // Indexes of existing tables are a convenience: a file that may not be written to,
    // or is locked, is read without them, so the file is not kept waiting for. One that
    // cannot be added tells that the others cannot either.
    db.setBusyTimeout(std::min(databaseBusyTimeoutMs, kIndexLockWaitMs));
    for (const Schema::Object* index : laterIndexes) {
        if (!db.exec(index->sql).ok()) {
            break;
        }
    }
    lastDatabaseError.clear();
    databasePath = path;
    return true;
}

bool TrackManager::backupDatabase(const std::string& targetPath)
{
    SqliteDatabase db;
    if (!openDatabase(db)) {
        return false;
    }
    const SqliteStatus status = db.backupToFile(targetPath);
    if (!status.ok()) {
        return databaseFailed("Cannot back up the track database to \"" + targetPath + "\"", status);
    }
    return true;
}

// --- Waypoints and bookmarks ---

int64_t TrackManager::insertWaypoint(SqliteDatabase& db, const TrackWayPoint& waypoint, int64_t trackRowId)
{
    SqliteStatement insert =
        db.prepare("INSERT INTO POI (track_id, poi_name, poi_desc, poi_lat, poi_lon, poi_alt, poi_time, poi_type, "
                   "poi_url, poi_visible) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)");
    Binder bind(insert);
    bind.integer(trackRowId)
        .text(waypoint.name)
        .text(waypoint.description)
        .coordinate(waypoint.latitude)
        .coordinate(waypoint.longitude)
        .real(waypoint.altitude)
        .integer(waypoint.time)
        .integer(waypoint.type)
        .text(waypoint.url)
        .integer(waypoint.visible ? 1 : 0);
    const SqliteStatus status = bind.ok() ? insert.execute() : bind.status();
    if (!status.ok()) {
        databaseFailed("Cannot store the waypoint \"" + waypoint.name + "\"", status);
        return -1;
    }
    return db.lastInsertRowId();
}

int64_t TrackManager::addWaypointToDB(const std::shared_ptr<TrackWayPoint>& waypoint, int64_t trackRowId)
{
    SqliteDatabase db;
    if (!waypoint || !openDatabase(db)) {
        return -1;
    }
    const int64_t rowId = insertWaypoint(db, *waypoint, trackRowId);
    if (rowId >= 0) {
        waypoint->dbRowId = rowId;
    }
    return rowId;
}

bool TrackManager::addWaypointsToDB(const std::vector<std::shared_ptr<TrackWayPoint>>& waypoints,
                                    int64_t trackRowId)
{
    SqliteDatabase db;
    if (!openDatabase(db)) {
        return false;
    }
    SqliteTransaction transaction(db);
    SqliteStatus status = transaction.begin(SqliteTransaction::Mode::Immediate);
    if (!status.ok()) {
        return databaseFailed("Cannot write to the track database", status);
    }
    std::vector<int64_t> rowIds;
    for (const auto& waypoint : waypoints) {
        const int64_t rowId = waypoint ? insertWaypoint(db, *waypoint, trackRowId) : 0;
        if (rowId < 0) {
            return false;
        }
        rowIds.push_back(rowId);
    }
    status = transaction.commit();
    if (!status.ok()) {
        return databaseFailed("Cannot store the waypoints", status);
    }
    for (size_t i = 0; i < waypoints.size(); ++i) {
        if (waypoints[i]) {
            waypoints[i]->dbRowId = rowIds[i];
        }
    }
    return true;
}

bool TrackManager::updateWaypointInDB(const std::shared_ptr<TrackWayPoint>& waypoint)
{
    SqliteDatabase db;
    if (!waypoint || !openDatabase(db)) {
        return false;
    }
    SqliteStatement update =
        db.prepare("UPDATE POI SET poi_name=?1, poi_desc=?2, poi_lat=?3, poi_lon=?4, poi_alt=?5, poi_time=?6, "
                   "poi_type=?7, poi_url=?8, poi_visible=?9 WHERE poi_id=?10");
    Binder bind(update);
    bind.text(waypoint->name)
        .text(waypoint->description)
        .coordinate(waypoint->latitude)
        .coordinate(waypoint->longitude)
        .real(waypoint->altitude)
        .integer(waypoint->time)
        .integer(waypoint->type)
        .text(waypoint->url)
        .integer(waypoint->visible ? 1 : 0)
        .integer(waypoint->dbRowId);
    const SqliteStatus status = bind.ok() ? update.execute() : bind.status();
    if (!status.ok()) {
        return databaseFailed("Cannot change the waypoint \"" + waypoint->name + "\"", status);
    }
    return true;
}

bool TrackManager::deleteWaypointFromDB(int64_t rowId)
{
    SqliteDatabase db;
    if (!openDatabase(db)) {
        return false;
    }
    const SqliteStatus status = runWithRowId(db, "DELETE FROM POI WHERE poi_id=?1", rowId);
    if (!status.ok()) {
        return databaseFailed("Cannot delete the waypoint", status);
    }
    return true;
}

bool TrackManager::getWaypointsFromDB(std::vector<std::shared_ptr<TrackWayPoint>>& waypoints, bool visibleOnly,
                                      int64_t trackRowId, int /*unused*/)
{
    SqliteDatabase db;
    if (!openDatabase(db)) {
        return false;
    }
    std::vector<std::shared_ptr<TrackWayPoint>> read;
    ReadBudget budget;
    LeftOut leftOut({trackRowId == -1 ? std::make_pair("bookmark", "bookmarks") : std::make_pair("waypoint", "waypoints")});
    const SqliteStatus status = readWaypoints(db, trackRowId, visibleOnly, read, budget, &leftOut);
    if (!status.ok()) {
        return databaseFailed("Cannot read the waypoints", status);
    }
    waypoints.insert(waypoints.end(), read.begin(), read.end());
    if (!leftOut.empty()) {
        lastDatabaseError = leftOut.message();
    }
    return true;
}

// --- Online map sources ---

namespace {

// Only web servers are stored as tile sources: a file from elsewhere must not make the
// viewer fetch from anything else (file:, javascript:, ...).
bool acceptsOnlineMapUrl(const DownloadMapSource& source, std::string& error)
{
    if (DownloadMapSource::isAcceptedUrl(source.url)) {
        return true;
    }
    error = "The online map \"" + source.name + "\" needs an http or https address";
    return false;
}

} // namespace

int64_t TrackManager::insertOnlineMap(SqliteDatabase& db, const DownloadMapSource& source)
{
    SqliteStatement insert = db.prepare("INSERT INTO ONLINE_MAPS (om_name,om_url,om_min_zoom,om_max_zoom,om_useragent,"
                                        "om_imgformat,om_copyright,om_download) VALUES(?1,?2,?3,?4,?5,?6,?7,?8)");
    Binder bind(insert);
    bind.text(source.name)
        .text(source.url)
        .integer(source.minZoom)
        .integer(source.maxZoom)
        .text(source.userAgent)
        .text(source.imageFormat)
        .text(source.copyright)
        .integer(source.download ? 1 : 0);
    const SqliteStatus status = bind.ok() ? insert.execute() : bind.status();
    if (!status.ok()) {
        databaseFailed("Cannot store the online map \"" + source.name + "\"", status);
        return -1;
    }
    return db.lastInsertRowId();
}

int64_t TrackManager::addOnlineMap(const std::string& name, const std::string& url, int minZoom, int maxZoom,
                                   const std::string& userAgent, const std::string& imageFormat,
                                   const std::string& copyright, bool download)
{
    const DownloadMapSource source(name, url, minZoom, maxZoom, userAgent, imageFormat, copyright, download, -1);
    return addOnlineMap(&source);
}

int64_t TrackManager::addOnlineMap(const DownloadMapSource* source)
{
    SqliteDatabase db;
    if (!source || !acceptsOnlineMapUrl(*source, lastDatabaseError) || !openDatabase(db)) {
        return -1;
    }
    return insertOnlineMap(db, *source);
}

bool TrackManager::updateOnlineMap(const DownloadMapSource* source)
{
    SqliteDatabase db;
    if (!source || !acceptsOnlineMapUrl(*source, lastDatabaseError) || !openDatabase(db)) {
        return false;
    }
    SqliteStatement update = db.prepare("UPDATE ONLINE_MAPS SET om_name=?1, om_url=?2, om_min_zoom=?3, "
                                        "om_max_zoom=?4,om_useragent=?5,om_imgformat=?6,om_copyright=?7,"
                                        "om_download=?8 WHERE map_id=?9");
    Binder bind(update);
    bind.text(source->name)
        .text(source->url)
        .integer(source->minZoom)
        .integer(source->maxZoom)
        .text(source->userAgent)
        .text(source->imageFormat)
        .text(source->copyright)
        .integer(source->download ? 1 : 0)
        .integer(source->id);
    const SqliteStatus status = bind.ok() ? update.execute() : bind.status();
    if (!status.ok()) {
        return databaseFailed("Cannot change the online map \"" + source->name + "\"", status);
    }
    return true;
}

bool TrackManager::getOnlineMapsFromDB(std::vector<std::shared_ptr<DownloadMapSource>>& sources)
{
    SqliteDatabase db;
    if (!openDatabase(db)) {
        return false;
    }
    // Read in the table's own order and sorted once kept: an ORDER BY that no index
    // covers makes SQLite read and sort the whole table before the first row, so that
    // the budgets below would come too late.
    ReadBudget budget;
    LeftOut leftOut({{"online map", "online maps"}});
    const RowReader::LeaveOut leaveOut{&budget.onlineMaps, &leftOut, 0};
    RowReader rows(db,
                   {"ONLINE_MAPS",
                    "map_id, om_name, om_url, om_min_zoom, om_max_zoom, om_useragent, om_imgformat, om_copyright, "
                    "om_download",
                    "ONLINE_MAPS", "", false},
                   &leaveOut);
    SqliteStatus status = rows.start(nullptr);
    std::vector<std::shared_ptr<DownloadMapSource>> read;
    while (status.ok() && (status = rows.next()).isRow()) {
        status = budget.onlineMaps.take();
        if (!status.ok()) {
            break;
        }
        // Rows with another scheme (stored by an older program or another edition) are
        // listed too, so that they can be corrected or deleted; whoever fetches tiles
        // checks the URL with DownloadMapSource::isAcceptedUrl first.
        const SqliteStatement& row = rows.row();
        auto source = std::make_shared<DownloadMapSource>(
            row.columnText(1), row.columnText(2), row.columnInt(3), row.columnInt(4), row.columnText(5),
            row.columnText(6), row.columnText(7), row.columnInt(8) != 0, row.columnInt64(0));
        status = budget.takeText(
            {&source->name, &source->url, &source->userAgent, &source->imageFormat, &source->copyright});
        if (!status.ok()) {
            break;
        }
        read.push_back(std::move(source));
    }
    if (!status.ok()) {
        return databaseFailed("Cannot read the online maps", status);
    }
    // By name in byte order, as SQLite compares texts, then by row id.
    std::sort(read.begin(), read.end(), [](const auto& a, const auto& b) {
        return std::tie(a->name, a->id) < std::tie(b->name, b->id);
    });
    sources.insert(sources.end(), read.begin(), read.end());
    if (!leftOut.empty()) {
        lastDatabaseError = leftOut.message();
    }
    return true;
}

bool TrackManager::removeOnlineMapFromDB(int64_t id)
{
    SqliteDatabase db;
    if (!openDatabase(db)) {
        return false;
    }
    const SqliteStatus status = runWithRowId(db, "DELETE FROM ONLINE_MAPS WHERE map_id=?1", id);
    if (!status.ok()) {
        return databaseFailed("Cannot delete the online map", status);
    }
    return true;
}

// --- Tracks, segments and points ---

bool TrackManager::getListOfTracksFromDB(std::vector<std::shared_ptr<GpsTrack>>& tracks, int /*unused*/)
{
    if (databasePath.empty()) {
        lastDatabaseError = "No track database is open";
        return false;
    }
    SqliteDatabase db;
    if (!openDatabase(db)) {
        return false;
    }
    ReadBudget budget(databaseListedSegmentLimit);
    LeftOut leftOut({{"track", "tracks"}, {"segment", "segments"}});
    const RowReader::LeaveOut trackLeftOut{&budget.tracks, &leftOut, 0};
    const RowReader::LeaveOut segmentLeftOut{&budget.segments, &leftOut, 1};
    RowReader rows(db, {"TRACKS", "track_id, track_name, track_description, track_time", "TRACKS", "", true},
                   &trackLeftOut);
    const bool segmentsIndexed = Schema::hasUsableIndex(db, ReaderIndex::SegmentsOfTrack);
    RowReader segmentRows(db, segmentsOfTrack(segmentsIndexed), &segmentLeftOut);
    SqliteStatus status = rows.start(nullptr);
    std::vector<std::shared_ptr<GpsTrack>> read;
    while (status.ok() && (status = rows.next()).isRow()) {
        status = budget.tracks.take();
        if (!status.ok()) {
            break;
        }
        const SqliteStatement& row = rows.row();
        auto track = std::make_shared<GpsTrack>();
        track->dbRowId = row.columnInt64(0);
        track->name = row.columnText(1);
        track->description = row.columnText(2);
        track->time = row.columnInt64(3);
        status = budget.takeText({&track->name, &track->description});
        if (status.ok() && segmentsIndexed) {
            status = readSegments(segmentRows, track->dbRowId, track->segments, budget);
        }
        if (!status.ok()) {
            break;
        }
        read.push_back(std::move(track));
    }
    if (status.ok() && !segmentsIndexed) {
        status = readSegmentsOfTracks(db, read, budget, segmentLeftOut);
    }
    if (!status.ok()) {
        return databaseFailed("Cannot read the list of tracks", status);
    }
    // Newest first: in the order of the row ids, unless a table of another spelling keeps
    // its track ids apart from them.
    std::stable_sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a->dbRowId > b->dbRowId; });
    tracks.insert(tracks.end(), read.begin(), read.end());
    if (!leftOut.empty()) {
        lastDatabaseError = leftOut.message();
    }
    return true;
}

std::shared_ptr<GpsTrack> TrackManager::getFullTrackFromDB(int64_t rowId)
{
    SqliteDatabase db;
    if (!openDatabase(db)) {
        return {};
    }
    SqliteStatement query =
        db.prepare("SELECT track_id, track_name, track_description, track_time FROM TRACKS WHERE track_id=?1");
    Binder bind(query);
    bind.integer(rowId);
    SqliteStatus status = bind.ok() ? query.step() : bind.status();
    if (!status.isRow()) {
        if (status.ok()) {
            lastDatabaseError = CNumbers::format("There is no track with the row id %lld", static_cast<long long>(rowId));
        } else {
            databaseFailed("Cannot read the track", status);
        }
        return {};
    }
    auto track = std::make_shared<GpsTrack>();
    track->dbRowId = query.columnInt64(0);
    track->name = query.columnText(1);
    track->description = query.columnText(2);
    track->time = query.columnInt64(3);
    query.finalize();

    ReadBudget budget;
    status = budget.takeText({&track->name, &track->description});
    if (status.ok()) {
        status = readWaypoints(db, rowId, false, track->waypoints, budget, nullptr);
    }
    if (status.ok()) {
        RowReader segments(db, segmentsOfTrack(Schema::hasUsableIndex(db, ReaderIndex::SegmentsOfTrack)));
        status = readSegments(segments, rowId, track->segments, budget);
    }
    if (status.ok()) {
        status = readPoints(db, track->segments, budget);
    }
    if (!status.ok()) {
        databaseFailed("Cannot read the track \"" + track->name + "\"", status);
        return {};
    }
    return track;
}

int64_t TrackManager::addTrackToDB(const std::shared_ptr<GpsTrack>& track, bool update, bool recompute)
{
    SqliteDatabase db;
    if (!track || !openDatabase(db)) {
        return -1;
    }
    // Row ids are handed to the objects only once everything is committed, so a failure
    // leaves the track exactly as it came.
    std::vector<std::pair<int64_t*, int64_t>> newRowIds;
    auto fail = [this](const std::string& what, const SqliteStatus& status) {
        databaseFailed(what, status);
        return int64_t(-1);
    };

    SqliteTransaction transaction(db);
    SqliteStatus status = transaction.begin(SqliteTransaction::Mode::Immediate);
    if (!status.ok()) {
        return fail("Cannot write to the track database", status);
    }

    int64_t trackRowId = track->dbRowId;
    if (update && trackRowId >= 0) {
        SqliteStatement rewrite = db.prepare(
            "UPDATE TRACKS SET track_name=?1, track_description=?2, track_time=?3 WHERE track_id=?4");
        Binder bind(rewrite);
        bind.text(track->name).text(track->description).integer(track->time).integer(trackRowId);
        status = bind.ok() ? rewrite.execute() : bind.status();
    } else {
        SqliteStatement insert =
            db.prepare("INSERT INTO TRACKS (track_name,track_description,track_time) VALUES(?1,?2,?3)");
        Binder bind(insert);
        bind.text(track->name).text(track->description).integer(track->time);
        status = bind.ok() ? insert.execute() : bind.status();
        trackRowId = db.lastInsertRowId();
        newRowIds.emplace_back(&track->dbRowId, trackRowId);
    }
    if (!status.ok()) {
        return fail("Cannot store the track \"" + track->name + "\"", status);
    }

    for (const auto& waypoint : track->waypoints) {
        if (!waypoint || (update && waypoint->dbRowId >= 0)) {
            continue;
        }
        const int64_t rowId = insertWaypoint(db, *waypoint, trackRowId);
        if (rowId < 0) {
            return -1;
        }
        newRowIds.emplace_back(&waypoint->dbRowId, rowId);
    }

    SqliteStatement insertSegment = db.prepare(
        "INSERT INTO TRACK_SEGMENT (seg_name, seg_description, seg_time, track_id, seg_distance, seg_duration, "
        "seg_avgspeed, seg_ascent, seg_descent) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9)");
    SqliteStatement rewriteSegment = db.prepare(
        "UPDATE TRACK_SEGMENT SET seg_name=?1, seg_description=?2, seg_time=?3, track_id=?4, seg_distance=?5, "
        "seg_duration=?6, seg_avgspeed=?7, seg_ascent=?8, seg_descent=?9 WHERE segment_id=?10");
    SqliteStatement insertPointStatement = db.prepare(INSERT_POINT_SQL);
    for (const auto& segment : track->segments) {
        if (!segment) {
            continue;
        }
        if (recompute || statisticsMissing(*segment)) {
            segment->calculateTrackMetrics(true, true);
        }
        const bool rewrite = update && segment->dbRowId >= 0;
        SqliteStatement& statement = rewrite ? rewriteSegment : insertSegment;
        statement.reset();
        Binder bind(statement);
        bind.text(segment->name)
            .text(segment->description)
            .integer(segment->startTime)
            .integer(trackRowId)
            .real(segment->distance)
            .integer(segment->duration)
            .real(segment->avgSpeed)
            .real(segment->ascent)
            .real(segment->descent);
        if (rewrite) {
            bind.integer(segment->dbRowId);
        }
        status = bind.ok() ? statement.execute() : bind.status();
        if (!status.ok()) {
            return fail("Cannot store the segment \"" + segment->name + "\"", status);
        }
        int64_t segmentRowId = segment->dbRowId;
        if (!rewrite) {
            segmentRowId = db.lastInsertRowId();
            newRowIds.emplace_back(&segment->dbRowId, segmentRowId);
        }
        for (const auto& point : segment->points) {
            if (!point || (update && point->dbRowId >= 0)) {
                continue;
            }
            const int64_t pointRowId = insertPoint(db, insertPointStatement, *point, segmentRowId, status);
            if (pointRowId < 0) {
                return fail("Cannot store the points of the segment \"" + segment->name + "\"", status);
            }
            newRowIds.emplace_back(&point->dbRowId, pointRowId);
        }
    }

    status = transaction.commit();
    if (!status.ok()) {
        return fail("Cannot store the track \"" + track->name + "\"", status);
    }
    for (const auto& rowId : newRowIds) {
        *rowId.first = rowId.second;
    }
    return trackRowId;
}

bool TrackManager::updateTrackInDB(int64_t rowId, const std::string& name, const std::string& description)
{
    SqliteDatabase db;
    if (!openDatabase(db)) {
        return false;
    }
    SqliteStatement rename = db.prepare("UPDATE TRACKS SET track_name=?1, track_description=?2 WHERE track_id=?3");
    Binder bind(rename);
    bind.text(name).text(description).integer(rowId);
    const SqliteStatus status = bind.ok() ? rename.execute() : bind.status();
    if (!status.ok()) {
        return databaseFailed("Cannot rename the track", status);
    }
    return true;
}

bool TrackManager::deleteTrackFromDB(int64_t rowId)
{
    // -1 is the track id of the bookmarks: deleting "its" waypoints would wipe them.
    if (rowId < 0) {
        lastDatabaseError = "The track is not stored in the track database";
        return false;
    }
    SqliteDatabase db;
    if (!openDatabase(db)) {
        return false;
    }
    SqliteTransaction transaction(db);
    SqliteStatus status = transaction.begin(SqliteTransaction::Mode::Immediate);
    const char* const statements[] = {
        "DELETE FROM POI WHERE track_id=?1",
        "DELETE FROM TRACKS WHERE track_id=?1",
        "DELETE FROM TRACK_POINT WHERE segment_id IN (SELECT segment_id FROM TRACK_SEGMENT WHERE track_id=?1)",
        "DELETE FROM TRACK_SEGMENT WHERE track_id=?1",
    };
    for (const char* sql : statements) {
        if (!status.ok()) {
            break;
        }
        status = runWithRowId(db, sql, rowId);
    }
    if (status.ok()) {
        status = transaction.commit();
    }
    if (!status.ok()) {
        return databaseFailed("Cannot delete the track", status);
    }
    return true;
}

int64_t TrackManager::addTrackpointToDB(const std::shared_ptr<TrackPoint>& point, int64_t segmentRowId,
                                        SqliteDatabase* db)
{
    if (!point || !db || !db->isOpen()) {
        lastDatabaseError = "No track database is open";
        return -1;
    }
    SqliteStatement insert = db->prepare(INSERT_POINT_SQL);
    SqliteStatus status = insert.status();
    const int64_t rowId = status.ok() ? insertPoint(*db, insert, *point, segmentRowId, status) : -1;
    if (rowId < 0) {
        databaseFailed("Cannot store the track point", status);
        return -1;
    }
    point->dbRowId = rowId;
    return rowId;
}

int64_t TrackManager::addTrackpointToDB(const std::shared_ptr<TrackPoint>& point, int64_t segmentRowId)
{
    SqliteDatabase db;
    if (!point || !openDatabase(db)) {
        return -1;
    }
    return addTrackpointToDB(point, segmentRowId, &db);
}

bool TrackManager::updateTrackAltitudeInDB(const std::shared_ptr<GpsTrack>& track)
{
    SqliteDatabase db;
    if (!track || !openDatabase(db)) {
        return false;
    }
    // One transaction: one journal commit for the whole track, and all heights or none.
    SqliteTransaction transaction(db);
    SqliteStatus status = transaction.begin(SqliteTransaction::Mode::Immediate);
    SqliteStatement update = db.prepare("UPDATE TRACK_POINT SET tp_alt=?1 WHERE tp_id = ?2");
    for (const auto& segment : track->segments) {
        for (size_t i = 0; segment && status.ok() && i < segment->points.size(); ++i) {
            const TrackPoint* point = segment->points[i].get();
            if (!point || point->dbRowId < 0) {
                continue;
            }
            update.reset();
            Binder bind(update);
            bind.real(point->altitude).integer(point->dbRowId);
            status = bind.ok() ? update.execute() : bind.status();
        }
    }
    if (status.ok()) {
        status = transaction.commit();
    }
    if (!status.ok()) {
        return databaseFailed("Cannot store the altitudes of the track", status);
    }
    return true;
}

bool TrackManager::deleteTrackpointFromDB(int64_t rowId)
{
    SqliteDatabase db;
    if (!openDatabase(db)) {
        return false;
    }
    const SqliteStatus status = runWithRowId(db, "DELETE FROM TRACK_POINT WHERE tp_id=?1", rowId);
    if (!status.ok()) {
        return databaseFailed("Cannot delete the track point", status);
    }
    return true;
}

bool TrackManager::deleteAllTrackPointsFromSegment(int64_t segmentRowId)
{
    SqliteDatabase db;
    if (!openDatabase(db)) {
        return false;
    }
    const SqliteStatus status = runWithRowId(db, "DELETE FROM TRACK_POINT WHERE segment_id=?1", segmentRowId);
    if (!status.ok()) {
        return databaseFailed("Cannot delete the points of the segment", status);
    }
    return true;
}

bool TrackManager::exportTrackFromDatabaseToFile(const std::string& path, int64_t rowId)
{
    const std::shared_ptr<GpsTrack> track = getFullTrackFromDB(rowId);
    if (!track) {
        return false;
    }
    if (!exportTrackToFile(path, track.get())) {
        lastDatabaseError = "Cannot write the track to \"" + path + "\"";
        return false;
    }
    return true;
}

} // namespace MapTrack
