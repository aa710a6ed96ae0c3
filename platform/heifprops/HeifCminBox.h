#pragma once

#include "heif/HeifBox.h"

#include <cstdint>

namespace lumo {

// 'cmin': camera intrinsics of an image item. Stored relative to the
// picture's size (focal length x and principal point x over the width, y
// values over the height) as fixed-point numbers whose denominator shift
// sits in the flags; the focal length y and the skew only when the camera
// is anisotropic.
class HeifCminBox : public HeifFullBox {
public:
    static constexpr uint32_t kType = fourcc("cmin");

    struct Intrinsics {
        double focalLengthX = 0;
        double focalLengthY = 0;
        double principalPointX = 0;
        double principalPointY = 0;
        double skew = 0;
    };

    HeifCminBox() : HeifFullBox(kType) {}

    // A box for a camera in pixels on a picture of `width` x `height`.
    static std::unique_ptr<HeifCminBox> fromPixels(const Intrinsics& pixels, uint32_t width, uint32_t height);
    // The camera in pixels on a picture of `width` x `height`.
    Intrinsics toPixels(uint32_t width, uint32_t height) const;

    void parse(HeifByteReader& reader, const HeifParseLimits& limits) override;

    // The stored fractions (focal length y and skew are zero when isotropic).
    const Intrinsics& relative() const { return m_relative; }
    bool isAnisotropic() const { return m_anisotropic; }

protected:
    uint32_t flagsToWrite() const override;
    void writePayload(HeifByteWriter& writer) const override;
    void dumpFields(std::string& out, const std::string& indent) const override;

private:
    Intrinsics m_relative;
    bool m_anisotropic = false;
    uint32_t m_denominatorShift = 0;
    uint32_t m_skewDenominatorShift = 0;
};

}  // namespace lumo
