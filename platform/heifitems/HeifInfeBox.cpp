/*
 * Reads and writes one item's entry, with the id in 16 bits for version 2 and in 32 for version 3.
 * The other fields are the same in both, and only 'mime' items go on to a content type and an
 * optional encoding.
 */
#include "heifitems/HeifInfeBox.h"

namespace lumo {

void HeifInfeBox::parse(HeifByteReader& reader, const HeifParseLimits&) {
    parseVersionAndFlags(reader);
    // Versions 0 and 1 are laid out differently, so they are refused before any field is read.
    if (version() < 2 || version() > 3) {
        reader.fail("infe version " + std::to_string(version()));
        return;
    }
    m_itemId = version() == 2 ? reader.read16() : reader.read32();
    m_protectionIndex = reader.read16();
    m_itemType = reader.read32();
    m_name = reader.readString();
    if (m_itemType == kMimeType) {
        m_contentType = reader.readString();
        // Nothing announces the encoding: bytes left after the content type mean it is there. The
        // flag lets an empty encoding be written back too.
        m_hasContentEncoding = reader.ok() && !reader.atEnd();
        if (m_hasContentEncoding)
            m_contentEncoding = reader.readString();
    }
}

void HeifInfeBox::writePayload(HeifByteWriter& writer) const {
    if (writeVersionAndFlags(writer) == 2)
        writer.write16(uint16_t(m_itemId));
    else
        writer.write32(m_itemId);
    writer.write16(m_protectionIndex);
    writer.write32(m_itemType);
    writer.writeString(m_name);
    if (m_itemType == kMimeType) {
        writer.writeString(m_contentType);
        if (m_hasContentEncoding)
            writer.writeString(m_contentEncoding);
    }
}

void HeifInfeBox::dumpFields(std::string& out, const std::string& indent) const {
    HeifFullBox::dumpFields(out, indent);
    out += indent + "item ID: " + std::to_string(m_itemId) + "\n";
    out += indent + "item type: " + fourccText(m_itemType) + "\n";
    out += indent + "name: " + m_name + "\n";
    if (m_itemType == kMimeType)
        out += indent + "content type: " + m_contentType + "\n";
    out += indent + "hidden: " + std::to_string(int(isHidden())) + "\n";
}

}  // namespace lumo
