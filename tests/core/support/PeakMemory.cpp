#include "core/support/PeakMemory.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace TestSupport {

bool PeakMemory::start()
{
    std::ofstream clear("/proc/self/clear_refs");
    // "5" sets the peak to the current resident size.
    if (!(clear << "5") || !clear.flush()) {
        m_error = "cannot reset the peak in /proc/self/clear_refs";
        return false;
    }
    const long long resident = statusKilobytes("VmRSS:");
    if (resident < 0 || statusKilobytes("VmHWM:") < 0) {
        m_error = "no VmRSS or VmHWM in /proc/self/status";
        return false;
    }
    m_startBytes = resident * 1024;
    return true;
}

long long PeakMemory::growth() const
{
    return statusKilobytes("VmHWM:") * 1024 - m_startBytes;
}

long long PeakMemory::statusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, std::strlen(field), field) == 0) {
            long long kilobytes = -1;
            std::sscanf(line.c_str() + std::strlen(field), "%lld", &kilobytes);
            return kilobytes;
        }
    }
    return -1;
}

} // namespace TestSupport
