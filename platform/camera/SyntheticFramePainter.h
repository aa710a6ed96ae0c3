#pragma once

#include "camera/SyntheticScene.h"
#include "media/PixelBufferPool.h"

#include <functional>
#include <map>
#include <mutex>
#include <tuple>

namespace lumo {

// Paints the synthetic scene into pooled buffers, as a camera fills the
// buffers its consumers have let go of: a fresh picture for every frame
// costs the memory system more than painting it does. Each buffer is painted
// over whole, so the pools make theirs unfilled. One pool per format and
// size; usable from any thread.
class SyntheticFramePainter {
public:
    // The scene in `format` (see SyntheticScene::paint); a fresh buffer when
    // no pooled one can be had. With `stopped`, asked between bands of rows:
    // nothing once it says so.
    PixelBufferRef paint(PixelFormat format, int width, int height, SyntheticScene::Role role,
                         CaptureDeviceType camera, int frame, const std::function<bool()>& stopped = {});

    // Grows the pool of `format` at that size to `count` buffers, and keeps
    // them until release(): consumers that hold up to `count` frames at once
    // (a recording's bound and the way to it) never wait for a buffer to be
    // made, nor for one let go of. Any thread; the painting goes on meanwhile.
    // Cancelled once `stopped` (asked between buffers) says so.
    Status reserve(PixelFormat format, int width, int height, int count, const std::function<bool()>& stopped = {});
    // Back to the usual pools: buffers beyond a pair go once they idle.
    void release();
    // Buffers made for the pools of that format and size so far.
    int buffersMade(PixelFormat format, int width, int height);

    // Kept in each pool however long its buffers wait: a pair.
    static constexpr int kUsualBufferCount = 2;
    // Rows painted in BGRA and converted at a time (even, for 4:2:0).
    static constexpr int kBandRows = 16;

private:
    PixelBufferPoolRef pool(PixelFormat format, int width, int height);
    PixelBufferRef pooledBuffer(PixelFormat format, int width, int height);

    std::mutex m_mutex;
    std::map<std::tuple<PixelFormat, int, int>, PixelBufferPoolRef> m_pools;
};

}  // namespace lumo
