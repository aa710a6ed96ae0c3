/*
 * Forks a child that takes the lock, answers with one byte over a pipe and sleeps until the
 * destructor kills it.
 */
#include "support/LibraryHeldElsewhere.h"

#include "photos/LibraryLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace lumo::test {

LibraryHeldElsewhere::LibraryHeldElsewhere(const std::filesystem::path& folder) {
    int ready[2];
    if (::pipe(ready) != 0)
        return;
    m_child = ::fork();
    if (m_child == 0) {
        const int fd = ::open((folder / LibraryLock::kFileName).c_str(), O_RDWR | O_CREAT, 0644);
        const bool held = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
        (void)!::write(ready[1], held ? "y" : "n", 1);
        ::pause();
        ::_exit(0);
    }
    char answer = 0;
    // The read waits for the child's answer, and LOCK_EX waits for any present holder, so the
    // constructor can block that long. A failed fork skips the read.
    m_holding = m_child > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
    ::close(ready[1]);
}

LibraryHeldElsewhere::~LibraryHeldElsewhere() {
    if (m_child > 0) {
        ::kill(m_child, SIGKILL);
        ::waitpid(m_child, nullptr, 0);
    }
}

}  // namespace lumo::test
