#include "photos/LibraryLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace lumo {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<LibraryLock>> locks;
};

// Never destroyed: a library kept in another static (the shared one) lets
// go of its lock while the process exits, after statics made later are gone.
Registry& registry() {
    static Registry* instance = new Registry;
    return *instance;
}

// Who holds the lock, as the holder wrote it: its process id, and whether
// it marked itself closing.
struct Holder {
    std::string pid;
    bool closing = false;
};

Holder holderOf(int fd) {
    char text[64] = {};
    const ssize_t count = ::pread(fd, text, sizeof text - 1, 0);
    if (count <= 0)
        return {};
    const std::string written(text, size_t(count));
    const size_t end = written.find('\n');
    Holder holder;
    holder.pid = written.substr(0, end);
    while (!holder.pid.empty() && holder.pid.back() == ' ')
        holder.pid.pop_back();
    holder.closing = end != std::string::npos && written.compare(end + 1, 8, "closing\n") == 0;
    return holder;
}

// The registry's name of a library folder: its canonical path where it has one.
std::string keyOf(const std::string& folder) {
    std::error_code error;
    std::string key = std::filesystem::weakly_canonical(folder, error).string();
    if (error || key.empty())
        return folder;
    return key;
}

}  // namespace

Result<std::shared_ptr<LibraryLock>> LibraryLock::acquire(const std::string& folder, bool& first) {
    first = false;
    const std::string key = keyOf(folder);
    Registry& locks = registry();
    std::unique_lock guard(locks.mutex);
    for (;;) {
        auto found = locks.locks.find(key);
        if (found == locks.locks.end())
            break;
        if (auto held = found->second.lock())
            return held;
        // The last holder of this process is letting go: wait for its close.
        guard.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        guard.lock();
    }

    const std::string path = folder + "/" + kFileName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return Error{ErrorKind::Io, "PhotoLibrary", errno,
                     "cannot make the photo library's lock " + path + ": " + std::strerror(errno)};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        const Holder holder = holderOf(fd);
        ::close(fd);
        if (code == EWOULDBLOCK)
            return Error{ErrorKind::Io, holder.closing ? kHeldClosingDomain : "PhotoLibrary", EBUSY,
                         "the photo library at " + folder + " is in use by another process" +
                             (holder.pid.empty() ? std::string() : " (process " + holder.pid + ")") +
                             (holder.closing ? ", which is saving before it closes" : "")};
        return Error{ErrorKind::Io, "PhotoLibrary", code,
                     "cannot lock the photo library at " + folder + ": " + std::strerror(code)};
    }
    // The holder's id, for the message another process shows; a full disk
    // may refuse it, which changes nothing about the lock.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, pid.data(), pid.size(), 0);
    std::shared_ptr<LibraryLock> lock(new LibraryLock(fd, key));
    locks.locks[key] = lock;
    first = true;
    return lock;
}

bool LibraryLock::heldClosing(const Error& error) {
    return error.code == EBUSY && error.domain == kHeldClosingDomain;
}

void LibraryLock::markClosing() {
    // The id as acquire() wrote it, and the mark after it; the holder alone
    // writes the file, and what a reader finds either way begins the same.
    const std::string text = std::to_string(::getpid()) + "\nclosing\n";
    (void)!::pwrite(m_fd, text.data(), text.size(), 0);
}

bool LibraryLock::heldElsewhere(const std::string& folder) {
    const std::string key = keyOf(folder);
    // A lock is the open file's, not the process's: one this process holds
    // is known here, and a second descriptor of its own would not see it.
    // Held meanwhile, so that an opening of this process does not meet the
    // probe's own hold.
    Registry& locks = registry();
    std::lock_guard guard(locks.mutex);
    if (auto found = locks.locks.find(key); found != locks.locks.end() && !found->second.expired())
        return false;
    const std::string path = folder + "/" + kFileName;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // A shared hold is refused only while another holds the lock: taken, it
    // goes at once with the descriptor.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

LibraryLock::~LibraryLock() {
    Registry& locks = registry();
    std::lock_guard guard(locks.mutex);
    ::close(m_fd);  // releases the flock
    locks.locks.erase(m_key);
}

}  // namespace lumo
