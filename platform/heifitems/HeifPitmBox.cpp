/*
 * Reads and writes the primary item's id, 16 bits wide in version 0 and 32 bits otherwise; the
 * version to write comes from the id, not from the version read.
 */
#include "heifitems/HeifPitmBox.h"

namespace lumo {

void HeifPitmBox::parse(HeifByteReader& reader, const HeifParseLimits&) {
    parseVersionAndFlags(reader);
    m_itemId = version() == 0 ? reader.read16() : reader.read32();
}

void HeifPitmBox::writePayload(HeifByteWriter& writer) const {
    if (writeVersionAndFlags(writer) == 0)
        writer.write16(uint16_t(m_itemId));
    else
        writer.write32(m_itemId);
}

void HeifPitmBox::dumpFields(std::string& out, const std::string& indent) const {
    HeifFullBox::dumpFields(out, indent);
    out += indent + "item ID: " + std::to_string(m_itemId) + "\n";
}

}  // namespace lumo
