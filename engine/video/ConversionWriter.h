#pragma once

#include "facade/VideoSetting.h"
#include "media/Error.h"
#include "media/SampleBuffer.h"
#include "movie/MovieWriter.h"
#include "movie/MovieWriterInput.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace lumo {

// The movie a conversion writes, as the two-view and the packed writer both
// keep it: the writer, the two inputs the converter feeds, whether samples
// are being taken, and the first reason the movie could not be made. Each
// writer's session builds on it with its own encoder.
struct ConversionWriter {
    using FinishCompletion = std::function<void(std::optional<Error> error)>;

    // What a finish does besides reporting.
    struct FinishSteps {
        std::function<void()> settled;  // first, whatever the outcome
        // Lets the encoder go once no frame can still be in it: not after a
        // cancel or a failure, where it goes with the session.
        std::function<void()> release;
        bool logFinishedWriting = false;  // "finishWritingWithCompletionHandler" when the writer closes
    };

    virtual ~ConversionWriter() = default;

    std::shared_ptr<VideoSetting> setting;
    std::shared_ptr<MovieWriter> writer;
    MovieWriterInputRef videoInput;
    MovieWriterInputRef audioInput;
    std::atomic<bool> isEncoding{false};  // started and taking samples

    void recordFailure(Error error);
    std::optional<Error> firstFailure();
    bool isWriting() const { return writer && writer->status() == MovieWriter::Status::Writing; }

    // Makes the writer for the setting's path; false (logged and recorded)
    // when it cannot be made.
    bool createWriter();
    // The setting's sound as the writer takes it.
    MovieAudioInputSettings audioSettings() const;
    // The audio input the converter feeds: it hands samples to the writer
    // while samples are being taken.
    static MovieWriterInputRef makeAudioInput(const std::weak_ptr<ConversionWriter>& self);
    // Appends a sound sample, waiting about a second at most for the input
    // to take it (logged when it does not).
    void appendAudioWaiting(const SampleBuffer& audioBuffer);
    // Ends the movie and tells `completion` how it went: nothing when it is
    // written, 988 when it was cancelled, 979 when the writer failed, 984 when
    // writing never started (the writer is then cancelled, and the error has
    // the kind of the first failure).
    void finish(FinishCompletion completion, FinishSteps steps);

private:
    std::mutex m_failureMutex;
    std::optional<Error> m_failure;
};

// 979, keeping what kind of failure it was (a full disk among them).
Error writerFailedError(const std::optional<Error>& cause);
// 984 for a writer that never started, with the kind of its cause.
Error notRunningError(const std::optional<Error>& cause);

}  // namespace lumo
