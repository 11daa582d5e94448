#include "core/FreedMemory.h"

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace MapCore {

namespace {

// Set before main while a program starts; read by whichever thread read a file.
std::atomic<FreedMemory::AllocatorRelease> s_allocatorRelease{nullptr};

} // namespace

void FreedMemory::setAllocatorRelease(AllocatorRelease release)
{
    s_allocatorRelease.store(release, std::memory_order_release);
}

void FreedMemory::giveBack()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    const AllocatorRelease release = s_allocatorRelease.load(std::memory_order_acquire);
    if (release) {
        release();
    }
}

} // namespace MapCore
