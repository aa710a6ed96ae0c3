/*
 * Maps each item id to an ordered list of property indices, which HeifIprpBox::properties looks up
 * through entry() and resolves against the 'ipco' box.
 */
#pragma once

#include "heif/HeifBox.h"

#include <cstdint>
#include <vector>

namespace lumo {

// 'ipma': which properties of 'ipco' (1-based indices) belong to which
// item, each marked essential or not.
class HeifIpmaBox : public HeifFullBox {
public:
    static constexpr uint32_t kType = fourcc("ipma");

    struct Association {
        bool essential = false;
        // Indices start at 1, so the default 0 refers to no property.
        uint16_t propertyIndex = 0;
    };
    struct Entry {
        uint32_t itemId = 0;
        std::vector<Association> associations;
    };

    HeifIpmaBox() : HeifFullBox(kType) {}

    void parse(HeifByteReader& reader, const HeifParseLimits& limits) override;

    const std::vector<Entry>& entries() const { return m_entries; }
    // Test the result before use: HeifIprpBox::properties skips this box when it gets null.
    const Entry* entry(uint32_t itemId) const;
    void associate(uint32_t itemId, uint16_t propertyIndex, bool essential);

protected:
    uint8_t versionToWrite() const override;
    uint32_t flagsToWrite() const override;
    void writePayload(HeifByteWriter& writer) const override;
    void dumpFields(std::string& out, const std::string& indent) const override;

private:
    std::vector<Entry> m_entries;
};

}  // namespace lumo
