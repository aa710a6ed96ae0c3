/*
 * Gathers the item entries among its children in the order they are added, and finds one by item
 * id: the first match, or null.
 */
#pragma once

#include "heif/HeifBox.h"
#include "heifitems/HeifInfeBox.h"

#include <cstdint>
#include <vector>

namespace lumo {

// 'iinf': the item information entries ('infe' children), one per item.
class HeifIinfBox : public HeifFullBox {
public:
    static constexpr uint32_t kType = fourcc("iinf");

    HeifIinfBox() : HeifFullBox(kType) {}

    void parse(HeifByteReader& reader, const HeifParseLimits& limits) override;

    const std::vector<HeifInfeBox*>& entries() const { return m_entries; }
    const HeifInfeBox* entry(uint32_t itemId) const;

protected:
    // Version 0 stores the entry count in 16 bits, so 65536 entries need version 1 and its 32-bit
    // count.
    uint8_t versionToWrite() const override { return m_entries.size() > 0xFFFF ? 1 : 0; }
    void writePayload(HeifByteWriter& writer) const override;
    void onChildAdded(HeifBox& child) override;

private:
    std::vector<HeifInfeBox*> m_entries;
};

}  // namespace lumo
