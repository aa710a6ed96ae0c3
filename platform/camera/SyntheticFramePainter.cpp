#include "camera/SyntheticFramePainter.h"

namespace lumo {

PixelBufferRef SyntheticFramePainter::pooledBuffer(PixelFormat format, int width, int height) {
    PixelBufferPoolRef pool;
    {
        std::lock_guard lock(m_mutex);
        PixelBufferPoolRef& slot = m_pools[{format, width, height}];
        if (!slot) {
            PixelBufferPool::Attributes attributes;
            attributes.pixelFormat = format;
            attributes.width = width;
            attributes.height = height;
            attributes.minimumBufferCount = 2;  // a pair
            auto made = PixelBufferPool::create(attributes);
            if (!made.ok())
                return nullptr;
            slot = std::move(made.value());
        }
        pool = slot;
    }
    auto buffer = pool->createPixelBuffer();
    return buffer.ok() ? buffer.value() : nullptr;
}

PixelBufferRef SyntheticFramePainter::paint(PixelFormat format, int width, int height, SyntheticScene::Role role,
                                            CaptureDeviceType camera, int frame) {
    PixelBufferRef bgra = pooledBuffer(PixelFormat::BGRA32, width, height);
    if (!bgra)
        return SyntheticScene::paint(format, width, height, role, camera, frame);
    SyntheticScene::paint(bgra->data(), bgra->bytesPerRow(), width, height, role, camera, frame);
    if (format == PixelFormat::BGRA32)
        return bgra;
    PixelBufferRef image = pooledBuffer(format, width, height);
    if (!image)
        return SyntheticScene::convert(*bgra, format);
    SyntheticScene::convert(*bgra, *image);
    return image;
}

}  // namespace lumo
