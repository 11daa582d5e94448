#pragma once

namespace MapCore {

// Hands the memory that a large piece of work freed back to the system. An allocator
// keeps freed memory for the next request, so a track file that was read to the last
// object it may hold and then refused would leave hundreds of megabytes resident for
// the rest of the session.
class FreedMemory {
public:
    // What the program's own allocator needs to do the same; runs after the C library's
    // allocator has been trimmed. Empty (the default) when the program allocates through
    // the C library alone.
    using AllocatorRelease = void (*)();
    static void setAllocatorRelease(AllocatorRelease release);

    // Returns the free memory of the C library's allocator and, through the release set
    // above, of the program's allocator for the calling thread. Costs some milliseconds
    // on a large heap: for after a failure, not for every file.
    static void giveBack();
};

} // namespace MapCore
