#pragma once

#include "heif/HeifBox.h"

#include <cstdint>
#include <memory>

namespace lumo {

// 'clap': the clean aperture of an image item, a crop given as fractions: a
// width and height, and the offset of the crop's centre from the picture's.
class HeifClapBox : public HeifBox {
public:
    static constexpr uint32_t kType = fourcc("clap");

    struct Fraction {
        int32_t numerator = 0;
        uint32_t denominator = 1;
        double value() const { return denominator ? double(numerator) / denominator : 0.0; }
    };

    HeifClapBox() : HeifBox(kType) {}

    // The crop that keeps the top-left `width` x `height` pixels of a
    // `codedWidth` x `codedHeight` picture.
    static std::unique_ptr<HeifClapBox> topLeftCrop(uint32_t width, uint32_t height, uint32_t codedWidth,
                                                    uint32_t codedHeight);

    // Refuses a zero denominator.
    void parse(HeifByteReader& reader, const HeifParseLimits& limits) override;

    const Fraction& width() const { return m_width; }
    const Fraction& height() const { return m_height; }
    const Fraction& horizontalOffset() const { return m_horizontalOffset; }
    const Fraction& verticalOffset() const { return m_verticalOffset; }

protected:
    void writePayload(HeifByteWriter& writer) const override;
    void dumpFields(std::string& out, const std::string& indent) const override;

private:
    Fraction m_width;
    Fraction m_height;
    Fraction m_horizontalOffset;
    Fraction m_verticalOffset;
};

}  // namespace lumo
