/*
 * Serves scripted HTTP/1.1 replies to tests over sockets driven by the Qt event loop.
 * acceptConnections gives each socket a Connection record in m_connections. readFrom appends the
 * bytes received, and serveNext parses one request at a time, records it and picks its reply
 * through responseFor, then through the authorization and cookie checks. It then either parks the
 * socket in m_stalled or calls answer, which writes the reply all at once, cut short, or in timed
 * drips. finishAnswer either closes the connection or reopens it for the next buffered request,
 * and forget drops the record on disconnect, keeping m_open balanced.
 */
#include "mapview/support/TestHttpServer.h"

#include "mapview/support/TlsListener.h"

#include <QBuffer>
#include <QColor>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QImage>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace MapGeneratorTest {

namespace {

// Ends the sending half of the connection and waits until the peer's system has
// acknowledged the end: then a client on this machine finds the close (and what was
// written before it) whenever it next looks, whatever its process is doing meanwhile.
void endAndWaitForAcknowledgement(qintptr descriptor)
{
    // Only the write side is shut, so the peer sees the end while this socket can still read; a
    // bad descriptor or a failed shutdown returns at once.
    const auto fd = static_cast<int>(descriptor);
    if (fd < 0 || ::shutdown(fd, SHUT_WR) != 0) {
        return;
    }
    const QDeadlineTimer deadline(10000);
    // The state stays FIN_WAIT1 until the peer acknowledges the FIN. The loop leaves as soon as
    // the state changes or TCP_INFO cannot be read, and gives up after 10 seconds.
    while (!deadline.hasExpired()) {
        tcp_info info{};
        socklen_t length = sizeof(info);
        if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 || info.tcpi_state != TCP_FIN_WAIT1) {
            return;
        }
        // Yields instead of sleeping, so the return follows the acknowledgement closely.
        QThread::yieldCurrentThread();
    }
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    // Every other code gets a generic phrase, while the status line still carries the real number.
    default: return "Status";
    }
}

// The body in the chunked coding, in chunks of the given size.
QByteArray chunked(const QByteArray& body, int chunkBytes)
{
    QByteArray out;
    // A body of 10 bytes with chunkBytes 4 gives the chunks "4", "4" and "2", each framed by CRLF,
    // and then the terminator "0\r\n\r\n". An empty body gives the terminator alone.
    for (int at = 0; at < body.size(); at += chunkBytes) {
        const QByteArray chunk = body.mid(at, chunkBytes);
        out += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    return out + "0\r\n\r\n";
}

} // namespace

QByteArray TestHttpServer::Request::header(const QByteArray& name) const
{
    // parseRequest stores names in lower case, so lowering the wanted name makes the lookup
    // case-insensitive; the first match wins.
    const QByteArray wanted = name.toLower();
    for (const auto& entry : headers) {
        if (entry.first == wanted) {
            return entry.second;
        }
    }
    return QByteArray();
}

bool TestHttpServer::Request::hasHeader(const QByteArray& name) const
{
    const QByteArray wanted = name.toLower();
    for (const auto& entry : headers) {
        if (entry.first == wanted) {
            return true;
        }
    }
    return false;
}

TestHttpServer::TestHttpServer(QObject* parent) : QObject(parent)
{
    // Paths with neither a set response nor a tile match get a 404 until setDefaultResponse
    // changes this.
    m_default = status(404, "not found");
}

TestHttpServer::~TestHttpServer()
{
    // Stops listening first, so no new connection arrives while the sockets are torn down.
    if (m_server) {
        m_server->close();
    }
    for (auto& entry : m_connections) {
        // Cutting the socket's signals to this object first keeps abort() from calling forget() on
        // a server being destroyed.
        entry.first->disconnect(this);
        entry.first->abort();
    }
}

bool TestHttpServer::start()
{
    return start(QHostAddress(QHostAddress::LocalHost));
}

bool TestHttpServer::start(const QHostAddress& address)
{
    // Replaces any earlier listener; port 0 lets the system choose, and port() reads the result.
    m_server = std::make_unique<QTcpServer>();
    connect(m_server.get(), &QTcpServer::newConnection, this, &TestHttpServer::acceptConnections);
    return m_server->listen(address, 0);
}

