/*
 * Holds the brands of one file, filled either by parse on a default-constructed box or all at once
 * by the second constructor when a file is to be written.
 */
#pragma once

#include "heif/HeifBox.h"

#include <cstdint>
#include <vector>

namespace lumo {

// 'ftyp': the brands the file conforms to.
class HeifFtypBox : public HeifBox {
public:
    static constexpr uint32_t kType = fourcc("ftyp");

    // The registry's makeBox needs this form; the fields stay zero and the list empty until parse
    // runs.
    HeifFtypBox() : HeifBox(kType) {}
    HeifFtypBox(uint32_t majorBrand, uint32_t minorVersion, std::vector<uint32_t> compatibleBrands)
        : HeifBox(kType), m_majorBrand(majorBrand), m_minorVersion(minorVersion),
          m_compatibleBrands(std::move(compatibleBrands)) {}

    void parse(HeifByteReader& reader, const HeifParseLimits& limits) override;

    uint32_t majorBrand() const { return m_majorBrand; }
    uint32_t minorVersion() const { return m_minorVersion; }
    const std::vector<uint32_t>& compatibleBrands() const { return m_compatibleBrands; }
    bool hasBrand(uint32_t brand) const;

protected:
    void writePayload(HeifByteWriter& writer) const override;
    void dumpFields(std::string& out, const std::string& indent) const override;

private:
    // Brands are four-character codes packed into 32 bits, as fourcc makes them, so they compare
    // as plain integers.
    uint32_t m_majorBrand = 0;
    uint32_t m_minorVersion = 0;
    std::vector<uint32_t> m_compatibleBrands;
};

}  // namespace lumo
