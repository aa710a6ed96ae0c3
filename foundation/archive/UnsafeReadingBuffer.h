#pragma once

#include "archive/ArchiveResult.h"
#include "archive/BufferedReader.h"

#include <concepts>
#include <cstdint>
#include <vector>

namespace lumo {

// A cursor over one chunk of memory that it does not own, bound to the
// BufferedReader of the stream. The bytes a read sees are the reader's
// carried-over bytes, then the chunk from start() for count() bytes. A read
// that needs more than that saves the chunk's rest in the reader and fails
// with BufferedReaderError::notEnoughData without consuming anything, so the
// same read can be repeated over the next chunk.
class UnsafeReadingBuffer {
public:
    UnsafeReadingBuffer(const uint8_t* start, int64_t count, BufferedReader& reader)
        : m_start(start), m_count(count < 0 ? 0 : count), m_reader(reader) {}

    const uint8_t* start() const { return m_start; }
    int64_t count() const { return m_count; }
    BufferedReader& reader() const { return m_reader; }

    // An unsigned integer of 1, 2 or 4 bytes in the reader's byte order.
    template <typename T>
        requires(std::same_as<T, uint8_t> || std::same_as<T, uint16_t> || std::same_as<T, uint32_t>)
    ArchiveResult<T> readInteger() {
        uint8_t bytes[sizeof(T)];
        ArchiveResult<void> read = readFixed(bytes, sizeof(T));
        if (!read.ok())
            return read.error();
        T value = 0;
        for (size_t i = 0; i < sizeof(T); ++i) {
            const size_t index = m_reader.littleEndian() ? sizeof(T) - 1 - i : i;
            value = T((value << 8) | bytes[index]);
        }
        return value;
    }

    // The next `count` bytes (none for 0).
    ArchiveResult<std::vector<uint8_t>> readData(int64_t count);
    // The bytes before the next `delimiter`; the delimiter is consumed (and
    // checksummed) too but not returned.
    ArchiveResult<std::vector<uint8_t>> readData(uint8_t delimiter);
    // Moves the chunk's unread bytes to the reader's carried-over bytes.
    void saveRemainder();

private:
    // Fixed-length read of n bytes into `output` (may be null to discard).
    ArchiveResult<void> readFixed(uint8_t* output, int64_t n);

    const uint8_t* m_start;
    int64_t m_count;
    BufferedReader& m_reader;
};

}  // namespace lumo
