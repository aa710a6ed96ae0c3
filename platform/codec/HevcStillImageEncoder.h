#pragma once

#include "media/Error.h"
#include "media/PixelBuffer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumo {

// One picture coded as an HEVC still image, ready for a HEIF image item.
struct HevcStillImage {
    int width = 0;        // the picture
    int height = 0;
    int codedWidth = 0;   // the coded picture: padded to even sizes of at least 16
    int codedHeight = 0;
    uint8_t chromaFormatIdc = 1;  // 4:2:0
    uint8_t bitDepth = 8;
    // VPS, SPS and PPS without start codes.
    std::vector<std::vector<uint8_t>> parameterSets;
    // The slice NAL units, each after a 4-byte big-endian length.
    std::vector<uint8_t> data;
    // The colour description the stream's VUI carries (and 'colr' repeats).
    uint16_t colourPrimaries = 1;          // BT.709
    uint16_t transferCharacteristics = 13;  // sRGB
    uint16_t matrixCoefficients = 6;       // BT.601
    bool fullRange = true;
};

// Codes BGRA pictures as HEVC Main Still Picture with x265: full-range
// BT.601 4:2:0, one intra picture, constant quality. Odd and tiny sizes are
// padded by repeating the last column or row (a HEIF writer crops them back
// with 'clap'). Each call opens and closes its own encoder, so calls on
// different threads do not share state.
class HevcStillImageEncoder {
public:
    struct Options {
        double constantRateFactor = 22;  // x265 CRF: lower is better
        std::string preset = "fast";
    };

    static constexpr int kMaxDimension = 16384;

    HevcStillImageEncoder() = default;
    explicit HevcStillImageEncoder(Options options) : m_options(std::move(options)) {}

    // InvalidInput for an empty, non-BGRA or oversized picture; Codec when
    // x265 refuses it.
    Result<HevcStillImage> encode(const PixelBuffer& picture) const;

private:
    Options m_options;
};

}  // namespace lumo
