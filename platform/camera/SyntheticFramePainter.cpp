/*
 * Supplies pictures of the synthetic scene in pooled buffers. A paint looks up its pool under the
 * mutex, then takes a buffer and fills it with the mutex free, so threads can paint side by side.
 * BGRA goes straight into the buffer, while another format passes through a small band of BGRA
 * rows that belongs to the painting thread. Reserving raises the buffer count of one pool ahead of
 * need, and releasing sets the count kept by the pools back to the usual one.
 */
#include "camera/SyntheticFramePainter.h"

#include <vector>

namespace lumo {

// The lookup and the making happen under one lock, so two threads that ask for a new size together
// end up with the same pool rather than one each.
PixelBufferPoolRef SyntheticFramePainter::pool(PixelFormat format, int width, int height) {
    std::lock_guard lock(m_mutex);
    PixelBufferPoolRef& slot = m_pools[{format, width, height}];
    if (!slot) {
        PixelBufferPool::Attributes attributes;
        attributes.pixelFormat = format;
        attributes.width = width;
        attributes.height = height;
        attributes.minimumBufferCount = kUsualBufferCount;
        // Painted (or converted into) whole before anything reads it.
        attributes.fill = PixelBuffer::Fill::unfilled;
        auto made = PixelBufferPool::create(attributes);
        if (!made.ok())
            return nullptr;
        slot = std::move(made.value());
    }
    return slot;
}

PixelBufferRef SyntheticFramePainter::pooledBuffer(PixelFormat format, int width, int height) {
    const PixelBufferPoolRef source = pool(format, width, height);
    if (!source)
        return nullptr;
    auto buffer = source->createPixelBuffer();
    return buffer.ok() ? buffer.value() : nullptr;
}

Status SyntheticFramePainter::reserve(PixelFormat format, int width, int height, int count,
                                      const std::function<bool()>& stopped) {
    const PixelBufferPoolRef kept = pool(format, width, height);
    if (!kept)
        return Error::make(ErrorKind::InvalidInput, "the synthetic camera makes no frame of that size");
    // Growing runs after pool() has let go of m_mutex, so a long reserve does not hold up paints
    // that need to find their pool.
    return kept->growTo(count, stopped);
}

void SyntheticFramePainter::release() {
    std::lock_guard lock(m_mutex);
    for (auto& [key, pool] : m_pools)
        pool->setMinimumBufferCount(kUsualBufferCount);
}

int SyntheticFramePainter::buffersMade(PixelFormat format, int width, int height) {
    std::lock_guard lock(m_mutex);
    const auto found = m_pools.find({format, width, height});
    return found == m_pools.end() ? 0 : found->second->buffersMade();
}

PixelBufferRef SyntheticFramePainter::paint(PixelFormat format, int width, int height, SyntheticScene::Role role,
                                            CaptureDeviceType camera, int frame,
                                            const std::function<bool()>& stopped) {
    PixelBufferRef image = pooledBuffer(format, width, height);
    // The fresh picture is painted in one go, so a stop is asked for once, before it begins, and
    // not again on the way.
    if (!image)
        return stopped && stopped() ? nullptr : SyntheticScene::paint(format, width, height, role, camera, frame);
    if (format == PixelFormat::BGRA32) {
        if (!stopped) {
            SyntheticScene::paint(image->data(), image->bytesPerRow(), width, height, role, camera, frame);
            return image;
        }
        // A band at a time, so that a stop is heard within one.
        constexpr int kStoppableRows = 4 * kBandRows;
        // 1080 rows make 17 steps of 64; the last starts at row 1024 and paintRows cuts it to the
        // 56 rows left.
        for (int top = 0; top < height; top += kStoppableRows) {
            if (stopped())
                return nullptr;
            SyntheticScene::paintRows(image->data() + size_t(top) * image->bytesPerRow(), image->bytesPerRow(), width,
                                      height, top, kStoppableRows, role, camera, frame);
        }
        return image;
    }
    // Another format is painted in BGRA a band of rows at a time and each
    // band converted while it is still in the cache: a whole BGRA picture
    // would go through memory twice more.
    thread_local std::vector<uint8_t> band;
    const size_t bytesPerRow = size_t(width) * 4;
    // The vector keeps its memory from one call to the next on the same thread, so a steady size
    // allocates once: 1920 pixels wide takes 1920 * 4 * 16 = 122880 bytes.
    band.resize(bytesPerRow * kBandRows);
    // Steps of 16 keep each band's top row even, which convertRows needs because it writes a
    // chroma row at even rows only.
    for (int top = 0; top < height; top += kBandRows) {
        if (stopped && stopped())
            return nullptr;
        SyntheticScene::paintRows(band.data(), bytesPerRow, width, height, top, kBandRows, role, camera, frame);
        SyntheticScene::convertRows(band.data(), bytesPerRow, *image, top, kBandRows);
    }
    return image;
}

}  // namespace lumo
