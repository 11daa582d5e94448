#pragma once

namespace MapCore {

// The engine's lock, not recursive. Callers name their source file and line (or pass
// nullptr and 0).
class CoreMutex {
public:
    virtual ~CoreMutex() = default;
    virtual void lock(const char* file, int line) = 0;
    virtual void unlock(const char* file, int line) = 0;
};

} // namespace MapCore
