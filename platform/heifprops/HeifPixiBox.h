/*
 * Declares a box that carries one depth byte per channel, where the length of the vector is itself
 * the channel count.
 */
#pragma once

#include "heif/HeifBox.h"

#include <cstdint>
#include <vector>

namespace lumo {

// 'pixi': bits per channel of an image item's reconstructed picture.
class HeifPixiBox : public HeifFullBox {
public:
    static constexpr uint32_t kType = fourcc("pixi");

    HeifPixiBox() : HeifFullBox(kType) {}
    explicit HeifPixiBox(std::vector<uint8_t> bitsPerChannel)
        : HeifFullBox(kType), m_bitsPerChannel(std::move(bitsPerChannel)) {}

    void parse(HeifByteReader& reader, const HeifParseLimits& limits) override;

    // The reference points into this box, so it must not outlive it, and a later parse() replaces
    // what it shows.
    const std::vector<uint8_t>& bitsPerChannel() const { return m_bitsPerChannel; }

protected:
    void writePayload(HeifByteWriter& writer) const override;
    void dumpFields(std::string& out, const std::string& indent) const override;

private:
    std::vector<uint8_t> m_bitsPerChannel;
};

}  // namespace lumo
