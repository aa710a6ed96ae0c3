/*
 * Reads fields that may straddle two chunks of a stream. Bytes left from earlier chunks wait in
 * the BufferedReader and are used before the current chunk. Each read first makes sure that it can
 * finish; if not, it moves the chunk's rest to the reader, and the caller repeats the read with a
 * buffer over the next chunk.
 */
#include "archive/UnsafeReadingBuffer.h"

#include <algorithm>
#include <cstring>

namespace lumo {

ArchiveResult<void> UnsafeReadingBuffer::readFixed(uint8_t* output, int64_t n) {
    std::vector<uint8_t>& carried = m_reader.bufferedData();
    const int64_t b = int64_t(carried.size());
    if (b + m_count < n) {
        saveRemainder();
        return BufferedReaderError::notEnoughData;
    }
    // Tops up the carried bytes so that the field lies in one piece: with 2 carried and n = 4, 2
    // bytes move over from the chunk.
    if (b > 0 && b < n) {
        const int64_t missing = n - b;
        carried.insert(carried.end(), m_start, m_start + missing);
        m_start += missing;
        m_count -= missing;
    }
    if (carried.empty()) {
        if (m_reader.checksum())
            m_reader.checksum()->update(m_start, size_t(n));
        if (output && n > 0)
            std::memcpy(output, m_start, size_t(n));
        m_start += n;
        m_count -= n;
        return {};
    }
    // The checksum is updated only once the read is certain to succeed, so a repeated read does
    // not count bytes twice.
    if (m_reader.checksum())
        m_reader.checksum()->update(carried.data(), size_t(n));
    if (output && n > 0)
        std::memcpy(output, carried.data(), size_t(n));
    carried.erase(carried.begin(), carried.begin() + n);
    return {};
}

ArchiveResult<std::vector<uint8_t>> UnsafeReadingBuffer::readData(int64_t count) {
    if (count <= 0)
        return std::vector<uint8_t>();
    // Refuse before allocating when the bytes are not there yet.
    if (int64_t(m_reader.bufferedData().size()) + m_count < count) {
        saveRemainder();
        return BufferedReaderError::notEnoughData;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    ArchiveResult<void> read = readFixed(bytes.data(), count);
    if (!read.ok())
        return read.error();
    return bytes;
}

ArchiveResult<std::vector<uint8_t>> UnsafeReadingBuffer::readData(uint8_t delimiter) {
    const std::vector<uint8_t>& carried = m_reader.bufferedData();
    int64_t fieldLength = -1;
    // Carried bytes precede the chunk, so a delimiter among them wins. Otherwise their count is
    // added: 2 carried bytes and a delimiter at chunk index 1 give a length of 4, delimiter
    // included.
    if (auto found = std::find(carried.begin(), carried.end(), delimiter); found != carried.end()) {
        fieldLength = int64_t(found - carried.begin()) + 1;
    } else if (const uint8_t* found = std::find(m_start, m_start + m_count, delimiter); found != m_start + m_count) {
        fieldLength = int64_t(carried.size()) + int64_t(found - m_start) + 1;
    }
    if (fieldLength < 0) {
        saveRemainder();
        return BufferedReaderError::notEnoughData;
    }
    ArchiveResult<std::vector<uint8_t>> field = readData(fieldLength);
    if (field.ok())
        field.value().pop_back();
    return field;
}

void UnsafeReadingBuffer::saveRemainder() {
    if (m_count > 0)
        m_reader.bufferedData().insert(m_reader.bufferedData().end(), m_start, m_start + m_count);
    // Leaves the chunk empty, so a second call cannot save the same bytes again.
    m_start += m_count;
    m_count = 0;
}

}  // namespace lumo
