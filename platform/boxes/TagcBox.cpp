/*
 * Reads and writes a 'tagc' box, whose text has no length field of its own and is measured by the
 * payload's size. write adds no terminator and parse strips trailing NULs, so a text within
 * parse's limits that does not itself end in a NUL reads back unchanged.
 */
#include "boxes/TagcBox.h"

namespace lumo {

Result<TagcBox> TagcBox::parse(std::span<const uint8_t> payload) {
    size_t length = payload.size();
    // Strips a whole run of NULs, so a payload of NULs alone counts as empty. The limit below
    // applies to what remains: 1024 characters and a NUL pass.
    while (length > 0 && payload[length - 1] == 0)
        --length;
    if (length == 0)
        return Error::make(ErrorKind::InvalidInput, "tagc box holds no characteristic");
    if (length > kMaxCharacteristicBytes)
        return Error::make(ErrorKind::InvalidInput,
                           "tagc box of " + std::to_string(payload.size()) + " bytes is longer than a characteristic can be");
    return TagcBox(std::string(reinterpret_cast<const char*>(payload.data()), length));
}

void TagcBox::write(std::vector<uint8_t>& out) const {
    const uint32_t boxSize = uint32_t(size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(boxSize >> shift));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(kType >> shift));
    out.insert(out.end(), m_characteristic.begin(), m_characteristic.end());
}

std::string TagcBox::dump(int indent) const {
    return std::string(size_t(indent) * 2, ' ') + "tagc size=" + std::to_string(size()) + " characteristic=\"" +
           m_characteristic + "\"\n";
}

}  // namespace lumo
