/*
 * Turns each accepted descriptor into a server-side QSslSocket with the stored certificate and key
 * and queues it for nextPendingConnection.
 */
#include "mapview/support/TlsListener.h"

#include <QSslSocket>

#include <memory>

namespace MapGeneratorTest {

TlsListener::TlsListener(const QSslCertificate& certificate, const QSslKey& key, QObject* parent)
    : QTcpServer(parent), m_certificate(certificate), m_key(key)
{
}

void TlsListener::incomingConnection(qintptr descriptor)
{
    auto socket = std::make_unique<QSslSocket>();
    // On failure the unique_ptr deletes the socket and nothing is queued.
    if (!socket->setSocketDescriptor(descriptor)) {
        return;
    }
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    // The peer is not asked for a certificate.
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    socket->startServerEncryption();
    socket->setParent(this);
    addPendingConnection(socket.release());
}

} // namespace MapGeneratorTest
