/*
 * Holds a short queue of frames between the thread that enqueues them and the one that draws them,
 * and converts a frame to a QImage. A mutex guards the queue, the shown frame and the handler. A
 * taken frame moves from the queue to the shown slot and stays there until the next one or a
 * flush.
 */
#include "preview/SampleBufferDisplayLayer.h"

#include <algorithm>

namespace lumo {

void SampleBufferDisplayLayer::enqueue(SampleBufferRef sampleBuffer) {
    if (!sampleBuffer || !sampleBuffer->imageBuffer())
        return;
    std::function<void()> handler;
    {
        std::lock_guard lock(m_mutex);
        // A full queue loses its oldest frame, so a producer that ignores
        // isReadyForMoreMediaData() neither blocks nor grows the queue.
        if (int(m_queue.size()) >= kMaxQueuedFrames)
            m_queue.pop_front();
        m_queue.push_back(std::move(sampleBuffer));
        // Copied under the lock and called after it is released, so the handler may call back into
        // the layer without a deadlock.
        handler = m_frameAvailable;
    }
    ++m_enqueued;
    if (handler)
        handler();
}

bool SampleBufferDisplayLayer::isReadyForMoreMediaData() const {
    std::lock_guard lock(m_mutex);
    return int(m_queue.size()) < kMaxQueuedFrames;
}

void SampleBufferDisplayLayer::flush() {
    std::lock_guard lock(m_mutex);
    m_queue.clear();
    // An empty shown slot is how DisplayLayerItem tells a flush from a repaint without a new
    // frame.
    m_shown.reset();
}

void SampleBufferDisplayLayer::setFrameAvailableHandler(std::function<void()> handler) {
    std::lock_guard lock(m_mutex);
    m_frameAvailable = std::move(handler);
}

SampleBufferRef SampleBufferDisplayLayer::takeFrame() {
    std::lock_guard lock(m_mutex);
    if (m_queue.empty())
        return nullptr;
    m_shown = std::move(m_queue.front());
    m_queue.pop_front();
    ++m_shownFrames;
    return m_shown;
}

SampleBufferRef SampleBufferDisplayLayer::shownFrame() const {
    std::lock_guard lock(m_mutex);
    return m_shown;
}

QImage SampleBufferDisplayLayer::toImage(const SampleBufferRef& sampleBuffer) {
    if (!sampleBuffer || !sampleBuffer->imageBuffer())
        return {};
    const PixelBuffer& buffer = *sampleBuffer->imageBuffer();
    const int width = buffer.width();
    const int height = buffer.height();
    QImage image(width, height, QImage::Format_RGB32);
    if (buffer.format() == PixelFormat::BGRA32) {
        // Copied row by row, because the two buffers may pad their rows differently.
        for (int y = 0; y < height; ++y)
            std::copy_n(buffer.row(0, y), size_t(width) * 4, image.scanLine(y));
        return image;
    }
    // BT.709 video range to RGB in fixed point; 10-bit samples keep their top 8 bits.
    const bool tenBit = buffer.format() == PixelFormat::YUV420BiPlanar10;
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            int luma, cb, cr;
            if (tenBit) {
                luma = reinterpret_cast<const uint16_t*>(buffer.row(0, y))[x] >> 8;
                // Chroma has half the resolution both ways, with Cb and Cr interleaved: pixels 4
                // and 5 of rows 0 and 1 all use entries 4 and 5 of chroma row 0.
                const auto* chroma = reinterpret_cast<const uint16_t*>(buffer.row(1, y / 2));
                cb = chroma[x & ~1] >> 8;
                cr = chroma[(x & ~1) + 1] >> 8;
            } else {
                luma = buffer.row(0, y)[x];
                cb = buffer.row(1, y / 2)[x & ~1];
                cr = buffer.row(1, y / 2)[(x & ~1) + 1];
            }
            // Coefficients are scaled by 256, and the 128 added below rounds before the shift.
            // Luma 235 with neutral chroma gives 298 × 219 = 65262, then (65262 + 128) >> 8 = 255;
            // luma 16 gives 0. Values outside video range are caught by the clamp.
            const int c = 298 * (luma - 16);
            const int d = cb - 128;
            const int e = cr - 128;
            const int r = std::clamp((c + 459 * e + 128) >> 8, 0, 255);
            const int g = std::clamp((c - 55 * d - 136 * e + 128) >> 8, 0, 255);
            const int b = std::clamp((c + 541 * d + 128) >> 8, 0, 255);
            out[x] = qRgb(r, g, b);
        }
    }
    return image;
}

}  // namespace lumo
