#pragma once

#include "heif/HeifBox.h"

#include <cstdint>
#include <memory>

namespace lumo {

// 'ipco': the item properties, each a child box; 'ipma' refers to them by
// their 1-based position.
class HeifIpcoBox : public HeifBox {
public:
    static constexpr uint32_t kType = fourcc("ipco");

    HeifIpcoBox() : HeifBox(kType) {}

    void parse(HeifByteReader& reader, const HeifParseLimits& limits) override;

    // The property at a 1-based index, or null.
    const HeifBox* property(uint16_t index) const;
    // Adds a property unless an identical one is there; returns its index.
    uint16_t addProperty(std::unique_ptr<HeifBox> property);

protected:
    void writePayload(HeifByteWriter& writer) const override;
};

}  // namespace lumo
