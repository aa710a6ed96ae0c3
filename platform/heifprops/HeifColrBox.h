#pragma once

#include "heif/HeifBox.h"

#include <cstdint>
#include <vector>

namespace lumo {

// 'colr': the colour description of an image item, as code points ('nclx')
// or an ICC profile ('prof', 'rICC', kept as bytes).
class HeifColrBox : public HeifBox {
public:
    static constexpr uint32_t kType = fourcc("colr");
    static constexpr uint32_t kNclx = fourcc("nclx");

    struct Nclx {
        uint16_t colourPrimaries = 2;  // 2: unspecified
        uint16_t transferCharacteristics = 2;
        uint16_t matrixCoefficients = 2;
        bool fullRange = false;

        bool operator==(const Nclx&) const = default;
    };

    HeifColrBox() : HeifBox(kType) {}
    explicit HeifColrBox(Nclx nclx) : HeifBox(kType), m_colourType(kNclx), m_nclx(nclx) {}

    void parse(HeifByteReader& reader, const HeifParseLimits& limits) override;

    uint32_t colourType() const { return m_colourType; }
    const Nclx& nclx() const { return m_nclx; }
    const std::vector<uint8_t>& profile() const { return m_profile; }

protected:
    void writePayload(HeifByteWriter& writer) const override;
    void dumpFields(std::string& out, const std::string& indent) const override;

private:
    uint32_t m_colourType = 0;
    Nclx m_nclx;
    std::vector<uint8_t> m_profile;
};

}  // namespace lumo
