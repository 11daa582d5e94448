// 200 small tiles fetched one after the other through one HTTP downloader from a local
// server, as an online map fetches them through one download slot: over plain http from
// a server that keeps its connection open, and over https from one that closes every
// fifth request, so that each fifth tile pays a new connection and its TLS handshake. The
// server runs in a thread of its own on plain sockets (and OpenSSL), so that no time of
// the client's thread (its event loop included) goes into serving.
#include "mapview/QHttpDownloader.h"
#include "mapview/support/CoreApplication.h"

#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kTiles = 200;

struct SslCtxDeleter {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
using SslContext = std::unique_ptr<SSL_CTX, SslCtxDeleter>;

// A server context with a new P-256 key and a certificate for 127.0.0.1 signed by it, and
// that certificate in PEM for the client to trust.
SslContext makeServerContext(std::string& certificatePem)
{
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, void (*)(X509*)> certificate(X509_new(), X509_free);
    if (!key || !certificate) {
        return nullptr;
    }
    X509* cert = certificate.get();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key.get());
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX extensions;
    X509V3_set_ctx_nodb(&extensions);
    X509V3_set_ctx(&extensions, cert, cert, nullptr, nullptr, 0);
    // Its own authority, as the openssl command makes one.
    for (const auto& extension : {std::make_pair(NID_subject_alt_name, "IP:127.0.0.1"),
                                  std::make_pair(NID_basic_constraints, "critical,CA:TRUE")}) {
        X509_EXTENSION* made = X509V3_EXT_conf_nid(nullptr, &extensions, extension.first, extension.second);
        if (made == nullptr) {
            return nullptr;
        }
        X509_add_ext(cert, made, -1);
        X509_EXTENSION_free(made);
    }
    if (X509_sign(cert, key.get(), EVP_sha256()) == 0) {
        return nullptr;
    }
    std::unique_ptr<BIO, void (*)(BIO*)> pem(BIO_new(BIO_s_mem()), BIO_free_all);
    PEM_write_bio_X509(pem.get(), cert);
    char* bytes = nullptr;
    const long length = BIO_get_mem_data(pem.get(), &bytes);
    certificatePem.assign(bytes, static_cast<size_t>(length));

    SslContext context(SSL_CTX_new(TLS_server_method()));
    if (!context || SSL_CTX_use_certificate(context.get(), cert) != 1
        || SSL_CTX_use_PrivateKey(context.get(), key.get()) != 1) {
        return nullptr;
    }
    return context;
}

// One accepted connection, plain or over TLS.
class Connection {
public:
    Connection(int fd, SSL_CTX* tls) : m_fd(fd)
    {
        if (tls != nullptr) {
            m_ssl = SSL_new(tls);
            if (m_ssl == nullptr || SSL_set_fd(m_ssl, fd) != 1 || SSL_accept(m_ssl) != 1) {
                m_failed = true;
            }
        }
    }
    ~Connection()
    {
        if (m_ssl != nullptr) {
            if (!m_failed) {
                SSL_shutdown(m_ssl);
            }
            SSL_free(m_ssl);
        }
        ::close(m_fd);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool failed() const { return m_failed; }
    int fd() const { return m_fd; }
    bool hasBuffered() const { return m_ssl != nullptr && SSL_pending(m_ssl) > 0; }
    long receive(char* buffer, int size)
    {
        return m_ssl != nullptr ? SSL_read(m_ssl, buffer, size) : ::recv(m_fd, buffer, static_cast<size_t>(size), 0);
    }
    bool sendAll(const std::string& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const long n = m_ssl != nullptr
                ? SSL_write(m_ssl, bytes.data() + sent, static_cast<int>(bytes.size() - sent))
                : ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int m_fd;
    SSL* m_ssl = nullptr;
    bool m_failed = false;
};

// An HTTP/1.1 server on 127.0.0.1 that answers GET /<n>.png with tile n, one connection
// at a time: plain, or over TLS with the given context, keeping each connection for the
// given number of requests (0 for as many as come) and saying so on the last. It stops
// when it is destroyed.
class TileServer {
public:
    TileServer(std::vector<std::string> tiles, SSL_CTX* tls = nullptr, int requestsPerConnection = 0)
        : m_tiles(std::move(tiles)), m_tls(tls), m_requestsPerConnection(requestsPerConnection)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_listener, 16) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(m_listener);
            m_listener = -1;
            return;
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this]() { run(); });
    }
    ~TileServer()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_listener >= 0) {
            ::close(m_listener);
        }
    }
    TileServer(const TileServer&) = delete;
    TileServer& operator=(const TileServer&) = delete;

    bool isListening() const { return m_listener >= 0; }
    QString url(int tile) const
    {
        return QStringLiteral("%1://127.0.0.1:%2/%3.png")
            .arg(m_tls != nullptr ? QLatin1String("https") : QLatin1String("http"))
            .arg(m_port)
            .arg(tile);
    }
    int connections() const { return m_connections; }

