/*
 * Decodes record fields through SplitData::readInto and read, which move the shared position.
 * Errors are stored as they came and translated only when status() is asked, so callers can read a
 * whole record before checking once.
 */
#include "archive/SplitDataReader.h"

namespace lumo {

ArchiveError recordReadError(const ArchiveError& error) {
    if (error == FileError::endOfFileReached)
        return ZipError::incomplete;
    return error;
}

// byteCount may be at most 8, the size of the local buffer.
uint64_t SplitDataReader::readLittleEndian(int byteCount) {
    if (failed())
        return 0;
    uint8_t bytes[8] = {};
    ArchiveResult<void> read = m_data.readInto(m_position, bytes, byteCount);
    if (!read.ok()) {
        fail(read.error());
        return 0;
    }
    // Starts from the last byte, the most significant: 34 12 in the archive becomes 0x1234.
    uint64_t value = 0;
    for (int i = byteCount - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

uint16_t SplitDataReader::readUInt16() {
    return uint16_t(readLittleEndian(2));
}

uint32_t SplitDataReader::readUInt32() {
    return uint32_t(readLittleEndian(4));
}

uint64_t SplitDataReader::readUInt64() {
    return readLittleEndian(8);
}

std::vector<uint8_t> SplitDataReader::readBytes(int64_t count) {
    if (failed() || count == 0)
        return {};
    ArchiveResult<std::vector<uint8_t>> read = m_data.read(m_position, count);
    if (!read.ok()) {
        fail(read.error());
        return {};
    }
    return std::move(read.value());
}

void SplitDataReader::fail(ArchiveError error) {
    // Later errors are dropped, so the first cause is the one reported.
    if (!m_error)
        m_error = std::move(error);
}

ArchiveResult<void> SplitDataReader::status() const {
    if (m_error)
        return recordReadError(*m_error);
    return {};
}

}  // namespace lumo
