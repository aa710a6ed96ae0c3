#include "media/AllocatorPolicy.h"

#include <malloc.h>

#include <mutex>

namespace lumo {

void AllocatorPolicy::mapLargeBlocksOnTheirOwn() {
    static std::once_flag once;
    std::call_once(once, [] {
#if defined(__GLIBC__)
        mallopt(M_MMAP_THRESHOLD, int(kLargeBlockBytes));
#endif
    });
}

}  // namespace lumo
