#pragma once

#include "dispatch/SerialQueue.h"
#include "facade/VideoSetting.h"
#include "media/CameraCalibrationData.h"
#include "media/Error.h"
#include "media/SampleBuffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace lumo {

class MetalHandle;
class VideoEncode;

// One stereo recording's MV-HEVC encoder: a VideoEncode on a frame stage of
// its own, so that the recording shares no encoder, writer or work buffer
// with the engine's conversions, its player or another recording. Nothing
// another job does (a conversion's prepare, a screen's clean, a cancel)
// reaches it, and its own end cleans only what is its own.
//
// The operations are the facade's capture operations, queued in order on the
// recording's queue: the engine queue for a recording encoded as its frames
// come, or a queue of its own for a movie made from kept frames after the
// stop, which then runs beside whatever the engine queue is doing.
class RecordingEncoder {
public:
    using ErrorCompletion = std::function<void(std::optional<Error> error)>;

    // On `queue` (which must outlive the encoder), or on a queue of its own when null.
    explicit RecordingEncoder(SerialQueue* queue = nullptr);
    ~RecordingEncoder();
    RecordingEncoder(const RecordingEncoder&) = delete;
    RecordingEncoder& operator=(const RecordingEncoder&) = delete;

    SerialQueue& queue() const { return m_queue; }

    void prepareEncodeWithSetting(std::shared_ptr<VideoSetting> setting);
    void startEncode();
    void refreshMetalBuffer(uint32_t width1, uint32_t height1, uint32_t width2, uint32_t height2);
    void encodeStereoWithLeftBuffer(SampleBufferRef leftBuffer, SampleBufferRef rightBuffer,
                                    std::optional<CameraCalibrationData> depthCameraCalibration);
    void encodeStereoVideoWithLeftBuffer(SampleBufferRef leftBuffer, SampleBufferRef rightBuffer);
    // Runs on the caller's thread (the capture queue, or the build).
    void encodeStereoWithAudioBuffer(SampleBufferRef audioBuffer);
    // The completion receives the recording's outcome: nothing on success.
    // It runs on the writer's own thread, which must not be the one to let
    // go of this encoder.
    void finishEncodeWithCompletionHandler(ErrorCompletion completion);
    // Lets go of the work buffers of this recording's stage.
    void clean();
    // Makes the finish leave no movie and report `error` (unless something
    // went wrong before).
    void fail(Error error);

    // Whether the movie was opened and takes pairs.
    bool isEncoding() const;
    // Pairs in the movie so far.
    int64_t framesWritten() const;
    // Pairs the encoder could not encode (no memory for them, or an encoder
    // that stopped): the movie lacks them.
    int64_t failedFrames() const;

private:
    std::shared_ptr<MetalHandle> m_stage;
    std::shared_ptr<VideoEncode> m_videoEncode;
    std::unique_ptr<SerialQueue> m_ownQueue;
    SerialQueue& m_queue;
};

}  // namespace lumo
