#pragma once

#include "heif/HeifBox.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace lumo {

// 'mdat': the media data. A box being written holds its chunks (shared,
// not copied); a box that was read only remembers where its payload is.
class HeifMdatBox : public HeifBox {
public:
    static constexpr uint32_t kType = fourcc("mdat");

    HeifMdatBox() : HeifBox(kType) {}

    // Appends a chunk and returns its offset inside the payload.
    uint64_t addChunk(std::shared_ptr<const std::vector<uint8_t>> chunk);
    uint64_t payloadSize() const { return m_payloadSize; }

    void parse(HeifByteReader& reader, const HeifParseLimits& limits) override;

    // Where the payload starts in the file that was read.
    uint64_t payloadFileOffset() const { return m_payloadFileOffset; }

protected:
    void writePayload(HeifByteWriter& writer) const override;
    void dumpFields(std::string& out, const std::string& indent) const override;

private:
    std::vector<std::shared_ptr<const std::vector<uint8_t>>> m_chunks;
    uint64_t m_payloadSize = 0;
    uint64_t m_payloadFileOffset = 0;
};

}  // namespace lumo
