#pragma once

#include "media/Error.h"

#include <memory>
#include <string>

namespace lumo {

// One library, one writing process: an exclusive lock (flock) on
// "Library.lock" in the library's folder, held while any library object of
// this process has the folder open. The file keeps the holder's process id,
// and "closing" on a line of its own once the holder is ending (it saves
// what is on its way, then lets go), so a second process is told who has
// it and whether to expect it soon. The kernel drops the lock when its
// holder ends, even by kill -9.
class LibraryLock {
public:
    static constexpr const char* kFileName = "Library.lock";
    // The domain of the refusal (code EBUSY) when the holder is closing;
    // "PhotoLibrary" when it simply runs.
    static constexpr const char* kHeldClosingDomain = "PhotoLibrary.closing";

    // The lock on `folder` for this process. `first` says whether this call
    // took it (no other library object of the process held it), so that the
    // caller alone may tidy what an earlier run left. Io with code EBUSY when
    // another process holds it (domain kHeldClosingDomain when that
    // process marked it closing).
    static Result<std::shared_ptr<LibraryLock>> acquire(const std::string& folder, bool& first);
    // Whether `error`, an acquire's refusal, says the holder is closing.
    static bool heldClosing(const Error& error);

    // Says to the processes refused the lock that this one is ending.
    void markClosing();

    // Whether another process holds the lock on `folder` now, asked without
    // waiting and without taking it from anyone: false when this process
    // holds it, when nobody does, and when there is no lock file.
    static bool heldElsewhere(const std::string& folder);

    ~LibraryLock();
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;

private:
    LibraryLock(int fd, std::string key) : m_fd(fd), m_key(std::move(key)) {}

    int m_fd;
    std::string m_key;
};

}  // namespace lumo
