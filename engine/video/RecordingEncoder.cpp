#include "video/RecordingEncoder.h"

#include "movie/MovieWriter.h"
#include "stage/MetalHandle.h"
#include "video/VideoEncode.h"

namespace lumo {

RecordingEncoder::RecordingEncoder(SerialQueue* queue)
    : m_stage(std::make_shared<MetalHandle>()),
      m_videoEncode(std::make_shared<VideoEncode>(m_stage)),
      m_ownQueue(queue ? nullptr : std::make_unique<SerialQueue>("com.LumoSpatialEngine.recordingQueue")),
      m_queue(queue ? *queue : *m_ownQueue) {}

RecordingEncoder::~RecordingEncoder() = default;

// The queued work holds the encoder and the stage themselves, not this
// object: what is queued still runs if the recording lets go first.

void RecordingEncoder::prepareEncodeWithSetting(std::shared_ptr<VideoSetting> setting) {
    m_queue.async([encoder = m_videoEncode, setting = std::move(setting)]() mutable {
        encoder->prepareEncode(std::move(setting));
    });
}

void RecordingEncoder::startEncode() {
    m_queue.async([encoder = m_videoEncode] { encoder->startEncode(); });
}

void RecordingEncoder::refreshMetalBuffer(uint32_t width1, uint32_t height1, uint32_t width2, uint32_t height2) {
    m_queue.async([stage = m_stage, width1, height1, width2, height2] {
        stage->refreshBuffer(int(width1), int(height1), int(width2), int(height2));
    });
}

void RecordingEncoder::encodeStereoWithLeftBuffer(SampleBufferRef leftBuffer, SampleBufferRef rightBuffer,
                                                  std::optional<CameraCalibrationData> depthCameraCalibration) {
    m_queue.async([encoder = m_videoEncode, leftBuffer = std::move(leftBuffer), rightBuffer = std::move(rightBuffer),
                   calibration = std::move(depthCameraCalibration)]() mutable {
        encoder->encodeMultiImageBuffer(std::move(leftBuffer), std::move(rightBuffer),
                                        calibration ? &*calibration : nullptr);
    });
}

void RecordingEncoder::encodeStereoVideoWithLeftBuffer(SampleBufferRef leftBuffer, SampleBufferRef rightBuffer) {
    m_queue.async([encoder = m_videoEncode, leftBuffer = std::move(leftBuffer),
                   rightBuffer = std::move(rightBuffer)]() mutable {
        encoder->encodeStereoVideoWithLeftBuffer(std::move(leftBuffer), std::move(rightBuffer));
    });
}

void RecordingEncoder::encodeStereoWithAudioBuffer(SampleBufferRef audioBuffer) {
    m_videoEncode->encodeAudioBuffer(std::move(audioBuffer));
}

void RecordingEncoder::finishEncodeWithCompletionHandler(ErrorCompletion completion) {
    m_queue.async([encoder = m_videoEncode, stage = m_stage, completion = std::move(completion)]() mutable {
        stage->initializeRenderPipelineState();
        // The completion comes on the writer's own thread, which must not be
        // the one to let go of the encoder (and its writer): it holds neither.
        encoder->finishEncodeWithCompletionHandler(std::move(completion));
    });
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

}  // namespace lumo
