#pragma once

#include "support/TemporaryDirectory.h"

#include <string>
#include <sys/types.h>

namespace lumo::test {

// A PulseAudio server of the test's own, with one silent output ("lumo_test"
// at 100 %), listening on a socket in a temporary folder; PULSE_SERVER points
// at it while the object lives. Stopped, and its folder removed, when the
// object goes.
class PrivateSoundServer {
public:
    PrivateSoundServer();
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    bool isRunning() const { return m_pid > 0; }
    // Why the server is not running (a test skips with it).
    const std::string& problem() const { return m_problem; }

private:
    TemporaryDirectory m_directory;
    pid_t m_pid = -1;
    std::string m_problem;
    bool m_hadServerVariable = false;
    std::string m_previousServerVariable;
};

}  // namespace lumo::test