bool TestHttpServer::startTls(const QSslCertificate& certificate, const QSslKey& key)
{
    m_server = std::make_unique<TlsListener>(certificate, key);
    m_tls = true;
    connect(m_server.get(), &QTcpServer::newConnection, this, &TestHttpServer::acceptConnections);
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 TestHttpServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QString TestHttpServer::url(const QString& path) const
{
    const QLatin1String scheme = m_tls ? QLatin1String("https") : QLatin1String("http");
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(port()).arg(path);
}

void TestHttpServer::setKeepAlive(bool keepAlive, bool hangUpOnReuse)
{
    m_keepAlive = keepAlive;
    m_hangUpOnReuse = hangUpOnReuse;
}

void TestHttpServer::setResponse(const QByteArray& path, const Response& response)
{
    m_responses[path] = response;
}

void TestHttpServer::setDefaultResponse(const Response& response)
{
    m_default = response;
}

void TestHttpServer::serveTiles(int tileSize)
{
    m_tileSize = tileSize;
}

void TestHttpServer::clearRecords()
{
    m_requests.clear();
    // Restarts the peak from the requests still open, so maxOpenRequests measures only what
    // follows.
    m_maxOpen = m_open;
}

QByteArray TestHttpServer::pngTile(int size, unsigned int argb)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(QColor::fromRgba(argb));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TestHttpServer::Response TestHttpServer::ok(const QByteArray& body, const QByteArray& contentType)
{
    Response response;
    response.body = body;
    response.contentType = contentType;
    return response;
}

TestHttpServer::Response TestHttpServer::status(int code, const QByteArray& body)
{
    Response response;
    response.status = code;
    response.body = body;
    response.contentType = "text/plain";
    return response;
}

TestHttpServer::Response TestHttpServer::redirect(const QByteArray& location)
{
    Response response = status(301, "moved");
    response.location = location;
    return response;
}

void TestHttpServer::acceptConnections()
{
    // Drains every pending connection in one call, since one signal may stand for several accepts.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        ++m_connectionCount;
        // Parenting ties each socket's lifetime to the server if it is never forgotten.
        socket->setParent(this);
        m_connections[socket] = Connection();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket]() { forget(socket); });
    }
}

int TestHttpServer::parseRequest(const QByteArray& received, Request& request)
{
    // Waits for the blank line ending the head. Each line is split on LF and trimmed, which strips
    // its CR; "GET /a HTTP/1.1" gives method GET and path /a.
    const int headerEnd = received.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return 0;
    }
    const QList<QByteArray> lines = received.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    int contentLength = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        // Lines with no name before a colon are skipped.
        if (colon <= 0) {
            continue;
        }
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append(qMakePair(name, value));
        if (name == "content-length") {
            // A non-numeric length reads as 0, and with several Content-Length lines the last one
            // wins.
            contentLength = value.toInt();
        }
    }
    // For example, headerEnd 36 with Content-Length 5 needs 45 bytes and returns 45. The caller
    // then removes exactly this request and keeps any pipelined bytes after it.
    if (received.size() < headerEnd + 4 + contentLength) {
        return 0;
    }
    request.body = received.mid(headerEnd + 4, contentLength);
    return headerEnd + 4 + contentLength;
}

TestHttpServer::Response TestHttpServer::responseFor(const QByteArray& path) const
{
    // A response set for the exact path wins over the tile pattern and the default.
    const auto found = m_responses.find(path);
    if (found != m_responses.end()) {
        return found.value();
    }
    static const QRegularExpression tilePath(QStringLiteral("^/(\\d+)/(\\d+)/(\\d+)\\.png$"));
    const QRegularExpressionMatch match = tilePath.match(QString::fromLatin1(path));
    if (m_tileSize > 0 && match.hasMatch()) {
        // A colour of its own for every tile, so a test can tell tiles apart.
        const unsigned int x = match.captured(2).toUInt();
        const unsigned int y = match.captured(3).toUInt();
        // For x=3 and y=7 this gives red 120 and green 280&0xFF=24, so the colour is 0xFF781880.
        // The zoom capture is unused, and x values that differ by 32 share the same red.
        const unsigned int colour = 0xFF000000u | ((x * 40u) & 0xFFu) << 16 | ((y * 40u) & 0xFFu) << 8 | 0x80u;
        return ok(pngTile(m_tileSize, colour));
    }
    return m_default;
}

