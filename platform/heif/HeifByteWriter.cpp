/*
 * Splits integers into bytes, highest first, and appends them to a buffer. write8, writeBytes and
 * writeZeros add to m_size in both modes and touch m_bytes only in Store mode, so position() comes
 * out the same whether the writer measures or stores. The other write methods build on these
 * three.
 */
#include "heif/HeifByteWriter.h"

namespace lumo {

void HeifByteWriter::write8(uint8_t value) {
    ++m_size;
    if (m_mode == Mode::Store)
        m_bytes.push_back(value);
}

void HeifByteWriter::write16(uint16_t value) {
    write8(uint8_t(value >> 8));
    write8(uint8_t(value));
}

void HeifByteWriter::write24(uint32_t value) {
    write8(uint8_t(value >> 16));
    write8(uint8_t(value >> 8));
    write8(uint8_t(value));
}

void HeifByteWriter::write32(uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        write8(uint8_t(value >> shift));
}

void HeifByteWriter::write64(uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8)
        write8(uint8_t(value >> shift));
}

// Writes the low bytes of value: 0x1234 in 2 bytes uses shifts 8 and 0 and gives 0x12, 0x34. With
// a width of 0 the shift starts at -8, so nothing is written.
void HeifByteWriter::writeSized(int bytes, uint64_t value) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        write8(uint8_t(value >> shift));
}

void HeifByteWriter::writeString(const std::string& text) {
    writeBytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    write8(0);
}

void HeifByteWriter::writeBytes(std::span<const uint8_t> bytes) {
    m_size += bytes.size();
    if (m_mode == Mode::Store)
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

void HeifByteWriter::writeZeros(size_t count) {
    m_size += count;
    if (m_mode == Mode::Store)
        m_bytes.insert(m_bytes.end(), count, 0);
}

// Changes only bytes already stored. A measuring writer has none, so there, as for a field that
// runs past the end, the call does nothing and reports no error.
void HeifByteWriter::patch32(size_t position, uint32_t value) {
    if (m_mode != Mode::Store || position + 4 > m_bytes.size())
        return;
    for (int i = 0; i < 4; ++i)
        m_bytes[position + size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

void HeifByteWriter::patch64(size_t position, uint64_t value) {
    if (m_mode != Mode::Store || position + 8 > m_bytes.size())
        return;
    for (int i = 0; i < 8; ++i)
        m_bytes[position + size_t(i)] = uint8_t(value >> (56 - 8 * i));
}

}  // namespace lumo
