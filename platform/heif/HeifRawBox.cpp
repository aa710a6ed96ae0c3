/*
 * Carries a box's payload as uninterpreted bytes from parse to writePayload, and prints its size
 * with the warning, if one was set.
 */
#include "heif/HeifRawBox.h"

namespace lumo {

void HeifRawBox::parse(HeifByteReader& reader, const HeifParseLimits&) {
    m_payload = reader.readBytes(reader.remaining());
}

void HeifRawBox::writePayload(HeifByteWriter& writer) const {
    writer.writeBytes(m_payload);
}

void HeifRawBox::dumpFields(std::string& out, const std::string& indent) const {
    out += indent + "raw payload: " + std::to_string(m_payload.size()) + " bytes\n";
    if (!m_warning.empty())
        out += indent + "warning: " + m_warning + "\n";
}

}  // namespace lumo