void TestHttpServer::readFrom(QTcpSocket* socket)
{
    const auto found = m_connections.find(socket);
    // Data that arrives for a socket already forgotten is ignored.
    if (found == m_connections.end()) {
        return;
    }
    found->second.buffer.append(socket->readAll());
    serveNext(socket);
}

void TestHttpServer::serveNext(QTcpSocket* socket)
{
    // Only one request per connection is handled at a time. While answered is set, further bytes
    // stay buffered until finishAnswer clears the flag, which keeps the replies in order.
    Connection& connection = m_connections[socket];
    if (connection.answered) {
        return;
    }
    Request request;
    const int used = parseRequest(connection.buffer, request);
    if (used == 0) {
        return;
    }
    connection.buffer.remove(0, used);
    // A second request on a served connection is dropped without being recorded; served counts
    // only the requests that were answered.
    if (m_hangUpOnReuse && connection.served > 0) {
        connection.buffer.clear();
        if (m_resetOnHangUp) {
            // A close with nothing left to send and no linger time resets the connection.
            const linger reset{1, 0};
            ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            socket->abort();
            return;
        }
        socket->disconnectFromHost();
        return;
    }
    // Setting answered without counting keeps the connection open but blocks every later request
    // on it, since serveNext returns early from then on.
    if (m_silentOnReuse && connection.served > 0) {
        connection.buffer.clear();
        connection.answered = true;
        return;
    }
    ++connection.served;
    connection.answered = true;
    // counted marks one open request, so that finishAnswer or forget lowers m_open exactly once.
    connection.counted = true;
    ++m_open;
    m_maxOpen = std::max(m_maxOpen, m_open);
    // Recorded before the checks below, so refused and redirected requests show up in requests()
    // too.
    m_requests.append(request);
    Response response = responseFor(request.path);
    // The check uses the request path as the Digest target. A refusal replaces whatever reply was
    // set, and it takes precedence over the cookie redirect.
    if (m_authenticator.isRequired()
        && !m_authenticator.accepts(request.method, request.path, request.header("Authorization"))) {
        response = status(401, "credentials needed");
        response.headers.append(qMakePair(QByteArray("WWW-Authenticate"), m_authenticator.challenge()));
    } else if (!response.requiredCookie.isEmpty() && !request.header("Cookie").contains(response.requiredCookie)) {
        // redirect() builds a 301 that carries the Location header, and the status is then changed
        // to 302.
        response = redirect(response.locationWithoutCookie);
        response.status = 302;
    }
    // A stalled request stays counted in m_open until releaseStalled answers it or the socket
    // disconnects.
    if (response.stall) {
        m_stalled.append(socket);
        return;
    }
    answer(socket, response);
}

void TestHttpServer::closeIdleConnections(const QByteArray& partingBytes)
{
    QList<QTcpSocket*> idle;
    for (const auto& entry : m_connections) {
        // served with answered clear means the connection got its reply and now waits for another
        // request; silent connections keep answered set and are left out.
        if (entry.second.served > 0 && !entry.second.answered) {
            idle.append(entry.first);
        }
    }
    // Written and closed at once: the client may look for the close outside the event
    // loop, where a buffered write would never go out.
    for (QTcpSocket* socket : idle) {
        if (!partingBytes.isEmpty()) {
            socket->write(partingBytes);
            socket->flush();
        }
        endAndWaitForAcknowledgement(socket->socketDescriptor());
        socket->disconnectFromHost();
    }
}

void TestHttpServer::releaseStalled(const Response& response)
{
    // The list is copied and cleared first, because answering can serve a buffered request that
    // stalls again. Such a request must wait for the next release.
    const QList<QTcpSocket*> stalled = m_stalled;
    m_stalled.clear();
    for (QTcpSocket* socket : stalled) {
        // Sockets that disconnected since stalling have no record, so they are skipped.
        if (m_connections.count(socket) != 0) {
            answer(socket, response);
        }
    }
}

