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
// reuses, so this costs no allocation on the way.
class AllocatorPolicy {
public:
    // Blocks of this size and larger are mapped on their own.
    static constexpr size_t kLargeBlockBytes = size_t(1) << 20;

    // Once per process; later calls do nothing.
    static void mapLargeBlocksOnTheirOwn();
};

}  // namespace lumo
