/*
 * Stores the rotation as one byte, of which reading keeps the low two bits, so a byte of 5 becomes
 * 1, or 90 degrees.
 */
#include "heifprops/HeifIrotBox.h"

namespace lumo {

void HeifIrotBox::parse(HeifByteReader& reader, const HeifParseLimits&) {
    m_quarterTurns = reader.read8() & 3;
}

void HeifIrotBox::writePayload(HeifByteWriter& writer) const {
    writer.write8(m_quarterTurns);
}

void HeifIrotBox::dumpFields(std::string& out, const std::string& indent) const {
    out += indent + "rotation: " + std::to_string(int(m_quarterTurns) * 90) + " degrees anti-clockwise\n";
}

}  // namespace lumo
