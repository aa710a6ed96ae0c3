/*
 * Maps item ids to ordered lists of property indexes, each with an essential flag. Entries come
 * from parse or are built up through associate, and entry looks them up by linear search. The box
 * version sets the width of the ids and a flag sets the width of the indexes, so both are worked
 * out from the stored entries before anything is written.
 */
#include "heifprops/HeifIpmaBox.h"

#include "heif/HeifEntryBudget.h"

namespace lumo {

namespace {

constexpr uint32_t kWideIndexFlag = 0x1;

}  // namespace

void HeifIpmaBox::parse(HeifByteReader& reader, const HeifParseLimits& limits) {
    HeifEntryBudget budget(reader, limits);
    // Has to run first, since version() and flags() decide the field widths below.
    parseVersionAndFlags(reader);
    const uint32_t count = reader.read32();
    const bool wideIndex = (flags() & kWideIndexFlag) != 0;
    // The smallest entry is an id of 2 or 4 bytes plus the association count byte. A refused claim
    // returns before the old entries are cleared.
    if (!budget.claim(count, version() < 1 ? 3 : 5, "association entries"))
        return;
    m_entries.clear();
    for (uint32_t i = 0; i < count && reader.ok(); ++i) {
        Entry entry;
        entry.itemId = version() < 1 ? reader.read16() : reader.read32();
        const uint8_t associations = reader.read8();
        if (!budget.claim(associations, wideIndex ? 2 : 1, "associations"))
            return;
        for (uint8_t a = 0; a < associations && reader.ok(); ++a) {
            Association association;
            if (wideIndex) {
                // The top bit marks the property as essential and the rest is the index: 0x8003
                // here and 0x83 in the narrow form both mean essential, index 3.
                const uint16_t value = reader.read16();
                association.essential = (value & 0x8000) != 0;
                association.propertyIndex = value & 0x7FFF;
            } else {
                const uint8_t value = reader.read8();
                association.essential = (value & 0x80) != 0;
                association.propertyIndex = value & 0x7F;
            }
            entry.associations.push_back(association);
        }
        m_entries.push_back(std::move(entry));
    }
}

const HeifIpmaBox::Entry* HeifIpmaBox::entry(uint32_t itemId) const {
    // The first match wins if a parsed box repeats an item id. The pointer goes into m_entries, so
    // a later associate or parse can invalidate it.
    for (const Entry& candidate : m_entries)
        if (candidate.itemId == itemId)
            return &candidate;
    return nullptr;
}

void HeifIpmaBox::associate(uint32_t itemId, uint16_t propertyIndex, bool essential) {
    for (Entry& candidate : m_entries)
        if (candidate.itemId == itemId) {
            // Appended without a duplicate check, keeping the order of the calls.
            candidate.associations.push_back({essential, propertyIndex});
            return;
        }
    m_entries.push_back(Entry{itemId, {{essential, propertyIndex}}});
}

uint8_t HeifIpmaBox::versionToWrite() const {
    // One id above 65535 forces 32-bit ids for the whole box; otherwise the current version stays,
    // so a parsed version 1 is not lowered.
    for (const Entry& candidate : m_entries)
        if (candidate.itemId > 0xFFFF)
            return 1;
    return version();
}

uint32_t HeifIpmaBox::flagsToWrite() const {
    // The wide flag is added when needed but not removed. An index of 127 still fits the narrow
    // form, while 128 makes every association in the box 16 bits wide.
    uint32_t chosen = flags();
    for (const Entry& candidate : m_entries)
        for (const Association& association : candidate.associations)
            if (association.propertyIndex > 0x7F)
                chosen |= kWideIndexFlag;
    return chosen;
}

void HeifIpmaBox::writePayload(HeifByteWriter& writer) const {
    // The returned version, not version(), must choose the id width, because versionToWrite may
    // have raised it. The index width is likewise taken from flagsToWrite.
    const uint8_t version = writeVersionAndFlags(writer);
    const bool wideIndex = (flagsToWrite() & kWideIndexFlag) != 0;
    writer.write32(uint32_t(m_entries.size()));
    for (const Entry& candidate : m_entries) {
        if (version < 1)
            writer.write16(uint16_t(candidate.itemId));
        else
            writer.write32(candidate.itemId);
        writer.write8(uint8_t(candidate.associations.size()));
        for (const Association& association : candidate.associations) {
            if (wideIndex)
                writer.write16(uint16_t((association.essential ? 0x8000 : 0) | (association.propertyIndex & 0x7FFF)));
            else
                writer.write8(uint8_t((association.essential ? 0x80 : 0) | (association.propertyIndex & 0x7F)));
        }
    }
}

void HeifIpmaBox::dumpFields(std::string& out, const std::string& indent) const {
    HeifFullBox::dumpFields(out, indent);
    for (const Entry& candidate : m_entries) {
        out += indent + "item ID " + std::to_string(candidate.itemId) + ":";
        // An exclamation mark follows an essential property: "item ID 1: 1! 2" has the first
        // essential and the second not.
        for (const Association& association : candidate.associations)
            out += " " + std::to_string(association.propertyIndex) + (association.essential ? "!" : "");
        out += "\n";
    }
}

}  // namespace lumo
