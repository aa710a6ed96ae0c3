#pragma once

#include "camera/SyntheticScene.h"
#include "media/PixelBufferPool.h"

#include <map>
#include <mutex>
#include <tuple>

namespace lumo {

// Paints the synthetic scene into pooled buffers, as a camera fills the
// buffers its consumers have let go of: a fresh picture for every frame
// costs the memory system more than painting it does. One pool per format
// and size; usable from any thread.
class SyntheticFramePainter {
public:
    // The scene in `format` (see SyntheticScene::paint); a fresh buffer when
    // no pooled one can be had.
    PixelBufferRef paint(PixelFormat format, int width, int height, SyntheticScene::Role role,
                         CaptureDeviceType camera, int frame);

private:
    PixelBufferRef pooledBuffer(PixelFormat format, int width, int height);

    std::mutex m_mutex;
    std::map<std::tuple<PixelFormat, int, int>, PixelBufferPoolRef> m_pools;
};

}  // namespace lumo
