/*
 * Runs a PulseAudio child process for the life of one object. The constructor prepares arguments
 * and environment, forks, and polls until the socket appears; only then does it redirect
 * PULSE_SERVER, so a failed start leaves the variable alone. A positive m_pid marks a running
 * server, and the destructor relies on it to decide whether there is anything to restore and stop.
 */
#include "support/PrivateSoundServer.h"

#include "support/HangBound.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lumo::test {
namespace {

// Falls back to "/usr/bin:/bin" when PATH is unset, and skips empty entries. "/a::/b" therefore
// tests /a and /b only.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string directories = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= directories.size()) {
        const size_t end = directories.find(':', start);
        const size_t length = end == std::string::npos ? std::string::npos : end - start;
        const std::string directory = directories.substr(start, length);
        if (!directory.empty() && access((directory + "/" + program).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

}  // namespace

PrivateSoundServer::PrivateSoundServer() {
    if (!onPath("pulseaudio")) {
        m_problem = "pulseaudio is not installed";
        return;
    }
    const std::string folder = m_directory.path().string();
    const std::string socket = folder + "/native";
    const std::string log = folder + "/server.log";
    std::vector<std::string> arguments = {
        "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes", "--use-pid-file=no",
        "--system=no", "-L", "module-null-sink sink_name=lumo_test",
        "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
    };

    // Everything the child needs is made before the fork: between fork and
    // exec only async-signal-safe calls are allowed.
    std::vector<char*> argv;
    // argv and envp hold pointers into these strings, so neither vector of strings may change once
    // its pointers are taken.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The child gets just these variables and PATH, which keeps the user's own home and runtime
    // folders out of its configuration.
    std::vector<std::string> environment = {"HOME=" + folder, "XDG_RUNTIME_DIR=" + folder, "XDG_CONFIG_HOME=" + folder};
    if (const char* path = std::getenv("PATH"))
        environment.push_back(std::string("PATH=") + path);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    // Close-on-exec drops this descriptor in the server, while the copies dup2 makes on stdout and
    // stderr stay open.
    const int output = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

    const pid_t pid = fork();
    if (pid < 0) {
        if (output >= 0)
            close(output);
        m_problem = "cannot start pulseaudio";
        return;
    }
    if (pid == 0) {
        if (output >= 0) {
            dup2(output, STDOUT_FILENO);
            dup2(output, STDERR_FILENO);
        }
        execvpe("pulseaudio", argv.data(), envp.data());
        // Reached only when exec fails. _exit skips the parent's exit handlers and buffered
        // output, and the polling loop sees the child end.
        _exit(127);
    }
    if (output >= 0)
        close(output);
    m_pid = pid;

    // Ready once its socket is there.
    const auto deadline = std::chrono::steady_clock::now() + kHang;
    while (!std::filesystem::exists(socket)) {
        int status = 0;
        // A match means the child has ended and is now reaped, so m_pid is reset to keep the
        // destructor from signalling a reused id.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_problem = "pulseaudio stopped at once (see its log)";
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
            m_problem = "pulseaudio did not open its socket";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The old value is copied because setenv may invalidate the pointer getenv returned.
    if (const char* previous = std::getenv("PULSE_SERVER")) {
        m_hadServerVariable = true;
        m_previousServerVariable = previous;
    }
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
}

PrivateSoundServer::~PrivateSoundServer() {
    if (m_pid <= 0)
        return;
    if (m_hadServerVariable)
        setenv("PULSE_SERVER", m_previousServerVariable.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
    // SIGTERM gives the server five seconds to leave; after that SIGKILL ends it, and the blocking
    // waitpid reaps it.
    kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(m_pid, nullptr, WNOHANG) != m_pid) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace lumo::test
