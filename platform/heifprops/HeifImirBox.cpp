/*
 * Stores a mirror direction in the low bit of one byte; parse ignores the other bits and
 * writePayload clears them. An unset direction is written and dumped as top-bottom.
 */
#include "heifprops/HeifImirBox.h"

namespace lumo {

void HeifImirBox::parse(HeifByteReader& reader, const HeifParseLimits&) {
    m_direction = (reader.read8() & 1) ? Direction::LeftRight : Direction::TopBottom;
}

void HeifImirBox::writePayload(HeifByteWriter& writer) const {
    writer.write8(m_direction == Direction::LeftRight ? 1 : 0);
}

void HeifImirBox::dumpFields(std::string& out, const std::string& indent) const {
    out += indent + "mirror: " + std::string(m_direction == Direction::LeftRight ? "left-right" : "top-bottom") + "\n";
}

}  // namespace lumo
