/*
 * Formats a message into a fixed buffer, cutting it at 2047 bytes, and writes it under a lock
 * shared by all callers.
 */
#include "media/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace lumo {

void logLine(const char* format, ...) {
    static std::mutex mutex;
    char line[2048];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "%s\n", line);
}

}  // namespace lumo
