#pragma once

#include "heif/HeifBox.h"

#include <cstdint>
#include <vector>

namespace lumo {

// 'iloc': where each item's bytes are, as extents of the file (construction
// method 0) or of the 'idat' box (1). Field widths (offset, length, base
// offset, index) are chosen from the values when written.
class HeifIlocBox : public HeifFullBox {
public:
    static constexpr uint32_t kType = fourcc("iloc");

    struct Extent {
        uint64_t index = 0;
        uint64_t offset = 0;
        uint64_t length = 0;
    };
    struct Item {
        uint32_t itemId = 0;
        uint8_t constructionMethod = 0;
        uint16_t dataReferenceIndex = 0;
        uint64_t baseOffset = 0;
        std::vector<Extent> extents;
    };

    HeifIlocBox() : HeifFullBox(kType) {}

    void parse(HeifByteReader& reader, const HeifParseLimits& limits) override;

    const std::vector<Item>& items() const { return m_items; }
    std::vector<Item>& items() { return m_items; }
    const Item* item(uint32_t itemId) const;
    void addItem(Item item) { m_items.push_back(std::move(item)); }
    // Writes offsets with at least this many bytes (4 or 8), so that the
    // box keeps its size while a writer fills in final offsets.
    void setMinimumOffsetSize(int bytes) { m_minimumOffsetSize = bytes; }

protected:
    uint8_t versionToWrite() const override;
    void writePayload(HeifByteWriter& writer) const override;
    void dumpFields(std::string& out, const std::string& indent) const override;

private:
    struct FieldSizes {
        int offset = 0;
        int length = 0;
        int baseOffset = 0;
        int index = 0;
    };
    FieldSizes fieldSizes() const;

    std::vector<Item> m_items;
    FieldSizes m_parsedSizes;
    bool m_parsed = false;
    int m_minimumOffsetSize = 4;
};

}  // namespace lumo
