/*
 * Reads, searches and writes typed references between items. The box holds no count of its
 * records, so parse() goes on until the box ends and gives each record a reader limited to its
 * stated size. One version sets the id width for every record, so versionToWrite() looks through
 * the ids of all of them.
 */
#include "heifitems/HeifIrefBox.h"

#include "heif/HeifEntryBudget.h"

namespace lumo {

void HeifIrefBox::parse(HeifByteReader& reader, const HeifParseLimits& limits) {
    HeifEntryBudget budget(reader, limits);
    parseVersionAndFlags(reader);
    if (version() > 1) {
        reader.fail("iref version " + std::to_string(version()));
        return;
    }
    m_references.clear();
    while (reader.ok() && !reader.atEnd()) {
        if (m_references.size() >= limits.maxEntries) {
            reader.fail("too many references");
            return;
        }
        // The smallest record takes 12 bytes, in version 0: size 4, type 4, from id 2 and count 2.
        if (!budget.claim(1, 12, "references"))
            return;
        const uint32_t size = reader.read32();
        Reference reference;
        reference.type = reader.read32();
        // The size includes the 8 bytes of size and type, so a smaller value would make the
        // subtraction below wrap around.
        if (size < 8) {
            reader.fail("reference record of " + std::to_string(size) + " bytes");
            return;
        }
        // A version 0 record with one target states 14 bytes, which leaves 6 here: from id, count
        // and target, 2 each.
        HeifByteReader record = reader.subReader(size - 8);
        reference.fromItemId = version() == 0 ? record.read16() : record.read32();
        const uint16_t count = record.read16();
        budget.claim(record, count, version() == 0 ? 2 : 4, "referenced items");
        for (uint16_t i = 0; i < count && record.ok(); ++i)
            reference.toItemIds.push_back(version() == 0 ? record.read16() : record.read32());
        if (record.ok() && !record.atEnd())
            record.fail("reference record longer than its entries");
        // The record has its own reader, so its error is handed to the outer one for the whole
        // parse to fail.
        if (!record.ok()) {
            reader.fail(record.errorMessage());
            return;
        }
        m_references.push_back(std::move(reference));
    }
}

uint8_t HeifIrefBox::versionToWrite() const {
    for (const Reference& reference : m_references) {
        if (reference.fromItemId > 0xFFFF)
            return 1;
        for (uint32_t id : reference.toItemIds)
            if (id > 0xFFFF)
                return 1;
    }
    // A box read as version 1 stays so even when all its ids are small.
    return version();
}

void HeifIrefBox::writePayload(HeifByteWriter& writer) const {
    const bool wide = writeVersionAndFlags(writer) == 1;
    for (const Reference& reference : m_references) {
        const size_t start = writer.position();
        writer.write32(0);
        writer.write32(reference.type);
        if (wide)
            writer.write32(reference.fromItemId);
        else
            writer.write16(uint16_t(reference.fromItemId));
        writer.write16(uint16_t(reference.toItemIds.size()));
        for (uint32_t id : reference.toItemIds) {
            if (wide)
                writer.write32(id);
            else
                writer.write16(uint16_t(id));
        }
        // The size is known only once the ids are written, so it now replaces the zero put at
        // start.
        writer.patch32(start, uint32_t(writer.position() - start));
    }
}

// Several records may match: their targets are joined in record order with duplicates kept, and no
// match gives an empty list.
std::vector<uint32_t> HeifIrefBox::referencedItems(uint32_t fromItemId, uint32_t type) const {
    std::vector<uint32_t> items;
    for (const Reference& reference : m_references)
        if (reference.fromItemId == fromItemId && reference.type == type)
            items.insert(items.end(), reference.toItemIds.begin(), reference.toItemIds.end());
    return items;
}

void HeifIrefBox::dumpFields(std::string& out, const std::string& indent) const {
    HeifFullBox::dumpFields(out, indent);
    for (const Reference& reference : m_references) {
        out += indent + "reference " + fourccText(reference.type) + " from " + std::to_string(reference.fromItemId) +
               " to";
        for (uint32_t id : reference.toItemIds)
            out += " " + std::to_string(id);
        out += "\n";
    }
}

}  // namespace lumo
