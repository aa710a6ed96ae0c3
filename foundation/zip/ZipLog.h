#pragma once

#include <functional>
#include <string>

namespace lumo {

// Debug diagnostics of the ZIP reader. By default they go to the system
// logger (syslog, debug priority) as "Roriv/ReadZIP: <message>"; a sink can be
// installed instead (tests read the lines that way).
class ZipLog {
public:
    using Sink = std::function<void(const std::string& message)>;

    [[gnu::format(printf, 1, 2)]] static void debug(const char* format, ...);
    // Installs `sink` (an empty one restores the system logger) and returns
    // the one it replaces.
    static Sink setSink(Sink sink);
};

}  // namespace lumo
