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

bool AllocatorPolicy::hasRoomFor(size_t bytes) {
    if (bytes == 0)
        return true;
    // A private writable mapping counts against both limits; it is never
    // touched, so it costs no memory while it exists.
    void* probe = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED)
        return false;
    munmap(probe, bytes);
    return true;
}

bool AllocatorPolicy::hasAddressSpaceFor(size_t bytes) {
    if (bytes == 0)
        return true;
    // Inaccessible and unreserved: it counts against the address-space
    // limit only, not against the system's commit limit.
    void* probe = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe == MAP_FAILED)
        return false;
    munmap(probe, bytes);
    return true;
}

}  // namespace lumo
