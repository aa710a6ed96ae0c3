/*
 * Holds the one item id that names the file's primary item, set by the constructor or by parse().
 */
#pragma once

#include "heif/HeifBox.h"

#include <cstdint>

namespace lumo {

// 'pitm': the primary item of the file.
class HeifPitmBox : public HeifFullBox {
public:
    static constexpr uint32_t kType = fourcc("pitm");

    HeifPitmBox() : HeifFullBox(kType) {}
    explicit HeifPitmBox(uint32_t itemId) : HeifFullBox(kType), m_itemId(itemId) {}

    void parse(HeifByteReader& reader, const HeifParseLimits& limits) override;

    uint32_t itemId() const { return m_itemId; }

protected:
    // Id 65535 is the last to fit the 16-bit field of version 0; from 65536 on the box is version
    // 1.
    uint8_t versionToWrite() const override { return m_itemId > 0xFFFF ? 1 : 0; }
    void writePayload(HeifByteWriter& writer) const override;
    void dumpFields(std::string& out, const std::string& indent) const override;

private:
    uint32_t m_itemId = 0;
};

}  // namespace lumo
