/*
 * Checks that an incremental HTTP reply reader gives the same outcome whether a reply arrives
 * whole or a byte at a time. readReply drives one reader the way a connection would: it feeds
 * pieces until the reader completes or fails, notes when the head was first seen, and can signal
 * the end of the connection before collecting the status, body, failure text and unread bytes.
 * Builder helpers make replies whose header count, line length or head size sit exactly at, or one
 * byte past, the reader's limits. One table test runs every case both ways and compares the two
 * results.
 */
#include "mapview/HttpReplyReader.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using MapGenerator::HttpReplyReader;

namespace {

// What a reader made of a reply.
struct Result {
    bool complete = false;
    std::string failure;
    int status = 0;
    QByteArray body;
    bool keepsConnection = false;
    // Body bytes delivered when the head was first seen, or -1.
    qint64 bodyAtHead = -1;
    // Bytes after the end of a complete reply, left for the next one.
    qint64 leftOver = 0;
};

// Feeds the reply to a reader in pieces of the given size (the whole at once for 0), as
// the bytes of a connection arrive, and ends the connection after it when asked.
Result readReply(const QByteArray& reply, qint64 maxBody, int piece, bool closeAfter)
{
    HttpReplyReader reader(maxBody);
    Result result;
    int at = 0;
    // The loop stops once the reader completes or fails, so bytes after a complete reply are never
    // fed and end up counted in leftOver.
    while (at < reply.size() && !reader.isComplete() && reader.failure() == nullptr) {
        // A piece of 0 hands over all remaining bytes; a piece of 1 feeds one byte per call.
        const int size = piece == 0 ? reply.size() - at : std::min(piece, reply.size() - at);
        // read returns how many bytes it took, which can be fewer than it was given, and appends
        // body bytes to result.body.
        const qint64 used = reader.read(reply.constData() + at, size, result.body);
        // Only the first call that sees the head is recorded. The test expects 0 even when the
        // whole reply comes in one piece, so read must return after the head before it takes any
        // body bytes.
        if (reader.hasHead() && result.bodyAtHead < 0) {
            result.bodyAtHead = reader.bodyBytes();
        }
        // A call that takes nothing and does not fail would loop forever, so it is reported and
        // the loop is left.
        if (used == 0 && reader.failure() == nullptr) {
            ADD_FAILURE() << "no byte taken at " << at;
            break;
        }
        at += static_cast<int>(used);
    }
    // Closing ends replies that are read to the close, as in "HTTP/1.0 to the close". For a
    // Content-Length reply still short of its length, it turns the result into the cut-short
    // failure.
    if (closeAfter) {
        reader.connectionClosed();
    }
    result.complete = reader.isComplete();
    result.failure = reader.failure() != nullptr ? reader.failure() : "";
    result.status = reader.status();
    result.keepsConnection = reader.keepsConnection();
    // For "length, then the next reply", the 27 bytes of "HTTP/1.1 204 No Content\r\n\r\n" are
    // never fed and are left over.
    result.leftOver = reply.size() - at;
    return result;
}

// Each line has a distinct name, "X-0", "X-1" and so on, with a short value.
QByteArray headerLines(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        text += "X-" + QByteArray::number(i) + ": v\r\n";
    }
    return text;
}

// A header line of the given size, its line end included.
QByteArray headerLineOf(int bytes)
{
    // "X: " takes 3 bytes and the line end 2, so bytes - 5 letters make the line exactly bytes
    // long; a size below 5 would give a negative count.
    return "X: " + QByteArray(bytes - 5, 'a') + "\r\n";
}

// A reply whose head, its empty line included, has the given size, and the body "ok".
QByteArray replyWithHeadBytes(int bytes)
{
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
    // The 2 bytes of the empty line that ends the head are held back here and added with the body.
    int left = bytes - head.size() - 2;
    while (left > 0) {
        int line = std::min(left, HttpReplyReader::MAX_LINE_BYTES);
        // No line is left shorter than a header line can be.
        if (left - line > 0 && left - line < 5) {
            line -= 5;
        }
        head += headerLineOf(line);
        left -= line;
    }
    return head + "\r\nok";
}

// The head carries no Content-Length, so only the chunk framing marks the end of the body.
QByteArray chunked(const QByteArray& chunks)
{
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks;
}

