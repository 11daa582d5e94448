/*
 * Parses an HTTP/1.x reply incrementally as a state machine. read walks m_stage from the status
 * line through the header lines to one framing of the body (a length, chunks or the connection's
 * end) and on to Complete, and Failed can be reached from any stage. A partial line waits in
 * m_line across calls, bounded by takeLine, and head lines also draw on the shared header byte
 * budget. endOfHead picks the framing once the blank line arrives, and connectionClosed settles a
 * body that runs to the connection's end.
 */
#include "mapview/HttpReplyReader.h"

#include "core/StringHelpers.h"

#include <QList>

#include <algorithm>
#include <cstring>

namespace MapGenerator {

namespace {

const char* const kHeaderTooLarge = "Reply header too large, aborting.";
const char* const kMalformed = HttpReplyReader::MALFORMED_REPLY;
const char* const kCutShort = "Reply cut short, aborting.";
const char* const kTooLarge = "Reply too large, aborting.";
// Only the chunked coding is understood; the request names no other (it sends no "TE").
const char* const kCodingNotAskedFor = "Reply in a transfer coding not asked for, aborting.";

// The line without its line end.
QByteArray withoutLineEnd(const std::string& line)
{
    // Drops a trailing LF and then a CR before it, so "abc\r\n", "abc\n" and "abc\r" all give
    // "abc".
    std::size_t length = line.size();
    if (length > 0 && line[length - 1] == '\n') {
        --length;
    }
    if (length > 0 && line[length - 1] == '\r') {
        --length;
    }
    return QByteArray(line.data(), static_cast<int>(length));
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A decimal length of at most 18 digits (so that it fits a qint64), or -1.
qint64 parseLength(const QByteArray& text)
{
    // More than 18 digits could pass the largest qint64, which has 19, so such text is refused
    // rather than parsed; empty text gives -1 as well.
    if (text.isEmpty() || text.size() > 18) {
        return -1;
    }
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

bool HttpReplyReader::hasHead() const
{
    // Failed counts as having no head even when a head was read before the failure, and an interim
    // reply returns to StatusLine, so a 1xx head never counts.
    switch (m_stage) {
    case Stage::StatusLine:
    case Stage::HeaderLines:
    case Stage::Failed:
        return false;
    default:
        return true;
    }
}

QByteArray HttpReplyReader::header(const QByteArray& lowerCaseName) const
{
    for (const auto& entry : m_headers) {
        if (entry.first == lowerCaseName) {
            return entry.second;
        }
    }
    return QByteArray();
}

bool HttpReplyReader::keepsConnection() const
{
    // A body that ends with the connection leaves nothing to reuse.
    if (m_stage != Stage::Complete || m_conflictingFraming || (m_contentLength < 0 && !m_chunked)) {
        return false;
    }
    bool close = false;
    bool keepAlive = false;
    for (const auto& entry : m_headers) {
        if (entry.first != "connection") {
            continue;
        }
        for (const QByteArray& token : entry.second.split(',')) {
            const QByteArray option = token.trimmed().toLower();
            close = close || option == "close";
            keepAlive = keepAlive || option == "keep-alive";
        }
    }
    // HTTP/1.1 keeps the connection unless a Connection header says close, while HTTP/1.0 needs an
    // explicit keep-alive; close wins over keep-alive, so "Keep-Alive, close" gives false.
    return !close && (!m_http10 || keepAlive);
}

void HttpReplyReader::fail(const char* reason)
{
    // Only the first reason is kept, so a later failing check leaves the logged message unchanged.
    if (m_failure == nullptr) {
        m_failure = reason;
    }
    m_stage = Stage::Failed;
}

bool HttpReplyReader::takeLine(const char*& next, const char* end, int maxBytes, const char* tooLong)
{
    // Takes bytes up to and including the next LF, or all the rest when there is none; the line
    // builds up in m_line across calls until its LF arrives.
    const auto* lineFeed = static_cast<const char*>(std::memchr(next, '\n', static_cast<std::size_t>(end - next)));
    const char* stop = lineFeed != nullptr ? lineFeed + 1 : end;
    // The bound applies to the whole line as built up over all calls, so a line split across many
    // reads is still limited; with maxBytes 2, "\r\n" fits and a third byte fails.
    if (static_cast<qint64>(m_line.size()) + (stop - next) > maxBytes) {
        fail(tooLong);
        return false;
    }
    m_line.append(next, stop);
    next = stop;
    return lineFeed != nullptr;
}

bool HttpReplyReader::takeHeadLine(const char*& next, const char* end)
{
    // The room shrinks as the head grows: after 60000 head bytes, a line may hold at most 5536
    // bytes rather than 8192.
    const int room = std::min(MAX_LINE_BYTES, MAX_HEADER_BYTES - m_headerBytes);
    if (!takeLine(next, end, room, kHeaderTooLarge)) {
        return false;
    }
    // Counted only when the line is complete; until then the line is bounded through m_line's size
    // against room.
    m_headerBytes += static_cast<int>(m_line.size());
    return true;
}

qint64 HttpReplyReader::read(const char* data, qint64 size, QByteArray& body)
{
    const char* next = data;
    const char* const end = data + size;
    m_started = m_started || size > 0;
    // Stops at Complete or Failed and leaves the rest of data unused, which the return value
    // reports.
    while (next < end && m_stage != Stage::Complete && m_stage != Stage::Failed) {
        switch (m_stage) {
        case Stage::StatusLine:
            if (takeHeadLine(next, end)) {
                readStatusLine(withoutLineEnd(m_line));
                m_line.clear();
            }
            break;
        case Stage::HeaderLines:
        case Stage::Trailer:
            if (takeHeadLine(next, end)) {
                const QByteArray line = withoutLineEnd(m_line);
                m_line.clear();
                if (!line.isEmpty()) {
                    readHeaderLine(line);
                } else if (m_stage == Stage::Trailer) {
                    m_stage = Stage::Complete;
                } else {
                    endOfHead();
                    if (hasHead()) {
                        // Returns right after the final head so the caller can judge status and
                        // headers before any body byte is taken; a 1xx head leaves hasHead false
                        // and the loop reads on.
                        return next - data;
                    }
                }
            }
            break;
        case Stage::LengthBody:
        case Stage::ChunkData: {
            // For example, with 100 bytes remaining and 40 at hand, all 40 are taken and 60 wait
            // for the next call.
            const qint64 taken = std::min<qint64>(m_remaining, end - next);
            takeBody(next, taken, body);
            m_remaining -= taken;
            // takeBody may have failed on the limit, and that failure must not become Complete.
            if (m_remaining == 0 && m_stage != Stage::Failed) {
                m_stage = m_stage == Stage::LengthBody ? Stage::Complete : Stage::ChunkEnd;
            }
            break;
        }
        case Stage::BodyToClose:
            // Everything up to the connection's end is body; only connectionClosed can complete
            // it.
            takeBody(next, end - next, body);
            break;
        case Stage::ChunkSize:
            if (takeLine(next, end, MAX_CHUNK_LINE_BYTES, kMalformed)) {
                readChunkSize();
                m_line.clear();
            }
            break;
        case Stage::ChunkEnd:
            // A chunk's data must be followed by exactly one line end; a third byte before the LF
            // fails.
            if (takeLine(next, end, 2, kMalformed)) {
                if (m_line != "\r\n" && m_line != "\n") {
                    fail(kMalformed);
                }
                m_line.clear();
                // The fail above set Failed, which must not be set back to ChunkSize.
                if (m_stage == Stage::ChunkEnd) {
                    m_stage = Stage::ChunkSize;
                }
            }
            break;
        case Stage::Complete:
        case Stage::Failed:
            break;
        }
    }
    return next - data;
}

void HttpReplyReader::takeBody(const char*& next, qint64 bytes, QByteArray& body)
{
    // Checked before appending, so no byte past the limit is ever kept and body stays as it was.
    if (m_bodyBytes + bytes > m_maxBodyBytes) {
        fail(kTooLarge);
        return;
    }
    body.append(next, static_cast<int>(bytes));
    next += bytes;
    m_bodyBytes += bytes;
}

void HttpReplyReader::connectionClosed()
{
    // Only a body framed by the connection's end finishes well here; any other unfinished stage,
    // even one that has seen no byte, is cut short.
    if (m_stage == Stage::BodyToClose) {
        m_stage = Stage::Complete;
    } else if (m_stage != Stage::Complete) {
        fail(kCutShort);
    }
}

void HttpReplyReader::readStatusLine(const QByteArray& line)
{
    // "HTTP/1.x 200" and an optional reason; 1.0 and 1.1 are the versions there are.
    const bool wellFormed = line.size() >= 12 && line.startsWith("HTTP/1.") && line[7] >= '0' && line[7] <= '9'
        && line[8] == ' ' && (line.size() == 12 || line[12] == ' ');
    // For "HTTP/1.1 200 OK", index 7 holds '1', indexes 8 and 12 hold spaces, and mid(9, 3) gives
    // "200"; a non-digit or a status below 100 fails.
    const qint64 status = wellFormed ? parseLength(line.mid(9, 3)) : -1;
    if (status < 100) {
        fail(kMalformed);
        return;
    }
    m_status = static_cast<int>(status);
    m_http10 = line[7] == '0';
    m_stage = Stage::HeaderLines;
}

void HttpReplyReader::readHeaderLine(const QByteArray& line)
{
    // The count is never reset, so trailer lines and the lines of interim replies share one budget
    // with the final head.
    if (++m_headerLines > MAX_HEADER_LINES) {
        fail(kHeaderTooLarge);
        return;
    }
    // Trailer lines are checked for form but not kept.
    const bool keep = m_stage == Stage::HeaderLines;
    if (isBlank(line[0])) {
        // An old server may fold a long value over further lines.
        if (m_headers.empty()) {
            fail(kMalformed);
        } else if (keep) {
            // For example, value "a" followed by the line " b" becomes "a b".
            m_headers.back().second += ' ' + line.trimmed();
        }
        return;
    }
    const int colon = line.indexOf(':');
    // A name must be non-empty and must end right at the colon, so "Name : v" is refused.
    if (colon <= 0 || isBlank(line[colon - 1])) {
        fail(kMalformed);
        return;
    }
    if (keep) {
        m_headers.emplace_back(line.left(colon).toLower(), line.mid(colon + 1).trimmed());
    }
}

void HttpReplyReader::endOfHead()
{
    if (m_status < 200) {
        // Nothing here asks to switch protocols; other interim replies precede the reply.
        if (m_status == 101) {
            fail(kMalformed);
            return;
        }
        // Interim headers are dropped but the line and byte counters are not, so the budgets cover
        // every interim reply.
        m_headers.clear();
        m_stage = Stage::StatusLine;
        return;
    }
    QByteArray coding;
    QList<QByteArray> lengths;
    for (const auto& entry : m_headers) {
        if (entry.first == "transfer-encoding") {
            // Several Transfer-Encoding headers join into one list, so "gzip" in one and "chunked"
            // in another give "gzip,chunked", which is refused.
            coding += (coding.isEmpty() ? "" : ",") + entry.second;
        } else if (entry.first == "content-length") {
            // Content-Length may repeat, as "10, 10" or across headers; every value must equal the
            // first.
            for (const QByteArray& value : entry.second.split(',')) {
                lengths.append(value.trimmed());
            }
        }
    }
    // These replies carry no body, whatever the framing headers say.
    if (m_status == 204 || m_status == 304) {
        m_contentLength = 0;
        m_stage = Stage::Complete;
        return;
    }
    if (!coding.isEmpty()) {
        // Only the single value "chunked" passes, in any letter case and with outer blanks.
        if (coding.trimmed().toLower() != "chunked") {
            fail(kCodingNotAskedFor);
            return;
        }
        m_chunked = true;
        // Chunks decide the framing, and any length is only remembered so that keepsConnection
        // refuses reuse.
        m_conflictingFraming = !lengths.isEmpty();
        m_stage = Stage::ChunkSize;
        return;
    }
    if (lengths.isEmpty()) {
        // Without either framing the body runs to the connection's end, and contentLength stays
        // -1.
        m_stage = Stage::BodyToClose;
        return;
    }
    const qint64 length = parseLength(lengths.first());
    // When the first value's count equals the list size, every value is the same.
    if (length < 0 || lengths.count(lengths.first()) != lengths.size()) {
        fail(kMalformed);
        return;
    }
    if (length > m_maxBodyBytes) {
        fail(kTooLarge);
        return;
    }
    m_contentLength = length;
    m_remaining = length;
    // A zero length completes the reply at once.
    m_stage = length > 0 ? Stage::LengthBody : Stage::Complete;
}

void HttpReplyReader::readChunkSize()
{
    // Hex digits, then optional blanks and extensions, which are passed over.
    std::size_t at = 0;
    // Leading zeros are skipped without counting as digits, so "0000000000000000001a" still fits
    // the 15-digit bound.
    while (at < m_line.size() && m_line[at] == '0') {
        ++at;
    }
    // A size made only of zeros has already been skipped, so at > 0 alone proves a digit was seen.
    const bool anyDigit = at > 0 || (!m_line.empty() && MapCore::StringHelpers::hexDigitValue(m_line[0]) >= 0);
    qint64 size = 0;
    int digits = 0;
    for (; at < m_line.size() && MapCore::StringHelpers::hexDigitValue(m_line[at]) >= 0; ++at) {
        // 15 digits are far beyond any body this program takes, and cannot overflow.
        if (++digits > 15) {
            fail(kMalformed);
            return;
        }
        // For "1a;ext\r\n", this gives 1 * 16 + 10 = 26 and stops at ';', which is allowed to
        // follow.
        size = size * 16 + MapCore::StringHelpers::hexDigitValue(m_line[at]);
    }
    const char after = at < m_line.size() ? m_line[at] : '\0';
    if (!anyDigit || !(isBlank(after) || after == ';' || after == '\r' || after == '\n')) {
        fail(kMalformed);
        return;
    }
    // The announced chunk is checked against the body limit before any of its data is read.
    if (m_bodyBytes + size > m_maxBodyBytes) {
        fail(kTooLarge);
        return;
    }
    m_remaining = size;
    // A zero-size chunk is the last one, and trailer lines follow until a blank line.
    m_stage = size > 0 ? Stage::ChunkData : Stage::Trailer;
}

} // namespace MapGenerator
