#include "codec/EncoderThreadPriority.h"

#include <cerrno>

#include <sys/resource.h>

namespace lumo {

std::atomic<int> EncoderThreadPriority::s_keeps{0};

}  // namespace lumo

// The C library's nice(), as x265's pool threads call it on themselves;
// linked in wherever the class above is used. On Linux the priority it
// changes is the calling thread's.
extern "C" int nice(int increment) {
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    if (current == -1 && errno != 0)
        return -1;
    if (increment == 0 || lumo::EncoderThreadPriority::isKept())
        return current;
    if (setpriority(PRIO_PROCESS, 0, current + increment) != 0)
        return -1;
    return getpriority(PRIO_PROCESS, 0);
}