void TestHttpServer::answer(QTcpSocket* socket, const Response& response)
{
    Connection& connection = m_connections[socket];
    const bool drips = response.dripBytes > 0 && response.dripIntervalMs > 0;
    if (!response.raw.isEmpty() && !drips) {
        // A raw reply has no framing to mark its end, so the connection always closes after it.
        connection.closeAfterAnswer = true;
        socket->write(response.raw);
        finishAnswer(socket);
        return;
    }
    if (!response.raw.isEmpty()) {
        connection.closeAfterAnswer = true;
        drip(socket, response.raw, response);
        return;
    }
    const bool isChunked = response.chunkBytes > 0;
    // With keep-alive and a Content-Length, the connection stays open. Without a length and
    // without chunking, only the close can end the body, so the connection must close.
    connection.closeAfterAnswer =
        !m_keepAlive || response.closeAfterBytes >= 0 || (!response.sendContentLength && !isChunked);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    if (!response.location.isEmpty()) {
        head += "Location: " + response.location + "\r\n";
    }
    if (!response.contentEncoding.isEmpty()) {
        head += "Content-Encoding: " + response.contentEncoding + "\r\n";
    }
    for (const auto& header : response.headers) {
        head += header.first + ": " + header.second + "\r\n";
    }
    if (isChunked) {
        head += "Transfer-Encoding: chunked\r\n";
    } else if (response.sendContentLength) {
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    if (connection.closeAfterAnswer) {
        head += "Connection: close\r\n";
    }
    socket->write(head + "\r\n");
    const QByteArray body = isChunked ? chunked(response.body, response.chunkBytes) : response.body;

    // The head has already announced the full length. Only a prefix is sent, and flush pushes it
    // out before the close, so the client sees a short body.
    if (response.closeAfterBytes >= 0) {
        socket->write(body.left(response.closeAfterBytes));
        socket->flush();
        finishAnswer(socket);
        return;
    }
    if (drips) {
        drip(socket, body, response);
        return;
    }
    socket->write(body);
    finishAnswer(socket);
}

void TestHttpServer::drip(QTcpSocket* socket, const QByteArray& bytes, const Response& response)
{
    Connection& connection = m_connections[socket];
    connection.pending = bytes;
    connection.dripBytes = response.dripBytes;
    // The timer is parented to the socket so it goes away with it, and the first piece goes out at
    // once, without waiting for a tick.
    connection.dripTimer = new QTimer(socket);
    connect(connection.dripTimer, &QTimer::timeout, this, [this, socket]() { dripNext(socket); });
    connection.dripTimer->start(response.dripIntervalMs);
    dripNext(socket);
}

void TestHttpServer::dripNext(QTcpSocket* socket)
{
    const auto found = m_connections.find(socket);
    if (found == m_connections.end()) {
        return;
    }
    Connection& connection = found->second;
    // With 10 bytes in pieces of 4, the calls send 4, 4 and 2 bytes; the third call empties
    // pending and finishes the reply.
    socket->write(connection.pending.left(connection.dripBytes));
    connection.pending.remove(0, connection.dripBytes);
    if (connection.pending.isEmpty()) {
        connection.dripTimer->stop();
        finishAnswer(socket);
    }
}

void TestHttpServer::finishAnswer(QTcpSocket* socket)
{
    Connection& connection = m_connections[socket];
    // The counted flag makes repeated calls for one request lower m_open only once.
    if (connection.counted) {
        connection.counted = false;
        --m_open;
    }
    if (connection.closeAfterAnswer) {
        socket->disconnectFromHost();
        return;
    }
    // Clearing answered and calling serveNext at once serves a pipelined request that is already
    // in the buffer.
    connection.answered = false;
    serveNext(socket);
}

void TestHttpServer::forget(QTcpSocket* socket)
{
    const auto found = m_connections.find(socket);
    if (found == m_connections.end()) {
        return;
    }
    // A request that was still stalled or dripping is taken off m_open here, so openRequests does
    // not grow.
    if (found->second.counted) {
        --m_open;
    }
    m_connections.erase(found);
    m_stalled.removeAll(socket);
    // deleteLater is used because forget runs inside the socket's own disconnected signal.
    socket->deleteLater();
}

} // namespace MapGeneratorTest
