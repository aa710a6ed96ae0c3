/*
 * Places files in the library under final names without replacing what is already there. Bytes or
 * a source file are first written to a randomly named file in the staging folder, locked while
 * being written, flushed and closed, and its path is handed back for a later rename. Moving tries
 * a plain rename first and falls back to such a staged copy when the two paths cannot be renamed
 * across. A separate sweep deletes staged files whose writer has ended, relying on the same name
 * pattern and the same lock. Failures keep their errno, which callers here use to choose the next
 * step.
 */
#include "photos/FileMover.h"
#include "media/MountPlace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

namespace lumo {
namespace {

// A used-up quota (EDQUOT) and a file over the size limit (EFBIG) count as NoSpace along with a
// full disk; every other errno becomes Io. The errno is kept as the code, so move() can wrap a
// copy's failure again and get the same kind.
Error fileError(int code, const std::string& what) {
    const ErrorKind kind = (code == ENOSPC || code == EDQUOT || code == EFBIG) ? ErrorKind::NoSpace : ErrorKind::Io;
    return Error{kind, "PhotoLibrary", code, what + ": " + std::strerror(code)};
}

// A descriptor closed when the object goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Two copies would close the same descriptor twice, and the second close could hit a number
    // since reused.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    int release() {
        const int fd = m_fd;
        // With -1 here the destructor leaves the descriptor alone, so the caller alone must close
        // it.
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// rename(2) that refuses to replace an existing destination.
int renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL and ENOSYS mean the flag or the call is not supported, and only they lead to the
    // fallback. Others, such as EEXIST and EXDEV, go back to the caller; move() depends on seeing
    // EXDEV.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A filesystem without the flag: link and unlink never replace either.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    return 0;
}

constexpr const char kStagingPrefix[] = "incoming-";
constexpr const char kStagingSuffix[] = ".tmp";
// A 64-bit random number in hexadecimal, padded with zeros, is exactly 16 digits.
constexpr size_t kStagingDigits = 16;

}  // namespace

// A set `noStagingFolder` makes stage() and stageCopy() return that error and renames() answer
// false; rename() and the first attempt in move() do not look at it.
FileMover::FileMover(std::string stagingFolder, Faults faults, std::optional<Error> noStagingFolder)
    : m_stagingFolder(std::move(stagingFolder)), m_faults(faults), m_noStagingFolder(std::move(noStagingFolder)) {}

bool FileMover::isStagingName(const std::string& name) {
    const std::string_view text(name);
    const size_t prefix = sizeof kStagingPrefix - 1;
    const size_t suffix = sizeof kStagingSuffix - 1;
    // The length must be 9 + 16 + 4 = 29, so that the part between prefix and suffix is exactly
    // the digits.
    if (text.size() != prefix + kStagingDigits + suffix || !text.starts_with(kStagingPrefix) ||
        !text.ends_with(kStagingSuffix))
        return false;
    // newStagingPath() prints lowercase digits only, so a name with an uppercase one is not ours.
    for (const char digit : text.substr(prefix, kStagingDigits))
        if (!std::isxdigit(static_cast<unsigned char>(digit)) || std::isupper(static_cast<unsigned char>(digit)))
            return false;
    return true;
}

std::vector<std::pair<std::string, int64_t>> FileMover::removeAbandonedCopies(const std::string& folder,
                                                                              int64_t quietForMs) {
    std::vector<std::pair<std::string, int64_t>> removed;
    // Names are gathered before anything is removed, so the folder does not change while it is
    // being read. A folder that cannot be opened gives an empty result.
    std::vector<std::string> names;
    if (DIR* listing = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(listing))
            if (isStagingName(entry->d_name))
                names.emplace_back(entry->d_name);
        ::closedir(listing);
    }
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t nowMs = int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        // Never through a link; a fifo or device is not opened for long.
        FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status {};
        // The status comes from the open descriptor, not the path, so it describes the very file
        // that is locked below.
        if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        const int64_t changedMs = int64_t(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
        // With `quietForMs` at 60000, a file changed 45000 ms ago stays. So does one whose time
        // lies in the future, as its age is negative.
        if (nowMs - changedMs < quietForMs)
            continue;
        // Held by the process writing it; let go by the kernel when that process ended.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // Still the file that was looked at.
        struct stat named {};
        // The name may have been renamed away or given to another file since the open; device and
        // inode together tell whether it still leads to the locked file.
        if (::lstat(path.c_str(), &named) != 0 || named.st_dev != status.st_dev || named.st_ino != status.st_ino)
            continue;
        if (::unlink(path.c_str()) == 0)
            removed.emplace_back(name, int64_t(status.st_size));
    }
    return removed;
}

bool FileMover::sameMount(const std::string& first, const std::string& second) {
    const auto one = MountPlace::ofPath(first);
    const auto other = MountPlace::ofPath(second);
    if (!one || !other || one->device != other->device)
        return false;
    // When the mount of either path is unknown, the equal devices decide alone.
    return !one->mount || !other->mount || *one->mount == *other->mount;
}

std::string FileMover::newStagingPath() const {
    // One generator per thread, so that saves on several threads share no state and need no lock.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char name[40];
    std::snprintf(name, sizeof name, "%s%016llx%s", kStagingPrefix, static_cast<unsigned long long>(random()),
                  kStagingSuffix);
    return m_stagingFolder + "/" + name;
}

