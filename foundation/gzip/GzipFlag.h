#pragma once

#include <cstdint>
#include <initializer_list>

namespace lumo {

// The FLG byte of a GZIP header as a set of flags. Every byte value is kept;
// the decoder acts on FHCRC, FEXTRA, FNAME and FCOMMENT.
class GzipFlag {
public:
    static constexpr uint8_t kText = 0x01;
    static constexpr uint8_t kHeaderCRC = 0x02;  // FHCRC
    static constexpr uint8_t kExtra = 0x04;      // FEXTRA
    static constexpr uint8_t kName = 0x08;       // FNAME
    static constexpr uint8_t kComment = 0x10;    // FCOMMENT

    constexpr GzipFlag() = default;
    constexpr explicit GzipFlag(uint8_t rawValue) : m_rawValue(rawValue) {}
    // The union of the listed flags.
    constexpr GzipFlag(std::initializer_list<uint8_t> flags) {
        for (uint8_t flag : flags)
            m_rawValue = uint8_t(m_rawValue | flag);
    }

    constexpr uint8_t rawValue() const { return m_rawValue; }
    constexpr bool contains(uint8_t flag) const { return (m_rawValue & flag) == flag; }
    friend constexpr bool operator==(GzipFlag, GzipFlag) = default;

private:
    uint8_t m_rawValue = 0;
};

}  // namespace lumo
