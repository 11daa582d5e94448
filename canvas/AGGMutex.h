#pragma once

#include "core/CoreMutex.h"

#include <QMutex>

namespace MapGenerator {

// The engine's lock over a Qt mutex. Not recursive: a thread must not lock it twice.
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
    QMutex m_mutex;
};

} // namespace MapGenerator
