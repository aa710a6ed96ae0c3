/*
 * Decodes big-endian integers, strings and byte runs from a span. Reads of a known length go
 * through take, which checks the room before a byte is touched and so keeps m_position within
 * m_bytes. Once a read fails, m_failed makes later ones return zero or empty without moving.
 */
#include "heif/HeifByteReader.h"

namespace lumo {

void HeifByteReader::fail(const std::string& message) {
    if (m_failed)
        return;
    m_failed = true;
    m_error = message + " at offset " + std::to_string(fileOffset());
}

bool HeifByteReader::take(size_t count) {
    if (m_failed)
        return false;
    // The subtraction cannot wrap because m_position never exceeds the size, while m_position +
    // count could overflow for a huge count. With 10 bytes and position 8, a count of 4 is refused
    // since 4 > 2.
    if (count > m_bytes.size() - m_position) {
        fail("read of " + std::to_string(count) + " bytes past the end of the box");
        return false;
    }
    return true;
}

uint8_t HeifByteReader::read8() {
    if (!take(1))
        return 0;
    return m_bytes[m_position++];
}

uint16_t HeifByteReader::read16() {
    if (!take(2))
        return 0;
    const uint16_t value = uint16_t(m_bytes[m_position] << 8 | m_bytes[m_position + 1]);
    m_position += 2;
    return value;
}

uint32_t HeifByteReader::read24() {
    if (!take(3))
        return 0;
    uint32_t value = 0;
    for (int i = 0; i < 3; ++i)
        value = value << 8 | m_bytes[m_position++];
    return value;
}

uint32_t HeifByteReader::read32() {
    if (!take(4))
        return 0;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | m_bytes[m_position++];
    return value;
}

uint64_t HeifByteReader::read64() {
    if (!take(8))
        return 0;
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = value << 8 | m_bytes[m_position++];
    return value;
}

uint64_t HeifByteReader::readSized(int bytes) {
    switch (bytes) {
    case 0:
        return 0;
    case 1:
        return read8();
    case 2:
        return read16();
    case 4:
        return read32();
    case 8:
        return read64();
    default:
        fail("field size of " + std::to_string(bytes) + " bytes");
        return 0;
    }
}

std::string HeifByteReader::readString() {
    if (m_failed)
        return {};
    std::string text;
    while (m_position < m_bytes.size()) {
        const char c = char(m_bytes[m_position++]);
        if (c == '\0')
            return text;
        text.push_back(c);
    }
    fail("string without terminator");
    return {};
}

// Returns a view into the reader's bytes, not a copy, so it is valid only while the buffer behind
// them lives.
std::span<const uint8_t> HeifByteReader::readSpan(size_t count) {
    if (!take(count))
        return {};
    auto span = m_bytes.subspan(m_position, count);
    m_position += count;
    return span;
}

std::vector<uint8_t> HeifByteReader::readBytes(size_t count) {
    auto span = readSpan(count);
    return {span.begin(), span.end()};
}

void HeifByteReader::skip(size_t count) {
    if (take(count))
        m_position += count;
}

HeifByteReader HeifByteReader::subReader(size_t count) {
    // Taken before readSpan moves the position, so that the new reader's messages still give
    // offsets in the whole file.
    const uint64_t offset = fileOffset();
    auto span = readSpan(count);
    HeifByteReader sub(span, offset);
    // Passes the failure on; otherwise the reader over an empty span would look like a valid empty
    // box.
    if (m_failed)
        sub.fail(m_error);
    return sub;
}

}  // namespace lumo
