/*
 * Serves archive reads from a list of segments, each a byte buffer or a file. A read first checks
 * that the whole range exists, then walks the segments and fetches one piece from each. The
 * caller's position moves only after every piece has arrived. Files are checked and measured up
 * front but opened on their first read, and then stay open as long as the segment lives.
 */
#include "archive/SplitData.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace lumo {

namespace {

// An open file descriptor, closed with the object.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : m_descriptor(descriptor) {}
    // The source is left with -1, so just one object closes the descriptor.
    FileDescriptor(FileDescriptor&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        // Without this test, self-assignment would close the descriptor it is meant to keep.
        if (this != &other) {
            reset();
            m_descriptor = std::exchange(other.m_descriptor, -1);
        }
        return *this;
    }
    ~FileDescriptor() { reset(); }

    int get() const { return m_descriptor; }
    // 0 is a valid descriptor number, so only negative values mean none.
    bool valid() const { return m_descriptor >= 0; }
    void reset() {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = -1;
    }

private:
    int m_descriptor = -1;
};

}  // namespace

// inMemory decides which members count: bytes when set, path and file otherwise.
struct SplitData::Segment {
    std::filesystem::path path;       // a file segment
    FileDescriptor file;              // opened on first read
    std::vector<uint8_t> bytes;       // a memory segment
    bool inMemory = false;
    // Set once at creation; all range checks use it rather than asking the file again.
    int64_t length = 0;
};

SplitData::SplitData(std::vector<std::unique_ptr<Segment>> segments) : m_segments(std::move(segments)) {}
// Defaulted here because the header only declares Segment, and destroying the pointers needs its
// full definition.
SplitData::SplitData(SplitData&&) noexcept = default;
SplitData& SplitData::operator=(SplitData&&) noexcept = default;
SplitData::~SplitData() = default;

ArchiveResult<SplitData> SplitData::openFiles(const std::vector<std::filesystem::path>& files) {
    if (files.empty())
        return FileError::segmentMissing;
    std::vector<std::unique_ptr<Segment>> segments;
    for (const std::filesystem::path& path : files) {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            return FileError::readFailed;
        auto segment = std::make_unique<Segment>();
        segment->path = path;
        segment->length = int64_t(status.st_size);
        segments.push_back(std::move(segment));
    }
    return SplitData(std::move(segments));
}

SplitData SplitData::fromBuffers(std::vector<std::vector<uint8_t>> buffers) {
    std::vector<std::unique_ptr<Segment>> segments;
    for (std::vector<uint8_t>& bytes : buffers) {
        auto segment = std::make_unique<Segment>();
        // The size must be taken before the move below empties the buffer.
        segment->length = int64_t(bytes.size());
        segment->bytes = std::move(bytes);
        segment->inMemory = true;
        segments.push_back(std::move(segment));
    }
    return SplitData(std::move(segments));
}

int64_t SplitData::segmentCount() const {
    return int64_t(m_segments.size());
}

int64_t SplitData::segmentLength(int64_t segment) const {
    if (segment < 0 || segment >= segmentCount())
        return 0;
    return m_segments[size_t(segment)]->length;
}

// With segments of 100 and 50 bytes, position {1, 20} gives 120. Segment indexes past the last add
// nothing more than the total length.
int64_t SplitData::linearOffset(const SplitDataPosition& position) const {
    int64_t offset = position.offset;
    for (int64_t segment = 0; segment < position.segment && segment < segmentCount(); ++segment)
        offset += m_segments[size_t(segment)]->length;
    return offset;
}

// Does no range checks of its own: index, offset and count must already lie inside the segment, as
// readInto ensures.
ArchiveResult<void> SplitData::readSegment(int64_t index, int64_t offset, uint8_t* output, int64_t count) {
    Segment& segment = *m_segments[size_t(index)];
    if (segment.inMemory) {
        std::memcpy(output, segment.bytes.data() + offset, size_t(count));
        return {};
    }
    if (!segment.file.valid()) {
        segment.file = FileDescriptor(::open(segment.path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!segment.file.valid())
            return FileError::readFailed;
    }
    // pread may deliver fewer bytes than asked, so the loop goes on until the piece is complete.
    while (count > 0) {
        const ssize_t got = ::pread(segment.file.get(), output, size_t(count), off_t(offset));
        // A signal interrupted the call before any byte was read; the same read is tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return FileError::readFailed;
        if (got == 0)  // the file shrank since it was opened
            return FileError::endOfFileReached;
        output += got;
        offset += got;
        count -= got;
    }
    return {};
}

ArchiveResult<void> SplitData::checkAvailable(const SplitDataPosition& position, int64_t count) const {
    if (position.segment < 0 || position.segment >= segmentCount())
        return FileError::segmentMissing;
    // An offset equal to the segment's length is allowed, since such a read simply continues in
    // the next segment.
    if (count < 0 || position.offset < 0 || position.offset > segmentLength(position.segment))
        return FileError::endOfFileReached;
    int64_t available = segmentLength(position.segment) - position.offset;
    // Adds lengths only until there is enough. With segments of 100, 50 and 200 bytes, 30 bytes at
    // {0, 90} find 10, then 60, and the third is not looked at.
    for (int64_t segment = position.segment + 1; segment < segmentCount() && available < count; ++segment)
        available += segmentLength(segment);
    if (available < count)
        return FileError::endOfFileReached;
    return {};
}

ArchiveResult<void> SplitData::readInto(SplitDataPosition& position, uint8_t* output, int64_t count) {
    ArchiveResult<void> available = checkAvailable(position, count);
    if (!available.ok())
        return available;
    // Working on a copy leaves the caller's position untouched when a later piece fails, though
    // output may then be partly filled.
    SplitDataPosition at = position;
    int64_t remaining = count;
    for (;;) {
        const int64_t length = segmentLength(at.segment);
        // For 30 bytes at {0, 90} in a 100-byte segment this is 10; the next round takes 20 and
        // ends at {1, 20}. Empty segments give 0 and are passed over.
        const int64_t here = std::min(remaining, length - at.offset);
        if (here > 0) {
            ArchiveResult<void> read = readSegment(at.segment, at.offset, output, here);
            if (!read.ok())
                return read;
            output += here;
        }
        at.offset += here;
        remaining -= here;
        // A read that ends exactly at a segment's end stays there, at {0, 100} rather than {1, 0}.
        if (remaining == 0)
            break;
        at = {at.segment + 1, 0};
    }
    position = at;
    return {};
}

ArchiveResult<std::vector<uint8_t>> SplitData::read(SplitDataPosition& position, int64_t count) {
    // readInto checks again, but the vector below comes first, and a negative count would turn
    // into a huge size there.
    ArchiveResult<void> available = checkAvailable(position, count);
    if (!available.ok())
        return available.error();
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    ArchiveResult<void> read = readInto(position, bytes.data(), count);
    if (!read.ok())
        return read.error();
    return bytes;
}

}  // namespace lumo
