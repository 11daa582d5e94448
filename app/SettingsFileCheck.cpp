/*
 * Reads a settings file's raw bytes by the line, key and value rules of QSettings' INI reader, and
 * judges each value before QSettings would load it. readEntries splits the bytes into sections,
 * then into logical lines, and keeps each entry's full key, its value text or list, and its byte
 * range. acceptable judges every value by its '@' form: serialised QVariant streams are walked by
 * StreamWalk, which checks each length and count against the bytes left and limits nesting, and
 * the type found must fit the kind expected for the key. cleaned cuts the byte ranges of rejected
 * entries out of the contents, and cleanFile writes the result back through QSaveFile.
 */
#include "app/SettingsFileCheck.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QTextCodec>

#include <cstdint>

namespace {

// Serialised values nest no deeper than this; QSettings would follow any depth.
constexpr int MAX_NESTING = 16;

// Type numbers of Qt 5's QMetaType.
enum TypeId : uint32_t {
    // Only these numbers have a case in payload; any other number below T_USER reaches its default
    // and fails the walk.
    T_INVALID = 0,
    T_BOOL = 1,
    T_INT = 2,
    T_UINT = 3,
    T_LONGLONG = 4,
    T_ULONGLONG = 5,
    T_DOUBLE = 6,
    T_CHAR16 = 7,
    T_MAP = 8,
    T_LIST = 9,
    T_STRING = 10,
    T_STRINGLIST = 11,
    T_BYTEARRAY = 12,
    T_DATE = 14,
    T_TIME = 15,
    T_RECT = 19,
    T_RECTF = 20,
    T_SIZE = 21,
    T_SIZEF = 22,
    T_LINE = 23,
    T_LINEF = 24,
    T_POINT = 25,
    T_POINTF = 26,
    T_HASH = 28,
    T_LONG = 32,
    T_SHORT = 33,
    T_CHAR = 34,
    T_ULONG = 35,
    T_USHORT = 36,
    T_UCHAR = 37,
    T_FLOAT = 38,
    T_COLOR = 67,
    // variant refuses this number and anything above it before reading any payload.
    T_USER = 1024,
};

// The character classes of QSettings' INI reader.
bool isIniSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isIniSpecial(char c)
{
    // The bytes readIniLine must stop at; everything else is passed over in bulk by its inner
    // loop.
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

// The next logical line from dataPos on, before `end`: leading white space and comment
// lines are skipped, a line goes on past line breaks inside quotes or after a backslash,
// and an unquoted ';' ends it. Gives the line's start and length and its first '='
// outside quotes (-1 when it has none).
bool readIniLine(const QByteArray& data, int end, int& dataPos, int& lineStart, int& lineLen, int& equalsPos)
{
    bool inQuotes = false;
    equalsPos = -1;
    lineStart = dataPos;
    // Leading white space is skipped, blank lines included, so lineStart can move past several
    // line breaks.
    while (lineStart < end && isIniSpace(data.at(lineStart))) {
        ++lineStart;
    }
    int i = lineStart;
    bool ended = false;
    while (i < end && !ended) {
        while (i < end && !isIniSpecial(data.at(i))) {
            ++i;
        }
        if (i == end) {
            break;
        }
        const char ch = data.at(i++);
        if (ch == '=') {
            if (!inQuotes && equalsPos == -1) {
                equalsPos = i - 1;
            }
        } else if (ch == '\n' || ch == '\r') {
            // A break right at the line's start is dropped by moving lineStart on. A break later
            // in the line ends the line, unless it is inside quotes, where it stays part of the
            // line.
            if (i == lineStart + 1) {
                ++lineStart;
            } else if (!inQuotes) {
                // Steps back so dataPos stops on the break; the next call's white space skip
                // passes over it.
                --i;
                ended = true;
            }
        } else if (ch == '\\') {
            // A backslash takes the next byte with it, so an escaped '=', quote, ';' or line break
            // neither counts nor ends the line; a CR LF or LF CR pair after it is taken as one
            // break.
            if (i < end) {
                const char escaped = data.at(i++);
                if (i < end) {
                    const char next = data.at(i);
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n')) {
                        ++i;
                    }
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else { // ';'
            // A ';' at the start of a line makes a comment: the rest of the line and the white
            // space after it are skipped, and scanning goes on from the next line.
            if (i == lineStart + 1) {
                while (i < end && data.at(i) != '\n' && data.at(i) != '\r') {
                    ++i;
                }
                while (i < end && isIniSpace(data.at(i))) {
                    ++i;
                }
                lineStart = i;
            } else if (!inQuotes) {
                // Stops on the ';' itself: the next call finds it at the start of its line and
                // skips the rest as a comment.
                --i;
                ended = true;
            }
        }
    }
    dataPos = i;
    lineLen = i - lineStart;
    // False only once nothing but white space is left before `end`; every line that ends on a
    // break or ';' has at least one byte.
    return lineLen > 0;
}

// A key or section name: "\" stands for "/", "%XX" and "%UXXXX" for characters.
QString unescapedKey(const QByteArray& key, int from, int to)
{
    QString result;
    int i = from;
    while (i < to) {
        const auto ch = static_cast<unsigned char>(key.at(i));
        if (ch == '\\') {
            // Example: the key bytes a\b%41c give "a/bAc".
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        // A '%' as the last byte is kept as it is.
        if (ch != '%' || i == to - 1) {
            result += QChar(ch);
            ++i;
            continue;
        }
        int digits = 2;
        int firstDigit = i + 1;
        // "%U" takes four hex digits, a plain '%' two.
        if (key.at(i + 1) == 'U') {
            ++firstDigit;
            digits = 4;
        }
        bool ok = false;
        // Too few bytes or bad digits leave ok false: the '%' is kept literally and the bytes
        // after it are read normally, so "%zz" stays "%zz".
        const ushort code = firstDigit + digits > to ? 0 : key.mid(firstDigit, digits).toUShort(&ok, 16);
        if (!ok) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(code);
        i = firstDigit + digits;
    }
    return result;
}

// Removes spaces and tabs from the end, but never at an index below limit. Example: "ab\t " gives
// "ab" with limit 2 and "ab\t" with limit 3.
void chopTrailingSpaces(QString& text, int limit)
{
    int n = text.size() - 1;
    while (n >= limit && (text.at(n) == QLatin1Char(' ') || text.at(n) == QLatin1Char('\t'))) {
        text.truncate(n--);
    }
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Only called after isHexDigit has passed; 'b' and 'B' both give 11.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return (c >= 'a' ? c - 'a' : c - 'A') + 10;
}

// A value between from and to: quotes, escapes ("\n", "\x41", "\101", a backslash before
// a line break) and, outside quotes, commas that make it a list. True for a list, whose
// elements go to `list`; otherwise the value goes to `text`.
bool unescapedValue(const QByteArray& str, int from, int to, QTextCodec* codec, QString& text, QStringList& list)
{
    // The simple escapes and the characters they stand for. Any other byte after a backslash,
    // other than x, an octal digit or a line break, is dropped together with the backslash.
    static const char escapeCodes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                                          {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    enum class State { SkipSpaces, Normal, HexEscape, OctEscape, End };

    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    uint32_t escapeValue = 0;
    // Text before this index is never trimmed. It moves up after each escape, so spaces an escape
    // produced survive the trimming.
    int chopLimit = 0;
    int i = from;
    State state = State::SkipSpaces;
    auto appendEscape = [&text, &escapeValue]() { text += QChar(static_cast<ushort>(escapeValue & 0xFFFFu)); };

    while (state != State::End) {
        switch (state) {
        case State::SkipSpaces:
            // Runs at the value's start, after each unquoted comma and after each closing quote.
            while (i < to && (str.at(i) == ' ' || str.at(i) == '\t')) {
                ++i;
            }
            state = State::Normal;
            break;
        case State::Normal: {
            // Each new Normal pass starts with the limit at the text so far, which protects
            // whatever the previous escape appended.
            chopLimit = text.size();
            State next = State::End;
            bool leave = false;
            bool chop = true;
            while (i < to && !leave) {
                const char c = str.at(i);
                if (c == '\\') {
                    ++i;
                    // A backslash as the very last byte ends the value, and chop false keeps its
                    // trailing spaces.
                    if (i >= to) {
                        chop = false;
                        leave = true;
                        break;
                    }
                    const char escaped = str.at(i++);
                    bool known = false;
                    for (const auto& code : escapeCodes) {
                        if (escaped == code[0]) {
                            text += QLatin1Char(code[1]);
                            known = true;
                            break;
                        }
                    }
                    if (known) {
                        next = State::Normal;
                        leave = true;
                    } else if (escaped == 'x') {
                        escapeValue = 0;
                        if (i >= to) {
                            chop = false;
                            leave = true;
                        } else if (isHexDigit(str.at(i))) {
                            next = State::HexEscape;
                            leave = true;
                        } else {
                            chopLimit = text.size();
                        }
                    } else if (escaped >= '0' && escaped <= '7') {
                        // The first octal digit is taken here and the rest in OctEscape; \101
                        // gives 65.
                        escapeValue = static_cast<uint32_t>(escaped - '0');
                        next = State::OctEscape;
                        leave = true;
                    } else {
                        // A backslash before a line break joins the lines: the break is dropped,
                        // and so is a paired CR or LF after it.
                        if ((escaped == '\n' || escaped == '\r') && i < to) {
                            const char following = str.at(i);
                            if ((following == '\n' || following == '\r') && following != escaped) {
                                ++i;
                            }
                        }
                        chopLimit = text.size();
                    }
                } else if (c == '"') {
                    // Quotes themselves are dropped. A value or list element that had any quote is
                    // never trimmed at its end.
                    ++i;
                    quoted = true;
                    inQuotes = !inQuotes;
                    if (!inQuotes) {
                        next = State::SkipSpaces;
                        leave = true;
                    }
                } else if (c == ',' && !inQuotes) {
                    if (!quoted) {
                        chopTrailingSpaces(text, chopLimit);
                    }
                    if (!isList) {
                        isList = true;
                        list.clear();
                    }
                    list.append(text);
                    text.clear();
                    quoted = false;
                    ++i;
                    next = State::SkipSpaces;
                    leave = true;
                } else {
                    // A plain run up to the next backslash, quote or comma is decoded in one
                    // piece: as UTF-8 when the file began with a byte order mark, as Latin-1
                    // otherwise.
                    int j = i + 1;
                    while (j < to && str.at(j) != '\\' && str.at(j) != '"' && str.at(j) != ',') {
                        ++j;
                    }
                    if (codec) {
                        text += codec->toUnicode(str.constData() + i, j - i);
                    } else {
                        text += QString::fromLatin1(str.constData() + i, j - i);
                    }
                    i = j;
                }
            }
            if (!leave && chop && !quoted) {
                chopTrailingSpaces(text, chopLimit);
            }
            // After an escape, a closing quote or a comma, the chosen state takes over; reaching
            // `to`, or a final backslash, ends the value.
            state = leave ? (chop ? next : State::End) : State::End;
            break;
        }
        case State::HexEscape: {
            if (i >= to) {
                appendEscape();
                state = State::End;
                break;
            }
            const char c = str.at(i);
            if (isHexDigit(c)) {
                // Hex digits are taken for as long as they come, with no limit; only the low 16
                // bits become the character, so \x10041 gives the same character as \x41.
                escapeValue = (escapeValue << 4) + static_cast<uint32_t>(hexValue(c));
                ++i;
            } else {
                // The byte that ends the escape is not consumed here; Normal reads it.
                appendEscape();
                state = State::Normal;
            }
            break;
        }
        case State::OctEscape: {
            if (i >= to) {
                appendEscape();
                state = State::End;
                break;
            }
            const char c = str.at(i);
            if (c >= '0' && c <= '7') {
                // Octal digits likewise have no count limit.
                escapeValue = (escapeValue << 3) + static_cast<uint32_t>(c - '0');
                ++i;
            } else {
                appendEscape();
                state = State::Normal;
            }
            break;
        }
        case State::End:
            break;
        }
    }
    // The text after the last comma is the list's final element.
    if (isList) {
        list.append(text);
    }
    return isList;
}

// How QSettings turns one value text into a QVariant.
enum class Form { Text, Invalid, Bytes, Geometry, Stream };

// What formOf found in one value, and for streams the bytes StreamWalk is to follow.
struct ValueForm {
    Form form = Form::Text;
    // For Form::Stream: the QDataStream bytes, and whether they follow Qt 5's stream
    // format ("@DateTime(") or Qt 4.0's ("@Variant(").
    QByteArray stream;
    bool qt5Stream = false;
};

ValueForm formOf(const QString& value)
{
    ValueForm result;
    // A value that does not both start with '@' and end with ')' is plain text.
    if (!value.startsWith(QLatin1Char('@')) || !value.endsWith(QLatin1Char(')'))) {
        return result;
    }
    if (value.startsWith(QLatin1String("@ByteArray("))) {
        result.form = Form::Bytes;
    } else if (value.startsWith(QLatin1String("@Variant("))) {
        result.form = Form::Stream;
        // 9 and 10 are the lengths of the two prefixes; the closing ')' stays at the end of the
        // bytes and is just left unread by the walk.
        result.stream = value.mid(9).toLatin1();
    } else if (value.startsWith(QLatin1String("@DateTime("))) {
        result.form = Form::Stream;
        result.stream = value.mid(10).toLatin1();
        result.qt5Stream = true;
    } else if (value.startsWith(QLatin1String("@Rect(")) || value.startsWith(QLatin1String("@Size("))
               || value.startsWith(QLatin1String("@Point("))) {
        result.form = Form::Geometry;
    } else if (value == QLatin1String("@Invalid()")) {
        // Any other '@' form stays Text and is accepted as it is.
        result.form = Form::Invalid;
    }
    return result;
}

// Follows one serialised QVariant the way QDataStream reads it, for the types a settings
// file can sensibly hold, and checks every count and length against the bytes left.
class StreamWalk {
public:
    // Keeps a reference to data, which must outlive the walk; reading starts at byte 0.
    StreamWalk(const QByteArray& data, bool qt5Stream) : m_data(data), m_qt5(qt5Stream) {}

    // Reads a QVariant; its Qt 5 type number goes to `type`. False for a type outside
    // the list, too deep a nesting or a count beyond the bytes left.
    bool variant(int depth, uint32_t& type)
    {
        // Depth is checked first, with the top value at 0: a list inside a list is read at depths
        // 0 and 1, and a value deeper than MAX_NESTING fails.
        if (depth > MAX_NESTING || !number(type) || type >= T_USER) {
            return false;
        }
        // Older streams have no null flag byte and use other numbers: 164 becomes 67 and is read
        // as a colour, while 127 and 75 to 86 are refused.
        if (!m_qt5) {
            // The numbers of Qt 4.0's streams.
            if (type == 127) {
                return false;
            }
            if (type >= 128) {
                type -= 97;
            } else if (type >= 75 && type <= 86) {
                return false;
            }
        } else if (!skip(1)) { // the null flag
            return false;
        }
        return payload(type, depth);
    }

private:
    bool payload(uint32_t type, int depth)
    {
        switch (type) {
        case T_INVALID:
            // An invalid variant has no payload in a Qt 5 stream; in the older format a string
            // follows it.
            return m_qt5 || string();
        case T_BOOL:
        case T_CHAR:
        case T_UCHAR:
            return skip(1);
        case T_CHAR16:
        case T_SHORT:
        case T_USHORT:
            return skip(2);
        case T_INT:
        case T_UINT:
        case T_TIME:
            return skip(4);
        case T_LONGLONG:
        case T_ULONGLONG:
        case T_DOUBLE:
        case T_LONG:
        case T_ULONG:
        case T_SIZE:
        case T_POINT:
            return skip(8);
        case T_FLOAT:
            // Qt 5 streams write floats as doubles.
            return skip(m_qt5 ? 8 : 4);
        case T_DATE:
            return skip(m_qt5 ? 8 : 4);
        case T_COLOR:
            return skip(11);
        case T_RECT:
        case T_LINE:
        case T_SIZEF:
        case T_POINTF:
            return skip(16);
        case T_RECTF:
        case T_LINEF:
            return skip(32);
        case T_STRING:
            return string();
        case T_BYTEARRAY:
            return byteArray();
        case T_STRINGLIST:
        case T_LIST: {
            // QDataStream reserves room for every element before reading one; each takes
            // at least four bytes.
            uint32_t count = 0;
            // Example: a count of 1000 needs 4000 bytes left, or the walk fails before reading any
            // element.
            if (!number(count) || count > remaining() / 4) {
                return false;
            }
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t elementType = 0;
                if (!(type == T_LIST ? variant(depth + 1, elementType) : string())) {
                    return false;
                }
            }
            return true;
        }
        case T_MAP:
        case T_HASH: {
            uint32_t count = 0;
            // Each map entry needs at least a key length and a type number, so eight bytes per
            // entry.
            if (!number(count) || count > remaining() / 8) {
                return false;
            }
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t valueType = 0;
                // Keys are strings; values are full variants one level deeper.
                if (!string() || !variant(depth + 1, valueType)) {
                    return false;
                }
            }
            return true;
        }
        default:
            return false;
        }
    }

    // Never wraps, since skip and number check the bytes left before moving m_position.
    std::size_t remaining() const { return static_cast<std::size_t>(m_data.size()) - m_position; }

    bool skip(std::size_t bytes)
    {
        if (remaining() < bytes) {
            return false;
        }
        m_position += bytes;
        return true;
    }

    bool number(uint32_t& value)
    {
        if (remaining() < 4) {
            return false;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(m_data.constData()) + m_position;
        // Big-endian, the byte order QDataStream writes by default.
        value = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
        m_position += 4;
        return true;
    }

    // A QString: its length in bytes (all ones for a null string), then UTF-16.
    bool string()
    {
        uint32_t bytes = 0;
        if (!number(bytes)) {
            return false;
        }
        // Example: a length of 6 skips three UTF-16 units; an odd length fails, and the all-ones
        // length reads no bytes.
        return bytes == 0xFFFFFFFFu || (bytes % 2 == 0 && skip(bytes));
    }

    bool byteArray()
    {
        uint32_t bytes = 0;
        if (!number(bytes)) {
            return false;
        }
        // Same as string but with no even-length rule.
        return bytes == 0xFFFFFFFFu || skip(bytes);
    }

    const QByteArray& m_data;
    const bool m_qt5;
    std::size_t m_position = 0;
};

bool isNumberType(uint32_t type)
{
    // Bool through double and long through float, so char, short and their unsigned forms count as
    // numbers too.
    return (type >= T_BOOL && type <= T_DOUBLE) || (type >= T_LONG && type <= T_FLOAT);
}

bool typeFits(uint32_t type, SettingsFileCheck::ValueKind kind)
{
    // An invalid variant fits any kind.
    if (type == T_INVALID) {
        return true;
    }
    switch (kind) {
    case SettingsFileCheck::ValueKind::Number:
        return isNumberType(type);
    case SettingsFileCheck::ValueKind::Text:
        return type == T_STRING;
    case SettingsFileCheck::ValueKind::TextList:
        return type == T_STRING || type == T_STRINGLIST;
    case SettingsFileCheck::ValueKind::Bytes:
        return type == T_BYTEARRAY;
    }
    return false;
}

bool valueAcceptable(const QString& value, const SettingsFileCheck::ValueKind* kind)
{
    const ValueForm form = formOf(value);
    switch (form.form) {
    case Form::Text:
    case Form::Invalid:
        return true;
    case Form::Bytes:
        // @ByteArray is refused only for a key that expects something other than bytes.
        return !kind || *kind == SettingsFileCheck::ValueKind::Bytes;
    case Form::Geometry:
        // Rect, Size and Point forms are accepted only for keys with no expected kind.
        return !kind;
    case Form::Stream: {
        uint32_t type = 0;
        StreamWalk walk(form.stream, form.qt5Stream);
        // A key not in the table accepts any stream the walk can follow; a known key also needs a
        // fitting type.
        return walk.variant(0, type) && (!kind || typeFits(type, *kind));
    }
    }
    return false;
}

} // namespace

QVector<SettingsFileCheck::Entry> SettingsFileCheck::readEntries(const QByteArray& contents)
{
    // As QSettings does, the file is first cut into sections at the lines that start
    // with '[', then each section's bytes are read line by line on their own. A UTF-8
    // byte order mark makes the values UTF-8; it is passed over when looking for
    // sections, but the first section's bytes still start with it.
    struct Section {
        QString prefix;
        int begin;
        int end;
    };
    QVector<Section> sections;
    QTextCodec* codec = nullptr;
    int dataPos = 0;
    // The mark switches values to UTF-8 and is skipped when looking for section headers.
    if (contents.startsWith("\xEF\xBB\xBF")) {
        codec = QTextCodec::codecForName("UTF-8");
        dataPos = 3;
    }
    QString prefix;
    int sectionStart = 0;
    int lineStart = 0;
    int lineLen = 0;
    int equalsPos = -1;
    while (readIniLine(contents, contents.size(), dataPos, lineStart, lineLen, equalsPos)) {
        // This first pass only looks for header lines; keys are read later, section by section.
        if (contents.at(lineStart) != '[') {
            continue;
        }
        // The section before this header ends where the header line starts, and keeps the prefix
        // of the header before it (empty at the file's start).
        sections.push_back({prefix, sectionStart, lineStart});
        const int close = contents.indexOf(']', lineStart);
        // Without a ']' on this line the name runs to the line's end, so "[abc" gives "abc"; a ']'
        // found on a later line counts as none.
        const int nameLength = (close == -1 || close >= lineStart + lineLen) ? lineLen - 1 : close - lineStart - 1;
        const QByteArray name = contents.mid(lineStart + 1, nameLength).trimmed();
        // "[General]" means no prefix, while "[%General]" gives the prefix "General/".
        if (name.compare("general", Qt::CaseInsensitive) == 0) {
            prefix.clear();
        } else if (name.compare("%general", Qt::CaseInsensitive) == 0) {
            prefix = QString::fromLatin1(name.constData() + 1) + QLatin1Char('/');
        } else {
            // Other names are unescaped like keys, so "[a\b]" gives the prefix "a/b/".
            prefix = unescapedKey(name, 0, name.size()) + QLatin1Char('/');
        }
        // The next section's bytes start right after the header line.
        sectionStart = dataPos;
    }
    sections.push_back({prefix, sectionStart, contents.size()});

    QVector<Entry> entries;
    for (const Section& section : sections) {
        int position = section.begin;
        while (readIniLine(contents, section.end, position, lineStart, lineLen, equalsPos)) {
            // Lines without an '=' outside quotes hold no entry.
            if (equalsPos == -1) {
                continue;
            }
            int keyEnd = equalsPos;
            // Spaces and tabs before '=' are not part of the key.
            while (keyEnd > lineStart && (contents.at(keyEnd - 1) == ' ' || contents.at(keyEnd - 1) == '\t')) {
                --keyEnd;
            }
            Entry entry;
            entry.key = section.prefix + unescapedKey(contents, lineStart, keyEnd);
            QString text;
            QStringList list;
            entry.isList = unescapedValue(contents, equalsPos + 1, lineStart + lineLen, codec, text, list);
            entry.values = entry.isList ? list : QStringList{text};
            // The range covers the whole logical line, continuations included, but not its final
            // break, so cutting it out leaves an empty line.
            entry.begin = lineStart;
            entry.end = lineStart + lineLen;
            entries.push_back(entry);
        }
    }
    return entries;
}

bool SettingsFileCheck::acceptable(const Entry& entry, const ValueKind* kind)
{
    // One bad element rejects the whole entry, list or not.
    for (const QString& value : entry.values) {
        if (!valueAcceptable(value, kind)) {
            return false;
        }
    }
    return true;
}

QByteArray SettingsFileCheck::cleaned(const QByteArray& contents, const KeyKinds& kinds, QStringList& droppedKeys)
{
    QByteArray result;
    int copied = 0;
    for (const Entry& entry : readEntries(contents)) {
        // Matched by full key with its section prefix, e.g. "map/zoom" for a zoom key under [map].
        const auto kind = kinds.constFind(entry.key);
        if (acceptable(entry, kind == kinds.cend() ? nullptr : &kind.value())) {
            continue;
        }
        // Entries come in file order, so copied only grows; the bytes between the last cut and
        // this entry are kept.
        result += contents.mid(copied, entry.begin - copied);
        copied = entry.end;
        droppedKeys << entry.key;
    }
    // With nothing dropped, the input is returned byte for byte.
    if (droppedKeys.isEmpty()) {
        return contents;
    }
    result += contents.mid(copied);
    return result;
}

bool SettingsFileCheck::cleanFile(const QString& path, const KeyKinds& kinds)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Nothing QSettings could read either.
        return true;
    }
    const QByteArray contents = file.readAll();
    file.close();
    QStringList dropped;
    const QByteArray repaired = cleaned(contents, kinds, dropped);
    if (dropped.isEmpty()) {
        return true;
    }
    // The dropped keys are named in the warning; their values are not shown.
    qWarning().noquote() << QStringLiteral("Settings file %1: damaged values of %2 are left out; their defaults are used.")
                                .arg(path, dropped.join(QStringLiteral(", ")));
    QSaveFile out(path);
    // QSaveFile replaces the file only on commit, so a failed open or write leaves the old
    // contents; false reports that.
    return out.open(QIODevice::WriteOnly) && out.write(repaired) == repaired.size() && out.commit();
}
