#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace lumo {

// The unsigned widths a CRC can run in.
template <typename T>
concept CRCInt = std::unsigned_integral<T> && !std::same_as<T, bool>;

// A table-driven cyclic redundancy check over a reversed (LSB-first)
// polynomial. `seed` is the running register; the checksum of everything fed
// so far is its complement (value()). The 256-entry table is built on first
// use and shared by copies of the value.
template <CRCInt T>
class CRC {
public:
    CRC(T polynomial, T seed) : m_polynomial(polynomial), m_seed(seed) {}

    // The CRC-32 of ZIP and GZIP (ISO-HDLC): polynomial 0xEDB88320, seed 0xFFFFFFFF.
    static CRC crc32() requires std::same_as<T, uint32_t> { return CRC(0xEDB88320u, 0xFFFFFFFFu); }

    T polynomial() const { return m_polynomial; }
    T seed() const { return m_seed; }
    // The checksum of the bytes fed so far (the register's complement).
    T value() const { return T(~m_seed); }

    const std::array<T, 256>& lookupTable() {
        if (!m_table) {
            auto table = std::make_shared<std::array<T, 256>>();
            for (unsigned index = 0; index < 256; ++index) {
                T v = T(index);
                for (int bit = 0; bit < 8; ++bit)
                    v = (v & 1) ? T((v >> 1) ^ m_polynomial) : T(v >> 1);
                (*table)[index] = v;
            }
            m_table = std::move(table);
        }
        return *m_table;
    }

    void update(const uint8_t* bytes, size_t count) {
        const std::array<T, 256>& table = lookupTable();
        T seed = m_seed;
        for (size_t i = 0; i < count; ++i) {
            seed = T(table[uint8_t(bytes[i] ^ seed)] ^ (seed >> 8));
        }
        m_seed = seed;
    }

private:
    T m_polynomial;
    T m_seed;
    std::shared_ptr<const std::array<T, 256>> m_table;
};

}  // namespace lumo
