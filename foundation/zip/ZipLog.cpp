/*
 * Formats debug lines and passes them to one process-wide sink or to syslog, with a mutex guarding
 * the sink.
 */
#include "zip/ZipLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <syslog.h>

namespace lumo {

namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

ZipLog::Sink& installedSink() {
    static ZipLog::Sink sink;
    return sink;
}

}  // namespace

void ZipLog::debug(const char* format, ...) {
    // Longer messages are cut to 511 characters plus the terminator.
    char message[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    // Held while the sink runs, so a sink must not call debug or setSink itself: the mutex is not
    // recursive.
    std::lock_guard lock(sinkMutex());
    if (installedSink())
        installedSink()(message);
    else
        ::syslog(LOG_DEBUG, "Roriv/ReadZIP: %s", message);
}

ZipLog::Sink ZipLog::setSink(Sink sink) {
    std::lock_guard lock(sinkMutex());
    Sink previous = std::move(installedSink());
    installedSink() = std::move(sink);
    return previous;
}

}  // namespace lumo
