/*
 * Scales and converts one pixel buffer into another with libswscale. A transfer maps both formats,
 * works out the source rectangle, takes a converter from the cached context, sets its colour
 * matrices and ranges, and runs it on plane pointers moved to the rectangle's corner. The context
 * is kept between calls and guarded by the mutex, which is held through the conversion because the
 * context has working state.
 */
#include "codec/PixelTransferSession.h"
#include "movie/FFmpegPixelFormats.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

namespace lumo {

namespace {


int bytesPerSample(PixelFormat format) {
    switch (format) {
    case PixelFormat::BGRA32:
        return 4;
    case PixelFormat::YUV420BiPlanar10:
        return 2;
    default:
        return 1;
    }
}

// Only two coefficient tables are used: every matrix other than BT2020 is handled as BT.709.
int swsColorspace(YCbCrMatrix matrix) {
    return matrix == YCbCrMatrix::BT2020 ? SWS_CS_BT2020 : SWS_CS_ITU709;
}

}  // namespace

PixelTransferSession::~PixelTransferSession() {
    invalidate();
}

// Drops the cached converter. The session stays usable, since the next transfer starts from a null
// context and creates a new one.
void PixelTransferSession::invalidate() {
    std::lock_guard lock(m_mutex);
    sws_freeContext(m_context);
    m_context = nullptr;
}

Status PixelTransferSession::transferImage(const PixelBuffer& source, PixelBuffer& destination) {
    const AVPixelFormat from = toAVPixelFormat(source.format());
    const AVPixelFormat to = toAVPixelFormat(destination.format());
    if (from == AV_PIX_FMT_NONE || to == AV_PIX_FMT_NONE)
        return Error::make(ErrorKind::InvalidInput, "pixel transfer: unsupported pixel format");

    // The source region: the whole frame, or its clean aperture, kept inside
    // the frame and on even coordinates for the subsampled chroma.
    int x = 0;
    int y = 0;
    int width = source.width();
    int height = source.height();
    if (m_scalingMode == ScalingMode::CropSourceToCleanAperture && source.attachments().cleanAperture) {
        const CleanAperture& aperture = *source.attachments().cleanAperture;
        // Written as !(x > 0) so that NaN is refused along with zero and negative sizes.
        if (!(aperture.width > 0) || !(aperture.height > 0) || !std::isfinite(aperture.horizontalOffset) ||
            !std::isfinite(aperture.verticalOffset))
            return Error::make(ErrorKind::InvalidInput, "pixel transfer: invalid clean aperture");
        width = std::clamp(int(std::lround(aperture.width)) & ~1, 2, source.width());
        height = std::clamp(int(std::lround(aperture.height)) & ~1, 2, source.height());
        // The aperture's offset is measured from the frame's centre. A 1440-wide aperture in a
        // 1920-wide frame with offset 0 starts at (1920 - 1440) / 2 = 240.
        const double left = (source.width() - width) / 2.0 + aperture.horizontalOffset;
        const double top = (source.height() - height) / 2.0 + aperture.verticalOffset;
        x = std::clamp(int(std::lround(left)) & ~1, 0, source.width() - width);
        y = std::clamp(int(std::lround(top)) & ~1, 0, source.height() - height);
    }

    std::lock_guard lock(m_mutex);
    // Returns the same context when sizes, formats and flags match; otherwise it frees the old one
    // and makes another. The result must therefore replace m_context, even when it is null.
    m_context = sws_getCachedContext(m_context, width, height, from, destination.width(), destination.height(), to,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_context)
        return Error::make(ErrorKind::Codec, "pixel transfer: no converter between these formats");
    const int* sourceTable = sws_getCoefficients(swsColorspace(source.attachments().yCbCrMatrix));
    const int* destinationTable = sws_getCoefficients(swsColorspace(destination.attachments().yCbCrMatrix));
    // Set on each transfer because the cache lookup does not compare matrices, and two buffers of
    // equal size can carry different ones. BGRA counts as full range and YCbCr as video range; 1
    // << 16 is 1.0 in fixed point, leaving contrast and saturation unchanged.
    sws_setColorspaceDetails(m_context, sourceTable, source.format() == PixelFormat::BGRA32 ? 1 : 0, destinationTable,
                             destination.format() == PixelFormat::BGRA32 ? 1 : 0, 0, 1 << 16, 1 << 16);

    const int sample = bytesPerSample(source.format());
    const uint8_t* sourcePlanes[4] = {};
    int sourceStrides[4] = {};
    for (int plane = 0; plane < source.planeCount(); ++plane) {
        const int planeY = plane == 0 ? y : y / 2;
        // Interleaved CbCr: a chroma pair per two luma columns, same bytes per column.
        sourcePlanes[plane] = source.row(plane, planeY) + size_t(x) * size_t(sample);
        sourceStrides[plane] = int(source.bytesPerRow(plane));
    }
    uint8_t* destinationPlanes[4] = {};
    int destinationStrides[4] = {};
    for (int plane = 0; plane < destination.planeCount(); ++plane) {
        destinationPlanes[plane] = destination.data(plane);
        destinationStrides[plane] = int(destination.bytesPerRow(plane));
    }
    // The pointers already include the crop, so the slice starts at row 0 and has the cropped
    // height.
    const int rows = sws_scale(m_context, sourcePlanes, sourceStrides, 0, height, destinationPlanes,
                               destinationStrides);
    if (rows <= 0)
        return Error::make(ErrorKind::Codec, "pixel transfer: conversion failed");
    return {};
}

}  // namespace lumo
