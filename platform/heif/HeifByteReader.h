#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumo {

// Big-endian reader over a span of bytes with a sticky error: reads past the
// end (or after any failure) return zeros and leave the first message, so a
// box parser reads straight through and checks once at the end.
class HeifByteReader {
public:
    explicit HeifByteReader(std::span<const uint8_t> bytes, uint64_t fileOffset = 0)
        : m_bytes(bytes), m_fileOffset(fileOffset) {}

    uint8_t read8();
    uint16_t read16();
    uint32_t read24();
    uint32_t read32();
    uint64_t read64();
    int16_t read16s() { return int16_t(read16()); }
    int32_t read32s() { return int32_t(read32()); }
    // An unsigned field of 0, 1, 2, 4 or 8 bytes (iloc's variable sizes).
    uint64_t readSized(int bytes);
    // A NUL-terminated string; a missing terminator is an error.
    std::string readString();
    // `count` bytes, refused when fewer remain.
    std::vector<uint8_t> readBytes(size_t count);
    std::span<const uint8_t> readSpan(size_t count);
    void skip(size_t count);

    // A reader over the next `count` bytes, which this reader then skips.
    HeifByteReader subReader(size_t count);

    size_t remaining() const { return m_failed ? 0 : m_bytes.size() - m_position; }
    bool atEnd() const { return remaining() == 0; }
    size_t position() const { return m_position; }
    // Where the reader stands in the whole file, for messages.
    uint64_t fileOffset() const { return m_fileOffset + m_position; }

    bool ok() const { return !m_failed; }
    const std::string& errorMessage() const { return m_error; }
    // Records a failure (the first one wins) and stops every further read.
    void fail(const std::string& message);

private:
    bool take(size_t count);

    std::span<const uint8_t> m_bytes;
    uint64_t m_fileOffset = 0;
    size_t m_position = 0;
    bool m_failed = false;
    std::string m_error;
};

}  // namespace lumo
