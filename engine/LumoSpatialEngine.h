#pragma once

#include "CameraCalibrationData.h"
#include "Error.h"
#include "Geometry.h"
#include "OperationQueue.h"
#include "SampleBuffer.h"
#include "SerialQueue.h"
#include "VideoSetting.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace lumo {

class MetalHandle;
class VideoEncode;

// The single entry of the stereo media engine. Almost every operation hops
// to the engine queue "com.LumoSpatialEngine.dataQueue" and forwards to the
// worker that does the job; the engine runs one job at a time.
class LumoSpatialEngine {
public:
    using ErrorCompletion = std::function<void(std::optional<Error> error)>;
    using BufferPairCompletion = std::function<void(PixelBufferRef first, PixelBufferRef second)>;

    struct Offset {
        uint64_t x = 0;
        uint64_t y = 0;
    };

    static LumoSpatialEngine& shared();

    bool isRuning() const { return m_isRuning; }
    bool isStereoVideoEncodeSupported() const { return m_isStereoVideoEncodeSupported; }
    bool isStereoVideoDecodeSupported() const { return m_isStereoVideoDecodeSupported; }
    MetalHandle& metalHandle() const { return m_metalHandle; }
    const std::shared_ptr<VideoEncode>& videoEncode() const { return m_videoEncode; }
    SerialQueue& dataQueue() { return m_dataQueue; }
    OperationQueue& operationQueue() { return m_operationQueue; }
    Offset offset() const { return m_offset; }

    // Capture.
    void prepareEncodeWithSetting(std::shared_ptr<VideoSetting> setting);
    void startEncode();
    void refreshMetalBuffer(uint32_t width1, uint32_t height1, uint32_t width2, uint32_t height2);
    void refreshMetalBuffer(uint32_t width, uint32_t height);
    void encodeStereoWithLeftBuffer(SampleBufferRef leftBuffer, SampleBufferRef rightBuffer,
                                    std::optional<CameraCalibrationData> depthCameraCalibration);
    void encodeStereoVideoWithLeftBuffer(SampleBufferRef leftBuffer, SampleBufferRef rightBuffer);
    // Runs on the caller's thread (the capture queue).
    void encodeStereoWithAudioBuffer(SampleBufferRef audioBuffer);
    // The completion receives the recording's outcome: nothing on success.
    void finishEncodeWithCompletionHandler(ErrorCompletion completion);

    // Zoom helpers.
    Rect videoCropBuffer(const PixelBufferRef& pixelBuffer, double scaleFactor) const;
    Offset maxOffsetWithBuffer(const SampleBufferRef& buffer, const SampleBufferRef& wideAngleBuffer) const;
    // The first buffer zoomed to match the second (3840x2160 work buffer),
    // reported on the engine queue with the second buffer's image.
    void convertHEICBuffer(SampleBufferRef buffer, SampleBufferRef wideAngleBuffer, BufferPairCompletion completion);
    void videoTaggedBufferGroupForTimeStamp(MediaTime time) const;

private:
    LumoSpatialEngine();

    std::atomic<bool> m_isRuning{false};
    bool m_isStereoVideoEncodeSupported = false;
    bool m_isStereoVideoDecodeSupported = false;
    std::shared_ptr<VideoEncode> m_videoEncode;
    MetalHandle& m_metalHandle;
    OperationQueue m_operationQueue;
    SerialQueue m_dataQueue;
    Offset m_offset;
};

}  // namespace lumo
