/*
 * Starts a shell that prints the targets of its own descriptors into a pipe, then keeps the lines
 * that begin with the folder. A failure to start comes back as a one-line list holding a message,
 * so a caller that expects an empty list notices it.
 */
#include "support/InheritedDescriptors.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

extern char** environ;

namespace lumo::test {

std::vector<std::string> descriptorsAStartedProgramHoldsUnder(const std::string& folder) {
    std::vector<std::string> held;
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        return {"no pipe to the started program"};
    // The started shell lists its own descriptors: those it was given by
    // the exec, besides its standard output and the listing's own.
    const char* script = "for fd in /proc/$$/fd/*; do readlink \"$fd\"; done";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 loses the close-on-exec flag, so the shell keeps its output while both
    // original pipe ends close at the exec.
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    char shell[] = "/bin/sh";
    char dashC[] = "-c";
    std::string line = script;
    char* argv[] = {shell, dashC, line.data(), nullptr};
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, "/bin/sh", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    if (spawned != 0) {
        ::close(output[0]);
        return {"the program could not be started"};
    }
    // The pipe is drained before the wait, since a child blocked on a full pipe would not exit.
    std::string listing;
    char buffer[4096];
    for (ssize_t count; (count = ::read(output[0], buffer, sizeof buffer)) != 0;) {
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            break;
        listing.append(buffer, size_t(count));
    }
    ::close(output[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::istringstream lines(listing);
    for (std::string target; std::getline(lines, target);)
        if (target.rfind(folder, 0) == 0)
            held.push_back(target);
    return held;
}

}  // namespace lumo::test
