#pragma once

#include "media/SampleBuffer.h"

#include <QImage>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace lumo {

// A layer that shows timed frames: producers enqueue frames from any thread,
// the renderer takes them on its own. It holds at most kMaxQueuedFrames
// frames waiting to be shown; while full it is not ready for more media
// data, and a producer that enqueues anyway pushes out the oldest.
class SampleBufferDisplayLayer {
public:
    static constexpr int kMaxQueuedFrames = 2;
    enum class VideoGravity { resize, resizeAspect, resizeAspectFill };

    SampleBufferDisplayLayer() = default;
    virtual ~SampleBufferDisplayLayer() = default;
    SampleBufferDisplayLayer(const SampleBufferDisplayLayer&) = delete;
    SampleBufferDisplayLayer& operator=(const SampleBufferDisplayLayer&) = delete;

    // Any thread.
    void enqueue(SampleBufferRef sampleBuffer);
    bool isReadyForMoreMediaData() const;
    // Drops the frames waiting and the one shown.
    void flush();
    bool wantsExtendedDynamicRangeContent() const { return m_wantsExtendedDynamicRangeContent.load(); }
    void setWantsExtendedDynamicRangeContent(bool value) { m_wantsExtendedDynamicRangeContent = value; }
    VideoGravity videoGravity() const { return m_videoGravity.load(); }
    void setVideoGravity(VideoGravity gravity) { m_videoGravity = gravity; }
    // Called (on the enqueuing thread) after each enqueue; the renderer
    // schedules its drawing from here.
    void setFrameAvailableHandler(std::function<void()> handler);

    // The renderer: the oldest waiting frame (it becomes the shown one), or
    // nothing when none waits.
    SampleBufferRef takeFrame();
    SampleBufferRef shownFrame() const;
    int64_t enqueuedFrameCount() const { return m_enqueued.load(); }
    int64_t shownFrameCount() const { return m_shownFrames.load(); }

    // A frame's picture for the screen (BGRA, 420v or x420 in; RGB32 out).
    static QImage toImage(const SampleBufferRef& sampleBuffer);

private:
    mutable std::mutex m_mutex;
    std::deque<SampleBufferRef> m_queue;
    SampleBufferRef m_shown;
    std::function<void()> m_frameAvailable;
    std::atomic<bool> m_wantsExtendedDynamicRangeContent{false};
    std::atomic<VideoGravity> m_videoGravity{VideoGravity::resizeAspect};
    std::atomic<int64_t> m_enqueued{0};
    std::atomic<int64_t> m_shownFrames{0};
};

}  // namespace lumo
