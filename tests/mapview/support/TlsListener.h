#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

namespace MapGeneratorTest {

// A listening socket whose connections speak TLS with the given certificate and key: each
// pending connection is the server end of a QSslSocket that starts its handshake at once.
class TlsListener : public QTcpServer {
public:
    TlsListener(const QSslCertificate& certificate, const QSslKey& key, QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
};

} // namespace MapGeneratorTest
