#pragma once

#include "archive/ArchiveResult.h"
#include "archive/SplitData.h"

#include <cstdint>
#include <vector>

namespace lumo {

// Reads the little-endian fields of a ZIP record one after another from a
// SplitData, moving the caller's position. The first failure sticks: later
// reads return zeros and do nothing, and status() reports it once at the end,
// with a read beyond the end turned into ZipError::incomplete.
class SplitDataReader {
public:
    SplitDataReader(SplitData& data, SplitDataPosition& position) : m_data(data), m_position(position) {}

    uint16_t readUInt16();
    uint32_t readUInt32();
    uint64_t readUInt64();
    std::vector<uint8_t> readBytes(int64_t count);

    bool failed() const { return m_error.has_value(); }
    void fail(ArchiveError error);
    ArchiveResult<void> status() const;

    SplitData& data() const { return m_data; }
    SplitDataPosition& position() const { return m_position; }

private:
    uint64_t readLittleEndian(int byteCount);

    SplitData& m_data;
    SplitDataPosition& m_position;
    std::optional<ArchiveError> m_error;
};

// Turns a read beyond the end of the archive into ZipError::incomplete.
ArchiveError recordReadError(const ArchiveError& error);

}  // namespace lumo
