#include "media/RegularFile.h"

#include <cerrno>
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

Result<RegularFile> RegularFile::open(const std::string& path) {
    // Without O_NONBLOCK the open itself is what waits on a FIFO.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        const int error = errno;
        return Error::make(ErrorKind::Io, path + ": cannot be opened: " + std::strerror(error));
    }
    RegularFile file(descriptor);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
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
    std::FILE* stream = ::fdopen(m_descriptor, "rb");
    if (stream)
        m_descriptor = -1;
    return stream;
}

Status requireRegularFile(const std::string& path) {
    Result<RegularFile> opened = RegularFile::open(path);
    if (opened.ok() || opened.error().kind == ErrorKind::InvalidInput)
        return opened.ok() ? Status() : Status(opened.error());
    return {};
}

}  // namespace lumo
