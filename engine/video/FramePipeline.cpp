/*
 * Runs a composer thread that pulls decoded samples from the reader, rebuilds them through
 * m_compose and queues the frames for next(). One mutex guards the queue, the flags and the
 * failure, and one condition variable serves both the waiting producer and the waiting consumer.
 * start() must come before next(), which otherwise waits until a cancel.
 */
#include "video/FramePipeline.h"

namespace lumo {

namespace {

// With three frames queued, a fourth waits in the composer's hands until next() takes one.
constexpr size_t kFramesAhead = 3;

}  // namespace

FramePipeline::FramePipeline(std::unique_ptr<SegmentedVideoReader> reader, Compose compose)
    : m_reader(std::move(reader)), m_compose(std::move(compose)) {}

FramePipeline::~FramePipeline() {
    cancel();
    // The thread uses the reader and the queue, so it must end before they are destroyed. It is
    // not joinable when start() failed or was not called.
    if (m_composer.joinable())
        m_composer.join();
}

bool FramePipeline::start() {
    if (!m_reader->startReading()) {
        std::lock_guard lock(m_mutex);
        // Without this, next() would wait for a thread that was never launched.
        m_composed = true;
        return false;
    }
    // Call start() once only: assigning over a thread that is still joinable terminates the
    // program.
    m_composer = std::thread([this] { compose(); });
    return true;
}

void FramePipeline::compose() {
    for (;;) {
        auto sample = m_reader->copyNextSampleBuffer();
        if (!sample)
            break;
        if (!sample->sampleBuffer)
            continue;
        std::optional<Frame> frame;
        if (lumo::Status composed = m_compose(*sample, frame); !composed.ok()) {
            {
                // The failure is stored before the reader is cancelled, so status() reports Failed
                // and not the state the cancel leaves in the reader.
                std::lock_guard lock(m_mutex);
                m_failure = composed.error();
            }
            m_reader->cancelReading();
            break;
        }
        if (!frame)
            continue;
        const SampleTiming& timing = sample->sampleBuffer->timing();
        frame->presentationTime = timing.presentationTimeStamp;
        frame->duration = timing.duration;
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_cancelled || m_frames.size() < kFramesAhead; });
        // Leaving the loop body destroys this lock, so the block after the loop can take the mutex
        // again.
        if (m_cancelled)
            break;
        m_frames.push_back(std::move(*frame));
        m_changed.notify_all();
    }
    {
        std::lock_guard lock(m_mutex);
        m_composed = true;
    }
    m_changed.notify_all();
}

std::optional<FramePipeline::Frame> FramePipeline::next() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_cancelled || !m_frames.empty() || m_composed; });
    // Frames queued before the end or a compose failure are still handed out: with two left,
    // next() returns both and then nothing.
    if (m_cancelled || m_frames.empty())
        return std::nullopt;
    Frame frame = std::move(m_frames.front());
    m_frames.pop_front();
    lock.unlock();
    m_changed.notify_all();
    return frame;
}

void FramePipeline::cancel() {
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        m_frames.clear();
    }
    m_reader->cancelReading();
    m_changed.notify_all();
}

AssetReader::Status FramePipeline::status() const {
    {
        std::lock_guard lock(m_mutex);
        if (m_failure)
            return AssetReader::Status::Failed;
    }
    return m_reader->status();
}

std::optional<Error> FramePipeline::error() const {
    {
        std::lock_guard lock(m_mutex);
        if (m_failure)
            return m_failure;
    }
    return m_reader->error();
}

}  // namespace lumo
