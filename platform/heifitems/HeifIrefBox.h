#pragma once

#include "heif/HeifBox.h"

#include <cstdint>
#include <vector>

namespace lumo {

// 'iref': typed references from one item to others ('cdsc': describes,
// 'thmb': thumbnail of, 'auxl': auxiliary of, 'dimg': derived from). Its
// children are plain reference records whose id width follows the iref's
// version, so they are fields here rather than child boxes.
class HeifIrefBox : public HeifFullBox {
public:
    static constexpr uint32_t kType = fourcc("iref");
    static constexpr uint32_t kContentDescribes = fourcc("cdsc");

    struct Reference {
        uint32_t type = 0;
        uint32_t fromItemId = 0;
        std::vector<uint32_t> toItemIds;
    };

    HeifIrefBox() : HeifFullBox(kType) {}

    void parse(HeifByteReader& reader, const HeifParseLimits& limits) override;

    const std::vector<Reference>& references() const { return m_references; }
    void addReference(Reference reference) { m_references.push_back(std::move(reference)); }
    // Items that `fromItemId` refers to with `type`.
    std::vector<uint32_t> referencedItems(uint32_t fromItemId, uint32_t type) const;

protected:
    uint8_t versionToWrite() const override;
    void writePayload(HeifByteWriter& writer) const override;
    void dumpFields(std::string& out, const std::string& indent) const override;

private:
    std::vector<Reference> m_references;
};

}  // namespace lumo
