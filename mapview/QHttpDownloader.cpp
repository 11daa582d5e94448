#include "mapview/QHttpDownloader.h"

#include "core/MapSettings.h"
#include "mapview/HttpReplyReader.h"

#include <QDebug>
#include <QHostAddress>
#include <QLocale>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>

using MapGenerator::HttpReplyReader;

namespace {

// Service addresses carry access keys in their query (and may carry a password): a log
// line says where a request went, never what it carried.
QString loggableUrl(const QUrl& url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

bool isSecure(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

int portOf(const QUrl& url)
{
    return url.port(isSecure(url) ? 443 : 80);
}

bool isSameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

// A header line of the request is written as it is: a line break or a NUL in a name or a
// value (from the settings file or a caller) would start a header of its own.
QByteArray withoutLineBreaks(QByteArray text)
{
    return text.replace('\r', QByteArray()).replace('\n', QByteArray()).replace('\0', QByteArray());
}

bool hasHeader(const QList<QPair<QByteArray, QByteArray>>& headers, const char* name)
{
    return std::any_of(headers.begin(), headers.end(), [name](const QPair<QByteArray, QByteArray>& header) {
        return qstricmp(header.first.constData(), name) == 0;
    });
}

// Headers that frame the message or the connection are the downloader's to write; cookies
// are never sent.
bool isOwnHeader(const QByteArray& name)
{
    static const char* const own[] = {"host", "content-length", "transfer-encoding", "connection", "keep-alive",
                                      "te", "trailer", "upgrade", "proxy-authorization", "proxy-connection",
                                      "cookie"};
    return std::any_of(std::begin(own), std::end(own),
                       [&name](const char* o) { return qstricmp(name.constData(), o) == 0; });
}

// The languages of the system's locale, then any: place names come back in the user's
// language.
QByteArray acceptLanguage()
{
    const QString locale = QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'));
    if (locale == QLatin1String("C")) {
        return "en,*";
    }
    if (locale.startsWith(QLatin1String("en-"))) {
        return locale.toLatin1() + ",*";
    }
    return locale.toLatin1() + ",en,*";
}

// The first proxy the application's settings give for the URL: the system's (the
// environment's http_proxy, https_proxy and no_proxy), as the program sets none.
QNetworkProxy proxyFor(const QUrl& url)
{
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    return proxies.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : proxies.first();
}

bool isHttpProxy(const QNetworkProxy& proxy)
{
    return proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::HttpCachingProxy;
}

// A reply whose body a redirect replaces.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A body in an encoding that was not asked for is not the resource: its bytes would only
// mislead the caller's decoder. A caller that named its own encodings decodes what it
// gets.
bool isEncodingNotAskedFor(const HttpReplyReader& reader, bool onlyIdentity)
{
    const QByteArray encoding = reader.header("content-encoding").trimmed().toLower();
    return onlyIdentity && !encoding.isEmpty() && encoding != "identity";
}

} // namespace

QHttpDownloader::QHttpDownloader(QObject* parent) : QObject(parent)
{
    m_timeoutTimer.setSingleShot(true);
    m_transferTimer.setSingleShot(true);
    connect(&m_timeoutTimer, &QTimer::timeout, this, &QHttpDownloader::timeoutTimer);
    connect(&m_transferTimer, &QTimer::timeout, this, &QHttpDownloader::transferLimitReached);
}

QHttpDownloader::~QHttpDownloader()
{
    stopTimers();
    if (m_socket != nullptr) {
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
    }
    m_downloadedData.clear();
}

bool QHttpDownloader::isFetchableUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

QByteArray QHttpDownloader::sanitizedUserAgent()
{
    return withoutLineBreaks(QByteArray::fromStdString(MapCore::MapSettings::getInstance()->userAgent));
}

void QHttpDownloader::beginRequest()
{
    abortDownload();
    m_lastHttpStatus = 0;
    m_downloadedData.clear();
    m_receivedBytes = 0;
}

void QHttpDownloader::downloadData(QString url)
{
    if (m_cancelled) {
        return;
    }
    beginRequest();
    Exchange exchange;
    exchange.method = "GET";
    exchange.url = QUrl(url, QUrl::TolerantMode);
    if (!isFetchableUrl(exchange.url)) {
        qDebug() << "Refusing to download" << loggableUrl(exchange.url);
        failSoon();
        return;
    }
    const QByteArray agent = sanitizedUserAgent();
    // Some services turn away requests that name no agent.
    exchange.headers.append(
        qMakePair(QByteArrayLiteral("User-Agent"), agent.isEmpty() ? QByteArrayLiteral("Mozilla/5.0") : agent));
    startRequest(exchange);
}

void QHttpDownloader::sendPostRequest(QNetworkRequest& request, const QByteArray& body)
{
    if (m_cancelled) {
        return;
    }
    beginRequest();
    if (!isFetchableUrl(request.url())) {
        qDebug() << "Refusing to post to" << loggableUrl(request.url());
        failSoon();
        return;
    }
    // The caller's headers go as they are; the framing of the message and the connection
    // are ours.
    Exchange exchange;
    exchange.method = "POST";
    exchange.url = request.url();
    exchange.body = body;
    for (const QByteArray& name : request.rawHeaderList()) {
        const QByteArray cleanName = withoutLineBreaks(name).replace(':', QByteArray()).trimmed();
        if (!cleanName.isEmpty() && !isOwnHeader(cleanName)) {
            exchange.headers.append(qMakePair(cleanName, withoutLineBreaks(request.rawHeader(name))));
        }
    }
    if (!hasHeader(exchange.headers, "User-Agent")) {
        exchange.headers.append(qMakePair(QByteArrayLiteral("User-Agent"), QByteArrayLiteral("Mozilla/5.0")));
    }
    startRequest(exchange);
}

void QHttpDownloader::startRequest(Exchange exchange)
{
    // Unless the caller names the encodings it takes, the body is asked for as it is, so
    // that the size limit counts what is held; a compressed body could be any size.
    exchange.onlyIdentity = !hasHeader(exchange.headers, "Accept-Encoding");
    if (exchange.onlyIdentity) {
        exchange.headers.append(qMakePair(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity")));
    }
    if (!hasHeader(exchange.headers, "Accept-Language")) {
        exchange.headers.append(qMakePair(QByteArrayLiteral("Accept-Language"), acceptLanguage()));
    }
    if (!exchange.url.userName().isEmpty()) {
        exchange.credentials = exchange.url.userName(QUrl::FullyDecoded).toUtf8() + ':'
            + exchange.url.password(QUrl::FullyDecoded).toUtf8();
    }
    m_exchange = exchange;
    m_active = true;
    startStallWindow();
    if (m_transferLimit > 0) {
        m_transferTimer.start(m_transferLimit);
    }
    // Connecting may fail at once; that is reported from the event loop too, not from
    // inside the caller's call.
    const quint64 serial = m_requestSerial;
    QTimer::singleShot(0, this, [this, serial]() {
        if (serial == m_requestSerial && m_active && !m_cancelled) {
            startExchange();
        }
    });
}

void QHttpDownloader::startExchange()
{
    m_reader.reset();
    m_headJudged = false;
    m_redirecting = false;
    m_refuseBody = false;
    const QNetworkProxy proxy = proxyFor(m_exchange.url);
    const QString key = m_exchange.url.scheme().toLower() + QLatin1String("://") + m_exchange.url.host().toLower()
        + QLatin1Char(':') + QString::number(portOf(m_exchange.url)) + QLatin1Char(' ')
        + QString::number(proxy.type()) + QLatin1Char(' ') + proxy.hostName() + QLatin1Char(':')
        + QString::number(proxy.port());
    if (m_socket != nullptr && key == m_connectionKey && m_socket->state() == QAbstractSocket::ConnectedState) {
        writeRequest();
        return;
    }
    closeConnection();
    m_connectionKey = key;
    openConnection(proxy);
}

void QHttpDownloader::openConnection(const QNetworkProxy& proxy)
{
    const QUrl& url = m_exchange.url;
    const bool secure = isSecure(url);
    m_viaForwardProxy = !secure && isHttpProxy(proxy);
    m_proxyCredentials.clear();

    QTcpSocket* socket = secure ? new QSslSocket(this) : new QTcpSocket(this);
    m_socket = socket;
    socket->setReadBufferSize(READ_BUFFER_BYTES);
    if (secure) {
        connect(static_cast<QSslSocket*>(socket), &QSslSocket::encrypted, this, &QHttpDownloader::connectionReady);
    } else {
        connect(socket, &QTcpSocket::connected, this, &QHttpDownloader::connectionReady);
    }
    connect(socket, &QTcpSocket::readyRead, this, &QHttpDownloader::connectionReadable);
    connect(socket, &QTcpSocket::disconnected, this, &QHttpDownloader::connectionLost);
    connect(socket, &QTcpSocket::errorOccurred, this, &QHttpDownloader::connectionLost);

    if (m_viaForwardProxy) {
        // An HTTP proxy takes a plain request with its whole URL and makes it itself.
        socket->setProxy(QNetworkProxy::NoProxy);
        if (!proxy.user().isEmpty()) {
            m_proxyCredentials = proxy.user().toUtf8() + ':' + proxy.password().toUtf8();
        }
        socket->connectToHost(proxy.hostName(), proxy.port());
        return;
    }
    // The socket tunnels through any other proxy by itself.
    const bool tunnel =
        proxy.type() == QNetworkProxy::Socks5Proxy || (secure && proxy.type() == QNetworkProxy::HttpProxy);
    socket->setProxy(tunnel ? proxy : QNetworkProxy(QNetworkProxy::NoProxy));
    const quint16 port = static_cast<quint16>(portOf(url));
    if (secure) {
        // Qt's default configuration: the system's trusted certificates, the host name
        // checked; any error fails the handshake.
        static_cast<QSslSocket*>(socket)->connectToHostEncrypted(url.host(), port);
    } else {
        socket->connectToHost(url.host(), port);
    }
}

void QHttpDownloader::writeRequest()
{
    m_reader = std::make_unique<HttpReplyReader>(m_maxBodySize);
    const QUrl& url = m_exchange.url;
    QUrl::FormattingOptions format(QUrl::RemoveFragment | QUrl::RemoveUserInfo | QUrl::FullyEncoded);
    if (!m_viaForwardProxy) {
        format |= QUrl::RemoveScheme | QUrl::RemoveAuthority;
    }
    QUrl target = url;
    if (target.path().isEmpty()) {
        target.setPath(QStringLiteral("/"));
    } else {
        format |= QUrl::NormalizePathSegments;
    }
    QByteArray host;
    const QHostAddress address(url.host());
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        host = '[' + url.host().toLatin1() + ']';
    } else {
        host = QUrl::toAce(url.host());
    }
    if (url.port() != -1) {
        host += ':' + QByteArray::number(url.port());
    }

    QByteArray head = m_exchange.method + ' ' + target.toEncoded(format) + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& header : m_exchange.headers) {
        head += header.first + ": " + header.second + "\r\n";
    }
    if (!m_exchange.credentials.isEmpty() && !hasHeader(m_exchange.headers, "Authorization")) {
        head += "Authorization: Basic " + m_exchange.credentials.toBase64() + "\r\n";
    }
    if (!m_proxyCredentials.isEmpty()) {
        head += "Proxy-Authorization: Basic " + m_proxyCredentials.toBase64() + "\r\n";
    }
    if (m_exchange.method != "GET") {
        head += "Content-Length: " + QByteArray::number(m_exchange.body.size()) + "\r\n";
    }
    head += "Connection: keep-alive\r\n\r\n";
    m_socket->write(head);
    if (!m_exchange.body.isEmpty()) {
        m_socket->write(m_exchange.body);
    }
}

void QHttpDownloader::connectionReady()
{
    if (sender() != m_socket || !m_active || m_reader) {
        return;
    }
    writeRequest();
}

void QHttpDownloader::connectionReadable()
{
    if (sender() == m_socket) {
        readReply();
    }
}

bool QHttpDownloader::readReply()
{
    while (m_socket != nullptr && m_socket->bytesAvailable() > 0) {
        if (!m_reader) {
            // Bytes before any request. On a kept connection they are a server's parting
            // words (a 408, say) as it lets the connection go: a request about to be sent
            // goes on a new one. On a new connection they are not our protocol.
            const bool wasKept = m_connectionReused;
            closeConnection();
            if (m_active && !wasKept) {
                failCurrent(HttpReplyReader::MALFORMED_REPLY);
                return false;
            }
            return true;
        }
        if (!takeSlice(m_socket->read(std::min(m_socket->bytesAvailable(), READ_BUFFER_BYTES)))) {
            return false;
        }
    }
    return true;
}

bool QHttpDownloader::takeSlice(const QByteArray& slice)
{
    // The body of a redirect, passed over; no more than the slice.
    QByteArray passedOver;
    qint64 used = 0;
    while (true) {
        QByteArray& sink = m_redirecting ? passedOver : m_downloadedData;
        const qint64 bodyBefore = m_reader->bodyBytes();
        used += m_reader->read(slice.constData() + used, slice.size() - used, sink);
        if (const char* failure = m_reader->failure()) {
            failCurrent(failure);
            return false;
        }
        if (m_reader->hasHead() && !m_headJudged) {
            m_headJudged = true;
            m_redirecting = isRedirect(m_reader->status()) && !m_reader->header("location").isEmpty();
            m_refuseBody = !m_redirecting && isEncodingNotAskedFor(*m_reader, m_exchange.onlyIdentity);
        }
        const qint64 gained = m_reader->bodyBytes() - bodyBefore;
        if (gained > 0 && !takeBody(gained)) {
            return false;
        }
        if (m_reader->isComplete()) {
            return finishReply(used < slice.size() || m_socket->bytesAvailable() > 0);
        }
        if (used >= slice.size()) {
            return true;
        }
    }
}

bool QHttpDownloader::takeBody(qint64 gained)
{
    m_receivedBytes += gained;
    if (m_refuseBody) {
        failCurrent("Reply in an encoding not asked for, aborting.");
        return false;
    }
    const qint64 total = m_reader->contentLength();
    if (!m_redirecting && total >= 1) {
        const quint64 serial = m_requestSerial;
        const double fraction = static_cast<double>(m_reader->bodyBytes()) / static_cast<double>(total);
        emit downloadProgress(static_cast<float>(fraction));
        // A receiver may have dropped this request or started another.
        if (serial != m_requestSerial || !m_active || m_cancelled) {
            return false;
        }
    }
    return true;
}

bool QHttpDownloader::finishReply(bool bytesLeftOver)
{
    const int status = m_reader->status();
    const QByteArray location = m_redirecting ? m_reader->header("location") : QByteArray();
    const bool reusable = !bytesLeftOver && m_reader->keepsConnection() && m_socket != nullptr
        && m_socket->state() == QAbstractSocket::ConnectedState;
    m_reader.reset();
    if (reusable) {
        m_connectionReused = true;
    } else {
        closeConnection();
    }
    if (m_redirecting) {
        return followRedirect(status, location);
    }
    stopTimers();
    m_active = false;
    m_lastHttpStatus = status;
    // Only 2xx carries the resource that was asked for.
    if (status >= 200 && status < 300) {
        emit downloadFinished();
    } else {
        emit downloadFailed();
    }
    return false;
}

bool QHttpDownloader::followRedirect(int status, const QByteArray& location)
{
    if (m_exchange.redirects >= MAX_REDIRECTS) {
        m_lastHttpStatus = status;
        failCurrent("Too many redirects, aborting.");
        return false;
    }
    QUrl target = m_exchange.url.resolved(QUrl::fromEncoded(location, QUrl::TolerantMode));
    target.setFragment(QString());
    // Service addresses carry their keys: they go nowhere but where the caller sent them.
    if (!isFetchableUrl(target) || !isSameOrigin(target, m_exchange.url)) {
        m_lastHttpStatus = status;
        failCurrent("Redirect to another origin, aborting.");
        return false;
    }
    ++m_exchange.redirects;
    m_exchange.resent = false;
    m_exchange.url = target;
    // A form sent on by 301, 302 or 303 becomes a plain request, as browsers do; 307 and
    // 308 ask for the same request again.
    const bool sameRequestAgain = status == 307 || status == 308;
    if (!sameRequestAgain && m_exchange.method != "GET") {
        m_exchange.method = "GET";
        m_exchange.body.clear();
        m_exchange.headers.erase(std::remove_if(m_exchange.headers.begin(), m_exchange.headers.end(),
                                                [](const QPair<QByteArray, QByteArray>& h) {
                                                    return qstricmp(h.first.constData(), "Content-Type") == 0;
                                                }),
                                 m_exchange.headers.end());
    }
    startExchange();
    return true;
}

void QHttpDownloader::connectionLost()
{
    QTcpSocket* socket = qobject_cast<QTcpSocket*>(sender());
    if (socket == nullptr || socket != m_socket) {
        return;
    }
    // What came before the end belongs to the reply.
    if (!readReply() || m_socket != socket) {
        return;
    }
    if (!m_reader) {
        // Nothing was sent on it: a kept connection that the server let go leaves a request
        // about to be sent to a new one.
        if (!m_active || m_connectionReused) {
            closeConnection();
            return;
        }
        qDebug() << "Network error, aborting:" << socket->errorString() << loggableUrl(m_exchange.url);
        failCurrent(nullptr);
        return;
    }
    m_reader->connectionClosed();
    if (m_reader->isComplete()) {
        finishReply(false);
        return;
    }
    if (mayResend()) {
        resend();
        return;
    }
    failCurrent(m_reader->failure());
}

bool QHttpDownloader::mayResend() const
{
    return m_connectionReused && m_reader != nullptr && !m_reader->hasStarted() && !m_exchange.resent;
}

void QHttpDownloader::resend()
{
    m_exchange.resent = true;
    closeConnection();
    startExchange();
}

void QHttpDownloader::closeConnection()
{
    QTcpSocket* socket = m_socket;
    m_socket = nullptr;
    m_connectionKey.clear();
    m_connectionReused = false;
    if (socket == nullptr) {
        return;
    }
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
}

void QHttpDownloader::stopTimers()
{
    m_timeoutTimer.stop();
    m_transferTimer.stop();
}

void QHttpDownloader::startStallWindow()
{
    m_windowStartBytes = m_receivedBytes;
    if (m_timeout > 0) {
        m_timeoutTimer.start(m_timeout);
    }
}

void QHttpDownloader::failCurrent(const char* reason)
{
    if (reason != nullptr) {
        qDebug() << reason;
    }
    stopTimers();
    closeConnection();
    m_reader.reset();
    m_active = false;
    emit downloadFailed();
}

void QHttpDownloader::failSoon()
{
    m_pendingFailure = true;
    const quint64 serial = m_requestSerial;
    QTimer::singleShot(0, this, [this, serial]() {
        if (!m_pendingFailure || serial != m_requestSerial || m_cancelled) {
            return;
        }
        m_pendingFailure = false;
        emit downloadFailed();
    });
}

void QHttpDownloader::timeoutTimer()
{
    m_timeoutTimer.stop();
    if (m_cancelled || !m_active) {
        return;
    }
    // What the socket holds for us counts as received: the time-out may come before its
    // readyRead.
    if (!readReply() || !m_active) {
        return;
    }
    if (m_receivedBytes - m_windowStartBytes < std::max<qint64>(m_stallBytes, 1)) {
        if (!mayResend()) {
            failCurrent("Timeout, aborting.");
            return;
        }
        // A kept connection that went silent without a close (its packets dropped on the
        // way) is as dead as a closed one.
        resend();
    }
    startStallWindow();
}

void QHttpDownloader::transferLimitReached()
{
    if (m_cancelled || !m_active) {
        return;
    }
    failCurrent("Transfer limit reached, aborting.");
}

void QHttpDownloader::cancelDownload()
{
    if (m_active) {
        qDebug() << "Cancel download requested";
    }
    m_cancelled = true;
    abortDownload();
    closeConnection();
}

void QHttpDownloader::abortDownload()
{
    stopTimers();
    m_pendingFailure = false;
    ++m_requestSerial;
    // A connection in the middle of the dropped request's reply is of no use to the next
    // one, nor is one still being opened for it, which would carry the next request to
    // where the dropped one went. An idle kept connection is.
    if (m_reader != nullptr || !m_connectionReused) {
        closeConnection();
    }
    m_active = false;
    m_reader.reset();
}
