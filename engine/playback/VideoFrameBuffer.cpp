/*
 * Sorts the frames again on every insert, so taking the earliest is just removing the front;
 * nothing here locks, so callers must serialise access.
 */
#include "playback/VideoFrameBuffer.h"

#include <algorithm>

namespace lumo {

namespace {

MediaTime sortTime(const std::shared_ptr<VideoFrame>& frame) {
    if (!frame || !frame->presentationTimeStamp.isValid())
        return MediaTime::zero();
    return frame->presentationTimeStamp;
}

}  // namespace

void VideoFrameBuffer::enqueueFrame(std::shared_ptr<VideoFrame> frame) {
    frames.push_back(std::move(frame));
    // The sort is stable, so frames with equal times leave in arrival order; null entries count as
    // time zero too.
    std::stable_sort(frames.begin(), frames.end(),
                     [](const auto& a, const auto& b) { return sortTime(a) < sortTime(b); });
}

std::shared_ptr<VideoFrame> VideoFrameBuffer::dequeueFrame() {
    if (frames.empty())
        return nullptr;
    std::shared_ptr<VideoFrame> first = std::move(frames.front());
    frames.erase(frames.begin());
    return first;
}

}  // namespace lumo
