#pragma once

#include "media/MediaTime.h"
#include "media/PixelBuffer.h"

#include <memory>
#include <optional>
#include <vector>

namespace lumo {

// One decoded frame and its time.
struct VideoFrame {
    PixelBufferRef pixelBuffer;
    MediaTime presentationTimeStamp = MediaTime::invalid();
};

// Decoded frames kept in presentation order.
class VideoFrameBuffer {
public:
    VideoFrameBuffer() { frames.reserve(5); }

    // Adds a frame and keeps the frames sorted by time (a frame without a
    // valid time counts as time zero).
    void enqueueFrame(std::shared_ptr<VideoFrame> frame);
    // The earliest frame, or nullptr when empty.
    std::shared_ptr<VideoFrame> dequeueFrame();

    std::vector<std::shared_ptr<VideoFrame>> frames;
};

}  // namespace lumo
