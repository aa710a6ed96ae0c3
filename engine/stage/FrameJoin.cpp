/*
 * Packs two eye frames into the halves of one pooled frame. The constructor makes the pool only
 * for a layout that canJoin() accepts, and join() returns null without it. join() calls place()
 * once per eye, and place() takes the cheapest way that fits: a row copy, a pairwise average for
 * BGRA, or libswscale. The scaling contexts are kept between calls and freed with the object.
 */
#include "stage/FrameJoin.h"

#include "movie/FFmpegPixelFormats.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>

namespace lumo {

namespace {

bool isYuv(PixelFormat format) {
    return format == PixelFormat::YUV420BiPlanar8 || format == PixelFormat::YUV420BiPlanar10;
}

// Bytes a pixel takes across a row (of the luma plane for YCbCr).
int bytesPerSample(PixelFormat format) {
    switch (format) {
    case PixelFormat::BGRA32: return 4;
    case PixelFormat::YUV420BiPlanar10: return 2;
    case PixelFormat::YUV420BiPlanar8: return 1;
    case PixelFormat::Unset: break;
    }
    return 0;
}

// A BGRA eye of exactly twice its half's width (or height) averaged pair by
// pair into it: what sampling halfway between the two gives, without the
// round trip through YCbCr that libswscale takes to scale packed RGB.
bool halveBgra(const PixelBuffer& eye, uint8_t* destination, size_t destinationStride, int width, int height) {
    // For a half of 960 x 1080, `across` needs an eye of 1920 x 1080 and `down` one of 960 x 2160.
    // Any other size returns false with nothing written, and place() goes on to libswscale.
    const bool across = eye.width() == width * 2 && eye.height() == height;
    const bool down = eye.width() == width && eye.height() == height * 2;
    if (!across && !down)
        return false;
    const size_t rowBytes = size_t(width) * 4;
    for (int y = 0; y < height; ++y) {
        uint8_t* out = destination + size_t(y) * destinationStride;
        if (across) {
            const uint8_t* in = eye.row(0, y);
            // Output byte 4, the start of the second pixel, reads from input byte 8, so output
            // pixel 1 averages input pixels 2 and 3.
            for (size_t i = 0; i < rowBytes; i += 4) {
                const uint8_t* pair = in + i * 2;
                // The sum is done in int, so it cannot overflow a byte, and the added 1 rounds
                // halves up: 10 and 13 give 12.
                for (size_t c = 0; c < 4; ++c)
                    out[i + c] = uint8_t((pair[c] + pair[c + 4] + 1) / 2);
            }
        } else {
            const uint8_t* first = eye.row(0, y * 2);
            const uint8_t* second = eye.row(0, y * 2 + 1);
            for (size_t i = 0; i < rowBytes; ++i)
                out[i] = uint8_t((first[i] + second[i] + 1) / 2);
        }
    }
    return true;
}

}  // namespace

// A side-by-side YCbCr target 1922 wide is refused because its half, 961, would split a Cb Cr
// pair. BGRA has no chroma plane, so the same width passes.
bool FrameJoin::canJoin(PixelFormat format, int width, int height, bool sideBySide) {
    // Each half must start on a whole chroma sample.
    const int halfWidth = sideBySide ? width / 2 : width;
    const int halfHeight = sideBySide ? height : height / 2;
    if (width <= 0 || height <= 0 || (sideBySide ? width % 2 : height % 2) != 0)
        return false;
    if (format == PixelFormat::BGRA32)
        return true;
    return isYuv(format) && width % 2 == 0 && height % 2 == 0 && halfWidth % 2 == 0 && halfHeight % 2 == 0;
}

FrameJoin::FrameJoin(PixelFormat format, int width, int height, bool sideBySide)
    : m_format(format), m_width(width), m_height(height), m_sideBySide(sideBySide) {
    if (!canJoin(format, width, height, sideBySide))
        return;
    PixelBufferPool::Attributes attributes;
    attributes.pixelFormat = format;
    attributes.width = width;
    attributes.height = height;
    attributes.minimumBufferCount = 3;
    if (auto created = PixelBufferPool::create(attributes); created.ok())
        m_pool = created.value();
}

FrameJoin::~FrameJoin() {
    for (SwsContext* scaler : m_scalers)
        sws_freeContext(scaler);
}

// Writes one eye into its half of the target. `index` is 0 for the left or top half and 1 for the
// other, and it also picks the scaler.
bool FrameJoin::place(const PixelBuffer& eye, PixelBuffer& target, int index) {
    const int halfWidth = m_sideBySide ? m_width / 2 : m_width;
    const int halfHeight = m_sideBySide ? m_height : m_height / 2;
    const int x = m_sideBySide ? index * halfWidth : 0;
    const int y = m_sideBySide ? 0 : index * halfHeight;
    const size_t sample = size_t(bytesPerSample(m_format));
    // Where the half starts in each plane: the chroma plane has half the
    // rows and interleaved Cb Cr pairs, so the same byte offset across.
    const bool yuv = isYuv(m_format);
    uint8_t* luma = target.row(0, y) + size_t(x) * sample;
    uint8_t* chroma = yuv ? target.row(1, y / 2) + size_t(x) * sample : nullptr;
    if (eye.width() == halfWidth && eye.height() == halfHeight) {
        const size_t rowBytes = size_t(halfWidth) * sample;
        for (int row = 0; row < halfHeight; ++row)
            std::memcpy(luma + size_t(row) * target.bytesPerRow(0), eye.row(0, row), rowBytes);
        // BGRA has no second plane and leaves `chroma` null, so the `yuv` test keeps this loop
        // from running at all.
        for (int row = 0; yuv && row < halfHeight / 2; ++row)
            std::memcpy(chroma + size_t(row) * target.bytesPerRow(1), eye.row(1, row), rowBytes);
        return true;
    }
    if (!yuv && halveBgra(eye, luma, target.bytesPerRow(0), halfWidth, halfHeight))
        return true;
    const AVPixelFormat format = toAVPixelFormat(m_format);
    // Each half has its own cached context, so two eyes of different sizes do not force a rebuild
    // on every call.
    m_scalers[index] = sws_getCachedContext(m_scalers[index], eye.width(), eye.height(), format, halfWidth, halfHeight,
                                            format, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_scalers[index])
        return false;
    const uint8_t* const source[4] = {eye.data(0), yuv ? eye.data(1) : nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {int(eye.bytesPerRow(0)), yuv ? int(eye.bytesPerRow(1)) : 0, 0, 0};
    uint8_t* const destination[4] = {luma, chroma, nullptr, nullptr};
    // The target's full strides are passed with pointers to the start of the half, so each scaled
    // row skips over the other eye's half.
    const int destinationStrides[4] = {int(target.bytesPerRow(0)), yuv ? int(target.bytesPerRow(1)) : 0, 0, 0};
    return sws_scale(m_scalers[index], source, sourceStrides, 0, eye.height(), destination, destinationStrides) > 0;
}

PixelBufferRef FrameJoin::join(const PixelBuffer& first, const PixelBuffer& second) {
    if (!m_pool || first.format() != m_format || second.format() != m_format)
        return nullptr;
    auto created = m_pool->createPixelBuffer();
    if (!created.ok())
        return nullptr;
    PixelBufferRef joined = created.value();
    // If either half fails, the partly filled buffer is dropped and the caller gets null.
    if (!place(first, *joined, 0) || !place(second, *joined, 1))
        return nullptr;
    PixelBufferAttachments& attachments = joined->attachments();
    attachments = PixelBufferAttachments{};
    attachments.colorPrimaries = first.attachments().colorPrimaries;
    attachments.transferFunction = first.attachments().transferFunction;
    attachments.yCbCrMatrix = first.attachments().yCbCrMatrix;
    return joined;
}

}  // namespace lumo
