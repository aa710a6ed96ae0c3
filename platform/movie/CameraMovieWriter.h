#pragma once

#include "media/Error.h"
#include "media/MediaTime.h"
#include "media/PixelBuffer.h"
#include "media/SampleBuffer.h"
#include "movie/Asset.h"
#include "movie/MovieWriter.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumo {

class SerialQueue;
class VideoCompressor;

// How a camera movie's HEVC track is compressed.
struct CameraMovieVideoSettings {
    int width = 0;
    int height = 0;
    int framesPerSecond = 30;
    int64_t averageBitRate = 0;    // bits per second; 0: constant quality
    std::string preset = "ultrafast";
    // Time-lapse: every frame a key frame (no reordering in any case).
    bool keyFramesOnly = false;

    // What the camera recommends for a live recording of this size and rate:
    // the bit rate grows with the picture and with 60 frames a second.
    static CameraMovieVideoSettings recommended(int width, int height, int framesPerSecond);
    // Time-lapse: the same size, key frames only, no bit rate of its own.
    static CameraMovieVideoSettings timeLapse(int width, int height);
};

// A plain 2D camera movie on FFmpeg: QuickTime, HEVC from libx265, AAC when
// given audio settings, the track turned for display by a transform.
//
// Every call on the encoder and the movie runs on the writer's own serial
// queue, in the order of the calls; the public calls only queue the work, so
// any thread may make them. Frames waiting for the queue are bounded: a
// frame that does not fit is refused (appendVideo returns false) and the
// caller counts it. A writer that fails, is cancelled or never got a frame
// leaves no file behind.
class CameraMovieWriter {
public:
    enum class Status { Ready = 0, Writing, Completed, Failed, Cancelled };
    struct Outcome {
        Status status = Status::Ready;
        std::optional<Error> error;
        int64_t framesWritten = 0;
        std::string path;
    };
    using FinishCompletion = std::function<void(const Outcome& outcome)>;

    static constexpr int kDefaultMaxPendingFrames = 8;

    // Opens the encoder and the movie (header written to a temporary file
    // beside `path`). Fails with Io for a folder that is missing or not
    // writable, InvalidInput for bad sizes, Codec when the encoder refuses.
    static Result<std::unique_ptr<CameraMovieWriter>> create(const std::string& path,
                                                              const CameraMovieVideoSettings& video,
                                                              std::optional<MovieAudioInputSettings> audio,
                                                              const AffineTransform& transform,
                                                              int maxPendingFrames = kDefaultMaxPendingFrames);
    ~CameraMovieWriter();  // cancels an unfinished movie, then waits for the queue
    CameraMovieWriter(const CameraMovieWriter&) = delete;
    CameraMovieWriter& operator=(const CameraMovieWriter&) = delete;

    const std::string& path() const { return m_path; }
    // Sample times count from `sourceTime` (the first frame's, or zero for
    // a time-lapse stamped from zero). Once; before it frames are refused.
    void startSession(MediaTime sourceTime);
    bool hasStartedSession() const { return m_sessionStarted.load(); }
    // Queues one frame at `presentationTime`. False when the writer has
    // failed or finished, before the session, or when the pending frames
    // are at their bound: the frame is not written.
    bool appendVideo(PixelBufferRef frame, MediaTime presentationTime);
    // Queues PCM audio (dropped without an audio track or before the session).
    bool appendAudio(SampleBufferRef pcm);
    int pendingFrames() const { return m_pendingFrames.load(); }
    int64_t framesWritten() const { return m_framesWritten.load(); }
    // Drains the encoder and closes the movie. The completion runs once, on
    // the writer queue; a movie without a single frame is removed and
    // reported as Cancelled with "nothing recorded".
    void finishWriting(FinishCompletion completion);
    // Stops and removes what was written.
    void cancelWriting();
    Status status() const { return m_status.load(); }

    // Clockwise display rotation (0, 90, 180 or 270) of a track transform.
    static double rotationDegrees(const AffineTransform& transform);

private:
    CameraMovieWriter(std::string path, int maxPendingFrames);
    void fail(Error error);  // on the writer queue
    bool writeSamples(const Result<std::vector<SampleBufferRef>>& samples);

    const std::string m_path;
    const int m_maxPendingFrames;
    std::unique_ptr<VideoCompressor> m_compressor;  // writer queue only
    std::shared_ptr<MovieWriter> m_movie;
    std::optional<Error> m_error;  // writer queue only
    std::atomic<Status> m_status{Status::Ready};
    std::atomic<bool> m_sessionStarted{false};
    std::atomic<bool> m_finishRequested{false};
    std::atomic<int> m_pendingFrames{0};
    std::atomic<int64_t> m_framesWritten{0};
    bool m_hasAudio = false;
    std::unique_ptr<SerialQueue> m_queue;  // last: destroyed first, after its work
};

}  // namespace lumo
