/*
 * Stores the channel depths as a count byte followed by one byte per channel, so three 8-bit
 * channels are written as 3, 8, 8, 8 after the version and flags.
 */
#include "heifprops/HeifPixiBox.h"

namespace lumo {

void HeifPixiBox::parse(HeifByteReader& reader, const HeifParseLimits&) {
    parseVersionAndFlags(reader);
    const uint8_t count = reader.read8();
    m_bitsPerChannel = reader.readBytes(count);
}

void HeifPixiBox::writePayload(HeifByteWriter& writer) const {
    writeVersionAndFlags(writer);
    writer.write8(uint8_t(m_bitsPerChannel.size()));
    writer.writeBytes(m_bitsPerChannel);
}

void HeifPixiBox::dumpFields(std::string& out, const std::string& indent) const {
    HeifFullBox::dumpFields(out, indent);
    out += indent + "bits per channel:";
    for (uint8_t bits : m_bitsPerChannel)
        out += " " + std::to_string(bits);
    out += "\n";
}

}  // namespace lumo
