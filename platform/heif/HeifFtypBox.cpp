/*
 * Reads, writes, searches and prints a file's brands, stored as two 32-bit fields followed by
 * 32-bit brands up to the end of the box.
 */
#include "heif/HeifFtypBox.h"

#include <algorithm>

namespace lumo {

void HeifFtypBox::parse(HeifByteReader& reader, const HeifParseLimits& limits) {
    m_majorBrand = reader.read32();
    m_minorVersion = reader.read32();
    // The box stores no brand count, so its length gives it: 8 bytes left mean two brands, while
    // 10 are refused. After a failed read remaining() is 0, so this check passes and the loop
    // below adds nothing.
    if (reader.remaining() % 4 != 0 || reader.remaining() / 4 > limits.maxEntries) {
        reader.fail("brand list of " + std::to_string(reader.remaining()) + " bytes");
        return;
    }
    m_compatibleBrands.clear();
    while (reader.ok() && !reader.atEnd())
        m_compatibleBrands.push_back(reader.read32());
}

void HeifFtypBox::writePayload(HeifByteWriter& writer) const {
    writer.write32(m_majorBrand);
    writer.write32(m_minorVersion);
    for (uint32_t brand : m_compatibleBrands)
        writer.write32(brand);
}

// The major brand counts even when the compatible list leaves it out.
bool HeifFtypBox::hasBrand(uint32_t brand) const {
    return m_majorBrand == brand ||
           std::find(m_compatibleBrands.begin(), m_compatibleBrands.end(), brand) != m_compatibleBrands.end();
}

void HeifFtypBox::dumpFields(std::string& out, const std::string& indent) const {
    out += indent + "major brand: " + fourccText(m_majorBrand) + "\n";
    out += indent + "minor version: " + std::to_string(m_minorVersion) + "\n";
    out += indent + "compatible brands:";
    for (uint32_t brand : m_compatibleBrands)
        out += " " + fourccText(brand);
    out += "\n";
}

}  // namespace lumo
