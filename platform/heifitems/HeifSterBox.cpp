/*
 * Reads and writes a group id, an entity count and two item ids, each 32 bits wide. The order
 * carries the meaning: left first, then right.
 */
#include "heifitems/HeifSterBox.h"

namespace lumo {

void HeifSterBox::parse(HeifByteReader& reader, const HeifParseLimits&) {
    parseVersionAndFlags(reader);
    m_groupId = reader.read32();
    const uint32_t count = reader.read32();
    // The count is judged only while the reads have succeeded, since it means nothing once the
    // reader has failed.
    if (reader.ok() && count != 2) {
        reader.fail("stereo pair of " + std::to_string(count) + " entities");
        return;
    }
    m_leftItemId = reader.read32();
    m_rightItemId = reader.read32();
}

void HeifSterBox::writePayload(HeifByteWriter& writer) const {
    writeVersionAndFlags(writer);
    writer.write32(m_groupId);
    writer.write32(2);
    writer.write32(m_leftItemId);
    writer.write32(m_rightItemId);
}

void HeifSterBox::dumpFields(std::string& out, const std::string& indent) const {
    HeifFullBox::dumpFields(out, indent);
    out += indent + "group ID: " + std::to_string(m_groupId) + "\n";
    out += indent + "left: " + std::to_string(m_leftItemId) + " right: " + std::to_string(m_rightItemId) + "\n";
}

}  // namespace lumo
