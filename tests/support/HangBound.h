// How long a test waits for an event it expects (a signal, a file, a
// listing, a window becoming active) before it calls the wait a hang.
//
// CTest runs the cases of many programs at once, beside whatever else the
// machine does; a step that takes a moment alone can take many seconds then.
// A wait bounded by this ends as soon as its event comes, so the bound costs
// nothing on a quiet machine, and only an event that never comes reaches it.
#pragma once

#include <chrono>

namespace lumo::test {

inline constexpr int kHangMs = 120000;
inline constexpr std::chrono::milliseconds kHang{kHangMs};

}  // namespace lumo::test
