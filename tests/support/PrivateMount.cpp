/*
 * Moves the calling process into its own mount namespace, and tries that out in a forked child so
 * that the asking process keeps its own namespaces.
 */
#include "support/PrivateMount.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace lumo::test {
namespace {

bool writeSmallFile(const char* path, const std::string& content) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = write(fd, content.data(), content.size()) == ssize_t(content.size());
    close(fd);
    return written;
}

}  // namespace

bool enterPrivateMountNamespace() {
    if (unshare(CLONE_NEWNS) != 0) {
        // The ids are read before unshare, because inside a new user namespace they show as the
        // overflow id until the maps are written.
        const std::string uidMap = "0 " + std::to_string(geteuid()) + " 1";
        const std::string gidMap = "0 " + std::to_string(getegid()) + " 1";
        // An unprivileged process must deny setgroups before the kernel accepts its gid_map.
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeSmallFile("/proc/self/setgroups", "deny") ||
            !writeSmallFile("/proc/self/uid_map", uidMap) || !writeSmallFile("/proc/self/gid_map", gidMap))
            return false;
    }
    // A new namespace inherits shared propagation, so without this recursive change later mounts
    // could spread back.
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool canMountPrivateTmpfs() {
    const pid_t child = fork();
    if (child == 0)
        _exit(enterPrivateMountNamespace() ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace lumo::test
