#pragma once

#include <string>

namespace TestSupport {

// The growth of this process's peak resident memory over a stretch of code, for tests
// that show an operation does not allocate (and fill) far more than its input. Linux
// keeps the peak in /proc/self/status ("VmHWM") and resets it on request.
class PeakMemory {
public:
    // Resets the peak to the memory resident now. False where the system cannot.
    bool start();
    // How far the peak has risen above the memory resident at start, in bytes.
    long long growth() const;
    // Why start failed.
    const std::string& error() const { return m_error; }

private:
    static long long statusKilobytes(const char* field);

    long long m_startBytes = 0;
    std::string m_error;
};

} // namespace TestSupport
