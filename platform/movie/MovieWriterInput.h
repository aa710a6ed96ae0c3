#pragma once

#include "movie/Asset.h"
#include "media/SampleBuffer.h"
#include "dispatch/SerialQueue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace lumo {

// One input (the video or the audio track) of a movie being written, as the
// producer feeding it sees it: whether it takes more now, a pull block run
// on the producer's queue while it does, and the end of its samples. The
// writer that owns the input says what "ready", "append" and "finished"
// mean for it.
class MovieWriterInput : public std::enable_shared_from_this<MovieWriterInput> {
public:
    struct Hooks {
        std::function<bool()> isReady;                     // the writer takes samples now
        std::function<bool(const SampleBuffer&)> append;   // hands one sample to the writer
        std::function<void()> markFinished;                // no more samples for this track
    };

    static std::shared_ptr<MovieWriterInput> make(MediaType mediaType, Hooks hooks);

    MediaType mediaType() const { return m_mediaType; }

    // The writer takes samples now and the input has not been marked finished.
    bool isReadyForMoreMediaData() const;
    // False when the input is not ready or the writer refused the sample.
    bool appendSampleBuffer(const SampleBuffer& sample);
    // The input's last sample has been given; only the first call counts.
    void markAsFinished();
    bool isFinished() const { return m_finished; }

    // Runs `block` on `queue`, and again each time it returns with the
    // input still ready; forgets it (and what it holds) once the input is
    // finished or the writer stops taking samples. The block is expected to
    // append while the input is ready. The queue must outlive the request
    // (its owner destroys it only after the input stopped, never from the
    // queue itself).
    void requestMediaDataWhenReadyOnQueue(SerialQueue& queue, std::function<void()> block);

private:
    MovieWriterInput(MediaType mediaType, Hooks hooks);
    void runRequest(SerialQueue& queue, std::function<void()> block);

    const MediaType m_mediaType;
    const Hooks m_hooks;
    std::atomic<bool> m_finished{false};
};

using MovieWriterInputRef = std::shared_ptr<MovieWriterInput>;

}  // namespace lumo
