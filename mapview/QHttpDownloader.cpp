#include "mapview/QHttpDownloader.h"

#include "core/MapSettings.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>

namespace {

// Service addresses carry access keys in their query (and may carry a password): a log
// line says where a request went, never what it carried.
QString loggableUrl(const QUrl& url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

const QByteArray kAcceptEncoding = QByteArrayLiteral("Accept-Encoding");

// Unless a request names the encodings it accepts, Qt asks for gzip and deflate and
// inflates each piece of a reply whole before anyone can count it: a small compressed
// body becomes gigabytes before the size limit sees a byte. Asking for the body as it
// is keeps Qt from inflating anything, so what the limit counts is what is held.
void askForUnencodedBody(QNetworkRequest& request)
{
    if (!request.hasRawHeader(kAcceptEncoding)) {
        request.setRawHeader(kAcceptEncoding, QByteArrayLiteral("identity"));
    }
}

// A body in an encoding that was not asked for is not the resource: its bytes would
// only mislead the caller's decoder. A caller that named its own encodings decodes
// what it gets.
bool isEncodingNotAskedFor(const QNetworkReply& reply)
{
    const QByteArray encoding = reply.rawHeader(QByteArrayLiteral("Content-Encoding")).trimmed().toLower();
    if (encoding.isEmpty() || encoding == "identity") {
        return false;
    }
    return reply.request().rawHeader(kAcceptEncoding) == "identity";
}

} // namespace

QHttpDownloader::QHttpDownloader(QObject* parent) : QObject(parent)
{
    m_timeoutTimer.setSingleShot(true);
    m_transferTimer.setSingleShot(true);
    connect(&m_timeoutTimer, &QTimer::timeout, this, &QHttpDownloader::timeoutTimer);
    connect(&m_transferTimer, &QTimer::timeout, this, &QHttpDownloader::transferLimitReached);
    m_manager = new QNetworkAccessManager(this);
    connect(m_manager, &QNetworkAccessManager::finished, this, &QHttpDownloader::finishedRequest);
}

QHttpDownloader::~QHttpDownloader()
{
    stopTimers();
    disconnect(m_manager, nullptr, nullptr, nullptr);
    if (m_currentReply != nullptr) {
        disconnect(m_currentReply, nullptr, this, nullptr);
        m_currentReply = nullptr;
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
    // The agent comes from the settings file; a line break in it would start a header
    // of its own.
    QByteArray agent = QByteArray::fromStdString(MapCore::MapSettings::getInstance()->userAgent);
    agent.replace('\r', QByteArray()).replace('\n', QByteArray()).replace('\0', QByteArray());
    return agent;
}

void QHttpDownloader::beginRequest()
{
    dropCurrentReply();
    stopTimers();
    m_pendingFailure = false;
    ++m_requestSerial;
    m_lastHttpStatus = 0;
    m_downloadedData.clear();
}

void QHttpDownloader::downloadData(QString url)
{
    if (m_cancelled) {
        return;
    }
    beginRequest();
    const QUrl target(url, QUrl::TolerantMode);
    if (!isFetchableUrl(target)) {
        qDebug() << "Refusing to download" << loggableUrl(target);
        failSoon();
        return;
    }
    QNetworkRequest request(target);
    const QByteArray agent = sanitizedUserAgent();
    if (!agent.isEmpty()) {
        request.setRawHeader("User-Agent", agent);
    }
    askForUnencodedBody(request);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    watchReply(m_manager->get(request));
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
    // The caller's headers stay as they are; where a redirect may lead is ours, and so is
    // the encoding of the reply unless the caller chose one (then Qt inflates nothing).
    QNetworkRequest sent(request);
    askForUnencodedBody(sent);
    sent.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    watchReply(m_manager->post(sent, body));
}

void QHttpDownloader::watchReply(QNetworkReply* reply)
{
    m_currentReply = reply;
    // Qt stops reading from the network while this much is unread, so a thread that is
    // busy for a while does not find more than a whole body waiting for it.
    if (m_maxBodySize > 0) {
        reply->setReadBufferSize(m_maxBodySize);
    }
    connect(reply, &QNetworkReply::downloadProgress, this,
            qOverload<qint64, qint64>(&QHttpDownloader::downloadProgress));
    connect(reply, &QNetworkReply::readyRead, this, &QHttpDownloader::downloadReadReady);
    startStallWindow();
    if (m_transferLimit > 0) {
        m_transferTimer.start(m_transferLimit);
    }
}

void QHttpDownloader::dropCurrentReply()
{
    QNetworkReply* reply = m_currentReply;
    m_currentReply = nullptr;
    if (reply == nullptr) {
        return;
    }
    disconnect(reply, nullptr, this, nullptr);
    if (reply->isRunning()) {
        reply->abort();
    }
    reply->deleteLater();
}

void QHttpDownloader::stopTimers()
{
    m_timeoutTimer.stop();
    m_transferTimer.stop();
}

void QHttpDownloader::startStallWindow()
{
    m_windowStartBytes = m_downloadedData.size();
    if (m_timeout > 0) {
        m_timeoutTimer.start(m_timeout);
    }
}

void QHttpDownloader::failCurrent(const char* reason)
{
    qDebug() << reason;
    stopTimers();
    dropCurrentReply();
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

const char* QHttpDownloader::takeAvailableBytes(QNetworkReply* reply)
{
    const qint64 available = reply->bytesAvailable();
    if (available <= 0) {
        return nullptr;
    }
    if (isEncodingNotAskedFor(*reply)) {
        return "Reply in an encoding not asked for, aborting.";
    }
    if (m_downloadedData.size() + available > m_maxBodySize) {
        return "Reply too large, aborting.";
    }
    m_downloadedData.append(reply->read(available));
    return nullptr;
}

void QHttpDownloader::downloadReadReady()
{
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    if (reply == nullptr || reply != m_currentReply || m_cancelled) {
        return;
    }
    if (const char* refusal = takeAvailableBytes(reply)) {
        failCurrent(refusal);
    }
}

void QHttpDownloader::downloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    if (reply == nullptr || reply != m_currentReply) {
        return;
    }
    if (m_cancelled) {
        if (reply->isRunning()) {
            reply->abort();
        }
        return;
    }
    if (bytesTotal > m_maxBodySize) {
        failCurrent("Reply too large, aborting.");
        return;
    }
    // Qt reports the received count as the total once a reply of unknown size ends;
    // only a size the server announced makes a fraction.
    if (bytesTotal >= 1 && reply->header(QNetworkRequest::ContentLengthHeader).isValid()) {
        emit downloadProgress(static_cast<float>(static_cast<double>(bytesReceived) / static_cast<double>(bytesTotal)));
    }
}

void QHttpDownloader::timeoutTimer()
{
    m_timeoutTimer.stop();
    if (m_cancelled || m_currentReply == nullptr || !m_currentReply->isRunning()) {
        return;
    }
    // What Qt holds for us counts as received: the time-out may come before its readyRead.
    if (const char* refusal = takeAvailableBytes(m_currentReply)) {
        failCurrent(refusal);
        return;
    }
    if (m_downloadedData.size() - m_windowStartBytes < std::max<qint64>(m_stallBytes, 1)) {
        failCurrent("Timeout, aborting.");
        return;
    }
    startStallWindow();
}

void QHttpDownloader::transferLimitReached()
{
    if (m_cancelled || m_currentReply == nullptr || !m_currentReply->isRunning()) {
        return;
    }
    failCurrent("Transfer limit reached, aborting.");
}

void QHttpDownloader::finishedRequest(QNetworkReply* reply)
{
    if (reply != m_currentReply) {
        // A request that was dropped or aborted; nobody waits for it any more.
        reply->deleteLater();
        return;
    }
    stopTimers();
    if (m_cancelled) {
        return;
    }
    m_currentReply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();

    const char* refusal = takeAvailableBytes(reply);
    if (refusal != nullptr) {
        qDebug() << refusal;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_lastHttpStatus = status;
    // Without redirects followed, Qt reports a 3xx as no error; only 2xx carries the
    // resource that was asked for.
    const bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300 && refusal == nullptr;
    if (ok) {
        emit downloadFinished();
    } else {
        emit downloadFailed();
    }
}

void QHttpDownloader::cancelDownload()
{
    stopTimers();
    disconnect(m_manager, nullptr, nullptr, nullptr);
    m_cancelled = true;
    m_pendingFailure = false;
    if (m_currentReply != nullptr && m_currentReply->isRunning()) {
        qDebug() << "Cancel download requested";
    }
    dropCurrentReply();
}

void QHttpDownloader::abortDownload()
{
    stopTimers();
    m_pendingFailure = false;
    ++m_requestSerial;
    dropCurrentReply();
}
