/*
 * Opens files for reading, refuses whatever is not a regular file, and reads from them by offset.
 * The check is made on the opened descriptor, not on the name, so the file checked is the file
 * read. A RegularFile owns its descriptor, with -1 meaning none, until release() or
 * releaseAsStream() passes it on. readFileAt() reports a failure only through a short count; the
 * errno waits in a per-thread slot for takeReadFailure().
 */
#include "media/RegularFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo {

namespace {

Error notRegular(const std::string& path) {
    return Error::make(ErrorKind::InvalidInput, path + " is not a regular file");
}

}  // namespace

RegularFile::~RegularFile() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

RegularFile::RegularFile(RegularFile&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

Result<RegularFile> RegularFile::open(const std::string& path, struct stat* status) {
    // Without O_NONBLOCK the open itself is what waits on a FIFO.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        // Saved first, since building the message may change errno.
        const int error = errno;
        return Error{ErrorKind::Io, {}, error, path + ": cannot be opened: " + std::strerror(error)};
    }
    // Owned from here on, so each refusal below closes the descriptor.
    RegularFile file(descriptor);
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0)
        return notRegular(path);
    if (status)
        *status = opened;
    if (!S_ISREG(opened.st_mode))
        return notRegular(path);
    // Reads of a regular file never wait anyway; the flag goes for the
    // readers that look at it.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0)
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    return file;
}

int RegularFile::release() {
    return std::exchange(m_descriptor, -1);
}

std::FILE* RegularFile::releaseAsStream() {
    if (m_descriptor < 0)
        return nullptr;
    // If this fails the descriptor stays with this object, whose destructor closes it.
    std::FILE* stream = ::fdopen(m_descriptor, "rb");
    if (stream)
        m_descriptor = -1;
    return stream;
}

namespace {
thread_local int tReadFailure = 0;
}  // namespace

size_t readFileAt(int descriptor, void* data, size_t count, uint64_t offset) {
    auto* bytes = static_cast<uint8_t*>(data);
    size_t done = 0;
    while (done < count) {
        // pread may return less than asked: for 10 bytes at offset 100, a first read of 4 is
        // followed by one for 6 at 104. It leaves the file position alone, so readers can share a
        // descriptor.
        const ssize_t got = ::pread(descriptor, bytes + done, count - done, off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // A later successful read does not clear this; only takeReadFailure() does.
        if (got < 0)
            tReadFailure = errno;
        if (got <= 0)
            break;
        done += size_t(got);
    }
    return done;
}

int takeReadFailure() {
    return std::exchange(tReadFailure, 0);
}

Status requireRegularFile(const std::string& path) {
    Result<RegularFile> opened = RegularFile::open(path);
    // Io errors are dropped here, so the caller's own open reports them.
    if (!opened.ok() && opened.error().kind == ErrorKind::InvalidInput)
        return opened.error();
    return {};
}

}  // namespace lumo
