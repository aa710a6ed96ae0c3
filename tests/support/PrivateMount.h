#pragma once

namespace lumo::test {

// A mount namespace of our own whose mounts stay private: as root directly,
// otherwise inside a user namespace mapping us to root. Only raw system calls,
// so it is safe in a child forked from a threaded process; the user-namespace
// road needs a single-threaded caller.
bool enterPrivateMountNamespace();
// Whether a forked child can enter one (tests that mount skip otherwise).
bool canMountPrivateTmpfs();

}  // namespace lumo::test
