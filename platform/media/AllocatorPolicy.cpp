#include "media/AllocatorPolicy.h"

#include <malloc.h>
#include <sys/mman.h>

#include <mutex>

namespace lumo {

void AllocatorPolicy::mapLargeBlocksOnTheirOwn() {
    static std::once_flag once;
    std::call_once(once, [] {
#if defined(__GLIBC__)
        mallopt(M_MMAP_THRESHOLD, int(kLargeBlockBytes));
        mallopt(M_TRIM_THRESHOLD, int(kLargeBlockBytes));
#endif
    });
}

void AllocatorPolicy::returnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

namespace {

// Whether a mapping of `bytes` could be made now; it is never touched, so
// it costs no memory while it exists.
bool canMap(size_t bytes, int protection, int flags) {
    if (bytes == 0)
        return true;
    void* probe = mmap(nullptr, bytes, protection, MAP_PRIVATE | MAP_ANONYMOUS | flags, -1, 0);
    if (probe == MAP_FAILED)
        return false;
    munmap(probe, bytes);
    return true;
}

}  // namespace

bool AllocatorPolicy::hasRoomFor(size_t bytes) {
    // A private writable mapping counts against both limits.
    return canMap(bytes, PROT_READ | PROT_WRITE, 0);
}

bool AllocatorPolicy::hasAddressSpaceFor(size_t bytes) {
    // Inaccessible and unreserved: it counts against the address-space
    // limit only, not against the system's commit limit.
    return canMap(bytes, PROT_NONE, MAP_NORESERVE);
}

}  // namespace lumo
