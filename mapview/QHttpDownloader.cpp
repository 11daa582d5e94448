#include "mapview/QHttpDownloader.h"

#include "core/MapSettings.h"

#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QLocale>
#include <QNetworkRequest>
#include <QSocketNotifier>

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <vector>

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

// Headers that frame the message or the connection, credentials for a proxy and cookies
// are libcurl's to write.
bool isOwnHeader(const QByteArray& name)
{
    static const char* const own[] = {"host", "content-length", "transfer-encoding", "connection", "keep-alive",
                                      "te", "trailer", "upgrade", "proxy-authorization", "proxy-connection",
                                      "cookie", "expect"};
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

// A reply whose body a redirect replaces.
bool isRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The value of the reply's header (of the latest reply head), or an empty array.
QByteArray replyHeader(CURL* easy, const char* name)
{
    curl_header* header = nullptr;
    if (curl_easy_header(easy, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr) {
        return QByteArray();
    }
    return QByteArray(header->value).trimmed();
}

// A body in an encoding that was not asked for is not the resource: its bytes would only
// mislead the caller's decoder. A caller that named its own encodings decodes what it
// gets.
bool isEncodingNotAskedFor(const QByteArray& contentEncoding, bool onlyIdentity)
{
    const QByteArray encoding = contentEncoding.toLower();
    return onlyIdentity && !encoding.isEmpty() && encoding != "identity";
}

// The schemes in which the user name and password of an address, or of the proxy, answer a
// challenge. Not all of libcurl's: NTLM through winbind starts a helper program, and
// Negotiate would hand the user's Kerberos tickets to any server that asks for them.
constexpr unsigned long CHALLENGE_SCHEMES = CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM;

// The proxy that a request for the URL goes through, as the environment names it, or an
// empty array for none. The names looked at are libcurl's, and https takes the http proxy
// when no other is named, as Qt's network classes do: on a network where only the proxy
// reaches out, that is the way for every address. The upper-case HTTP_PROXY is never
// read, since a web server running a program passes a request's "Proxy" header on under
// that name. Addresses on this machine are reached directly, which a proxy cannot do for
// it; no_proxy (or NO_PROXY) is libcurl's to apply.
QByteArray proxyFor(const QUrl& url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || host.startsWith(QLatin1String("localhost."), Qt::CaseInsensitive) || QHostAddress(host).isLoopback()) {
        return QByteArray();
    }
    static const char* const forHttps[] = {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "http_proxy"};
    static const char* const forHttp[] = {"http_proxy", "all_proxy", "ALL_PROXY"};
    const bool secure = isSecure(url);
    const char* const* begin = secure ? std::begin(forHttps) : std::begin(forHttp);
    const char* const* end = secure ? std::end(forHttps) : std::end(forHttp);
    for (const char* const* name = begin; name != end; ++name) {
        const QByteArray value = qgetenv(*name);
        if (!value.isEmpty()) {
            return value;
        }
    }
    return QByteArray();
}

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, []() { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

void QHttpDownloader::CurlEasyDeleter::operator()(void* easy) const
{
    curl_easy_cleanup(easy);
}

void QHttpDownloader::CurlMultiDeleter::operator()(void* multi) const
{
    curl_multi_cleanup(multi);
}

void QHttpDownloader::CurlListDeleter::operator()(curl_slist* list) const
{
    curl_slist_free_all(list);
}

QHttpDownloader::QHttpDownloader(QObject* parent) : QObject(parent)
{
    m_timeoutTimer.setSingleShot(true);
    m_transferTimer.setSingleShot(true);
    m_curlTimer.setSingleShot(true);
    connect(&m_timeoutTimer, &QTimer::timeout, this, &QHttpDownloader::timeoutTimer);
    connect(&m_transferTimer, &QTimer::timeout, this, &QHttpDownloader::transferLimitReached);
    connect(&m_curlTimer, &QTimer::timeout, this, &QHttpDownloader::curlTimerExpired);

    initialiseCurlOnce();
    m_multi.reset(curl_multi_init());
    m_easy.reset(curl_easy_init());
    if (!m_multi || !m_easy) {
        return;
    }
    CURLM* multi = m_multi.get();
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &QHttpDownloader::onSocket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &QHttpDownloader::onCurlTimer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    setHandleOptions();
    // The cookie engine without a file: cookies live as long as this downloader. A cookie
    // line switches it on (this one holds no cookie) and, unlike a file name, leaves
    // nothing among the handle's options, which forgetting what it learned of
    // authentication would drop without freeing.
    curl_easy_setopt(m_easy.get(), CURLOPT_COOKIELIST, "Set-Cookie:");
}

void QHttpDownloader::setHandleOptions()
{
    CURL* easy = m_easy.get();
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A name lookup runs in a thread of libcurl's that cannot be stopped. A request that is
    // replaced, dropped or timed out leaves it to end on its own instead of waiting for it,
    // which on a network whose name server does not answer is many seconds.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &QHttpDownloader::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &QHttpDownloader::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, so that each hop is judged before it is made.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CHALLENGE_SCHEMES));
    curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // The system's trusted certificates come from its bundle file alone, which libcurl
    // reads once and keeps (for a day) for the connections that follow. With the folder of
    // the same certificates that Debian's libcurl names besides, it would read and parse
    // the whole bundle again for every new connection.
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(easy, CURLOPT_PROXY_CAPATH, nullptr);
}

QHttpDownloader::~QHttpDownloader()
{
    stopTimers();
    m_curlTimer.stop();
    if (m_multi) {
        // The notifiers go with this object; libcurl is not to reach back into it while
        // it closes its connections.
        curl_multi_setopt(m_multi.get(), CURLMOPT_SOCKETFUNCTION, nullptr);
        curl_multi_setopt(m_multi.get(), CURLMOPT_TIMERFUNCTION, nullptr);
        if (m_easyInMulti) {
            curl_multi_remove_handle(m_multi.get(), m_easy.get());
            m_easyInMulti = false;
        }
    }
    m_easy.reset();
    m_multi.reset();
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
    m_reportedBodyBytes = -1;
}

void QHttpDownloader::downloadData(QString url)
{
    if (m_cancelled) {
        return;
    }
    beginRequest();
    Exchange exchange;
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
    // are libcurl's.
    Exchange exchange;
    exchange.post = true;
    exchange.url = request.url();
    exchange.body = body;
    for (const QByteArray& name : request.rawHeaderList()) {
        // A colon would end the name early; libcurl reads "name;" as a header sent empty.
        const QByteArray cleanName =
            withoutLineBreaks(name).replace(':', QByteArray()).replace(';', QByteArray()).trimmed();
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
        exchange.user = exchange.url.userName(QUrl::FullyDecoded).toUtf8();
        exchange.password = exchange.url.password(QUrl::FullyDecoded).toUtf8();
    }
    forgetAuthenticationOfOthers(exchange);
    m_exchange = exchange;
    m_active = true;
    startStallWindow();
    if (m_transferLimit > 0) {
        m_transferTimer.start(m_transferLimit);
    }
    // libcurl starts the transfer from the event loop: nothing is reported from inside
    // the caller's call.
    if (!startTransfer(false)) {
        stopTimers();
        m_active = false;
        qDebug() << "Cannot start a transfer to" << loggableUrl(m_exchange.url);
        failSoon();
    }
}

void QHttpDownloader::forgetAuthenticationOfOthers(const Exchange& exchange)
{
    // libcurl keeps on its transfer handle what it learned of a server's authentication:
    // the scheme it asked for, a Digest nonce. With the next server's user name and
    // password it would answer at once, before that server asks, and a Basic answer is the
    // password in the clear. So that is forgotten when a request goes to another origin
    // than the one given credentials before; the handle keeps its cookies, its connections
    // and everything else.
    if (m_easy && m_credentialsOrigin.isValid() && !isSameOrigin(m_credentialsOrigin, exchange.url)) {
        curl_easy_reset(m_easy.get());
        setHandleOptions();
        m_credentialsOrigin = QUrl();
    }
    if (!exchange.user.isEmpty()) {
        m_credentialsOrigin = exchange.url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery
                                                    | QUrl::RemoveFragment);
    }
}

bool QHttpDownloader::startTransfer(bool freshConnection)
{
    if (!m_multi || !m_easy) {
        return false;
    }
    stopTransfer();
    CURL* easy = m_easy.get();
    QUrl::FormattingOptions format(QUrl::RemoveFragment | QUrl::RemoveUserInfo | QUrl::FullyEncoded);
    const QByteArray url = m_exchange.url.toEncoded(format);
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());

    curl_slist* headers = nullptr;
    auto append = [&headers](const QByteArray& line) {
        curl_slist* grown = curl_slist_append(headers, line.constData());
        if (grown != nullptr) {
            headers = grown;
        }
    };
    for (const auto& header : m_exchange.headers) {
        // "Name:" alone would withdraw a header of libcurl's; "Name;" sends it empty.
        append(header.second.isEmpty() ? header.first + ';' : header.first + ": " + header.second);
    }
    if (m_exchange.post) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_exchange.body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, m_exchange.body.constData());
        // The body goes at once, without waiting for a server's leave; and only the
        // caller names its type.
        append("Expect:");
        if (!hasHeader(m_exchange.headers, "Content-Type")) {
            append("Content-Type:");
        }
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    m_requestHeaders.reset(headers);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    // Credentials go only once the server asks, in the scheme it asks for.
    if (!m_exchange.user.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, m_exchange.user.constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, m_exchange.password.constData());
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CHALLENGE_SCHEMES));
    } else {
        curl_easy_setopt(easy, CURLOPT_USERNAME, nullptr);
        curl_easy_setopt(easy, CURLOPT_PASSWORD, nullptr);
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    }

    // An empty name means no proxy, whatever the environment says.
    const QByteArray proxy = proxyFor(m_exchange.url);
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.constData());

    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(std::max<qint64>(m_maxBodySize, 0)));
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, freshConnection ? 1L : 0L);

    curl_slist* resolve = nullptr;
    for (const QString& entry : m_resolveOverrides) {
        curl_slist* grown = curl_slist_append(resolve, entry.toUtf8().constData());
        if (grown != nullptr) {
            resolve = grown;
        }
    }
    m_resolveList.reset(resolve);
    curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve);
    if (!m_testCertificatesFile.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, QFile::encodeName(m_testCertificatesFile).constData());
    }

    m_attempt = Attempt();
    if (curl_multi_add_handle(m_multi.get(), easy) != CURLM_OK) {
        return false;
    }
    m_easyInMulti = true;
    return true;
}

