/*
 * Turns HLG pictures into 8-bit BGRA through three lookup tables that the constructor fills once,
 * which leaves the highlight roll-off as the one exponential computed per pixel. toneMap checks
 * the destination, brings either source format to HLG-coded red, green and blue, looks up their
 * scene light and hands each pixel to mapLinear. That step applies the display gain, the change of
 * primaries, the roll-off and the sRGB coding. mapPixel sends a single pixel down the same path.
 * The tables are not written after construction, so the row ranges read them from several threads
 * without a lock.
 */
#include "playback/HlgToneMapper.h"

#include "dispatch/ParallelFor.h"

#include <algorithm>
#include <cmath>

namespace lumo {

namespace {

// HLG (BT.2100) constants.
constexpr double kHlgA = 0.17883277;
constexpr double kHlgB = 0.28466892;
constexpr double kHlgC = 0.55991073;
// System gamma at a 1000 cd/m2 display.
constexpr double kSystemGamma = 1.2;
// HLG reference white (BT.2408): 75 % signal.
constexpr double kReferenceWhiteSignal = 0.75;
// Above this, display light rolls off towards 1 instead of clipping.
constexpr float kKneeStart = 0.9f;

// BT.2020 luminance weights and the BT.2020 -> BT.709 matrix on linear light.
constexpr float kLumaRed = 0.2627f;
constexpr float kLumaGreen = 0.6780f;
constexpr float kLumaBlue = 0.0593f;
// Each row sums to about 1, so a grey stays grey. Saturated BT.2020 colours can come out negative
// here; rollOff cuts those to 0.
constexpr float kToBt709[3][3] = {
    {1.6605f, -0.5876f, -0.0728f},
    {-0.1246f, 1.1329f, -0.0083f},
    {-0.0182f, -0.1006f, 1.1187f},
};

// Rows of at least this many pixels go to one thread.
constexpr int kPixelsPerRange = 32768;

// The two branches meet at signal 0.5, where both give 1/12; signal 1 gives scene light 1.
double hlgInverseOetf(double signal) {
    signal = std::clamp(signal, 0.0, 1.0);
    if (signal <= 0.5)
        return signal * signal / 3.0;
    return (std::exp((signal - kHlgC) / kHlgA) + kHlgB) / 12.0;
}

double srgbEncode(double light) {
    light = std::clamp(light, 0.0, 1.0);
    return light <= 0.0031308 ? light * 12.92 : 1.055 * std::pow(light, 1.0 / 2.4) - 0.055;
}

// The curve leaves the knee with slope 1, so no edge shows there, and approaches 1 without passing
// it: 1.0 gives 0.9 + 0.1 * (1 - 1/e), about 0.963.
float rollOff(float value) {
    if (value <= kKneeStart)
        return std::max(value, 0.0f);
    const float room = 1.0f - kKneeStart;
    return kKneeStart + room * (1.0f - std::exp(-(value - kKneeStart) / room));
}

// Nearest entry, without interpolation. The table needs Steps + 1 entries because x = 1 lands on
// index Steps; with 4096 steps, 0.75 reads entry 3072. The clamp keeps out-of-range input inside
// the table.
template <int Steps, typename Table>
auto lookUp(const Table& table, float x) {
    const int index = int(std::lround(std::clamp(x, 0.0f, 1.0f) * Steps));
    return table[size_t(index)];
}

}  // namespace

HlgToneMapper::HlgToneMapper() {
    for (int i = 0; i <= kSignalSteps; ++i)
        m_sceneLight[size_t(i)] = float(hlgInverseOetf(double(i) / kSignalSteps));
    // Reference white lands on display light 1 after the system gamma.
    const double whiteScene = hlgInverseOetf(kReferenceWhiteSignal);
    // Signal 0.75 is scene light 0.265, so this gain is about 4.92. At that luminance the table
    // below then holds 0.265^0.2 * 4.92, about 3.77, and 0.265 * 3.77 is 1.
    const double whiteGain = 1.0 / std::pow(whiteScene, kSystemGamma);
    for (int i = 0; i <= kLinearSteps; ++i) {
        const double luminance = double(i) / kLinearSteps;
        // The exponent is gamma - 1 because the gain is multiplied onto channels that already
        // carry the light once. Entry 0 is set to 0, so a luminance that rounds to it comes out
        // black.
        m_systemGain[size_t(i)] = float(luminance > 0 ? std::pow(luminance, kSystemGamma - 1) * whiteGain : 0.0);
    }
    for (int i = 0; i <= kLinearSteps; ++i)
        m_encode[size_t(i)] = uint8_t(std::lround(srgbEncode(double(i) / kLinearSteps) * 255));
}

void HlgToneMapper::mapLinear(float red, float green, float blue, uint8_t* bgra) const {
    // Scene light -> display light (the HLG OOTF on luminance), scaled so that
    // reference white is 1.
    const float luminance = kLumaRed * red + kLumaGreen * green + kLumaBlue * blue;
    // One gain from the luminance serves all three channels, which keeps their ratios; a gamma on
    // each channel would shift the colours.
    const float gain = lookUp<kLinearSteps>(m_systemGain, luminance);
    const float r = red * gain;
    const float g = green * gain;
    const float b = blue * gain;
    const float r709 = kToBt709[0][0] * r + kToBt709[0][1] * g + kToBt709[0][2] * b;
    const float g709 = kToBt709[1][0] * r + kToBt709[1][1] * g + kToBt709[1][2] * b;
    const float b709 = kToBt709[2][0] * r + kToBt709[2][1] * g + kToBt709[2][2] * b;
    // The roll-off comes after the matrix, since the matrix can push a channel above 1 again.
    // Bytes are written in B, G, R, A order.
    bgra[0] = lookUp<kLinearSteps>(m_encode, rollOff(b709));
    bgra[1] = lookUp<kLinearSteps>(m_encode, rollOff(g709));
    bgra[2] = lookUp<kLinearSteps>(m_encode, rollOff(r709));
    bgra[3] = 255;
}

std::array<uint8_t, 3> HlgToneMapper::mapPixel(float red, float green, float blue) const {
    uint8_t bgra[4] = {};
    // The table lookups clamp, so input outside [0, 1] acts as the nearest end.
    mapLinear(lookUp<kSignalSteps>(m_sceneLight, red), lookUp<kSignalSteps>(m_sceneLight, green),
              lookUp<kSignalSteps>(m_sceneLight, blue), bgra);
    return {bgra[0], bgra[1], bgra[2]};
}

Status HlgToneMapper::toneMap(const PixelBuffer& source, PixelBuffer& destination) const {
    if (destination.format() != PixelFormat::BGRA32 || destination.width() < source.width() ||
        destination.height() < source.height())
        return Error::make(ErrorKind::InvalidInput, "tone mapping needs a BGRA destination as large as the source");
    const int width = source.width();
    const int height = source.height();
    // A 1920-pixel row gives 17 rows per range. The inner max avoids a division by zero for an
    // empty width, the outer one keeps at least one row for very wide pictures.
    const int rowsPerRange = std::max(1, kPixelsPerRange / std::max(width, 1));

    if (source.format() == PixelFormat::BGRA32) {
        // A byte has just 256 values, so their scene light is worked out once here instead of
        // three lookups with a division for each pixel.
        std::array<float, 256> scene{};
        for (int code = 0; code < 256; ++code)
            scene[size_t(code)] = lookUp<kSignalSteps>(m_sceneLight, float(code) / 255.0f);
        parallelFor(height, rowsPerRange, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                const uint8_t* in = source.row(0, y);
                uint8_t* out = destination.row(0, y);
                for (int x = 0; x < width; ++x, in += 4, out += 4)
                    mapLinear(scene[in[2]], scene[in[1]], scene[in[0]], out);
            }
        });
        return {};
    }

    if (source.format() == PixelFormat::YUV420BiPlanar10) {
        // Video range: luma 64..940, chroma 64..960 around 512, in the high
        // ten bits of each 16-bit word; BT.2020 non-constant-luminance matrix.
        parallelFor(height, rowsPerRange, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                const auto* luma = reinterpret_cast<const uint16_t*>(source.row(0, y));
                // One chroma row serves two luma rows.
                const auto* chroma = reinterpret_cast<const uint16_t*>(source.row(1, y / 2));
                uint8_t* out = destination.row(0, y);
                for (int x = 0; x < width; ++x, out += 4) {
                    // The shift drops the six low padding bits. Code 64 gives 0 and 940 gives 1;
                    // codes beyond them leave [0, 1] and are clamped in lookUp.
                    const float Y = (float(luma[x] >> 6) - 64.0f) / 876.0f;
                    // Cb and Cr alternate, one pair for two pixels: x = 4 and x = 5 both read Cb
                    // at 4 and Cr at 5.
                    const int pair = (x / 2) * 2;
                    const float cb = (float(chroma[pair] >> 6) - 512.0f) / 896.0f;
                    const float cr = (float(chroma[pair + 1] >> 6) - 512.0f) / 896.0f;
                    const float red = Y + 1.4746f * cr;
                    const float green = Y - 0.164553f * cb - 0.571353f * cr;
                    const float blue = Y + 1.8814f * cb;
                    mapLinear(lookUp<kSignalSteps>(m_sceneLight, red), lookUp<kSignalSteps>(m_sceneLight, green),
                              lookUp<kSignalSteps>(m_sceneLight, blue), out);
                }
            }
        });
        return {};
    }
    return Error::make(ErrorKind::Unsupported, "tone mapping takes BGRA or 'x420' pictures, not '" +
                                                   fourCharCode(source.format()) + "'");
}

}  // namespace lumo
