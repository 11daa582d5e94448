#pragma once

// Replaces the global allocation operators with ones that keep a count of the live heap
// bytes, for benchmarks that report memory growth. Include it in exactly one source file
// of a benchmark program: the definitions below are the program's operator new/delete.

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace CountingAllocator {

inline std::atomic<long long> g_liveBytes{0};

// Heap bytes allocated and not yet freed, as the allocator sizes them.
inline long long liveBytes()
{
    return g_liveBytes.load();
}

inline void* allocate(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    g_liveBytes += static_cast<long long>(malloc_usable_size(p));
    return p;
}

inline void release(void* p) noexcept
{
    if (p != nullptr) {
        g_liveBytes -= static_cast<long long>(malloc_usable_size(p));
        std::free(p);
    }
}

} // namespace CountingAllocator

void* operator new(std::size_t size) { return CountingAllocator::allocate(size); }
void* operator new[](std::size_t size) { return CountingAllocator::allocate(size); }
void operator delete(void* p) noexcept { CountingAllocator::release(p); }
void operator delete[](void* p) noexcept { CountingAllocator::release(p); }
void operator delete(void* p, std::size_t) noexcept { CountingAllocator::release(p); }
void operator delete[](void* p, std::size_t) noexcept { CountingAllocator::release(p); }
