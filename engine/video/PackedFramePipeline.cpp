/*
 * Joins the two eyes of each decoded sample on a composer thread and passes the packed frames to a
 * consumer through a bounded queue. start() launches the thread, next() takes frames off the
 * queue, and both sides sleep on one condition variable until there is room, a frame, the end or a
 * cancel. The mutex guards the queue, the flags and the join failure; decoding and joining run
 * outside it.
 */
#include "video/PackedFramePipeline.h"

namespace lumo {

namespace {

constexpr size_t kFramesAhead = 3;

const TaggedBuffer* bufferForEye(const TaggedBufferGroup& group, StereoView eye) {
    for (const TaggedBuffer& tagged : group)
        if (tagged.eye == eye && tagged.buffer)
            return &tagged;
    return nullptr;
}

}  // namespace

bool PackedFramePipeline::canCompose(int width, int height, bool sideBySide) {
    return YuvFrameJoin::canJoin(PixelFormat::YUV420BiPlanar8, width, height, sideBySide);
}

PackedFramePipeline::PackedFramePipeline(std::unique_ptr<SegmentedVideoReader> reader, int width, int height,
                                         bool sideBySide, bool swapEyes)
    : m_reader(std::move(reader)), m_join(PixelFormat::YUV420BiPlanar8, width, height, sideBySide),
      m_swapEyes(swapEyes) {}

PackedFramePipeline::~PackedFramePipeline() {
    // The cancel must come first: a composer asleep on a full queue would otherwise never end, and
    // the join would hang.
    cancel();
    if (m_composer.joinable())
        m_composer.join();
}

bool PackedFramePipeline::start() {
    if (!m_reader->startReading()) {
        // No composer will run to set this flag, so without it next() would wait forever.
        std::lock_guard lock(m_mutex);
        m_composed = true;
        return false;
    }
    m_composer = std::thread([this] { compose(); });
    return true;
}

void PackedFramePipeline::compose() {
    for (;;) {
        auto sample = m_reader->copyNextSampleBuffer();
        if (!sample)
            break;
        const TaggedBuffer* left = bufferForEye(sample->taggedBufferGroup, StereoView::Left);
        const TaggedBuffer* right = bufferForEye(sample->taggedBufferGroup, StereoView::Right);
        if (!left || !right || !sample->sampleBuffer)
            continue;  // a frame without both eyes is no stereo frame
        const PixelBuffer& first = m_swapEyes ? *right->buffer : *left->buffer;
        const PixelBuffer& second = m_swapEyes ? *left->buffer : *right->buffer;
        PixelBufferRef joined = m_join.join(first, second);
        if (!joined) {
            std::lock_guard lock(m_mutex);
            m_failure = Error::make(ErrorKind::Internal, "Cannot join the eyes of a frame");
            break;
        }
        const SampleTiming& timing = sample->sampleBuffer->timing();
        std::unique_lock lock(m_mutex);
        // The joined frame is already in hand here, so with three queued a fourth picture waits in
        // memory.
        m_changed.wait(lock, [&] { return m_cancelled || m_frames.size() < kFramesAhead; });
        if (m_cancelled)
            break;
        m_frames.push_back(Frame{std::move(joined), timing.presentationTimeStamp, timing.duration});
        m_changed.notify_all();
    }
    {
        std::lock_guard lock(m_mutex);
        m_composed = true;
    }
    m_changed.notify_all();
}

std::optional<PackedFramePipeline::Frame> PackedFramePipeline::next() {
    std::unique_lock lock(m_mutex);
    // Frames queued before the end or a join failure are still handed out; nullopt comes once the
    // queue is empty.
    m_changed.wait(lock, [&] { return m_cancelled || !m_frames.empty() || m_composed; });
    if (m_cancelled || m_frames.empty())
        return std::nullopt;
    Frame frame = std::move(m_frames.front());
    m_frames.pop_front();
    lock.unlock();
    m_changed.notify_all();
    return frame;
}

void PackedFramePipeline::cancel() {
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        m_frames.clear();
    }
    m_reader->cancelReading();
    m_changed.notify_all();
}

AssetReader::Status PackedFramePipeline::status() const {
    {
        std::lock_guard lock(m_mutex);
        // A join failure is unknown to the reader, so it is looked at before the reader's own
        // status.
        if (m_failure)
            return AssetReader::Status::Failed;
    }
    return m_reader->status();
}

std::optional<Error> PackedFramePipeline::error() const {
    {
        std::lock_guard lock(m_mutex);
        if (m_failure)
            return m_failure;
    }
    return m_reader->error();
}

}  // namespace lumo
