#include "shell/TeardownBound.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace lumo {

void TeardownBound::arm(std::chrono::steady_clock::time_point deadline, int exitCode) {
    // Never destroyed, and nothing else: the watch outlives every static.
    static std::atomic<bool> armed{false};
    if (armed.exchange(true))
        return;
    std::thread([deadline, exitCode] {
        std::this_thread::sleep_until(deadline);
        static const char line[] =
            "lumo-stereo-shooter: the process's end went on past its bound after the termination steps; it ends now\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, sizeof line - 1);
        // Lines a driver or a log left in the buffers, unless a thread holds them.
        for (FILE* stream : {stdout, stderr}) {
            if (ftrylockfile(stream) == 0) {
                fflush_unlocked(stream);
                funlockfile(stream);
            }
        }
        ::_exit(exitCode);
    }).detach();
}

}  // namespace lumo
