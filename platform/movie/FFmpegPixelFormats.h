/*
 * Maps the project's pixel layouts and colour tags to FFmpeg's enums, one small switch per enum.
 * An Unset tag leaves its switch and reaches the closing return, which gives FFmpeg's own "none"
 * or "unspecified" value, so an unknown colour is passed on as unknown and not guessed as BT.709.
 */
#pragma once

#include "media/PixelBuffer.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace lumo {

// Our pixel layouts and colour tags in FFmpeg's terms.

inline AVPixelFormat toAVPixelFormat(PixelFormat format) {
    switch (format) {
    case PixelFormat::BGRA32: return AV_PIX_FMT_BGRA;
    case PixelFormat::YUV420BiPlanar8: return AV_PIX_FMT_NV12;
    case PixelFormat::YUV420BiPlanar10: return AV_PIX_FMT_P010LE;
    case PixelFormat::Unset: break;
    }
    return AV_PIX_FMT_NONE;
}

inline AVColorPrimaries toAVPrimaries(ColorPrimaries primaries) {
    switch (primaries) {
    case ColorPrimaries::BT709: return AVCOL_PRI_BT709;
    case ColorPrimaries::BT2020: return AVCOL_PRI_BT2020;
    case ColorPrimaries::Unset: break;
    }
    return AVCOL_PRI_UNSPECIFIED;
}

inline AVColorTransferCharacteristic toAVTransfer(TransferFunction transfer) {
    switch (transfer) {
    case TransferFunction::BT709: return AVCOL_TRC_BT709;
    case TransferFunction::HLG: return AVCOL_TRC_ARIB_STD_B67;
    case TransferFunction::Unset: break;
    }
    return AVCOL_TRC_UNSPECIFIED;
}

// BT2020 becomes the non-constant-luminance matrix, the NCL in the name; FFmpeg has a separate
// value for constant luminance.
inline AVColorSpace toAVMatrix(YCbCrMatrix matrix) {
    switch (matrix) {
    case YCbCrMatrix::BT709: return AVCOL_SPC_BT709;
    case YCbCrMatrix::BT2020: return AVCOL_SPC_BT2020_NCL;
    case YCbCrMatrix::Unset: break;
    }
    return AVCOL_SPC_UNSPECIFIED;
}

}  // namespace lumo
