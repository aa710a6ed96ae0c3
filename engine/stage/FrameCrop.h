#pragma once

#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"

#include <memory>

struct SwsContext;

namespace lumo {

// Cuts one eye out of a packed 4:2:0 YCbCr frame ('420v' or 'x420') into a
// frame of its own, of a fixed size and the same format, without leaving
// YCbCr: rows copied plane by plane when the eye keeps its size, else scaled
// (libswscale). Frames come from a pool of the eye's size. One caller at a time.
class FrameCrop {
public:
    FrameCrop(PixelFormat format, int width, int height);
    ~FrameCrop();
    FrameCrop(const FrameCrop&) = delete;
    FrameCrop& operator=(const FrameCrop&) = delete;

    // Whether eyes of this format and size can be cut here (even sizes).
    static bool canCrop(PixelFormat format, int width, int height);

    // The region (x, y, width, height; all even, inside the frame) of
    // `packed` at this crop's size, with the frame's colour tags; null when
    // the frame is of another format or the region does not fit.
    PixelBufferRef crop(const PixelBuffer& packed, int x, int y, int width, int height);

private:
    PixelFormat m_format;
    int m_width;
    int m_height;
    PixelBufferPoolRef m_pool;
    SwsContext* m_scaler = nullptr;
};

}  // namespace lumo
