// Linked into the program (and into the benchmarks that measure it) when it allocates
// through mimalloc.
//
// Opening a map builds a new engine whose tile worker fills tens of megabytes of fresh
// heap for its first view: decoded map blocks, theme paints, tile results. Taken in
// 4 KiB pages, every page is a fault on first touch, and on virtual machines a fault
// costs microseconds: for a dense city at full HD about a tenth of the view's time.
// In 2 MiB pages (transparent huge pages, where the kernel grants them on request) the
// same memory takes a small fraction of those faults. The price is resident memory
// held in whole 2 MiB pages, some tens of megabytes, which mimalloc then keeps rather
// than handing back.
//
// A thread's first segment is normally committed lazily and never in large pages; the
// tile worker is a new thread for every map, so that delay would exclude exactly the
// memory that matters. A setting given in the environment (MIMALLOC_LARGE_OS_PAGES,
// MIMALLOC_EAGER_COMMIT_DELAY) still wins, so the choice can be measured and undone.
//
// What mimalloc keeps of freed memory it hands back when asked: after a refused track
// file (MapCore::FreedMemory) the reading thread's heap is collected in full.

#include "core/FreedMemory.h"

#include <mimalloc.h>

#include <cstdlib>

namespace {

struct HeapPages {
    HeapPages()
    {
        if (std::getenv("MIMALLOC_LARGE_OS_PAGES") == nullptr) {
            mi_option_set_enabled(mi_option_large_os_pages, true);
        }
        if (std::getenv("MIMALLOC_EAGER_COMMIT_DELAY") == nullptr) {
            mi_option_set(mi_option_eager_commit_delay, 0);
        }
        MapCore::FreedMemory::setAllocatorRelease([] { mi_collect(true); });
    }
};

// Runs before main, after the allocator itself has started, so every thread and every
// segment allocated from here on follows it.
const HeapPages heapPages;

} // namespace
