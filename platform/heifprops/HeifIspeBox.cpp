/*
 * Reads, checks, writes and prints a picture size held as two 32-bit numbers, width before height.
 */
#include "heifprops/HeifIspeBox.h"

namespace lumo {

void HeifIspeBox::parse(HeifByteReader& reader, const HeifParseLimits& limits) {
    parseVersionAndFlags(reader);
    m_width = reader.read32();
    m_height = reader.read32();
    // Testing ok() first keeps an earlier read failure from being reported as a bad size. A
    // dimension equal to the limit still passes.
    if (reader.ok() && (m_width == 0 || m_height == 0 || m_width > limits.maxImageDimension ||
                        m_height > limits.maxImageDimension))
        reader.fail("image size " + std::to_string(m_width) + "x" + std::to_string(m_height) + " out of bounds");
}

void HeifIspeBox::writePayload(HeifByteWriter& writer) const {
    writeVersionAndFlags(writer);
    writer.write32(m_width);
    writer.write32(m_height);
}

void HeifIspeBox::dumpFields(std::string& out, const std::string& indent) const {
    HeifFullBox::dumpFields(out, indent);
    out += indent + "size: " + std::to_string(m_width) + "x" + std::to_string(m_height) + "\n";
}

}  // namespace lumo