// A reply is read the same whether it comes at once or a byte at a time: every line,
// chunk and limit holds across the boundaries of what arrives.
TEST(HttpReplyReader, ReadsTheSameWholeAndAByteAtATime)
{
    // The Content-Length line plus kLines - 1 filler lines make exactly MAX_HEADER_LINES header
    // lines; one more filler line is a failure.
    constexpr int kLines = HttpReplyReader::MAX_HEADER_LINES;
    constexpr int kHeadBytes = HttpReplyReader::MAX_HEADER_BYTES;
    constexpr int kLineBytes = HttpReplyReader::MAX_LINE_BYTES;
    // "2;" plus kChunkLineBytes - 4 letters plus the line end make a chunk size line of exactly
    // kChunkLineBytes.
    constexpr int kChunkLineBytes = HttpReplyReader::MAX_CHUNK_LINE_BYTES;
    // 1 MiB is far above every body in the table, so the body limit only matters in the cases that
    // set it to 10.
    constexpr qint64 kNoCap = 1 << 20;
    const char* const headTooLarge = "Reply header too large, aborting.";
    const char* const malformed = HttpReplyReader::MALFORMED_REPLY;
    const char* const tooLarge = "Reply too large, aborting.";
    const char* const cutShort = "Reply cut short, aborting.";
    const QByteArray ten = "0123456789";
    const struct {
        const char* what;
        QByteArray reply;
        qint64 maxBody;
        bool closeAfter;
        const char* failure; // nullptr: the reply is read
        QByteArray body;
        bool keeps;
        qint64 leftOver; // after a reply that is read
    } cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", kNoCap, false, nullptr, "hello", true, 0},
        {"length, then the next reply", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP/1.1 204 No Content\r\n\r\n",
         kNoCap, false, nullptr, "ok", true, 27},
        {"length cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", kNoCap, true, cutShort, "", false,
         0},
        {"chunked with extensions and trailer",
         chunked("5;a=b\r\nhello\r\n6 ; ext=\"x\"\r\n world\r\n0\r\nX-Trailer: 1\r\n\r\n"), kNoCap, false, nullptr,
         "hello world", true, 0},
        {"chunk not ended by a line end", chunked("2\r\nokx\r\n0\r\n\r\n"), kNoCap, false, malformed, "", false, 0},
        {"interim replies before the reply",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n"
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         kNoCap, false, nullptr, "ok", true, 0},
        {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", kNoCap, false, nullptr, "ok", true, 0},
        {"bare line feeds, chunked", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n2\nok\n0\n\n", kNoCap, false,
         nullptr, "ok", true, 0},
        {"HTTP/1.0 to the close", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nto the end", kNoCap, true,
         nullptr, "to the end", false, 0},
        {"HTTP/1.0 kept alive", "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nok", kNoCap,
         false, nullptr, "ok", true, 0},
        {"HTTP/1.1 closing", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok", kNoCap, false,
         nullptr, "ok", false, 0},
        {"header lines at the bound", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n" + headerLines(kLines - 1) + "\r\nok",
         kNoCap, false, nullptr, "ok", true, 0},
        {"one header line more", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n" + headerLines(kLines) + "\r\nok", kNoCap,
         false, headTooLarge, "", false, 0},
        {"header line at the bound", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n" + headerLineOf(kLineBytes) + "\r\nok",
         kNoCap, false, nullptr, "ok", true, 0},
        {"header line a byte over",
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n" + headerLineOf(kLineBytes + 1) + "\r\nok", kNoCap, false,
         headTooLarge, "", false, 0},
        {"head at the bound", replyWithHeadBytes(kHeadBytes), kNoCap, false, nullptr, "ok", true, 0},
        {"head a byte over", replyWithHeadBytes(kHeadBytes + 1), kNoCap, false, headTooLarge, "", false, 0},
        {"chunk size line at the bound",
         chunked("2;" + QByteArray(kChunkLineBytes - 4, 'e') + "\r\nok\r\n0\r\n\r\n"), kNoCap, false, nullptr, "ok",
         true, 0},
        {"chunk size line a byte over",
         chunked("2;" + QByteArray(kChunkLineBytes - 3, 'e') + "\r\nok\r\n0\r\n\r\n"), kNoCap, false, malformed, "",
         false, 0},
        {"length at the body limit", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n" + ten, 10, false, nullptr, ten,
         true, 0},
        {"length a byte over", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n" + ten + "!", 10, false, tooLarge, "",
         false, 0},
        {"chunks at the body limit", chunked("4\r\n0123\r\n6\r\n456789\r\n0\r\n\r\n"), 10, false, nullptr, ten, true,
         0},
        {"chunks a byte over", chunked("4\r\n0123\r\n7\r\n456789!\r\n0\r\n\r\n"), 10, false, tooLarge, "", false, 0},
        {"body to the close at the limit", "HTTP/1.1 200 OK\r\n\r\n" + ten, 10, true, nullptr, ten, false, 0},
        {"body to the close a byte over", "HTTP/1.1 200 OK\r\n\r\n" + ten + "!", 10, true, tooLarge, "", false, 0},
    };
    // Each case is read twice: once whole and once a byte at a time.
    for (const auto& c : cases) {
        const Result whole = readReply(c.reply, c.maxBody, 0, c.closeAfter);
        const Result bytes = readReply(c.reply, c.maxBody, 1, c.closeAfter);
        EXPECT_EQ(whole.failure, c.failure != nullptr ? c.failure : "") << c.what;
        EXPECT_EQ(whole.complete, c.failure == nullptr) << c.what;
        EXPECT_EQ(whole.keepsConnection, c.keeps) << c.what;
        // After a failure the reader may have stopped anywhere, so status, body and leftover bytes
        // are checked only for replies that are read.
        if (c.failure == nullptr) {
            EXPECT_EQ(whole.leftOver, c.leftOver) << c.what;
            EXPECT_EQ(whole.status, 200) << c.what;
            EXPECT_EQ(whole.body, c.body) << c.what;
            // The caller judges the head before a byte of the body is taken.
            EXPECT_EQ(whole.bodyAtHead, 0) << c.what;
        }
        // Even a failing reply never holds more body than its limit, as in "length a byte over",
        // whose 11 declared bytes against a limit of 10 must not be kept.
        EXPECT_LE(whole.body.size(), c.maxBody) << c.what;
        EXPECT_LE(bytes.body.size(), c.maxBody) << c.what;

        // The byte-at-a-time result is checked against the whole one rather than the table, so any
        // difference caused by piece boundaries shows up.
        EXPECT_EQ(bytes.failure, whole.failure) << c.what;
        EXPECT_EQ(bytes.complete, whole.complete) << c.what;
        EXPECT_EQ(bytes.status, whole.status) << c.what;
        EXPECT_EQ(bytes.keepsConnection, whole.keepsConnection) << c.what;
        EXPECT_EQ(bytes.bodyAtHead, whole.bodyAtHead) << c.what;
        if (c.failure == nullptr) {
            EXPECT_EQ(bytes.body, whole.body) << c.what;
            EXPECT_EQ(bytes.leftOver, whole.leftOver) << c.what;
        }
    }
}

} // namespace
