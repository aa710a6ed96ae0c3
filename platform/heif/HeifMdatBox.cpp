/*
 * Gathers chunks of media data for writing, or, for a box being read, records where the payload
 * lies and how long it is.
 */
#include "heif/HeifMdatBox.h"

namespace lumo {

uint64_t HeifMdatBox::addChunk(std::shared_ptr<const std::vector<uint8_t>> chunk) {
    // The size so far is the new chunk's offset: chunks of 100 and 50 bytes get 0 and 100. chunk
    // must not be null.
    const uint64_t offset = m_payloadSize;
    m_payloadSize += chunk->size();
    m_chunks.push_back(std::move(chunk));
    return offset;
}

void HeifMdatBox::parse(HeifByteReader& reader, const HeifParseLimits&) {
    m_chunks.clear();
    // Offset and size must be taken before skip moves the reader to the end.
    m_payloadFileOffset = reader.fileOffset();
    m_payloadSize = reader.remaining();
    reader.skip(reader.remaining());
}

void HeifMdatBox::writePayload(HeifByteWriter& writer) const {
    if (m_chunks.empty()) {
        // Read from a file: the payload's bytes were not kept.
        writer.writeZeros(m_payloadSize);
        return;
    }
    for (const auto& chunk : m_chunks)
        writer.writeBytes(*chunk);
}

void HeifMdatBox::dumpFields(std::string& out, const std::string& indent) const {
    out += indent + "payload: " + std::to_string(m_payloadSize) + " bytes\n";
}

}  // namespace lumo
