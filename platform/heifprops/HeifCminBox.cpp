/*
 * Keeps camera intrinsics as size-relative doubles and turns them into fixed-point integers only
 * when written. fromPixels normalises a pixel camera and picks the shifts, while parse takes the
 * shifts from the flags; toPixels scales the fractions back to a picture size. flagsToWrite and
 * writePayload must use the same shifts and anisotropic state, or a reader would divide by the
 * wrong power of two.
 */
#include "heifprops/HeifCminBox.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace lumo {

namespace {

constexpr uint32_t kAnisotropicFlag = 0x1;
constexpr uint32_t kMaxShift = 30;

// The largest shift that keeps every value inside a signed 32-bit field.
uint32_t fixedPointShift(std::initializer_list<double> values) {
    // Starts at the finest precision and gives up one bit at a time until the largest value fits.
    // 1.2 keeps shift 30, while 3.5 * 2^30 is too large and drops to 29. Zero, NaN and infinite
    // values place no limit, so a list of zeros yields 30.
    uint32_t shift = kMaxShift;
    for (double value : values) {
        const double magnitude = std::abs(value);
        if (!(magnitude > 0) || !std::isfinite(magnitude))
            continue;
        while (shift > 0 && magnitude * double(1u << shift) >= 2147483647.0)
            --shift;
    }
    return shift;
}

int32_t toFixed(double value, uint32_t shift) {
    // Converting a non-finite or out-of-range double to an integer is undefined, hence the zero
    // and the clamp. The clamp matters for values too large even at shift 0.
    const double scaled = std::round(value * double(1u << shift));
    if (!std::isfinite(scaled))
        return 0;
    return int32_t(std::clamp(scaled, -2147483648.0, 2147483647.0));
}

}  // namespace

std::unique_ptr<HeifCminBox> HeifCminBox::fromPixels(const Intrinsics& pixels, uint32_t width, uint32_t height) {
    auto box = std::make_unique<HeifCminBox>();
    // An empty dimension counts as 1, which avoids a division by zero.
    const double w = width ? double(width) : 1.0;
    const double h = height ? double(height) : 1.0;
    box->m_relative.focalLengthX = pixels.focalLengthX / w;
    box->m_relative.principalPointX = pixels.principalPointX / w;
    box->m_relative.principalPointY = pixels.principalPointY / h;
    // Compared in pixels, before the division, because equal focal lengths give different
    // fractions on a non-square picture: 3000 on 4000 x 3000 is 0.75 across but 1.0 down.
    box->m_anisotropic = pixels.focalLengthY != pixels.focalLengthX || pixels.skew != 0;
    if (box->m_anisotropic) {
        box->m_relative.focalLengthY = pixels.focalLengthY / h;
        box->m_relative.skew = pixels.skew;
    }
    const Intrinsics& r = box->m_relative;
    box->m_denominatorShift = box->m_anisotropic
                                  ? fixedPointShift({r.focalLengthX, r.principalPointX, r.principalPointY, r.focalLengthY})
                                  : fixedPointShift({r.focalLengthX, r.principalPointX, r.principalPointY});
    box->m_skewDenominatorShift = box->m_anisotropic ? fixedPointShift({r.skew}) : 0;
    return box;
}

HeifCminBox::Intrinsics HeifCminBox::toPixels(uint32_t width, uint32_t height) const {
    Intrinsics pixels;
    pixels.focalLengthX = m_relative.focalLengthX * width;
    // An isotropic box holds no y fraction, so the pixel value from x is reused: 0.75 at width
    // 4000 gives 3000 for both. Multiplying the x fraction by the height would be wrong.
    pixels.focalLengthY = m_anisotropic ? m_relative.focalLengthY * height : pixels.focalLengthX;
    pixels.principalPointX = m_relative.principalPointX * width;
    pixels.principalPointY = m_relative.principalPointY * height;
    // The skew passes through unscaled, just as fromPixels stores it.
    pixels.skew = m_relative.skew;
    return pixels;
}

void HeifCminBox::parse(HeifByteReader& reader, const HeifParseLimits&) {
    parseVersionAndFlags(reader);
    if (version() != 0) {
        reader.fail("cmin version " + std::to_string(version()));
        return;
    }
    // Bits 8 to 12 and 16 to 20 hold the two shifts. Flags 0x1E1E01 mean anisotropic with both
    // shifts at 30.
    m_denominatorShift = (flags() >> 8) & 0x1F;
    m_skewDenominatorShift = (flags() >> 16) & 0x1F;
    m_anisotropic = (flags() & kAnisotropicFlag) != 0;
    const double denominator = double(1ull << m_denominatorShift);
    // Clears focal length y and skew, which an isotropic payload does not carry.
    m_relative = Intrinsics{};
    m_relative.focalLengthX = reader.read32s() / denominator;
    m_relative.principalPointX = reader.read32s() / denominator;
    m_relative.principalPointY = reader.read32s() / denominator;
    if (m_anisotropic) {
        m_relative.focalLengthY = reader.read32s() / denominator;
        m_relative.skew = reader.read32s() / double(1ull << m_skewDenominatorShift);
    }
}

uint32_t HeifCminBox::flagsToWrite() const {
    // The skew shift is left at zero for an isotropic camera, whose payload has no skew to apply
    // it to.
    return (m_anisotropic ? kAnisotropicFlag : 0) | (m_denominatorShift << 8) |
           (m_anisotropic ? m_skewDenominatorShift << 16 : 0);
}

void HeifCminBox::writePayload(HeifByteWriter& writer) const {
    writeVersionAndFlags(writer);
    writer.write32s(toFixed(m_relative.focalLengthX, m_denominatorShift));
    writer.write32s(toFixed(m_relative.principalPointX, m_denominatorShift));
    writer.write32s(toFixed(m_relative.principalPointY, m_denominatorShift));
    if (m_anisotropic) {
        writer.write32s(toFixed(m_relative.focalLengthY, m_denominatorShift));
        writer.write32s(toFixed(m_relative.skew, m_skewDenominatorShift));
    }
}

void HeifCminBox::dumpFields(std::string& out, const std::string& indent) const {
    HeifFullBox::dumpFields(out, indent);
    out += indent + "focal length (relative): " + std::to_string(m_relative.focalLengthX);
    if (m_anisotropic)
        out += ", " + std::to_string(m_relative.focalLengthY);
    out += "\n";
    out += indent + "principal point (relative): " + std::to_string(m_relative.principalPointX) + ", " +
           std::to_string(m_relative.principalPointY) + "\n";
    if (m_anisotropic)
        out += indent + "skew: " + std::to_string(m_relative.skew) + "\n";
}

}  // namespace lumo
