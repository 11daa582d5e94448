// 200 small tiles fetched one after the other through one HTTP downloader from a local
// server that keeps its connection open, as an online map fetches them through one
// download slot. The server runs in a thread of its own on plain sockets, so that no time
// of the client's thread (its event loop included) goes into serving.
#include "mapview/QHttpDownloader.h"
#include "mapview/support/CoreApplication.h"

#include <QEventLoop>
#include <QObject>
#include <QString>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kTiles = 200;

// A keep-alive HTTP/1.1 server on 127.0.0.1 that answers GET /<n>.png with tile n, one
// connection at a time. It stops when it is destroyed.
class TileServer {
public:
    explicit TileServer(std::vector<std::string> tiles) : m_tiles(std::move(tiles))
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
    QString url(int tile) const { return QStringLiteral("http://127.0.0.1:%1/%2.png").arg(m_port).arg(tile); }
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
            serve(client);
            ::close(client);
        }
    }

    void serve(int client)
    {
        std::string buffer;
        char chunk[4096];
        while (waitReadable(client)) {
            const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
            if (got <= 0) {
                return;
            }
            buffer.append(chunk, static_cast<size_t>(got));
            std::string::size_type end;
            while ((end = buffer.find("\r\n\r\n")) != std::string::npos) {
                const std::string head = buffer.substr(0, end);
                buffer.erase(0, end + 4);
                if (!answer(client, head)) {
                    return;
                }
            }
        }
    }

    bool answer(int client, const std::string& head) const
    {
        // "GET /<n>.png HTTP/1.1"
        const std::string::size_type slash = head.find('/');
        const int tile = slash == std::string::npos ? -1 : std::atoi(head.c_str() + slash + 1);
        std::string reply;
        if (tile >= 0 && tile < static_cast<int>(m_tiles.size())) {
            const std::string& body = m_tiles[static_cast<size_t>(tile)];
            reply = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(body.size())
                + "\r\nCache-Control: max-age=86400\r\n\r\n" + body;
        } else {
            reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        }
        std::size_t sent = 0;
        while (sent < reply.size()) {
            const ssize_t n = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    std::vector<std::string> m_tiles;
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
    QEventLoop loop;
    bool failed = false;
    QObject::connect(&downloader, &QHttpDownloader::downloadFinished, &loop, &QEventLoop::quit);
    QObject::connect(&downloader, &QHttpDownloader::downloadFailed, &loop, [&]() {
        failed = true;
        loop.quit();
    });
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < kTiles && !failed; ++i) {
            downloader.downloadData(server.url(i));
            loop.exec();
            if (downloader.m_downloadedData.size() != static_cast<int>(tiles[static_cast<size_t>(i)].size())) {
                failed = true;
            }
            bytes += downloader.m_downloadedData.size();
        }
        if (failed) {
            state.SkipWithError("a tile failed");
            return;
        }
    }
    state.SetBytesProcessed(bytes);
    state.counters["tiles/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTiles,
                                                   benchmark::Counter::kIsRate);
    state.counters["connections"] = server.connections();
}
BENCHMARK(BM_SequentialSmallTiles)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
