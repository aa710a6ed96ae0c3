#pragma once

#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"

#include <memory>

struct SwsContext;

namespace lumo {

// Joins two eye frames in 4:2:0 YCbCr ('420v' or 'x420') into one packed
// frame of the same format, side by side or over-under, without leaving
// YCbCr: an eye that already has its half's size is a copy of rows, plane
// by plane; any other is scaled into its half (libswscale). Frames come from
// a pool of the target's size, so a conversion reuses a few buffers however
// long it runs. One caller at a time.
class FrameJoin {
public:
    // The packed frame's size (both even) and layout; each eye gets half of it.
    FrameJoin(PixelFormat format, int width, int height, bool sideBySide);
    ~FrameJoin();
    FrameJoin(const FrameJoin&) = delete;
    FrameJoin& operator=(const FrameJoin&) = delete;

    // Whether frames of this format and target size can be joined here.
    static bool canJoin(PixelFormat format, int width, int height, bool sideBySide);

    // The packed frame, carrying the first eye's colour tags; null when an
    // eye is missing or of another format, or no buffer could be had.
    PixelBufferRef join(const PixelBuffer& first, const PixelBuffer& second);

private:
    bool place(const PixelBuffer& eye, PixelBuffer& target, int index);

    PixelFormat m_format;
    int m_width;
    int m_height;
    bool m_sideBySide;
    PixelBufferPoolRef m_pool;
    SwsContext* m_scalers[2] = {nullptr, nullptr};
};

}  // namespace lumo