void QHttpDownloader::stopTransfer()
{
    if (m_easyInMulti) {
        m_easyInMulti = false;
        // A transfer stopped before its end takes its connection with it; a finished
        // one leaves it for the next request.
        curl_multi_remove_handle(m_multi.get(), m_easy.get());
    }
}

int QHttpDownloader::onSocket(void*, int socket, int what, void* self, void*)
{
    static_cast<QHttpDownloader*>(self)->watchSocket(socket, what);
    return 0;
}

int QHttpDownloader::onCurlTimer(void*, long timeoutMs, void* self)
{
    QTimer& timer = static_cast<QHttpDownloader*>(self)->m_curlTimer;
    if (timeoutMs < 0) {
        timer.stop();
    } else {
        timer.start(static_cast<int>(std::min<long>(timeoutMs, INT_MAX)));
    }
    return 0;
}

size_t QHttpDownloader::onBody(char* data, size_t size, size_t count, void* self)
{
    return static_cast<QHttpDownloader*>(self)->takeBody(data, size * count);
}

size_t QHttpDownloader::onHeader(char* data, size_t size, size_t count, void* self)
{
    static_cast<QHttpDownloader*>(self)->takeHeaderLine(data, size * count);
    return size * count;
}

void QHttpDownloader::watchSocket(int socket, int what)
{
    if (what == CURL_POLL_REMOVE) {
        const auto found = m_sockets.find(socket);
        if (found == m_sockets.end()) {
            return;
        }
        // A kept connection is set aside after each request and watched again at the next:
        // its notifiers wait, switched off, for the descriptor to come back. Beyond a few
        // they go (later: libcurl may be running for one of them).
        const bool keep = m_sockets.size() <= IDLE_SOCKET_WATCHES;
        for (QSocketNotifier* notifier : {found->second.read.data(), found->second.write.data()}) {
            if (notifier != nullptr) {
                notifier->setEnabled(false);
                if (!keep) {
                    notifier->deleteLater();
                }
            }
        }
        if (!keep) {
            m_sockets.erase(found);
        }
        return;
    }
    SocketWatch& watch = m_sockets[socket];
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (wantRead && !watch.read) {
        watch.read = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(watch.read.data(), &QSocketNotifier::activated, this,
                [this, socket]() { drive(socket, CURL_CSELECT_IN); });
    }
    if (wantWrite && !watch.write) {
        watch.write = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        connect(watch.write.data(), &QSocketNotifier::activated, this,
                [this, socket]() { drive(socket, CURL_CSELECT_OUT); });
    }
    if (watch.read) {
        watch.read->setEnabled(wantRead);
    }
    if (watch.write) {
        watch.write->setEnabled(wantWrite);
    }
}

