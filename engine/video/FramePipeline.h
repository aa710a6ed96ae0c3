#pragma once

#include "movie/AssetReader.h"
#include "movie/SegmentedVideoReader.h"
#include "media/Error.h"
#include "media/MediaTime.h"
#include "media/PixelBuffer.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace lumo {

// The decode and compose stages of a conversion, each on threads of its
// own: the source track decoded segment by segment, each decoded sample
// rebuilt for the target layout (eyes joined into a packed frame, or cut out
// of one), and the rebuilt frames handed to the caller, the encoding thread,
// in presentation order through a short queue. Nothing waits on anything but
// a full or empty queue, so decoding, composing and encoding overlap, and
// memory stays the same however long the movie is.
class FramePipeline {
public:
    // A rebuilt frame: a packed picture (second empty), or two eye pictures.
    struct Frame {
        PixelBufferRef first;
        PixelBufferRef second;
        MediaTime presentationTime;
        MediaTime duration;
    };
    // Rebuilds one decoded sample; leaves `frame` empty to skip the sample
    // (one without both eyes), fails to stop the conversion.
    using Compose = std::function<lumo::Status(const AssetReaderSample& sample, std::optional<Frame>& frame)>;

    FramePipeline(std::unique_ptr<SegmentedVideoReader> reader, Compose compose);
    // Cancels and waits for every stage.
    ~FramePipeline();
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    // Starts decoding; false (status Failed, error set) when the movie cannot be read.
    bool start();
    // The next frame, waiting for it; nothing at the end, on a failure or
    // after a cancel (status says which).
    std::optional<Frame> next();
    // Stops every stage; next() returns nothing from now on.
    void cancel();

    AssetReader::Status status() const;
    std::optional<Error> error() const;

private:
    void compose();

    std::unique_ptr<SegmentedVideoReader> m_reader;
    Compose m_compose;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Frame> m_frames;
    bool m_composed = false;
    bool m_cancelled = false;
    std::optional<Error> m_failure;  // the compose stage's own
    std::thread m_composer;
};

}  // namespace lumo
