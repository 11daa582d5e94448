#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

#include "mapview/support/HttpAuthenticator.h"

#include <map>
#include <memory>

class QHostAddress;
class QSslCertificate;
class QSslKey;
class QTcpSocket;
class QTimer;

namespace MapGeneratorTest {

// An HTTP/1.1 server inside the test process on 127.0.0.1 (a free port), run by the
// event loop of the thread that made it, plain or over TLS. Every answer closes its
// connection unless the server is told to keep connections open. What it answers is
// chosen per path, with a default for all other paths; everything it was asked is
// recorded.
class TestHttpServer : public QObject {
    Q_OBJECT

public:
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
        // Sent as "Location" when not empty.
        QByteArray location;
        // Sent as "Content-Encoding" when not empty; the body is sent as it is.
        QByteArray contentEncoding;
        // Accept the request and send nothing until releaseStalled().
        bool stall = false;
        // Send the body in pieces of dripBytes, one every dripIntervalMs.
        int dripBytes = 0;
        int dripIntervalMs = 0;
        // Announce the whole body, send this many bytes of it and close.
        int closeAfterBytes = -1;
        // Whether "Content-Length" is sent (otherwise the close ends the body).
        bool sendContentLength = true;
        // Send the body in the chunked coding, in chunks of this many bytes.
        int chunkBytes = 0;
        // Further header lines, sent as they are (Set-Cookie, for one).
        QList<QPair<QByteArray, QByteArray>> headers;
        // A request whose Cookie header lacks this text is sent on to
        // locationWithoutCookie by a 302 instead, as a site does that sets its cookie on
        // a page of its own.
        QByteArray requiredCookie;
        QByteArray locationWithoutCookie;
        // Sent as it is in place of a reply made of the fields above (in pieces when
        // dripBytes is set); the connection is closed after it.
        QByteArray raw;
    };

    struct Request {
        QByteArray method;
        // As the client wrote it: the path, or the whole URL when sent to a proxy.
        QByteArray path;
        // Header names in lower case, in the order received.
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // The first header of that name (any case), or an empty array.
        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;
    };

    explicit TestHttpServer(QObject* parent = nullptr);
    ~TestHttpServer() override;

    // Listens on 127.0.0.1 (or the address given) at a port the system picks.
    bool start(const QHostAddress& address);
    bool start();
    // The same, speaking TLS with the certificate and key.
    bool startTls(const QSslCertificate& certificate, const QSslKey& key);
    quint16 port() const;
    // "http://127.0.0.1:<port>" (https over TLS) followed by the path.
    QString url(const QString& path) const;
    // Answers keep their connection open for the next request ("Connection: close"
    // otherwise). With hangUpOnReuse, a request that comes on a connection that has
    // already been answered is not answered: the connection is closed, as a server does
    // whose idle connection ends just as the request arrives.
    void setKeepAlive(bool keepAlive, bool hangUpOnReuse = false);
    // With hangUpOnReuse, the connection is reset instead of closed.
    void setResetOnHangUp(bool reset) { m_resetOnHangUp = reset; }
    // A request that comes on a connection that has already been answered is read and
    // neither answered nor recorded, and the connection stays open: a connection whose
    // packets are dropped on the way.
    void setSilentOnReuse(bool silent) { m_silentOnReuse = silent; }
    // Sends the bytes on every kept connection that waits for its next request and closes
    // it at once, as a server does that lets its idle connections go; returns once the
    // client's system has received the close.
    void closeIdleConnections(const QByteArray& partingBytes = QByteArray());

    // Every request must prove these credentials in its Authorization header; one that
    // does not is answered 401 with the challenge (and recorded like any other).
    void requireAuthorization(const HttpAuthenticator& authenticator) { m_authenticator = authenticator; }

    void setResponse(const QByteArray& path, const Response& response);
    void setDefaultResponse(const Response& response);
    // Answers every path of the form "/z/x/y.png" with a PNG tile (see pngTile), unless
    // a response was set for the path.
    void serveTiles(int tileSize = 256);

    // Answers the stalled requests with the response given for them now.
    void releaseStalled(const Response& response);

    const QList<Request>& requests() const { return m_requests; }
    int requestCount() const { return m_requests.size(); }
    // Requests received and not yet fully answered, and the most there ever were at once.
    int openRequests() const { return m_open; }
    int maxOpenRequests() const { return m_maxOpen; }
    // Connections accepted since the start.
    int connectionCount() const { return m_connectionCount; }
    void clearRecords();

    // The request at the start of the bytes received and the bytes it takes, or 0 while it
    // is incomplete.
    static int parseRequest(const QByteArray& received, Request& request);

    // A PNG of the given size in one colour (0xAARRGGBB).
    static QByteArray pngTile(int size, unsigned int argb);
    static Response ok(const QByteArray& body, const QByteArray& contentType = "image/png");
    static Response status(int code, const QByteArray& body = QByteArray());
    static Response redirect(const QByteArray& location);

private slots:
    void acceptConnections();

private:
    struct Connection {
        QByteArray buffer;
        bool answered = false;
        int served = 0;
        bool closeAfterAnswer = true;
        bool counted = false;
        QByteArray pending;
        QTimer* dripTimer = nullptr;
        int dripBytes = 0;
    };

    void readFrom(QTcpSocket* socket);
    void serveNext(QTcpSocket* socket);
    Response responseFor(const QByteArray& path) const;
    void answer(QTcpSocket* socket, const Response& response);
    void drip(QTcpSocket* socket, const QByteArray& bytes, const Response& response);
    void dripNext(QTcpSocket* socket);
    void finishAnswer(QTcpSocket* socket);
    void forget(QTcpSocket* socket);

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    bool m_keepAlive = false;
    bool m_hangUpOnReuse = false;
    bool m_resetOnHangUp = false;
    bool m_silentOnReuse = false;
    HttpAuthenticator m_authenticator;
    int m_connectionCount = 0;
    QMap<QByteArray, Response> m_responses;
    Response m_default;
    int m_tileSize = 0;
    QList<Request> m_requests;
    std::map<QTcpSocket*, Connection> m_connections;
    QList<QTcpSocket*> m_stalled;
    int m_open = 0;
    int m_maxOpen = 0;
};

} // namespace MapGeneratorTest