private:
    // Waits for the descriptor to become readable; false once the server stops.
    bool waitReadable(int fd) const
    {
        while (!m_stop) {
            pollfd entry{fd, POLLIN, 0};
            const int ready = ::poll(&entry, 1, 100);
            if (ready > 0) {
                return true;
            }
        }
        return false;
    }

    void run()
    {
        while (waitReadable(m_listener)) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0) {
                continue;
            }
            ++m_connections;
            const int yes = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            // A handshake the client gives up does not hold the server for long.
            const timeval limit{2, 0};
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            Connection connection(client, m_tls);
            if (!connection.failed()) {
                serve(connection);
            }
        }
    }

    void serve(Connection& connection)
    {
        std::string buffer;
        char chunk[4096];
        int served = 0;
        while (connection.hasBuffered() || waitReadable(connection.fd())) {
            const long got = connection.receive(chunk, sizeof chunk);
            if (got <= 0) {
                return;
            }
            buffer.append(chunk, static_cast<size_t>(got));
            std::string::size_type end;
            while ((end = buffer.find("\r\n\r\n")) != std::string::npos) {
                const std::string head = buffer.substr(0, end);
                buffer.erase(0, end + 4);
                ++served;
                const bool last = m_requestsPerConnection > 0 && served >= m_requestsPerConnection;
                if (!connection.sendAll(answer(head, last)) || last) {
                    return;
                }
            }
        }
    }

    std::string answer(const std::string& head, bool last) const
    {
        // "GET /<n>.png HTTP/1.1"
        const std::string::size_type slash = head.find('/');
        const int tile = slash == std::string::npos ? -1 : std::atoi(head.c_str() + slash + 1);
        const std::string closing = last ? "Connection: close\r\n" : "";
        if (tile >= 0 && tile < static_cast<int>(m_tiles.size())) {
            const std::string& body = m_tiles[static_cast<size_t>(tile)];
            return "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(body.size())
                + "\r\nCache-Control: max-age=86400\r\n" + closing + "\r\n" + body;
        }
        return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n" + closing + "\r\n";
    }

    std::vector<std::string> m_tiles;
    SSL_CTX* m_tls;
    int m_requestsPerConnection;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

// Tiles of 300 bytes to 4 KB: what a raster server sends for sea, fields and towns.
std::vector<std::string> makeTiles()
{
    std::mt19937 random(77);
    std::uniform_int_distribution<int> size(300, 4000);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::string> tiles;
    for (int i = 0; i < kTiles; ++i) {
        std::string tile(static_cast<size_t>(size(random)), '\0');
        for (char& c : tile) {
            c = static_cast<char>(byte(random));
        }
        tiles.push_back(std::move(tile));
    }
    return tiles;
}

// Fetches the 200 tiles one after the other; false when one failed or came wrong.
bool fetchAll(QHttpDownloader& downloader, const TileServer& server, const std::vector<std::string>& tiles,
              std::int64_t& bytes)
{
    QEventLoop loop;
    bool failed = false;
    const QMetaObject::Connection finished =
        QObject::connect(&downloader, &QHttpDownloader::downloadFinished, &loop, &QEventLoop::quit);
    const QMetaObject::Connection failure =
        QObject::connect(&downloader, &QHttpDownloader::downloadFailed, &loop, [&]() {
            failed = true;
            loop.quit();
        });
    for (int i = 0; i < kTiles && !failed; ++i) {
        downloader.downloadData(server.url(i));
        loop.exec();
        if (downloader.m_downloadedData.size() != static_cast<int>(tiles[static_cast<size_t>(i)].size())) {
            failed = true;
        }
        bytes += downloader.m_downloadedData.size();
    }
    QObject::disconnect(finished);
    QObject::disconnect(failure);
    return !failed;
}

// The bytes and tiles a run of iterations brought.
void countTiles(benchmark::State& state, std::int64_t bytes)
{
    state.SetBytesProcessed(bytes);
    state.counters["tiles/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTiles,
                                                   benchmark::Counter::kIsRate);
}

void BM_SequentialSmallTiles(benchmark::State& state)
{
    MapGeneratorTest::ensureCoreApplication();
    const std::vector<std::string> tiles = makeTiles();
    TileServer server(tiles);
    if (!server.isListening()) {
        state.SkipWithError("cannot listen on 127.0.0.1");
        return;
    }
    QHttpDownloader downloader;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        if (!fetchAll(downloader, server, tiles, bytes)) {
            state.SkipWithError("a tile failed");
            return;
        }
    }
    countTiles(state, bytes);
    state.counters["connections"] = server.connections();
}
BENCHMARK(BM_SequentialSmallTiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same tiles over https from a server that closes every fifth request: 40 new
// connections for 200 tiles. Each iteration starts a downloader of its own, so that it
// pays the one reading of the trusted certificates a download slot pays; they are the
// system's (read from its bundle file) and the server's own certificate, in one file.
void BM_SequentialHttpsTilesNewConnectionEveryFifth(benchmark::State& state)
{
    MapGeneratorTest::ensureCoreApplication();
    const std::vector<std::string> tiles = makeTiles();
    std::string certificate;
    const SslContext context = makeServerContext(certificate);
    QFile bundle(QStringLiteral("/etc/ssl/certs/ca-certificates.crt"));
    QTemporaryDir folder;
    QFile trusted(folder.filePath(QStringLiteral("trusted.pem")));
    if (!context || !bundle.open(QIODevice::ReadOnly) || !folder.isValid() || !trusted.open(QIODevice::WriteOnly)
        || trusted.write(bundle.readAll() + QByteArray::fromStdString(certificate)) < 0) {
        state.SkipWithError("cannot make the server's certificate or the file of trusted ones");
        return;
    }
    trusted.close();
    TileServer server(tiles, context.get(), 5);
    if (!server.isListening()) {
        state.SkipWithError("cannot listen on 127.0.0.1");
        return;
    }
    std::int64_t bytes = 0;
    for (auto _ : state) {
        QHttpDownloader downloader;
        downloader.setTrustedCertificatesForTests(trusted.fileName());
        if (!fetchAll(downloader, server, tiles, bytes)) {
            state.SkipWithError("a tile failed");
            return;
        }
    }
    countTiles(state, bytes);
    state.counters["connections/iteration"] =
        static_cast<double>(server.connections()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SequentialHttpsTilesNewConnectionEveryFifth)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
