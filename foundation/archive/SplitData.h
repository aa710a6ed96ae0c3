#pragma once

#include "archive/ArchiveResult.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace lumo {

// Where a read of an archive starts or stands: a segment index (0-based, in
// segment order) and a byte offset inside that segment.
struct SplitDataPosition {
    int64_t segment = 0;
    int64_t offset = 0;
    friend bool operator==(const SplitDataPosition&, const SplitDataPosition&) = default;
};

// The bytes of an archive spread over one or more segments (the files of a
// split archive, or byte buffers). File segments are read where they lie,
// piece by piece, through a descriptor opened on first use; nothing is loaded
// whole, so memory follows what is read, not the archive's size.
class SplitData {
public:
    // Segments on disk, in order. Every one must be a regular file
    // (FileError::readFailed); none at all gives FileError::segmentMissing.
    static ArchiveResult<SplitData> openFiles(const std::vector<std::filesystem::path>& files);
    // Segments in memory, in order.
    static SplitData fromBuffers(std::vector<std::vector<uint8_t>> segments);

    SplitData(SplitData&&) noexcept;
    SplitData& operator=(SplitData&&) noexcept;
    ~SplitData();

    int64_t segmentCount() const;
    int64_t segmentLength(int64_t segment) const;
    // The position's offset from the start of the first segment, as if the
    // segments were one file.
    int64_t linearOffset(const SplitDataPosition& position) const;

    // Reads `count` bytes at `position`, which moves behind them; the bytes
    // may run across segment ends. A read starting beyond its segment's end
    // or needing bytes beyond the last segment fails with
    // FileError::endOfFileReached before anything is allocated.
    ArchiveResult<std::vector<uint8_t>> read(SplitDataPosition& position, int64_t count);
    // The same into caller memory.
    ArchiveResult<void> readInto(SplitDataPosition& position, uint8_t* output, int64_t count);

private:
    struct Segment;
    explicit SplitData(std::vector<std::unique_ptr<Segment>> segments);
    ArchiveResult<void> checkAvailable(const SplitDataPosition& position, int64_t count) const;
    ArchiveResult<void> readSegment(int64_t segment, int64_t offset, uint8_t* output, int64_t count);

    std::vector<std::unique_ptr<Segment>> m_segments;
};

}  // namespace lumo
