#pragma once

#include <string>

// Counts the times anyone opens the watched paths (inotify), so that a test can show a
// pipe or a folder was never opened without waiting for anything, or a file opened only
// once. Opens one after the other count each (the kernel merges an event only into the
// same event just before it, and a close stands between them).
class OpenWatch {
public:
    OpenWatch();
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // False when the path cannot be watched.
    bool watch(const std::string& path);
    // The opens of watched paths since they were watched or since the last call.
    int opens();

private:
    int m_fd;
};
