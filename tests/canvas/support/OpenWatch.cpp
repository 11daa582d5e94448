/*
 * Counts open events from an inotify descriptor created nonblocking, so opens() reads only what
 * the kernel has already queued and returns without waiting. Each call consumes the events it
 * reads, so counts never carry over between calls.
 */
#include "OpenWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

OpenWatch::OpenWatch()
    : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
}

OpenWatch::~OpenWatch()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool OpenWatch::watch(const std::string& path)
{
    if (m_fd < 0) {
        return false;
    }
    return ::inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_CLOSE) >= 0;
}

int OpenWatch::opens()
{
    int count = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof(buffer));
        // With IN_NONBLOCK an empty queue makes read fail at once, which ends the count; a
        // constructor that failed to get a descriptor lands here too.
        if (got <= 0) {
            return count;
        }
        for (ssize_t at = 0; at < got;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof(event));
            if (event.mask & IN_OPEN) {
                ++count;
            }
            // Each record is followed by len bytes of name, so the next record starts past both.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
    }
}
