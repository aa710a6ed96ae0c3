#pragma once

#include <QStringView>

#include <cstdint>

namespace lumo {

// Reads a hexadecimal number from the start of a text, the way the colour
// literals of the screens are written ("17191D", "0x4081ff"). Not QColor's
// parser: no "#", no named colours, no alpha rules.
class HexScanner {
public:
    // Skips leading white space and line breaks, accepts an optional "0x" or
    // "0X" prefix, then takes the longest run of hexadecimal digits (either
    // case) and stops at the first other character. A run too large for 64
    // bits gives every bit set. No digits give 0.
    static uint64_t scanUInt64(QStringView text);
};

}  // namespace lumo
