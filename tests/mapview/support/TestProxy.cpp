#include "mapview/support/TestProxy.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>

namespace MapGeneratorTest {

TestProxy::TestProxy(const HttpAuthenticator& authenticator, QObject* parent)
    : QObject(parent), m_authenticator(authenticator)
{
}

TestProxy::~TestProxy()
{
    if (m_server) {
        m_server->close();
    }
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
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 TestProxy::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

void TestProxy::acceptConnections()
{
    while (QTcpSocket* client = m_server->nextPendingConnection()) {
        client->setParent(this);
        m_clients[client] = Client();
        connect(client, &QTcpSocket::readyRead, this, [this, client]() { readFrom(client); });
        connect(client, &QTcpSocket::disconnected, this, [this, client]() { forget(client); });
    }
}

void TestProxy::readFrom(QTcpSocket* client)
{
    const auto found = m_clients.find(client);
    if (found == m_clients.end() || found->second.upstream != nullptr) {
        return;
    }
    Client& state = found->second;
    state.buffer.append(client->readAll());
    Request request;
    const int used = TestHttpServer::parseRequest(state.buffer, request);
    if (used == 0) {
        return;
    }
    state.buffer.remove(0, used);
    m_requests.append(request);
    if (m_authenticator.isRequired()
        && !m_authenticator.accepts(request.method, request.path, request.header("Proxy-Authorization"))) {
        const QByteArray text = "proxy credentials needed";
        client->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: "
                      + m_authenticator.challenge() + "\r\nContent-Type: text/plain\r\nContent-Length: "
                      + QByteArray::number(text.size()) + "\r\n\r\n" + text);
        if (!state.buffer.isEmpty()) {
            readFrom(client);
        }
        return;
    }
    forward(client, request);
}

void TestProxy::forward(QTcpSocket* client, const Request& request)
{
    const QUrl url = QUrl::fromEncoded(request.path);
    QByteArray head =
        request.method + ' ' + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1\r\n";
    for (const auto& header : request.headers) {
        if (header.first != "proxy-authorization" && header.first != "proxy-connection"
            && header.first != "connection") {
            head += header.first + ": " + header.second + "\r\n";
        }
    }
    head += "Connection: close\r\n\r\n";
    auto* upstream = new QTcpSocket(client);
    m_clients[client].upstream = upstream;
    const QByteArray body = request.body;
    connect(upstream, &QTcpSocket::connected, this, [upstream, head, body]() { upstream->write(head + body); });
    connect(upstream, &QTcpSocket::readyRead, this, [upstream, client]() { client->write(upstream->readAll()); });
    connect(upstream, &QTcpSocket::disconnected, this, [upstream, client]() {
        client->write(upstream->readAll());
        client->disconnectFromHost();
    });
    upstream->connectToHost(url.host(), static_cast<quint16>(url.port(80)));
}

void TestProxy::forget(QTcpSocket* client)
{
    const auto found = m_clients.find(client);
    if (found == m_clients.end()) {
        return;
    }
    if (found->second.upstream != nullptr) {
        found->second.upstream->disconnect(this);
    }
    m_clients.erase(found);
    client->deleteLater();
}

} // namespace MapGeneratorTest
