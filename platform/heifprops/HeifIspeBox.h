#pragma once

#include "heif/HeifBox.h"

#include <cstdint>

namespace lumo {

// 'ispe': the size of an image item's reconstructed picture.
class HeifIspeBox : public HeifFullBox {
public:
    static constexpr uint32_t kType = fourcc("ispe");

    HeifIspeBox() : HeifFullBox(kType) {}
    HeifIspeBox(uint32_t width, uint32_t height) : HeifFullBox(kType), m_width(width), m_height(height) {}

    // Refuses a zero size and sizes beyond the limits.
    void parse(HeifByteReader& reader, const HeifParseLimits& limits) override;

    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }

protected:
    void writePayload(HeifByteWriter& writer) const override;
    void dumpFields(std::string& out, const std::string& indent) const override;

private:
    uint32_t m_width = 0;
    uint32_t m_height = 0;
};

}  // namespace lumo
