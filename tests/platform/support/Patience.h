#pragma once

#include <chrono>

namespace lumo::test {

// How long a test waits for what it is about (a signal, a file, a frame, a
// state) before it takes the code for hung: far past any step of a machine
// busy with other work, so that only a real hang reaches it.
inline constexpr std::chrono::milliseconds kPatience{120000};
// The same, for the Qt waits that take milliseconds as an int.
inline constexpr int kPatienceMs = int(kPatience.count());

}  // namespace lumo::test
