/*
 * Cuts a region out of a two-plane frame and returns it in a pooled buffer of fixed size. The
 * constructor makes the pool only when canCrop() accepts the format and size, so a missing pool is
 * how crop() knows that the object cannot work. crop() then copies rows, or scales through a
 * libswscale context that it keeps from call to call.
 */
#include "stage/FrameCrop.h"

#include "movie/FFmpegPixelFormats.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>

namespace lumo {

bool FrameCrop::canCrop(PixelFormat format, int width, int height) {
    return (format == PixelFormat::YUV420BiPlanar8 || format == PixelFormat::YUV420BiPlanar10) && width > 0 &&
           height > 0 && width % 2 == 0 && height % 2 == 0;
}

FrameCrop::FrameCrop(PixelFormat format, int width, int height)
    : m_format(format), m_width(width), m_height(height) {
    if (!canCrop(format, width, height))
        return;
    PixelBufferPool::Attributes attributes;
    attributes.pixelFormat = format;
    attributes.width = width;
    attributes.height = height;
    attributes.minimumBufferCount = 4;
    if (auto created = PixelBufferPool::create(attributes); created.ok())
        m_pool = created.value();
}

FrameCrop::~FrameCrop() {
    sws_freeContext(m_scaler);
}

PixelBufferRef FrameCrop::crop(const PixelBuffer& packed, int x, int y, int width, int height) {
    // Even offsets land on a whole chroma sample. In the 8-bit format x = 6 is luma sample 6 and
    // Cb Cr pair 3, and both start at byte 6 of their rows.
    if (!m_pool || packed.format() != m_format || x < 0 || y < 0 || width <= 0 || height <= 0 || x % 2 != 0 ||
        y % 2 != 0 || width % 2 != 0 || height % 2 != 0 || x + width > packed.width() || y + height > packed.height())
        return nullptr;
    auto created = m_pool->createPixelBuffer();
    if (!created.ok())
        return nullptr;
    PixelBufferRef eye = created.value();
    const size_t sample = m_format == PixelFormat::YUV420BiPlanar10 ? 2 : 1;
    // The chroma plane has half the rows and interleaved Cb Cr pairs: the same byte offset across.
    const uint8_t* luma = packed.row(0, y) + size_t(x) * sample;
    const uint8_t* chroma = packed.row(1, y / 2) + size_t(x) * sample;
    if (width == m_width && height == m_height) {
        const size_t rowBytes = size_t(width) * sample;
        for (int row = 0; row < height; ++row)
            std::memcpy(eye->row(0, row), luma + size_t(row) * packed.bytesPerRow(0), rowBytes);
        for (int row = 0; row < height / 2; ++row)
            std::memcpy(eye->row(1, row), chroma + size_t(row) * packed.bytesPerRow(1), rowBytes);
    } else {
        const AVPixelFormat format = toAVPixelFormat(m_format);
        // The call may free the context passed in and return another when the sizes change, so its
        // result has to replace m_scaler. After a failure m_scaler is null, which sws_freeContext
        // accepts in the destructor.
        m_scaler = sws_getCachedContext(m_scaler, width, height, format, m_width, m_height, format, SWS_BILINEAR,
                                        nullptr, nullptr, nullptr);
        if (!m_scaler)
            return nullptr;
        const uint8_t* const source[4] = {luma, chroma, nullptr, nullptr};
        const int sourceStrides[4] = {int(packed.bytesPerRow(0)), int(packed.bytesPerRow(1)), 0, 0};
        uint8_t* const destination[4] = {eye->data(0), eye->data(1), nullptr, nullptr};
        const int destinationStrides[4] = {int(eye->bytesPerRow(0)), int(eye->bytesPerRow(1)), 0, 0};
        if (sws_scale(m_scaler, source, sourceStrides, 0, height, destination, destinationStrides) <= 0)
            return nullptr;
    }
    PixelBufferAttachments& attachments = eye->attachments();
    // Starting from blank attachments keeps anything a reused buffer carried from reaching the
    // caller. Only the three colour tags come over from the packed frame.
    attachments = PixelBufferAttachments{};
    attachments.colorPrimaries = packed.attachments().colorPrimaries;
    attachments.transferFunction = packed.attachments().transferFunction;
    attachments.yCbCrMatrix = packed.attachments().yCbCrMatrix;
    return eye;
}

}  // namespace lumo
