#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumo {

// Big-endian writer into a growing buffer. A measuring writer keeps no
// bytes and only counts them, so a box's size is computed by the same code
// that writes it.
class HeifByteWriter {
public:
    enum class Mode { Unset = 0, Store, Measure };

    explicit HeifByteWriter(Mode mode = Mode::Store) : m_mode(mode) {}

    void write8(uint8_t value);
    void write16(uint16_t value);
    void write24(uint32_t value);
    void write32(uint32_t value);
    void write64(uint64_t value);
    void write16s(int16_t value) { write16(uint16_t(value)); }
    void write32s(int32_t value) { write32(uint32_t(value)); }
    // An unsigned field of 0, 1, 2, 4 or 8 bytes.
    void writeSized(int bytes, uint64_t value);
    // The text and its NUL terminator.
    void writeString(const std::string& text);
    void writeBytes(std::span<const uint8_t> bytes);
    void writeZeros(size_t count);

    // Overwrites a 32-bit or 64-bit field written earlier (sizes, offsets).
    void patch32(size_t position, uint32_t value);
    void patch64(size_t position, uint64_t value);

    size_t position() const { return m_size; }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    std::vector<uint8_t> takeBytes() { return std::move(m_bytes); }

private:
    Mode m_mode;
    size_t m_size = 0;
    std::vector<uint8_t> m_bytes;
};

}  // namespace lumo