// `written` runs on across calls for one file, so a simulated failure counts from the start of the
// file and not of each buffer.
Status FileMover::writeAll(int fd, std::span<const uint8_t> bytes, int64_t& written) {
    size_t at = 0;
    while (at < bytes.size()) {
        size_t chunk = bytes.size() - at;
        if (m_faults.writeErrno) {
            if (written >= m_faults.failAfterBytes)
                return fileError(*m_faults.writeErrno, "cannot write into the library");
            // Shortened so that the failure falls on the exact byte: with `failAfterBytes` 10 and
            // 16 bytes to write, 10 are written and the next round fails.
            chunk = std::min<size_t>(chunk, size_t(m_faults.failAfterBytes - written));
        }
        const ssize_t count = ::write(fd, bytes.data() + at, chunk);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return fileError(errno, "cannot write into the library");
        }
        // A write may take fewer bytes than asked; the loop goes on from the first one not taken.
        at += size_t(count);
        written += count;
    }
    return {};
}

Result<std::string> FileMover::stage(std::span<const uint8_t> bytes) {
    if (m_noStagingFolder)
        return *m_noStagingFolder;
    const std::string staged = newStagingPath();
    // O_EXCL makes a name already in use an error instead of overwriting another copy.
    FileDescriptor out(::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.get() < 0)
        return fileError(errno, "cannot create a file in the library");
    ::flock(out.get(), LOCK_EX);  // being written: see removeAbandonedCopies
    int64_t written = 0;
    Status status = writeAll(out.get(), bytes, written);
    if (status.ok() && ::fsync(out.get()) != 0)
        status = fileError(errno, "cannot flush a file in the library");
    // Closed by hand because close can report a late write error, which the destructor would drop.
    // release() comes first so that the descriptor is not closed again.
    if (status.ok() && ::close(out.release()) != 0)
        status = fileError(errno, "cannot close a file in the library");
    if (!status.ok()) {
        ::unlink(staged.c_str());
        return status.error();
    }
    return staged;
}

Result<std::string> FileMover::stageCopy(const std::string& source) {
    if (m_noStagingFolder)
        return *m_noStagingFolder;
    // The source is opened before the staged file is created, so an unreadable source leaves
    // nothing to clean up.
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return fileError(errno, "cannot open " + source);
    const std::string staged = newStagingPath();
    FileDescriptor out(::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.get() < 0)
        return fileError(errno, "cannot create a file in the library");
    ::flock(out.get(), LOCK_EX);  // being written: see removeAbandonedCopies

    std::vector<uint8_t> buffer(1 << 20);
    int64_t written = 0;
    Status status;
    for (;;) {
        const ssize_t count = ::read(in.get(), buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            status = fileError(errno, "cannot read " + source);
            break;
        }
        if (count == 0)
            break;
        status = writeAll(out.get(), std::span<const uint8_t>(buffer.data(), size_t(count)), written);
        if (!status.ok())
            break;
    }
    if (status.ok() && ::fsync(out.get()) != 0)
        status = fileError(errno, "cannot flush a file in the library");
    if (status.ok() && ::close(out.release()) != 0)
        status = fileError(errno, "cannot close a file in the library");
    if (!status.ok()) {
        ::unlink(staged.c_str());
        return status.error();
    }
    return staged;
}

bool FileMover::renames(const std::string& path, const struct stat& source) const {
    if (m_faults.forceCrossDevice || m_noStagingFolder)
        return false;
    struct stat into {};
    // Equal devices are not enough: a bind mount shares its filesystem's device, yet a rename
    // across it fails with EXDEV.
    return ::stat(m_stagingFolder.c_str(), &into) == 0 && source.st_dev == into.st_dev &&
           sameMount(path, m_stagingFolder);
}

Status FileMover::rename(const std::string& from, const std::string& to) const {
    if (const int code = renameNoReplace(from, to); code != 0)
        return fileError(code, "cannot place " + from + " in the library");
    return {};
}

Status FileMover::move(const std::string& from, const std::string& to) {
    if (!m_faults.forceCrossDevice) {
        const int code = renameNoReplace(from, to);
        if (code == 0)
            return {};
        // Only EXDEV is worth a copy; a destination that exists, for one, would stop the copy's
        // rename too.
        if (code != EXDEV)
            return fileError(code, "cannot move " + from + " to " + to);
    }
    // Another filesystem: the source goes only once a whole copy has its name.
    struct stat source {};
    if (::stat(from.c_str(), &source) != 0)
        return fileError(errno, "cannot read " + from);
    struct stat taken {};
    // Spares a long copy when the name is already taken. The rename further down still refuses a
    // file that appears in the meantime.
    if (::lstat(to.c_str(), &taken) == 0)
        return fileError(EEXIST, "cannot move " + from + " to " + to);
    if (errno != ENOENT)
        return fileError(errno, "cannot move " + from + " to " + to);
    auto staged = stageCopy(from);
    if (!staged.ok())
        return fileError(int(staged.error().code), "cannot copy " + from + " to " + m_stagingFolder);
    struct stat copy {};
    // A source that grew or shrank during the copy shows up here as a different size, and the move
    // is given up while the source is still in place.
    if (::stat(staged.value().c_str(), &copy) != 0 || copy.st_size != source.st_size) {
        ::unlink(staged.value().c_str());
        return Error{ErrorKind::Io, "PhotoLibrary", EIO, "the copy of " + from + " is not whole"};
    }
    if (const int code = renameNoReplace(staged.value(), to); code != 0) {
        ::unlink(staged.value().c_str());
        return fileError(code, "cannot move " + from + " to " + to);
    }
    // The copy's name reaches the disk before the source's goes.
    if (FileDescriptor folder(::open(m_stagingFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); folder.get() >= 0)
        ::fsync(folder.get());
    // A source that is already gone counts as moved. On another error the new file is removed
    // again, so the file is not left in both places.
    if (::unlink(from.c_str()) != 0 && errno != ENOENT) {
        // Saved first, since the unlink below may change errno.
        const int code = errno;
        ::unlink(to.c_str());
        return fileError(code, "cannot remove " + from + " once copied");
    }
    return {};
}

}  // namespace lumo
