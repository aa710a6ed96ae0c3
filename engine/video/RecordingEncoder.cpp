#include "video/RecordingEncoder.h"

#include "media/Log.h"
#include "movie/MovieWriter.h"
#include "stage/MetalHandle.h"
#include "video/VideoEncode.h"

#include <exception>
#include <mutex>
#include <string>

namespace lumo {

namespace {

// A step of the recording that could not get memory or a thread.
Error outOfResources(const char* step, const std::exception& exception) {
    return Error::make(ErrorKind::NoSpace, std::string("not enough memory to ") + step + " (" + exception.what() + ")");
}

// The finish's completion, called once whichever way the finish ends.
class FinishOnce {
public:
    explicit FinishOnce(RecordingEncoder::ErrorCompletion completion) : m_completion(std::move(completion)) {}
    void operator()(std::optional<Error> error) {
        RecordingEncoder::ErrorCompletion completion;
        {
            std::lock_guard lock(m_mutex);
            completion = std::move(m_completion);
            m_completion = nullptr;
        }
        if (completion)
            completion(std::move(error));
    }

private:
    std::mutex m_mutex;
    RecordingEncoder::ErrorCompletion m_completion;
};

}  // namespace

RecordingEncoder::RecordingEncoder(SerialQueue* queue)
    : m_stage(std::make_shared<MetalHandle>()),
      m_videoEncode(std::make_shared<VideoEncode>(m_stage)),
      m_ownQueue(queue ? nullptr : std::make_unique<SerialQueue>("com.LumoSpatialEngine.recordingQueue")),
      m_queue(queue ? *queue : *m_ownQueue) {}

RecordingEncoder::~RecordingEncoder() = default;

// The queued work holds the encoder and the stage themselves, not this
// object: what is queued still runs if the recording lets go first. Nothing
// may leave the queue by an exception: a step that finds no memory (or no
// thread) fails the movie, a pair that finds none is a pair the encoder
// could not encode.

void RecordingEncoder::prepareEncodeWithSetting(std::shared_ptr<VideoSetting> setting) {
    m_queue.async([encoder = m_videoEncode, setting = std::move(setting)]() mutable {
        try {
            encoder->prepareEncode(std::move(setting));
        } catch (const std::exception& exception) {
            encoder->recordFailure(outOfResources("prepare the encoder", exception));
        }
    });
}

void RecordingEncoder::startEncode() {
    m_queue.async([encoder = m_videoEncode] {
        try {
            encoder->startEncode();
        } catch (const std::exception& exception) {
            encoder->recordFailure(outOfResources("open the movie", exception));
        }
    });
}

void RecordingEncoder::refreshMetalBuffer(uint32_t width1, uint32_t height1, uint32_t width2, uint32_t height2) {
    m_queue.async([encoder = m_videoEncode, stage = m_stage, width1, height1, width2, height2] {
        try {
            stage->refreshBuffer(int(width1), int(height1), int(width2), int(height2));
        } catch (const std::exception& exception) {
            encoder->recordFailure(outOfResources("size the frame stage", exception));
        }
    });
}

void RecordingEncoder::encodeStereoWithLeftBuffer(SampleBufferRef leftBuffer, SampleBufferRef rightBuffer,
                                                  std::optional<CameraCalibrationData> depthCameraCalibration) {
    m_queue.async([encoder = m_videoEncode, leftBuffer = std::move(leftBuffer), rightBuffer = std::move(rightBuffer),
                   calibration = std::move(depthCameraCalibration)]() mutable {
        try {
            encoder->encodeMultiImageBuffer(std::move(leftBuffer), std::move(rightBuffer),
                                            calibration ? &*calibration : nullptr);
        } catch (const std::exception& exception) {
            logLine("Stereo recording: a pair found no memory: %s", exception.what());
            encoder->countFailedFrame();
        }
    });
}

void RecordingEncoder::encodeStereoVideoWithLeftBuffer(SampleBufferRef leftBuffer, SampleBufferRef rightBuffer) {
    m_queue.async([encoder = m_videoEncode, leftBuffer = std::move(leftBuffer),
                   rightBuffer = std::move(rightBuffer)]() mutable {
        try {
            encoder->encodeStereoVideoWithLeftBuffer(std::move(leftBuffer), std::move(rightBuffer));
        } catch (const std::exception& exception) {
            logLine("Stereo recording: a pair found no memory: %s", exception.what());
            encoder->countFailedFrame();
        }
    });
}

void RecordingEncoder::encodeStereoWithAudioBuffer(SampleBufferRef audioBuffer) {
    m_videoEncode->encodeAudioBuffer(std::move(audioBuffer));
}

void RecordingEncoder::finishEncodeWithCompletionHandler(ErrorCompletion completion) {
    auto once = std::make_shared<FinishOnce>(std::move(completion));
    m_queue.async([encoder = m_videoEncode, stage = m_stage, once] {
        try {
            stage->initializeRenderPipelineState();
            // The completion comes on the writer's own thread, which must not be
            // the one to let go of the encoder (and its writer): it holds neither.
            encoder->finishEncodeWithCompletionHandler([once](std::optional<Error> error) { (*once)(std::move(error)); });
        } catch (const std::exception& exception) {
            (*once)(outOfResources("finish the movie", exception));
        }
    });
}

void RecordingEncoder::fail(Error error) {
    m_videoEncode->recordFailure(std::move(error));
}

void RecordingEncoder::clean() {
    m_stage->cleanBuffer();
}

bool RecordingEncoder::isEncoding() const {
    return m_videoEncode->isEncoding();
}

int64_t RecordingEncoder::framesWritten() const {
    const auto writer = m_videoEncode->assetWriter();
    return writer ? writer->videoSampleCount() : 0;
}

int64_t RecordingEncoder::failedFrames() const {
    return m_videoEncode->failedFrameCount();
}

}  // namespace lumo
