#pragma once

#include <atomic>
#include <string>

namespace MapCore {

// A line on standard error that is written once in the life of the process, however
// often what it reports happens: a limit that a hostile file reaches is usually reached
// on every tile, and the log would fill with the same line.
class OnceNotice {
public:
    // The source names who speaks, such as "map file"; it must outlive the notice.
    explicit OnceNotice(const char* source) : m_source(source) {}
    OnceNotice(const OnceNotice&) = delete;
    OnceNotice& operator=(const OnceNotice&) = delete;

    // Writes "<source>: <message>" the first time only; any thread may call it.
    void give(const std::string& message);

private:
    const char* m_source;
    std::atomic<bool> m_given{false};
};

} // namespace MapCore
