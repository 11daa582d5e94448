#pragma once

#include "mapview/support/HttpAuthenticator.h"
#include "mapview/support/TestHttpServer.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

#include <map>
#include <memory>

class QTcpSocket;

namespace MapGeneratorTest {

// A forward HTTP proxy inside the test process on 127.0.0.1, run by the event loop of the
// thread that made it. It takes plain http requests in the absolute form, asks for the
// credentials it is given (407 with the challenge), and sends each proven request on to
// its target without the proxy's own headers, passing the answer back and closing the
// client's connection after it. A proven CONNECT (for https) opens a tunnel to the host
// and port it names, which carries the bytes both ways until either side closes. Every
// request it receives is recorded.
class TestProxy : public QObject {
    Q_OBJECT

public:
    // Its path is the whole URL, as a client writes it to a proxy.
    using Request = TestHttpServer::Request;

    explicit TestProxy(const HttpAuthenticator& authenticator, QObject* parent = nullptr);
    ~TestProxy() override;

    bool start();
    quint16 port() const;
    // Requests for the host name go to the address (one of the loopback interface).
    void addHost(const QString& name, const QString& address) { m_hosts.insert(name, address); }
    const QList<Request>& requests() const { return m_requests; }

private:
    struct Client {
        QByteArray buffer;
        QTcpSocket* upstream = nullptr;
        bool tunnel = false;
    };

    void acceptConnections();
    void readFrom(QTcpSocket* client);
    void forward(QTcpSocket* client, const Request& request);
    void openTunnel(QTcpSocket* client, const Request& request);
    void forget(QTcpSocket* client);

    HttpAuthenticator m_authenticator;
    std::unique_ptr<QTcpServer> m_server;
    std::map<QTcpSocket*, Client> m_clients;
    QList<Request> m_requests;
    QMap<QString, QString> m_hosts;
};

} // namespace MapGeneratorTest
