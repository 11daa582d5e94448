#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <string>
#include <utility>
#include <vector>

namespace MapGenerator {

// Reads one HTTP/1.x reply from the bytes of a connection as they arrive: the status line,
// the header lines, and the body framed by its length, by the chunked coding or by the end
// of the connection. Interim replies (1xx) are read and passed over.
//
// Everything the server sends is counted against the budgets below, and the body against
// the caller's limit, before it is kept, so that no number of lines, chunks or bytes in a
// reply buys more than a bounded amount of memory, and every byte costs the same small
// amount of time.
class HttpReplyReader {
public:
    // A status line or one header line. Real servers send lines of some tens of bytes, a
    // long cookie or policy header a few KB.
    static constexpr int MAX_LINE_BYTES = 8 * 1024;
    // Header lines of one reply, its interim replies and its trailer together. Tile servers
    // and web services send 10 to 30; a server that sends tens of thousands only plays for
    // the time and memory they cost.
    static constexpr int MAX_HEADER_LINES = 256;
    // All bytes of those heads: status lines, header lines and their line ends.
    static constexpr int MAX_HEADER_BYTES = 64 * 1024;
    // The size line of one chunk with its extensions: 16 hex digits and the line end are
    // all a chunk needs; nobody sends extensions.
    static constexpr int MAX_CHUNK_LINE_BYTES = 1024;

    // The reason given for a reply that breaks the protocol.
    static constexpr const char* MALFORMED_REPLY = "Malformed reply, aborting.";

    // A body larger than maxBodyBytes fails the reply before a byte past it is kept.
    explicit HttpReplyReader(qint64 maxBodyBytes) : m_maxBodyBytes(maxBodyBytes) {}

    // Takes bytes of the connection in the order received and appends the body bytes among
    // them, decoded from the chunked coding, to body. Stops after the head of the final
    // reply, so that the caller can judge it before any body byte, at the end of the reply
    // and at a failure; returns how many of the bytes it used.
    qint64 read(const char* data, qint64 size, QByteArray& body);
    // The connection has ended: a body that runs to its end is complete, anything else cut
    // short.
    void connectionClosed();

    // Whether the head of the final reply has been read.
    bool hasHead() const;
    bool isComplete() const { return m_stage == Stage::Complete; }
    // Why the reply is refused (a message for the log), or nullptr.
    const char* failure() const { return m_failure; }
    // Whether any byte of the reply has arrived.
    bool hasStarted() const { return m_started; }

    int status() const { return m_status; }
    // The first value of the header (name in lower case), or an empty array.
    QByteArray header(const QByteArray& lowerCaseName) const;
    // The body size the server announced, or -1.
    qint64 contentLength() const { return m_contentLength; }
    // Body bytes delivered so far.
    qint64 bodyBytes() const { return m_bodyBytes; }
    // Whether the connection may carry another request once this reply is complete.
    bool keepsConnection() const;

private:
    enum class Stage {
        StatusLine,
        HeaderLines,
        LengthBody,
        BodyToClose,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailer,
        Complete,
        Failed
    };

    bool takeLine(const char*& next, const char* end, int maxBytes, const char* tooLong);
    void takeBody(const char*& next, qint64 bytes, QByteArray& body);
    bool takeHeadLine(const char*& next, const char* end);
    void readStatusLine(const QByteArray& line);
    void readHeaderLine(const QByteArray& line);
    void readChunkSize();
    void endOfHead();
    void fail(const char* reason);

    const qint64 m_maxBodyBytes;
    Stage m_stage = Stage::StatusLine;
    const char* m_failure = nullptr;
    bool m_started = false;
    // The line being read, up to its bound.
    std::string m_line;
    int m_headerLines = 0;
    int m_headerBytes = 0;
    int m_status = 0;
    bool m_http10 = false;
    // Header names in lower case; kept within the budgets above.
    std::vector<std::pair<QByteArray, QByteArray>> m_headers;
    qint64 m_contentLength = -1;
    // Body bytes still to come of the length or of the current chunk.
    qint64 m_remaining = 0;
    qint64 m_bodyBytes = 0;
    bool m_chunked = false;
    // Both a length and a coding were given: the reply is read by its coding, and the
    // connection is not trusted with another one.
    bool m_conflictingFraming = false;
};

} // namespace MapGenerator