void QHttpDownloader::curlTimerExpired()
{
    drive(CURL_SOCKET_TIMEOUT, 0);
}

bool QHttpDownloader::drive(int socket, int eventMask)
{
    if (!m_multi) {
        return true;
    }
    int running = 0;
    curl_multi_socket_action(m_multi.get(), socket, eventMask, &running);
    return afterCurl();
}

bool QHttpDownloader::afterCurl()
{
    if (!m_active || !m_easyInMulti) {
        // Completions of nothing we still wait for.
        int left = 0;
        while (curl_multi_info_read(m_multi.get(), &left) != nullptr) {
        }
        return true;
    }
    const qint64 body = m_downloadedData.size();
    if (m_attempt.headJudged && !m_attempt.redirecting && m_attempt.refusal == nullptr && body > m_reportedBodyBytes
        && body > 0) {
        curl_off_t total = -1;
        curl_easy_getinfo(m_easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        if (total >= 1) {
            m_reportedBodyBytes = body;
            const quint64 serial = m_requestSerial;
            const QPointer<QHttpDownloader> alive(this);
            emit downloadProgress(static_cast<float>(static_cast<double>(body) / static_cast<double>(total)));
            // A receiver may have dropped this request, started another or deleted us.
            if (alive.isNull() || serial != m_requestSerial || !m_active || m_cancelled) {
                return false;
            }
        }
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == m_easy.get() && m_easyInMulti) {
            return finishTransfer(static_cast<int>(message->data.result));
        }
    }
    return true;
}

