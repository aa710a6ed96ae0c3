#include "heifitems/HeifIinfBox.h"

namespace lumo {

void HeifIinfBox::parse(HeifByteReader& reader, const HeifParseLimits& limits) {
    parseVersionAndFlags(reader);
    const uint32_t count = version() == 0 ? reader.read16() : reader.read32();
    if (count > limits.maxEntries) {
        reader.fail(std::to_string(count) + " item entries");
        return;
    }
    parseChildren(reader, limits);
    if (reader.ok() && m_entries.size() != count)
        reader.fail("iinf declares " + std::to_string(count) + " entries but holds " +
                    std::to_string(m_entries.size()));
}

void HeifIinfBox::writePayload(HeifByteWriter& writer) const {
    // The count is of item entries: other children (kept as they were read)
    // are not entries, and a reader counting them would refuse the box.
    if (writeVersionAndFlags(writer) == 0)
        writer.write16(uint16_t(m_entries.size()));
    else
        writer.write32(uint32_t(m_entries.size()));
    writeChildren(writer);
}

void HeifIinfBox::onChildAdded(HeifBox& child) {
    if (auto* infe = dynamic_cast<HeifInfeBox*>(&child))
        m_entries.push_back(infe);
}

const HeifInfeBox* HeifIinfBox::entry(uint32_t itemId) const {
    for (const HeifInfeBox* infe : m_entries)
        if (infe->itemId() == itemId)
            return infe;
    return nullptr;
}

}  // namespace lumo
