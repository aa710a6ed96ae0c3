#pragma once

#include <chrono>

namespace lumo {

// The process's end once its termination steps are done: what is left (the
// window and its engine going, a camera screen waiting for its session
// queue, threads joined by the statics' end) keeps nothing the user needs,
// and may wait for what never comes soon (a camera's start held, a frame
// the render thread is slow to finish). Past a deadline the process ends,
// with the code it was ending with, and one line on standard error saying so. The watch runs on
// a thread of its own that holds nothing the statics' end frees.
class TeardownBound {
public:
    TeardownBound() = delete;

    // From now on the process ends at `deadline` at the latest, with
    // `exitCode`. Once; a later call changes nothing.
    static void arm(std::chrono::steady_clock::time_point deadline, int exitCode);
};

}  // namespace lumo
