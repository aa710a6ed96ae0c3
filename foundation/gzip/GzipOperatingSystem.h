#pragma once

#include <cstdint>
#include <optional>

namespace lumo {

// Some compilers in GNU mode predefine `unix` as a macro.
#pragma push_macro("unix")
#undef unix

// The OS byte of a GZIP header. 14 to 254 have no case.
enum class GzipOperatingSystem : uint8_t {
    fatFilesystem = 0,
    amiga = 1,
    vms = 2,
    unix = 3,
    vmCMS = 4,
    atariTOS = 5,
    hpfsFilesystem = 6,
    macintosh = 7,
    zSystem = 8,
    cpM = 9,
    tops20 = 10,
    ntfsFilesystem = 11,
    qdos = 12,
    acornRISCOS = 13,
    unknown = 255,
};

#pragma pop_macro("unix")

inline std::optional<GzipOperatingSystem> gzipOperatingSystemFromRawValue(uint8_t rawValue) {
    if (rawValue <= 13 || rawValue == 255)
        return GzipOperatingSystem(rawValue);
    return std::nullopt;
}

}  // namespace lumo
