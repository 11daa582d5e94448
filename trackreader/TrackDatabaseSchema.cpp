#include "trackreader/TrackDatabaseSchema.h"

#include "core/SqliteStatement.h"

#include <algorithm>
#include <cstddef>

namespace MapTrack {

using MapCore::SqliteDatabase;
using MapCore::SqliteStatement;
using MapCore::SqliteStatus;

namespace {

using Object = TrackDatabaseSchema::Object;

Object makeTable(const char* name, const char* sql, std::vector<std::string> columns)
{
    return Object{"table", name, sql, "", std::move(columns)};
}

Object makeIndex(const char* name, const char* sql, const char* table, const char* column)
{
    return Object{"index", name, sql, table, {column}};
}

// Character classes as SQLite's tokenizer has them, whatever the process's locale.
bool isAsciiDigit(int c)
{
    return c >= '0' && c <= '9';
}

bool isAsciiHexDigit(int c)
{
    return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isAsciiSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Only A to Z change, and bytes of UTF-8 sequences pass unchanged, so non-ASCII letters compare
// exactly.
char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// SQLite compares names without regard to ASCII letter case.
bool sameName(const std::string& a, const std::string& b)
{
    // ASCII case folding keeps the length, so names of different sizes can never match.
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// A name the file chose, as a message shows it: quoted, and cut where it would swamp the
// message (a name can be megabytes long).
std::string shownName(const std::string& name)
{
    constexpr size_t kShown = 64;
    if (name.size() <= kShown) {
        return "\"" + name + "\"";
    }
    // Backs off continuation bytes (10xxxxxx) so the cut drops a whole character: with a two-byte
    // character at bytes 63 and 64, end stops at 63 and 63 bytes are shown.
    size_t end = kShown;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
        --end; // not inside a UTF-8 sequence
    }
    return "\"" + name.substr(0, end) + "...\"";
}

// What the file keeps under the name ("table", "view" or "index"), and its table; empty
// when it has nothing of that name. Triggers have names of their own and never fire.
std::string typeOf(const SqliteDatabase& db, const std::string& name, std::string& table, SqliteStatus& status)
{
    // COLLATE NOCASE finds the name whatever its case, and only the first row is read; with no row
    // the status is that of the step, which tells a missing name from a failing query.
    SqliteStatement query = db.prepare("SELECT type, tbl_name FROM sqlite_master WHERE name=?1 COLLATE NOCASE AND "
                                       "type IN ('table', 'view', 'index')");
    query.bindText(1, name);
    status = query.step();
    if (!status.isRow()) {
        return {};
    }
    table = query.columnText(1);
    return query.columnText(0);
}

// Checks what the name is, then the kind of table, each column's generation and DEFAULT, a CHECK,
// each index, and last the required columns; the first finding is the message. Empty when the name
// is absent, all checks pass, or a query fails, and the status tells these apart.
std::string tableRefusal(const SqliteDatabase& db, const Object& object, SqliteStatus& status)
{
    std::string unused;
    const std::string type = typeOf(db, object.name, unused, status);
    if (type.empty() || !status.ok()) {
        return {};
    }
    if (type != "table") {
        // Gives, for instance, "POI is a view, not a table" or "TRACKS is an index, not a table".
        return object.name + " is a" + (type == "index" ? "n " : " ") + type + ", not a table";
    }
    // A virtual table's module runs code of its own for every statement.
    {
        // schema='main' keeps a temporary or attached table of the same name out. The type is
        // "table" only for an ordinary table, so virtual and shadow tables fall to the refusal
        // below.
        SqliteStatement query = db.prepare("SELECT type FROM pragma_table_list(?1) WHERE schema='main'");
        query.bindText(1, object.name);
        status = query.step();
        if (!status.isRow()) {
            return {};
        }
        const std::string kind = query.columnText(0);
        if (kind != "table") {
            return object.name + " is a " + (kind == "virtual" ? "virtual" : "special")
                + " table, not an ordinary one";
        }
    }

    // One flag per required column; columns the file adds beyond these are allowed.
    std::vector<bool> found(object.columns.size(), false);
    {
        SqliteStatement query = db.prepare("SELECT name, hidden, dflt_value FROM pragma_table_xinfo(?1, 'main')");
        query.bindText(1, object.name);
        status = query.status();
        // The loop ends on the first step that is not a row; only a failing status, not the end of
        // rows, makes the check give up below.
        while (status.ok() && (status = query.step()).isRow()) {
            const std::string column = query.columnText(0);
            const int hidden = query.columnInt(1);
            // 2 and 3: generated, computed by its expression whenever the row is read or written.
            if (hidden == 2 || hidden == 3) {
                return "the column " + object.name + "." + shownName(column) + " is generated";
            }
            // dflt_value is the DEFAULT's SQL text, and NULL for a column without one.
            if (!query.isNull(2) && !TrackDatabaseSchema::isPlainDefault(query.columnText(2))) {
                return "the column " + object.name + "." + shownName(column) + " has a DEFAULT that is not a "
                                                                               "plain value";
            }
            // A column can mark any required name it matches, without regard to case.
            for (size_t i = 0; i < object.columns.size(); ++i) {
                found[i] = found[i] || sameName(column, object.columns[i]);
            }
        }
        if (!status.ok()) {
            return {};
        }
    }
    {
        SqliteStatement query =
            db.prepare("SELECT sql FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE");
        query.bindText(1, object.name);
        status = query.step();
        if (!status.ok()) {
            return {};
        }
        // The text is the file's own CREATE TABLE statement, scanned for the reserved word.
        if (status.isRow() && TrackDatabaseSchema::hasCheckConstraint(query.columnText(0))) {
            return "the table " + object.name + " has a CHECK constraint";
        }
    }
    {
        // Every change of the table computes each of its indexes' expressions and conditions.
        SqliteStatement query =
            db.prepare("SELECT list.name, list.partial, (SELECT count(*) FROM pragma_index_xinfo(list.name, 'main') "
                       "WHERE cid=-2) FROM pragma_index_list(?1, 'main') AS list");
        query.bindText(1, object.name);
        status = query.status();
        while (status.ok() && (status = query.step()).isRow()) {
            // Index names come from the file and can be long, so they pass through shownName; the
            // program's own names do not need it.
            const std::string where = "the index " + shownName(query.columnText(0)) + " on " + object.name;
            if (query.columnInt(2) != 0) {
                return where + " indexes an expression";
            }
            if (query.columnInt(1) != 0) {
                return where + " has a WHERE clause";
            }
        }
        if (!status.ok()) {
            return {};
        }
    }
    // Missing columns are reported only after the whole column list was read and every other check
    // passed.
    for (size_t i = 0; i < object.columns.size(); ++i) {
        if (!found[i]) {
            return "the table " + object.name + " lacks the column " + object.columns[i];
        }
    }
    // Replaces the end-of-rows status of the last query, so the caller sees plain success.
    status = SqliteStatus::success();
    return {};
}

// The first key column of the index, empty for an expression.
std::string firstColumn(const SqliteDatabase& db, const std::string& index, std::string* collation,
                        SqliteStatus& status)
{
    // key=1 leaves out the auxiliary columns after the key, and seqno order picks the first key
    // column; for an expression its name comes back NULL.
    SqliteStatement query =
        db.prepare("SELECT name, coll FROM pragma_index_xinfo(?1, 'main') WHERE key=1 ORDER BY seqno LIMIT 1");
    query.bindText(1, index);
    status = query.step();
    if (!status.isRow()) {
        return {};
    }
    if (collation) {
        *collation = query.columnText(1);
    }
    return query.columnText(0);
}

// Only the table and the first key column are compared: an index_poi_trackid on POI(track_id,
// poi_time) passes, while one on POI(poi_name) is refused.
std::string indexRefusal(const SqliteDatabase& db, const Object& object, SqliteStatus& status)
{
    std::string table;
    const std::string type = typeOf(db, object.name, table, status);
    if (type.empty() || !status.ok()) {
        return {};
    }
    if (type != "index") {
        return object.name + " is a " + type + ", not an index";
    }
    const std::string column = firstColumn(db, object.name, nullptr, status);
    if (!status.ok()) {
        return {};
    }
    // Set before the comparison, so that a mismatch message goes out with a good status, which
    // refusal needs in order to pass it on.
    status = SqliteStatus::success();
    if (!sameName(table, object.table) || !sameName(column, object.columns.front())) {
        return "the index " + object.name + " is not on " + object.table + "(" + object.columns.front() + ")";
    }
    return {};
}

// Bytes 0x80 and above count as identifier bytes, so UTF-8 names read as words.
bool isIdentifierByte(unsigned char c)
{
    return isAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
}

// Where the quoted part that starts at `begin` ends (one past its closing quote); a quote
// written twice stands for itself. npos when it is not closed.
size_t skipQuoted(const std::string& text, size_t begin, char close)
{
    // Example: for 'it''s' the doubled quote at 3 and 4 is skipped, and 7, the size, is returned.
    // Brackets have no doubling.
    size_t i = begin + 1;
    while (i < text.size()) {
        if (text[i] == close) {
            if (close != ']' && i + 1 < text.size() && text[i + 1] == close) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return std::string::npos;
}

std::string trimmed(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isAsciiSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && isAsciiSpace(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

bool allOf(const std::string& text, size_t begin, size_t end, bool (*test)(int))
{
    for (size_t i = begin; i < end; ++i) {
        if (!test(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

// Accepts 0x with at least one hex digit. Otherwise it takes digits with an optional fraction, at
// least one digit in all, then an optional exponent with digits. "1.", ".5" and "1e-3" pass; ".",
// "1e" and "0x" fail.
bool isNumber(const std::string& text)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return allOf(text, 2, text.size(), isAsciiHexDigit);
    }
    size_t i = 0;
    size_t digits = 0;
    auto skipDigits = [&text, &i] {
        const size_t from = i;
        while (i < text.size() && isAsciiDigit(text[i])) {
            ++i;
        }
        return i - from;
    };
    digits += skipDigits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        digits += skipDigits();
    }
    if (digits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (skipDigits() == 0) {
            return false;
        }
    }
    return i == text.size();
}

} // namespace

// Built once on first use, and the reference stays valid. Only app_key and app_value are required
// of a file's table.
const Object& TrackDatabaseSchema::appSettings()
{
    static const Object object = makeTable(
        "APP_SETTINGS", "CREATE TABLE APP_SETTINGS (id INTEGER PRIMARY KEY, app_key TEXT, app_value TEXT); ",
        {"app_key", "app_value"});
    return object;
}

const std::vector<Object>& TrackDatabaseSchema::trackObjects()
{
    // Tables come before the indexes, so each index's table exists when the index is made;
    // readerIndex's fallback is the last entry, index_tp_segid.
    static const std::vector<Object> objects = {
        makeTable("POI",
                  "CREATE TABLE POI (poi_id INTEGER PRIMARY KEY AUTOINCREMENT, track_id INTEGER, poi_name TEXT, "
                  "poi_desc TEXT, poi_lat NUMERIC, poi_lon NUMERIC, poi_alt NUMERIC, poi_time INTEGER, "
                  "poi_type INTEGER, poi_url TEXT, poi_visible INTEGER);",
                  {"poi_id", "track_id", "poi_name", "poi_desc", "poi_lat", "poi_lon", "poi_alt", "poi_time",
                   "poi_type", "poi_url", "poi_visible"}),
        makeTable("TRACKS",
                  "CREATE TABLE TRACKS (track_id INTEGER PRIMARY KEY AUTOINCREMENT, track_name TEXT, "
                  "track_description TEXT, track_time INTEGER);",
                  {"track_id", "track_name", "track_description", "track_time"}),
        makeTable("TRACK_POINT",
                  "CREATE TABLE TRACK_POINT (tp_id INTEGER PRIMARY KEY AUTOINCREMENT, segment_id INTEGER, "
                  "tp_lat NUMERIC, tp_lon NUMERIC, tp_alt NUMERIC, tp_time INTEGER, tp_speed NUMERIC, "
                  "tp_course NUMERIC, tp_distance NUMERIC);",
                  {"tp_id", "segment_id", "tp_lat", "tp_lon", "tp_alt", "tp_time", "tp_speed", "tp_course",
                   "tp_distance"}),
        makeTable("TRACK_SEGMENT",
                  "CREATE TABLE TRACK_SEGMENT (segment_id INTEGER PRIMARY KEY AUTOINCREMENT, seg_distance NUMERIC, "
                  "seg_time INTEGER, track_id INTEGER, seg_duration INTEGER, seg_name TEXT, seg_description TEXT, "
                  "seg_avgspeed NUMERIC, seg_ascent NUMERIC, seg_descent NUMERIC);",
                  {"segment_id", "seg_distance", "seg_time", "track_id", "seg_duration", "seg_name",
                   "seg_description", "seg_avgspeed", "seg_ascent", "seg_descent"}),
        makeIndex("index_app_key", "CREATE UNIQUE INDEX index_app_key ON APP_SETTINGS(app_key ASC);",
                  "APP_SETTINGS", "app_key"),
        makeIndex("index_poi_trackid", "CREATE INDEX index_poi_trackid ON POI(track_id ASC);", "POI", "track_id"),
        makeIndex("index_seg_trackid", "CREATE INDEX index_seg_trackid ON TRACK_SEGMENT(track_id ASC);",
                  "TRACK_SEGMENT", "track_id"),
        makeIndex("index_tp_segid", "CREATE INDEX index_tp_segid ON TRACK_POINT(segment_id ASC);", "TRACK_POINT",
                  "segment_id"),
    };
    return objects;
}

const Object& TrackDatabaseSchema::onlineMaps()
{
    // om_field1 to om_field3 are made but not listed as columns, so a file without them is not
    // refused.
    static const Object object =
        makeTable("ONLINE_MAPS",
                  "CREATE TABLE ONLINE_MAPS (map_id INTEGER PRIMARY KEY AUTOINCREMENT, om_name TEXT, om_url TEXT, "
                  "om_min_zoom INTEGER, om_max_zoom INTEGER, om_useragent TEXT, om_imgformat TEXT, "
                  "om_download INTEGER, om_copyright TEXT, om_field1 TEXT, om_field2 TEXT, om_field3 TEXT);",
                  {"map_id", "om_name", "om_url", "om_min_zoom", "om_max_zoom", "om_useragent", "om_imgformat",
                   "om_download", "om_copyright"});
    return object;
}

const Object& TrackDatabaseSchema::readerIndex(ReaderIndex index)
{
    // PointsOfSegment keeps this default; the fallback below returns the last object, which is the
    // same index_tp_segid.
    const char* name = "index_tp_segid";
    switch (index) {
    case ReaderIndex::WaypointsOfTrack:
        name = "index_poi_trackid";
        break;
    case ReaderIndex::SegmentsOfTrack:
        name = "index_seg_trackid";
        break;
    case ReaderIndex::PointsOfSegment:
        break;
    }
    for (const Object& object : trackObjects()) {
        if (object.name == name) {
            return object;
        }
    }
    return trackObjects().back();
}

std::string TrackDatabaseSchema::refusal(const SqliteDatabase& db, SqliteStatus& status)
{
    // Settings and maps come first, then the track objects in their making order; the first
    // refusal or failing query ends the walk.
    std::vector<const Object*> objects = {&appSettings(), &onlineMaps()};
    for (const Object& object : trackObjects()) {
        objects.push_back(&object);
    }
    status = SqliteStatus::success();
    for (const Object* object : objects) {
        const std::string why =
            object->isTable() ? tableRefusal(db, *object, status) : indexRefusal(db, *object, status);
        if (!why.empty() || !status.ok()) {
            // On a failing query any message is dropped, and only the status reports the failure.
            return status.ok() ? why : std::string();
        }
    }
    return {};
}

bool TrackDatabaseSchema::hasUsableIndex(const SqliteDatabase& db, ReaderIndex which)
{
    const Object& object = readerIndex(which);
    // The status is not passed on: any failing query makes the index unusable.
    SqliteStatus status;
    std::string table;
    // The name must be an index, and it must be on the table that the program's statements name.
    if (typeOf(db, object.name, table, status) != "index" || !sameName(table, object.table)) {
        return false;
    }
    {
        SqliteStatement query =
            db.prepare("SELECT partial FROM pragma_index_list(?1, 'main') WHERE name=?2 COLLATE NOCASE");
        query.bindText(1, object.table);
        query.bindText(2, object.name);
        // No row, or a partial index (one with WHERE), makes the index unusable.
        if (!query.step().isRow() || query.columnInt(0) != 0) {
            return false;
        }
    }
    // The statements compare with the column's own collation, BINARY for the program's
    // tables: an index of another collation cannot serve them.
    std::string collation;
    const std::string column = firstColumn(db, object.name, &collation, status);
    // firstColumn leaves the step's status, so isRow confirms a key column was found; an
    // expression gives an empty name and fails the comparison.
    return status.isRow() && sameName(column, object.columns.front()) && sameName(collation, "BINARY");
}

std::string TrackDatabaseSchema::rowIdName(const SqliteDatabase& db, const std::string& table)
{
    {
        // wr is 1 for a WITHOUT ROWID table, which has no row id. A table absent from main gives
        // no row. Both give an empty result.
        SqliteStatement query = db.prepare("SELECT wr FROM pragma_table_list(?1) WHERE schema='main'");
        query.bindText(1, table);
        if (!query.step().isRow() || query.columnInt(0) != 0) {
            return {};
        }
    }
    std::vector<std::string> columns;
    SqliteStatement query = db.prepare("SELECT name FROM pragma_table_xinfo(?1, 'main')");
    query.bindText(1, table);
    SqliteStatus status = query.status();
    while (status.ok() && (status = query.step()).isRow()) {
        columns.push_back(query.columnText(0));
    }
    if (!status.ok()) {
        return {};
    }
    // Tried in this order: a table with a column named rowid gives _rowid_, and one with both
    // rowid and _rowid_ gives oid.
    for (const char* name : {"rowid", "_rowid_", "oid"}) {
        if (std::none_of(columns.begin(), columns.end(), [name](const std::string& column) {
                return sameName(column, name);
            })) {
            return name;
        }
    }
    return {};
}

bool TrackDatabaseSchema::isPlainDefault(const std::string& text)
{
    std::string value = trimmed(text);
    // SQLite reports DEFAULT (x) as x; a file may hold more of them around a value.
    while (value.size() >= 2 && value.front() == '(' && value.back() == ')') {
        // Example: "(( 'x' ))" peels to "'x'", a text, while "(())" peels to nothing and is
        // refused.
        value = trimmed(value.substr(1, value.size() - 2));
    }
    if (value.empty()) {
        return false;
    }
    for (const char* keyword : {"NULL", "TRUE", "FALSE", "CURRENT_TIME", "CURRENT_DATE", "CURRENT_TIMESTAMP"}) {
        if (sameName(value, keyword)) {
            return true;
        }
    }
    const char first = value.front();
    // The quoted part must end exactly at the end: "'a' || 'b'" ends at 3, not at the size, and is
    // refused.
    if (first == '\'' || first == '"' || first == '`' || first == '[') {
        // A text; a quoted name after DEFAULT is read as a text too.
        return skipQuoted(value, 0, first == '[' ? ']' : first) == value.size();
    }
    if ((first == 'x' || first == 'X') && value.size() >= 3 && value[1] == '\'' && value.back() == '\'') {
        // The digits exclude x and the two quotes and must pair into bytes: x'' passes as an empty
        // blob, and x'ABC' fails with three.
        const size_t digits = value.size() - 3;
        return digits % 2 == 0 && allOf(value, 2, value.size() - 1, isAsciiHexDigit);
    }
    // One sign is allowed, with blanks after it: "- 5" passes, while "-(5)" and "--5" fail.
    if (first == '+' || first == '-') {
        return isNumber(trimmed(value.substr(1)));
    }
    if (isAsciiDigit(first) || first == '.') {
        return isNumber(value);
    }
    // A bare word after DEFAULT is read as a text as well.
    for (const char c : value) {
        // "abc" passes, and "abs(1)" fails at the parenthesis.
        if (!isIdentifierByte(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// SQLite keeps no list of a table's CHECK constraints, but CHECK is a reserved word: in a
// CREATE TABLE text that SQLite accepted it can stand outside quoted names, texts and
// comments only as the start of a constraint. Splitting the text into those parts and
// words is all it takes to find one.
bool TrackDatabaseSchema::hasCheckConstraint(const std::string& createText)
{
    // Example: in CREATE TABLE t (a INT CHECK (a > 0)) the word CHECK is found. In CREATE TABLE t
    // ("check" INT) it is a quoted name and is skipped. CHECKED is one word, not CHECK.
    const std::string& text = createText;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            // An unclosed quote gives npos, which exceeds the size and ends the scan.
            i = skipQuoted(text, i, c == '[' ? ']' : c);
        } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            const size_t end = text.find('\n', i);
            i = end == std::string::npos ? text.size() : end + 1;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
        } else if (isIdentifierByte(static_cast<unsigned char>(c))) {
            const size_t begin = i;
            // Digits are identifier bytes, so a number like 1e5 is read as one word, never as
            // CHECK.
            while (i < text.size() && isIdentifierByte(static_cast<unsigned char>(text[i]))) {
                ++i;
            }
            if (sameName(text.substr(begin, i - begin), "CHECK")) {
                return true;
            }
        } else {
            ++i;
        }
    }
    return false;
}

} // namespace MapTrack
