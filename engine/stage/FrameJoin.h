#pragma once

#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"

#include <memory>

struct SwsContext;

namespace lumo {

// Joins two eye frames into one packed frame of the same format, side by
// side or over-under: 4:2:0 YCbCr ('420v' or 'x420', never leaving YCbCr)
// or BGRA. An eye that already has its half's size is a copy of rows, plane
// by plane; any other is scaled into its half (libswscale). Frames come from
// a pool of the target's size, so a conversion reuses a few buffers however
// long it runs, and a frame handed out is never written again while anyone
// holds it. One caller at a time.
class FrameJoin {
public:
    // The packed frame's size (both even) and layout; each eye gets half of it.
    FrameJoin(PixelFormat format, int width, int height, bool sideBySide);
    ~FrameJoin();
    FrameJoin(const FrameJoin&) = delete;
    FrameJoin& operator=(const FrameJoin&) = delete;

    // Whether frames of this format and target size can be joined here.
    static bool canJoin(PixelFormat format, int width, int height, bool sideBySide);

    PixelFormat format() const { return m_format; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool sideBySide() const { return m_sideBySide; }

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
