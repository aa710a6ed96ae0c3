#pragma once

#include "archive/CRC.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace lumo {

// What lives from chunk to chunk while a binary format is decoded from
// pieces: the byte order of its integers, an optional running CRC-32 over
// every byte read, and the bytes carried over from earlier chunks that no read
// has consumed yet (logically in front of the next chunk). Reads go through an
// UnsafeReadingBuffer made over each chunk.
class BufferedReader {
public:
    explicit BufferedReader(bool littleEndian) : m_littleEndian(littleEndian) {}

    bool littleEndian() const { return m_littleEndian; }
    void setLittleEndian(bool littleEndian) { m_littleEndian = littleEndian; }

    // When present, every byte a read consumes is fed to it, in order.
    std::optional<CRC<uint32_t>>& checksum() { return m_checksum; }
    const std::optional<CRC<uint32_t>>& checksum() const { return m_checksum; }
    void setChecksum(std::optional<CRC<uint32_t>> checksum) { m_checksum = std::move(checksum); }

    std::vector<uint8_t>& bufferedData() { return m_bufferedData; }
    const std::vector<uint8_t>& bufferedData() const { return m_bufferedData; }

private:
    bool m_littleEndian = true;
    std::optional<CRC<uint32_t>> m_checksum;
    std::vector<uint8_t> m_bufferedData;
};

}  // namespace lumo
