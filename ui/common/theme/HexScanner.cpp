/*
 * Reads a hexadecimal number from the start of a text: leading spaces and an optional 0x are
 * skipped, then digits are taken up to the first other character. " 0x1Fg" gives 31; a text
 * without digits gives 0, just as "0" does.
 */
#include "theme/HexScanner.h"

#include <QChar>

#include <limits>

namespace lumo {
namespace {

int hexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

}  // namespace

uint64_t HexScanner::scanUInt64(QStringView text) {
    qsizetype position = 0;
    while (position < text.size() && text[position].isSpace())
        ++position;
    // "0x" counts as a prefix only when a digit follows it; otherwise the
    // "0" alone is the number.
    if (position + 2 < text.size() && text[position] == u'0' &&
        (text[position + 1] == u'x' || text[position + 1] == u'X') && hexDigitValue(text[position + 2]) >= 0)
        position += 2;

    uint64_t value = 0;
    bool overflowed = false;
    for (; position < text.size(); ++position) {
        const int digit = hexDigitValue(text[position]);
        if (digit < 0)
            break;
        // Tested before the shift, which would push the top four bits out. Sixteen digits always
        // fit; a seventeenth after a non-zero first digit overflows, and the result becomes the
        // largest value.
        if (value > (std::numeric_limits<uint64_t>::max() >> 4))
            overflowed = true;
        value = (value << 4) | static_cast<uint64_t>(digit);
    }
    return overflowed ? std::numeric_limits<uint64_t>::max() : value;
}

}  // namespace lumo
