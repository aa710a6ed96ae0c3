/*
 * Reads, searches and writes the table that says where each item's bytes lie. Parsing takes the
 * version and field widths from the box, claims the declared counts from a budget before looping
 * over them, and remembers the widths. Writing works the layout out again from the present values:
 * fieldSizes() finds how wide each field must be and versionToWrite() the lowest version that can
 * hold the ids, methods and indexes. Neither goes below what a parsed box had, so items may be
 * edited in between.
 */
#include "heifitems/HeifIlocBox.h"

#include "heif/HeifEntryBudget.h"

#include <algorithm>

namespace lumo {

namespace {

// Zero needs no field at all, 0xFFFFFFFF fits in 4 bytes and 0x100000000 takes 8; no other width
// is chosen.
int bytesFor(uint64_t value) {
    if (value == 0)
        return 0;
    return value > 0xFFFFFFFFull ? 8 : 4;
}

bool validFieldSize(int bytes, bool allowTwo) {
    return bytes == 0 || bytes == 4 || bytes == 8 || (allowTwo && bytes == 2);
}

}  // namespace

// Linear search in which the first of duplicate ids wins. The pointer goes into m_items, so adding
// an item may invalidate it.
const HeifIlocBox::Item* HeifIlocBox::item(uint32_t itemId) const {
    for (const Item& entry : m_items)
        if (entry.itemId == itemId)
            return &entry;
    return nullptr;
}

void HeifIlocBox::parse(HeifByteReader& reader, const HeifParseLimits& limits) {
    HeifEntryBudget budget(reader, limits);
    parseVersionAndFlags(reader);
    if (version() > 2) {
        reader.fail("iloc version " + std::to_string(version()));
        return;
    }
    const uint8_t sizes = reader.read8();
    const uint8_t moreSizes = reader.read8();
    FieldSizes widths;
    widths.offset = sizes >> 4;
    widths.length = sizes & 0xF;
    widths.baseOffset = moreSizes >> 4;
    // Version 0 has no index field, so that nibble is ignored and the index width stays 0.
    widths.index = version() >= 1 ? (moreSizes & 0xF) : 0;
    if (!validFieldSize(widths.offset, false) || !validFieldSize(widths.length, false) ||
        !validFieldSize(widths.baseOffset, false) || !validFieldSize(widths.index, false)) {
        reader.fail("iloc field sizes");
        return;
    }
    const uint32_t count = version() < 2 ? reader.read16() : reader.read32();
    // The fewest bytes an item can take, extents not counted: 2 + 2 + 2 = 6 in version 0 without a
    // base offset. A refused claim returns before m_items is cleared.
    const size_t itemBytes = (version() < 2 ? 2 : 4) + (version() >= 1 ? 2 : 0) + 2 + size_t(widths.baseOffset) + 2;
    if (!budget.claim(count, itemBytes, "items"))
        return;
    m_items.clear();
    for (uint32_t i = 0; i < count && reader.ok(); ++i) {
        Item entry;
        entry.itemId = version() < 2 ? reader.read16() : reader.read32();
        // The method is the low 4 bits of a 16-bit field; the other 12 are dropped.
        if (version() >= 1)
            entry.constructionMethod = uint8_t(reader.read16() & 0xF);
        entry.dataReferenceIndex = reader.read16();
        entry.baseOffset = reader.readSized(widths.baseOffset);
        const uint16_t extentCount = reader.read16();
        if (!budget.claim(extentCount, size_t(widths.index + widths.offset + widths.length), "extents"))
            return;
        for (uint16_t e = 0; e < extentCount && reader.ok(); ++e) {
            Extent extent;
            extent.index = reader.readSized(widths.index);
            extent.offset = reader.readSized(widths.offset);
            extent.length = reader.readSized(widths.length);
            entry.extents.push_back(extent);
        }
        m_items.push_back(std::move(entry));
    }
    // The widths are kept as minimums for fieldSizes(), and m_parsed also makes versionToWrite()
    // hold on to the version read.
    m_parsedSizes = widths;
    m_parsed = true;
}

HeifIlocBox::FieldSizes HeifIlocBox::fieldSizes() const {
    FieldSizes needed;
    for (const Item& entry : m_items) {
        needed.baseOffset = std::max(needed.baseOffset, bytesFor(entry.baseOffset));
        for (const Extent& extent : entry.extents) {
            needed.offset = std::max(needed.offset, bytesFor(extent.offset));
            needed.length = std::max(needed.length, bytesFor(extent.length));
            needed.index = std::max(needed.index, bytesFor(extent.index));
        }
    }
    FieldSizes widths = needed;
    if (m_parsed) {
        // A box read from a file keeps its widths, so its bytes survive.
        widths.offset = std::max(needed.offset, m_parsedSizes.offset);
        widths.length = std::max(needed.length, m_parsedSizes.length);
        widths.baseOffset = std::max(needed.baseOffset, m_parsedSizes.baseOffset);
        widths.index = std::max(needed.index, m_parsedSizes.index);
    } else {
        // A new box has lengths of at least 4 bytes and offsets of at least the requested width,
        // while base offset and index vanish when all are zero. Offset 100000 and length 500 give
        // 4, 4, 0 and 0.
        widths.offset = std::max(needed.offset, m_minimumOffsetSize);
        widths.length = std::max(needed.length, 4);
    }
    return widths;
}

uint8_t HeifIlocBox::versionToWrite() const {
    bool needsMethod = false;
    bool largeIds = m_items.size() > 0xFFFF;
    for (const Item& entry : m_items) {
        needsMethod = needsMethod || entry.constructionMethod != 0;
        largeIds = largeIds || entry.itemId > 0xFFFF;
    }
    uint8_t needed = 0;
    // Ids are tested first because version 2 has the method and index fields too. Item id 70000
    // gives 2, while id 7 with method 1 gives 1.
    if (largeIds)
        needed = 2;
    else if (needsMethod || fieldSizes().index != 0)
        needed = 1;
    return m_parsed ? std::max(needed, version()) : needed;
}

void HeifIlocBox::writePayload(HeifByteWriter& writer) const {
    const uint8_t version = writeVersionAndFlags(writer);
    // One set of widths serves the whole box, as a reader learns them only from the next two
    // bytes. Offset 4 and length 4 pack to 0x44.
    const FieldSizes widths = fieldSizes();
    writer.write8(uint8_t(widths.offset << 4 | widths.length));
    writer.write8(uint8_t(widths.baseOffset << 4 | (version >= 1 ? widths.index : 0)));
    if (version < 2)
        writer.write16(uint16_t(m_items.size()));
    else
        writer.write32(uint32_t(m_items.size()));
    for (const Item& entry : m_items) {
        if (version < 2)
            writer.write16(uint16_t(entry.itemId));
        else
            writer.write32(entry.itemId);
        if (version >= 1)
            writer.write16(entry.constructionMethod);
        writer.write16(entry.dataReferenceIndex);
        writer.writeSized(widths.baseOffset, entry.baseOffset);
        writer.write16(uint16_t(entry.extents.size()));
        for (const Extent& extent : entry.extents) {
            if (version >= 1)
                writer.writeSized(widths.index, extent.index);
            writer.writeSized(widths.offset, extent.offset);
            writer.writeSized(widths.length, extent.length);
        }
    }
}

void HeifIlocBox::dumpFields(std::string& out, const std::string& indent) const {
    HeifFullBox::dumpFields(out, indent);
    for (const Item& entry : m_items) {
        out += indent + "item ID: " + std::to_string(entry.itemId) + " method " +
               std::to_string(entry.constructionMethod) + " base " + std::to_string(entry.baseOffset) + "\n";
        for (const Extent& extent : entry.extents)
            out += indent + "  extent: offset " + std::to_string(extent.offset) + " length " +
                   std::to_string(extent.length) + "\n";
    }
}

}  // namespace lumo