void QHttpDownloader::takeHeaderLine(const char* data, size_t bytes)
{
    // A head counts toward the stall bytes once it is whole: one that trickles a line now
    // and then, and never ends, would otherwise hold the request for the transfer limit.
    m_attempt.headBytes += static_cast<qint64>(bytes);
    if ((bytes == 2 && data[0] == '\r' && data[1] == '\n') || (bytes == 1 && data[0] == '\n')) {
        m_receivedBytes += m_attempt.headBytes;
        m_attempt.headBytes = 0;
    }
    // Each head begins with its status line: an interim reply, a challenge that libcurl
    // answers, a proxy's reply to its tunnel and the reply itself each start afresh.
    if (bytes >= 5 && qstrncmp(data, "HTTP/", 5) == 0) {
        m_attempt.replyStarted = true;
        m_attempt.headJudged = false;
        m_attempt.redirecting = false;
        m_attempt.replyBodyBytes = 0;
        if (m_attempt.refusal == nullptr) {
            m_downloadedData.clear();
            m_reportedBodyBytes = -1;
        }
    }
}

const char* QHttpDownloader::judgeHead()
{
    CURL* easy = m_easy.get();
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    m_attempt.redirecting = isRedirect(status) && !replyHeader(easy, "Location").isEmpty();
    if (!m_attempt.redirecting
        && isEncodingNotAskedFor(replyHeader(easy, "Content-Encoding"), m_exchange.onlyIdentity)) {
        return "Reply in an encoding not asked for, aborting.";
    }
    return nullptr;
}

size_t QHttpDownloader::takeBody(const char* data, size_t bytes)
{
    if (m_attempt.refusal != nullptr) {
        return 0;
    }
    if (!m_attempt.headJudged) {
        m_attempt.headJudged = true;
        m_attempt.refusal = judgeHead();
        if (m_attempt.refusal != nullptr) {
            return 0;
        }
    }
    const qint64 count = static_cast<qint64>(bytes);
    m_receivedBytes += count;
    m_attempt.replyBodyBytes += count;
    if (m_attempt.replyBodyBytes > m_maxBodySize) {
        m_attempt.refusal = "Reply too large, aborting.";
        // A short count stops the transfer.
        return 0;
    }
    if (!m_attempt.redirecting) {
        m_downloadedData.append(data, static_cast<int>(bytes));
    }
    return bytes;
}

