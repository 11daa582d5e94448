/*
 * Runs a forward HTTP proxy on a loopback port that the system picks, with one Client entry per
 * accepted socket in m_clients. acceptConnections adopts each socket and wires its readyRead to
 * readFrom and its disconnect to forget. readFrom buffers bytes until TestHttpServer::parseRequest
 * yields a whole request, records it, and answers 407 when the authenticator rejects the
 * Proxy-Authorization value. Otherwise it passes the request to openTunnel for CONNECT or to
 * forward for anything else. Both create an upstream socket as a child of the client socket and
 * store it in the entry, which changes how later client bytes are treated. forget erases the entry
 * and schedules the client, and with it its upstream child, for deletion.
 */
#include "mapview/support/TestProxy.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QUrl>

namespace MapGeneratorTest {

// Only copies the authenticator; nothing listens until start() is called.
TestProxy::TestProxy(const HttpAuthenticator& authenticator, QObject* parent)
    : QObject(parent), m_authenticator(authenticator)
{
}

TestProxy::~TestProxy()
{
    // m_server is null when start() was never called.
    if (m_server) {
        m_server->close();
    }
    // Signals are cut from this object before each abort, so a disconnected handler cannot run
    // forget and erase from m_clients while this loop walks it.
    for (auto& entry : m_clients) {
        entry.first->disconnect(this);
        entry.first->abort();
        if (entry.second.upstream != nullptr) {
            entry.second.upstream->disconnect(this);
            entry.second.upstream->abort();
        }
    }
}

bool TestProxy::start()
{
    m_server = std::make_unique<QTcpServer>();
    connect(m_server.get(), &QTcpServer::newConnection, this, &TestProxy::acceptConnections);
    // Port 0 lets the system choose a free port, which port() reports afterwards.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 TestProxy::port() const
{
    // Zero before start(), and also when listening failed, since an idle QTcpServer reports port
    // 0.
    return m_server ? m_server->serverPort() : 0;
}

void TestProxy::acceptConnections()
{
    // Drains every pending connection, because one newConnection signal can stand for several.
    while (QTcpSocket* client = m_server->nextPendingConnection()) {
        // The proxy becomes the parent, so the socket lives on after the server hands it over and
        // is deleted with the proxy at the latest.
        client->setParent(this);
        m_clients[client] = Client();
        connect(client, &QTcpSocket::readyRead, this, [this, client]() { readFrom(client); });
        connect(client, &QTcpSocket::disconnected, this, [this, client]() { forget(client); });
    }
}

void TestProxy::readFrom(QTcpSocket* client)
{
    // A socket that forget already erased may still report readyRead before its deleteLater runs;
    // that data is dropped.
    const auto found = m_clients.find(client);
    if (found == m_clients.end()) {
        return;
    }
    Client& state = found->second;
    // In an open tunnel, bytes are passed on raw and never parsed.
    if (state.tunnel) {
        state.upstream->write(client->readAll());
        return;
    }
    // An upstream without the tunnel flag means a forwarded request or a CONNECT still connecting.
    // Bytes stay unread in the client socket: the tunnel's connected handler picks them up, and a
    // forwarded request needs no more because its connection closes after the answer.
    if (state.upstream != nullptr) {
        return;
    }
    state.buffer.append(client->readAll());
    Request request;
    // The return value counts the bytes of one complete request; zero means the buffer holds no
    // whole request yet.
    const int used = TestHttpServer::parseRequest(state.buffer, request);
    if (used == 0) {
        return;
    }
    // Only the consumed bytes go, so a second request that arrived with the first stays buffered
    // for the next parse.
    state.buffer.remove(0, used);
    // Recorded before the credential check, so rejected requests appear in requests() too.
    m_requests.append(request);
    if (m_authenticator.isRequired()
        && !m_authenticator.accepts(request.method, request.path, request.header("Proxy-Authorization"))) {
        const QByteArray text = "proxy credentials needed";
        // The connection stays open after the 407, so the client can retry with credentials on it;
        // the Content-Length is the 24 bytes of the text.
        client->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: "
                      + m_authenticator.challenge() + "\r\nContent-Type: text/plain\r\nContent-Length: "
                      + QByteArray::number(text.size()) + "\r\n\r\n" + text);
        // readyRead does not fire again for bytes already read into the buffer, so a request that
        // arrived together with the rejected one is handled now.
        if (!state.buffer.isEmpty()) {
            readFrom(client);
        }
        return;
    }
    // The method is compared case-sensitively.
    if (request.method == "CONNECT") {
        openTunnel(client, request);
    } else {
        forward(client, request);
    }
}

void TestProxy::openTunnel(QTcpSocket* client, const Request& request)
{
    // The target in the authority form, host:port.
    const int colon = request.path.lastIndexOf(':');
    // A child of the client socket, so deleting the client also deletes it.
    auto* upstream = new QTcpSocket(client);
    // Straight to the target: Qt would otherwise take the environment's proxy, this one.
    upstream->setProxy(QNetworkProxy::NoProxy);
    // Setting upstream before connecting makes readFrom stop parsing this client's bytes.
    Client& state = m_clients[client];
    state.upstream = upstream;
    // forget cuts upstream's signals from this proxy before erasing the entry, so this lookup
    // finds the live entry instead of inserting a new one.
    connect(upstream, &QTcpSocket::connected, this, [this, upstream, client]() {
        Client& opened = m_clients[client];
        // Set before the 200 is written, so any later readyRead of the client goes straight
        // upstream.
        opened.tunnel = true;
        client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        // What the client sent after its CONNECT goes through the tunnel.
        upstream->write(opened.buffer + client->readAll());
        // Clearing keeps the already forwarded bytes from being sent again.
        opened.buffer.clear();
    });
    connect(upstream, &QTcpSocket::readyRead, this, [upstream, client]() { client->write(upstream->readAll()); });
    // Remaining bytes go to the client first; closing the client then ends in forget through its
    // disconnected signal.
    connect(upstream, &QTcpSocket::disconnected, this, [upstream, client]() {
        client->write(upstream->readAll());
        client->disconnectFromHost();
    });
    connect(upstream, &QTcpSocket::errorOccurred, this, [upstream, client]() {
        // Only an error while not connected, such as a refused connection, answers 502; errors on
        // an open tunnel are left to the disconnected handler.
        if (upstream->state() != QAbstractSocket::ConnectedState) {
            client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
            client->disconnectFromHost();
        }
    });
    // The host is what precedes the last colon: "localhost:8443" gives host "localhost" and port
    // 8443. A name added with addHost is replaced by its address.
    const QString host = QString::fromLatin1(request.path.left(colon));
    upstream->connectToHost(m_hosts.value(host, host), static_cast<quint16>(request.path.mid(colon + 1).toUInt()));
}

void TestProxy::forward(QTcpSocket* client, const Request& request)
{
    const QUrl url = QUrl::fromEncoded(request.path);
    // Dropping scheme and authority leaves the origin form the target expects, "/a?b=1" for the
    // example above.
    QByteArray head =
        request.method + ' ' + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1\r\n";
    for (const auto& header : request.headers) {
        // Names are matched exactly against these lower-case spellings; matching headers belong to
        // the client-proxy hop and are not sent on.
        if (header.first != "proxy-authorization" && header.first != "proxy-connection"
            && header.first != "connection") {
            head += header.first + ": " + header.second + "\r\n";
        }
    }
    // Connection: close makes the target end the exchange, and its disconnect then closes the
    // client.
    head += "Connection: close\r\n\r\n";
    auto* upstream = new QTcpSocket(client);
    upstream->setProxy(QNetworkProxy::NoProxy);
    // Marks the entry, so readFrom parses nothing more from this client.
    m_clients[client].upstream = upstream;
    // The body and head are captured by value because the request reference does not outlive this
    // call.
    const QByteArray body = request.body;
    connect(upstream, &QTcpSocket::connected, this, [upstream, head, body]() { upstream->write(head + body); });
    connect(upstream, &QTcpSocket::readyRead, this, [upstream, client]() { client->write(upstream->readAll()); });
    connect(upstream, &QTcpSocket::disconnected, this, [upstream, client]() {
        client->write(upstream->readAll());
        client->disconnectFromHost();
    });
    // Port 80 when the URL names none; the host is mapped through addHost entries like a tunnel's.
    upstream->connectToHost(m_hosts.value(url.host(), url.host()), static_cast<quint16>(url.port(80)));
}

void TestProxy::forget(QTcpSocket* client)
{
    const auto found = m_clients.find(client);
    if (found == m_clients.end()) {
        return;
    }
    // Upstream signals are cut first so no handler reaches the erased entry. A tunnel's upstream
    // is closed as well, while a forwarded request's upstream is left to be deleted with the
    // client.
    if (found->second.upstream != nullptr) {
        found->second.upstream->disconnect(this);
        if (found->second.tunnel) {
            found->second.upstream->disconnectFromHost();
        }
    }
    m_clients.erase(found);
    // Deferred because this runs from the socket's own disconnected signal.
    client->deleteLater();
}

} // namespace MapGeneratorTest
