/*
 * Holds one item's entry as plain values, filled by the constructor for a new item or by parse()
 * from a file. The version to write follows from the id alone.
 */
#pragma once

#include "heif/HeifBox.h"

#include <cstdint>
#include <string>

namespace lumo {

// 'infe' (versions 2 and 3): one item's id, type and name; 'mime' items
// also carry a content type.
class HeifInfeBox : public HeifFullBox {
public:
    static constexpr uint32_t kType = fourcc("infe");
    static constexpr uint32_t kHiddenFlag = 0x1;
    static constexpr uint32_t kMimeType = fourcc("mime");

    HeifInfeBox() : HeifFullBox(kType) {}
    HeifInfeBox(uint32_t itemId, uint32_t itemType, std::string name = {}, bool hidden = false)
        : HeifFullBox(kType), m_itemId(itemId), m_itemType(itemType), m_name(std::move(name)) {
        // Hidden is not a field of its own but bit 0 of the box flags, which isHidden() reads
        // back.
        setFlags(hidden ? kHiddenFlag : 0);
    }

    void parse(HeifByteReader& reader, const HeifParseLimits& limits) override;

    uint32_t itemId() const { return m_itemId; }
    uint32_t itemType() const { return m_itemType; }
    const std::string& name() const { return m_name; }
    const std::string& contentType() const { return m_contentType; }
    void setContentType(std::string contentType) { m_contentType = std::move(contentType); }
    bool isHidden() const { return (flags() & kHiddenFlag) != 0; }

protected:
    // Id 65535 still fits the 16-bit field of version 2; 65536 needs version 3.
    uint8_t versionToWrite() const override { return m_itemId > 0xFFFF ? 3 : 2; }
    void writePayload(HeifByteWriter& writer) const override;
    void dumpFields(std::string& out, const std::string& indent) const override;

private:
    uint32_t m_itemId = 0;
    uint16_t m_protectionIndex = 0;
    uint32_t m_itemType = 0;
    std::string m_name;
    std::string m_contentType;
    std::string m_contentEncoding;
    // Set by parse() when an encoding string was present, even an empty one; without it
    // writePayload() leaves the string out.
    bool m_hasContentEncoding = false;
};

}  // namespace lumo
