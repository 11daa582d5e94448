#pragma once

#include "core/CoreMutex.h"

#ifdef TESSELIN_STD_SYNC
#include <mutex>
#else
#include <QMutex>
#endif

namespace MapGenerator {

// The engine's lock over a Qt mutex, or over the standard one in builds that a thread
// checker must see through (TESSELIN_STD_SYNC). Not recursive: a thread must not lock it
// twice.
class AGGMutex : public MapCore::CoreMutex {
public:
    AGGMutex() = default;
    ~AGGMutex() override = default;
    AGGMutex(const AGGMutex&) = delete;
    AGGMutex& operator=(const AGGMutex&) = delete;

    // The caller's file and line are accepted for tracing and not used.
    void lock(const char* file, int line) override;
    void unlock(const char* file, int line) override;

private:
#ifdef TESSELIN_STD_SYNC
    std::mutex m_mutex;
#else
    QMutex m_mutex;
#endif
};

} // namespace MapGenerator
