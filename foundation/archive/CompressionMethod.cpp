/*
 * Turns a raw method number into the enum, accepting just the listed values, so 7 or 11 gives
 * nothing.
 */
#include "archive/CompressionMethod.h"

namespace lumo {

std::optional<CompressionMethod> compressionMethodFromRawValue(uint16_t rawValue) {
    switch (rawValue) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 8: case 9: case 10:
    case 12: case 14: case 18: case 19: case 97: case 98:
        return CompressionMethod(rawValue);
    default:
        return std::nullopt;
    }
}

}  // namespace lumo