bool QHttpDownloader::finishTransfer(int result)
{
    CURL* easy = m_easy.get();
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (result == CURLE_OK && !m_attempt.headJudged) {
        // A reply without a body byte.
        m_attempt.headJudged = true;
        judgeHead();
    }
    const bool redirecting = m_attempt.redirecting;
    const char* refusal = m_attempt.refusal;
    stopTransfer();
    if (refusal != nullptr) {
        failCurrent(refusal);
        return false;
    }
    if (result != CURLE_OK) {
        const auto code = static_cast<CURLcode>(result);
        // A server or proxy that lets a kept connection go as the request arrives costs
        // that request a new connection. libcurl sends it again by itself, but only five
        // times in the life of a transfer handle, and this one lives as long as the
        // downloader.
        const bool connectionLost =
            code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING;
        if (connectionLost && mayResend()) {
            return resend();
        }
        if (code == CURLE_FILESIZE_EXCEEDED) {
            failCurrent("Reply too large, aborting.");
        } else if (code == CURLE_PARTIAL_FILE) {
            failCurrent("Reply cut short, aborting.");
        } else {
            qDebug() << "Network error, aborting:" << curl_easy_strerror(code) << loggableUrl(m_exchange.url);
            failCurrent(nullptr);
        }
        return false;
    }
    if (redirecting) {
        return followRedirect(static_cast<int>(status));
    }
    // A server that lets a kept connection go may say so first, with a 408 that then
    // stands where the reply to the next request is read: that request goes once more,
    // on a new connection.
    if (status == 408 && !m_exchange.resent && connectionWasReused()) {
        return resend();
    }
    stopTimers();
    m_active = false;
    m_lastHttpStatus = static_cast<int>(status);
    // Only 2xx carries the resource that was asked for.
    if (status >= 200 && status < 300) {
        emit downloadFinished();
    } else {
        emit downloadFailed();
    }
    return false;
}

bool QHttpDownloader::followRedirect(int status)
{
    if (m_exchange.redirects >= MAX_REDIRECTS) {
        m_lastHttpStatus = status;
        failCurrent("Too many redirects, aborting.");
        return false;
    }
    // libcurl resolves the Location against the URL it asked.
    char* location = nullptr;
    curl_easy_getinfo(m_easy.get(), CURLINFO_REDIRECT_URL, &location);
    QUrl target = location != nullptr ? QUrl::fromEncoded(QByteArray(location), QUrl::TolerantMode) : QUrl();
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
    if (!sameRequestAgain && m_exchange.post) {
        m_exchange.post = false;
        m_exchange.body.clear();
        m_exchange.headers.erase(std::remove_if(m_exchange.headers.begin(), m_exchange.headers.end(),
                                                [](const QPair<QByteArray, QByteArray>& h) {
                                                    return qstricmp(h.first.constData(), "Content-Type") == 0;
                                                }),
                                 m_exchange.headers.end());
    }
    if (!startTransfer(false)) {
        failCurrent("Cannot follow the redirect, aborting.");
        return false;
    }
    return true;
}

bool QHttpDownloader::mayResend() const
{
    // A form is not sent twice by the downloader: the server may have acted on it before it
    // let the connection go.
    return !m_exchange.resent && !m_exchange.post && !m_attempt.replyStarted && connectionWasReused();
}

bool QHttpDownloader::resend()
{
    m_exchange.resent = true;
    m_downloadedData.clear();
    m_reportedBodyBytes = -1;
    if (startTransfer(true)) {
        return true;
    }
    failCurrent("Cannot send the request again, aborting.");
    return false;
}

bool QHttpDownloader::connectionWasReused() const
{
    // The request went out, and no connection was made for it: it went on one kept from
    // an earlier request. (A connection still being made counts none yet either.)
    CURL* easy = m_easy.get();
    long connects = 0;
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
    curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    return connects == 0 && pretransfer > 0;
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
    stopTransfer();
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
    // What the sockets hold for us counts as received: the time-out may come before
    // their notifiers when the thread was busy.
    const quint64 serial = m_requestSerial;
    std::vector<int> readable;
    for (const auto& entry : m_sockets) {
        if (entry.second.read && entry.second.read->isEnabled()) {
            readable.push_back(entry.first);
        }
    }
    for (const int socket : readable) {
        if (!drive(socket, CURL_CSELECT_IN) || serial != m_requestSerial || !m_active) {
            return;
        }
    }
    if (m_receivedBytes - m_windowStartBytes < std::max<qint64>(m_stallBytes, 1)) {
        // A kept connection that went silent without a close (its packets dropped on the
        // way) is as dead as a closed one: the request goes once more, on a new one.
        if (!m_easyInMulti || !connectionWasReused() || m_attempt.replyStarted || m_exchange.resent) {
            failCurrent("Timeout, aborting.");
            return;
        }
        m_exchange.resent = true;
        if (!startTransfer(true)) {
            failCurrent("Timeout, aborting.");
            return;
        }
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
}

void QHttpDownloader::abortDownload()
{
    stopTimers();
    m_pendingFailure = false;
    ++m_requestSerial;
    stopTransfer();
    m_active = false;
}
