/*
 * Makes the movie writer, builds the audio input that feeds it, appends sound with a bounded wait
 * and closes the file. The writer has to be made before the audio input's hooks run, and finish
 * comes last, choosing its path from the writer's status at that moment. Failures are kept under
 * m_failureMutex, and finish takes the error kind from the first one when writing never began. The
 * completion is called after the settled step on every path.
 */
#include "video/ConversionWriter.h"

#include "facade/SpatialEngineError.h"
#include "media/Log.h"
#include "video/VideoEncode.h"

#include <chrono>
#include <thread>

namespace lumo {

namespace {

constexpr auto kInputWaitStep = std::chrono::milliseconds(1);
// sleep_for sleeps for at least its step, so 1000 steps of 1 ms can take longer than a second.
constexpr int kInputWaitSteps = 1000;  // about one second

}  // namespace

Error writerFailedError(const std::optional<Error>& cause) {
    Error error = spatialEngineError(SpatialEngineErrorCode::writerFailed);
    // Only a full disk or an I/O failure passes its kind on. A NoSpace cause gives writerFailed
    // with kind NoSpace, while an Unsupported cause leaves the kind that spatialEngineError chose.
    if (cause && (cause->kind == ErrorKind::NoSpace || cause->kind == ErrorKind::Io))
        error.kind = cause->kind;
    return error;
}

Error notRunningError(const std::optional<Error>& cause) {
    Error error = spatialEngineError(SpatialEngineErrorCode::encoderNotRunning);
    if (cause)
        error.kind = cause->kind;
    return error;
}

void ConversionWriter::recordFailure(Error error) {
    std::lock_guard lock(m_failureMutex);
    // The first failure wins; a later one is dropped.
    if (!m_failure)
        m_failure = std::move(error);
}

std::optional<Error> ConversionWriter::firstFailure() {
    std::lock_guard lock(m_failureMutex);
    return m_failure;
}

bool ConversionWriter::createWriter() {
    auto created = MovieWriter::create(setting->path, VideoEncode::movieFileTypeForPath(setting->path));
    if (!created.ok()) {
        logLine("Error creating asset writer: %s", created.error().description.c_str());
        recordFailure(created.error());
        return false;
    }
    writer = std::move(created.value());
    return true;
}

MovieAudioInputSettings ConversionWriter::audioSettings() const {
    MovieAudioInputSettings audio;
    audio.formatID = uint32_t(setting->audioFormatID);
    audio.numberOfChannels = setting->numberOfChannels;
    audio.sampleRate = setting->audioSampleRate;
    audio.bitRate = setting->audioBitRate;
    return audio;
}

MovieWriterInputRef ConversionWriter::makeAudioInput(const std::weak_ptr<ConversionWriter>& self) {
    // The session owns the input and the input holds these hooks, so capturing the session
    // strongly would form a cycle that is never freed. The hooks use the writer without a null
    // test, so it must exist before they run.
    MovieWriterInput::Hooks hooks;
    hooks.isReady = [self] {
        auto current = self.lock();
        return current && current->isEncoding && current->writer->isReadyForMoreAudio();
    };
    hooks.append = [self](const SampleBuffer& sample) {
        auto current = self.lock();
        return current && current->isEncoding && current->writer->appendAudio(sample);
    };
    hooks.markFinished = [self] {
        if (auto current = self.lock())
            current->writer->markAudioFinished();
    };
    return MovieWriterInput::make(MediaType::Audio, std::move(hooks));
}

void ConversionWriter::appendAudioWaiting(const SampleBuffer& audioBuffer) {
    if (!audioInput)
        return;
    for (int step = 0; step < kInputWaitSteps && !audioInput->isReadyForMoreMediaData(); ++step)
        std::this_thread::sleep_for(kInputWaitStep);
    // The loop ends either because the input is ready or because the steps ran out, so readiness
    // is asked once more to tell the two apart.
    if (audioInput->isReadyForMoreMediaData()) {
        audioInput->appendSampleBuffer(audioBuffer);
    } else {
        const auto error = writer ? writer->error() : std::nullopt;
        logLine("readyForMoreMediaData error:%s", error ? error->description.c_str() : "(null)");
    }
}

void ConversionWriter::finish(FinishCompletion completion, FinishSteps steps) {
    auto run = [](const std::function<void()>& step) {
        if (step)
            step();
    };
    const std::shared_ptr<MovieWriter> current = writer;
    // Having no writer at all is handled like a writer that never started.
    switch (current ? current->status() : MovieWriter::Status::Unknown) {
    case MovieWriter::Status::Cancelled:
        run(steps.settled);
        completion(spatialEngineError(SpatialEngineErrorCode::cancelled));
        return;
    case MovieWriter::Status::Failed:
        run(steps.settled);
        completion(writerFailedError(current->error()));
        return;
    case MovieWriter::Status::Unknown:
        // Writing never started: nothing was written and nothing will be.
        run(steps.settled);
        run(steps.release);
        if (current)
            current->cancelWriting();
        completion(notRunningError(firstFailure()));
        return;
    case MovieWriter::Status::Completed:
        run(steps.settled);
        run(steps.release);
        completion(std::nullopt);
        return;
    case MovieWriter::Status::Writing:
        break;
    }
    MovieWriter* rawWriter = current.get();
    // The handler holds the writer by plain pointer and does not own it, so the writer must live
    // until the handler has run. It reads the status again because closing the file can itself end
    // in failure or cancellation.
    current->finishWriting([rawWriter, steps = std::move(steps), completion = std::move(completion), run] {
        if (steps.logFinishedWriting)
            logLine("finishWritingWithCompletionHandler");
        run(steps.settled);
        run(steps.release);
        switch (rawWriter->status()) {
        case MovieWriter::Status::Completed:
            completion(std::nullopt);
            break;
        case MovieWriter::Status::Cancelled:
            completion(spatialEngineError(SpatialEngineErrorCode::cancelled));
            break;
        default:
            completion(writerFailedError(rawWriter->error()));
            break;
        }
    });
}

}  // namespace lumo
