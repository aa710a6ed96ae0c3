#pragma once

#include <cstdint>
#include <string>

namespace lumo {

// Four-character codes as big-endian integers: fourcc("meta").
constexpr uint32_t fourcc(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

// A code as text for messages; bytes that are not printable show as '?'.
std::string fourccText(uint32_t type);

}  // namespace lumo
