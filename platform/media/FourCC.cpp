/*
 * Spells a code from its highest byte down, so 0x6D657461 reads "meta".
 */
#include "media/FourCC.h"

namespace lumo {

std::string fourccText(uint32_t type) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((type >> shift) & 0xFF);
        text.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    }
    return text;
}

}  // namespace lumo
