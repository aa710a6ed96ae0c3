/*
 * Reads and writes a colour description whose leading four-character type selects the rest of the
 * layout. For 'nclx', three 16-bit code points and a range byte follow; for any other type the
 * remaining bytes are kept as they are, so an unfamiliar type can still be written back. The type
 * also decides which member is current, so m_nclx and m_profile should be read only after checking
 * it.
 */
#include "heifprops/HeifColrBox.h"

namespace lumo {

void HeifColrBox::parse(HeifByteReader& reader, const HeifParseLimits&) {
    m_colourType = reader.read32();
    if (m_colourType == kNclx) {
        m_nclx.colourPrimaries = reader.read16();
        m_nclx.transferCharacteristics = reader.read16();
        m_nclx.matrixCoefficients = reader.read16();
        // The range flag is the top bit; the low seven bits are ignored here and written as zero.
        m_nclx.fullRange = (reader.read8() & 0x80) != 0;
    } else {
        m_profile = reader.readBytes(reader.remaining());
    }
}

void HeifColrBox::writePayload(HeifByteWriter& writer) const {
    writer.write32(m_colourType);
    if (m_colourType == kNclx) {
        writer.write16(m_nclx.colourPrimaries);
        writer.write16(m_nclx.transferCharacteristics);
        writer.write16(m_nclx.matrixCoefficients);
        writer.write8(m_nclx.fullRange ? 0x80 : 0);
    } else {
        writer.writeBytes(m_profile);
    }
}

void HeifColrBox::dumpFields(std::string& out, const std::string& indent) const {
    out += indent + "colour type: " + fourccText(m_colourType) + "\n";
    if (m_colourType == kNclx) {
        out += indent + "primaries / transfer / matrix: " + std::to_string(m_nclx.colourPrimaries) + " / " +
               std::to_string(m_nclx.transferCharacteristics) + " / " + std::to_string(m_nclx.matrixCoefficients) +
               "\n";
        out += indent + "full range: " + std::to_string(int(m_nclx.fullRange)) + "\n";
    } else {
        out += indent + "profile: " + std::to_string(m_profile.size()) + " bytes\n";
    }
}

}  // namespace lumo
