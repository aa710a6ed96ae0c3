/*
 * Reads, writes and prints the handler type and name of a meta box.
 */
#include "heif/HeifHdlrBox.h"

namespace lumo {

void HeifHdlrBox::parse(HeifByteReader& reader, const HeifParseLimits&) {
    parseVersionAndFlags(reader);
    reader.read32();  // pre_defined
    m_handlerType = reader.read32();
    reader.skip(12);  // reserved
    // Some writers leave the name without its terminator.
    if (reader.ok() && !reader.atEnd()) {
        // Taking all that is left, where readString would fail without a NUL, accepts both forms
        // of the name; one trailing NUL is dropped if present.
        auto rest = reader.readSpan(reader.remaining());
        m_name.assign(rest.begin(), rest.end());
        if (!m_name.empty() && m_name.back() == '\0')
            m_name.pop_back();
    }
}

void HeifHdlrBox::writePayload(HeifByteWriter& writer) const {
    writeVersionAndFlags(writer);
    writer.write32(0);
    writer.write32(m_handlerType);
    writer.writeZeros(12);
    // This adds the NUL in every case, so a name read without one is written back a byte longer.
    writer.writeString(m_name);
}

void HeifHdlrBox::dumpFields(std::string& out, const std::string& indent) const {
    HeifFullBox::dumpFields(out, indent);
    out += indent + "handler type: " + fourccText(m_handlerType) + "\n";
    out += indent + "name: " + m_name + "\n";
}

}  // namespace lumo
