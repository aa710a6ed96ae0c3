#pragma once

#include "heif/HeifBox.h"

#include <cstdint>

namespace lumo {

// 'irot': turns an image item anti-clockwise by a multiple of 90 degrees.
class HeifIrotBox : public HeifBox {
public:
    static constexpr uint32_t kType = fourcc("irot");

    HeifIrotBox() : HeifBox(kType) {}
    explicit HeifIrotBox(int quarterTurns) : HeifBox(kType), m_quarterTurns(uint8_t(quarterTurns & 3)) {}

    void parse(HeifByteReader& reader, const HeifParseLimits& limits) override;

    // Anti-clockwise quarter turns, 0 to 3.
    int quarterTurns() const { return m_quarterTurns; }

protected:
    void writePayload(HeifByteWriter& writer) const override;
    void dumpFields(std::string& out, const std::string& indent) const override;

private:
    uint8_t m_quarterTurns = 0;
};

}  // namespace lumo
