#pragma once

#include "media/Error.h"
#include "media/PixelBuffer.h"

#include <array>
#include <cstdint>

namespace lumo {

// Brings HLG pictures (BT.2020 primaries) down to standard-range BGRA
// (BT.709 primaries, sRGB coding) for a screen without HDR output. HLG's
// reference white (75 % signal) becomes full white; brighter highlights roll
// off smoothly instead of clipping.
//
// Sources: 'x420' (10-bit video-range BT.2020 YCbCr), or BGRA whose values
// are HLG-coded BT.2020 R'G'B' (an HLG movie decoded straight to BGRA).
class HlgToneMapper {
public:
    HlgToneMapper();

    // `destination` must be BGRA and as large as `source`.
    Status toneMap(const PixelBuffer& source, PixelBuffer& destination) const;

    // One pixel, for tests: HLG-coded BT.2020 R'G'B' in [0, 1] to 8-bit
    // sRGB-coded BT.709 {B, G, R}.
    std::array<uint8_t, 3> mapPixel(float red, float green, float blue) const;

private:
    static constexpr int kSignalSteps = 4096;
    static constexpr int kLinearSteps = 4096;

    void mapLinear(float red, float green, float blue, uint8_t* bgra) const;

    std::array<float, kSignalSteps + 1> m_sceneLight{};     // HLG signal -> scene light
    std::array<float, kLinearSteps + 1> m_systemGain{};     // scene luminance -> Ys^(gamma-1) * white gain
    std::array<uint8_t, kLinearSteps + 1> m_encode{};       // display light (0..1) -> sRGB code
};

}  // namespace lumo
