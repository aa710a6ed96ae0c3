#pragma once

#include <atomic>

namespace lumo {

// x265's pool threads lower their own priority as they start (by 10 steps of
// nice), so that an encoder running beside a camera leaves the camera the
// machine. A movie the user waits for after a recording must not yield to
// every other program on the machine as well: encoder threads that start
// while a Keep lives keep the priority they were started with.
class EncoderThreadPriority {
public:
    class Keep {
    public:
        Keep() { ++s_keeps; }
        ~Keep() { --s_keeps; }
        Keep(const Keep&) = delete;
        Keep& operator=(const Keep&) = delete;
    };

    static bool isKept() { return s_keeps.load() > 0; }

private:
    static std::atomic<int> s_keeps;
};

}  // namespace lumo
