#pragma once

#include "core/CoreMutex.h"

namespace MapCore {

// Holds a CoreMutex for a scope, so every lock is paired with an unlock on all paths.
class CoreMutexLocker {
public:
    explicit CoreMutexLocker(CoreMutex& mutex, const char* file = nullptr, int line = 0)
        : m_mutex(mutex), m_file(file), m_line(line)
    {
        m_mutex.lock(m_file, m_line);
    }
    ~CoreMutexLocker() { m_mutex.unlock(m_file, m_line); }
    CoreMutexLocker(const CoreMutexLocker&) = delete;
    CoreMutexLocker& operator=(const CoreMutexLocker&) = delete;

private:
    CoreMutex& m_mutex;
    const char* m_file;
    int m_line;
};

} // namespace MapCore
