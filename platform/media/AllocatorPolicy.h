#pragma once

#include <cstddef>

namespace lumo {

// How the process's allocator treats frame-sized blocks. By default glibc
// raises its threshold for mapping large blocks each time one is freed, so
// after the first decoder or encoder closes, frame buffers come from the
// heaps and what is freed stays cached there: memory then grows with the
// number of decoders opened and closed, that is with the movie's length.
// A fixed threshold keeps every frame-sized block mapped on its own and
// handed back to the system when freed. Pools keep the frames a conversion
// reuses, so this costs no allocation on the way. The raise also lifts the
// size from which a heap gives its free top back (to twice the largest
// frame freed, up to 64 MB): it is fixed as well, or every heap a thread
// used keeps that much resident for good.
//
// The smaller blocks an encoder's threads allocate come from heaps of their
// own (one per thread that contends for one), and glibc keeps what they
// free for reuse: after a recording's encoder has gone, most of its memory
// is still resident. returnFreedMemory hands it back once the work is done.
class AllocatorPolicy {
public:
    // Blocks of this size and larger are mapped on their own.
    static constexpr size_t kLargeBlockBytes = size_t(1) << 20;

    // Once per process, as early as can be (a threshold glibc raised before
    // it leaves frames already in the heaps); later calls do nothing.
    static void mapLargeBlocksOnTheirOwn();

    // Gives the pages that every heap holds free back to the system (what
    // is in use stays where it is). For the end of a large piece of work:
    // it walks every heap.
    static void returnFreedMemory();

    // Whether the process could be given `bytes` more memory now: its
    // address-space limit (ulimit -v) and the system's commit limit leave
    // room for one mapping of that size. Nothing is kept or touched.
    static bool hasRoomFor(size_t bytes);
    // Whether the process could map `bytes` more address space now (its
    // address-space limit), whatever the system could back with memory:
    // for what a thread reserves and only partly uses (its stack, its heap).
    static bool hasAddressSpaceFor(size_t bytes);
};

}  // namespace lumo
