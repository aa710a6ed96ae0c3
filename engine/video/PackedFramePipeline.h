#pragma once

#include "movie/Asset.h"
#include "movie/AssetReader.h"
#include "movie/SegmentedVideoReader.h"
#include "media/Error.h"
#include "media/MediaTime.h"
#include "media/PixelBuffer.h"
#include "stage/YuvFrameJoin.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace lumo {

// The decode and compose stages of a two-view to packed conversion, each on
// its own threads: the two-view track decoded segment by segment in 4:2:0
// YCbCr, both eyes joined into packed frames in YCbCr, and the frames handed
// to the caller (the encoding thread) in presentation order through a short
// queue. Nothing waits on anything but a full or empty queue, so decoding,
// joining and encoding overlap, and memory stays the same however long the
// movie is.
class PackedFramePipeline {
public:
    struct Frame {
        PixelBufferRef picture;
        MediaTime presentationTime;
        MediaTime duration;
    };

    // Whether a conversion to a packed frame of this size and layout can go
    // this way (8-bit sources; an HDR source keeps the BGRA road).
    static bool canCompose(int width, int height, bool sideBySide);

    // `swapEyes` puts the right eye first (left or top).
    PackedFramePipeline(std::unique_ptr<SegmentedVideoReader> reader, int width, int height, bool sideBySide,
                        bool swapEyes);
    // Cancels and waits for every stage.
    ~PackedFramePipeline();
    PackedFramePipeline(const PackedFramePipeline&) = delete;
    PackedFramePipeline& operator=(const PackedFramePipeline&) = delete;

    // Starts decoding; false (status Failed, error set) when the movie cannot be read.
    bool start();
    // The next packed frame, waiting for it; nothing at the end, on a
    // failure or after a cancel (status says which).
    std::optional<Frame> next();
    // Stops every stage; next() returns nothing from now on.
    void cancel();

    AssetReader::Status status() const;
    std::optional<Error> error() const;
    const SegmentedVideoReader& reader() const { return *m_reader; }

private:
    void compose();

    std::unique_ptr<SegmentedVideoReader> m_reader;
    YuvFrameJoin m_join;
    const bool m_swapEyes;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Frame> m_frames;
    bool m_composed = false;
    bool m_cancelled = false;
    std::optional<Error> m_failure;  // the compose stage's own
    std::thread m_composer;
};

}  // namespace lumo
