#pragma once

#include "media/Error.h"
#include "media/PixelBuffer.h"

#include <chrono>
#include <functional>
#include <memory>

namespace lumo {

// A pool of same-sized pixel buffers. A buffer handed out is an ordinary
// PixelBufferRef; when its last reference goes it returns to the pool for
// reuse (or is freed, when the pool is gone). Buffers idle for longer than
// the maximum age are released, but the minimum count is always kept.
// Safe to use from several threads.
class PixelBufferPool {
public:
    struct Attributes {
        PixelFormat pixelFormat = PixelFormat::Unset;
        int width = 0;
        int height = 0;
        ColorPrimaries colorPrimaries = ColorPrimaries::Unset;
        TransferFunction transferFunction = TransferFunction::Unset;
        YCbCrMatrix yCbCrMatrix = YCbCrMatrix::Unset;
        int minimumBufferCount = 3;
        std::chrono::milliseconds maximumBufferAge{1000};
        // How a buffer the pool makes starts (PixelBuffer::Fill): unfilled
        // only for users that paint every pixel of each buffer they take.
        PixelBuffer::Fill fill = PixelBuffer::Fill::black;
    };

    // Fails with InvalidInput when no buffer of that format and size can exist.
    static Result<std::shared_ptr<PixelBufferPool>> create(const Attributes& attributes);
    ~PixelBufferPool();

    PixelBufferPool(const PixelBufferPool&) = delete;
    PixelBufferPool& operator=(const PixelBufferPool&) = delete;

    const Attributes& attributes() const;

    // A buffer of the pool's format and size carrying the pool's colour tags
    // and no other attachments. Its pixels are whatever the last user left.
    Result<PixelBufferRef> createPixelBuffer();

    // Buffers waiting for reuse, and buffers handed out and still referenced.
    int freeBufferCount() const;
    int inUseBufferCount() const;

    // Releases the waiting buffers beyond the minimum count now.
    void flush();

    // Makes buffers until the pool holds `count` (handed out and waiting),
    // each touched whole once, and keeps at least that many from now on: a
    // user that will hold up to `count` at once then never waits for a
    // buffer to be made, nor for one let go of while idle. Fails with
    // NoSpace, keeping those made, when the memory runs out, and with
    // Cancelled once `stopped` (when given, asked between buffers) says so.
    Status growTo(int count, const std::function<bool()>& stopped = {});
    // The count kept however long the buffers wait; those beyond it go once
    // they have waited the maximum age.
    void setMinimumBufferCount(int count);
    // Buffers made since the pool was, the first included.
    int buffersMade() const;

private:
    struct State;
    struct Lease;
    explicit PixelBufferPool(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

using PixelBufferPoolRef = std::shared_ptr<PixelBufferPool>;

}  // namespace lumo
