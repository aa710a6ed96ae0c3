#pragma once

#include "media/CameraCalibrationData.h"
#include "media/Error.h"
#include "media/Geometry.h"
#include "image/Image.h"
#include "facade/ImageSetting.h"
#include "dispatch/OperationQueue.h"
#include "media/SampleBuffer.h"
#include "dispatch/SerialQueue.h"
#include "movie/Asset.h"
#include "video/VideoDecodeDelegate.h"
#include "playback/VideoReadDelegate.h"
#include "facade/VideoRequest.h"
#include "facade/VideoSetting.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

class HSBSEncode;
class ImageEncode;
class MetalHandle;
class SpatialPlayView;
class VideoDecode;
class VideoEncode;
class VideoRead;

// The single entry of the stereo media engine. Almost every operation hops
// to the engine queue "com.LumoSpatialEngine.dataQueue" and forwards to the
// worker that does the job; the engine runs one job at a time.
class LumoSpatialEngine : public VideoDecodeDelegate, public VideoReadDelegate {
public:
    using ErrorCompletion = std::function<void(std::optional<Error> error)>;
    using BufferPairCompletion = std::function<void(PixelBufferRef first, PixelBufferRef second)>;
    using LoadCompletion = std::function<void(std::shared_ptr<VideoRead> reader)>;
    using ConversionHandler = std::function<void(std::optional<Error> error, double progress)>;
    using ExportCompletion = std::function<void(bool success, std::optional<Error> error)>;

    struct Offset {
        uint64_t x = 0;
        uint64_t y = 0;
    };

    static LumoSpatialEngine& shared();

    bool isRuning() const { return m_isRuning; }
    bool isStereoVideoEncodeSupported() const { return m_isStereoVideoEncodeSupported; }
    bool isStereoVideoDecodeSupported() const { return m_isStereoVideoDecodeSupported; }
    MetalHandle& metalHandle() const { return m_metalHandle; }
    const std::shared_ptr<lumo::VideoEncode>& videoEncode() const { return m_videoEncode; }
    const std::shared_ptr<lumo::HSBSEncode>& halfEncode() const { return m_halfEncode; }
    const std::shared_ptr<VideoDecode>& videoDecode() const { return m_videoDecode; }
    // The movie writers, as the converter asks for them.
    std::shared_ptr<lumo::VideoEncode> VideoEncode() override { return m_videoEncode; }
    std::shared_ptr<lumo::HSBSEncode> HSBSEncode() override { return m_halfEncode; }
    SerialQueue& dataQueue() { return m_dataQueue; }
    OperationQueue& operationQueue() { return m_operationQueue; }
    Offset offset() const { return m_offset; }
    const std::shared_ptr<VideoRead>& videoRead() const { return m_VideoRead; }
    const std::shared_ptr<ImageEncode>& imageEncode() const { return m_imageEncode; }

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

    // Movie conversion: stops playback, then converts on the engine queue;
    // progress comes on the writer queue, the outcome once.
    void convertVideoWithAsset(AssetRef asset, std::shared_ptr<VideoSetting> setting, ConversionHandler handler);
    void cancelConvert();
    // The first video track's turn in degrees (0, 90, 180 or 270).
    static int degreesFromVideoWithAsset(const AssetRef& asset);
    // Re-exports a packed movie as HEVC at 1920x1080; reports on the main queue.
    void convertHSBSToHEVCWithInputAsset(AssetRef inputAsset, std::string outputUrl, ExportCompletion completion);
    // Puts two movies side by side; reports on the main queue.
    void createHSBSVideoWithLeftVideoAsset(AssetRef leftVideoAsset, AssetRef rightVideoAsset, std::string outputUrl,
                                           ExportCompletion completion);

    // Stereo photos: each hops to the engine queue and reports there.
    void creatDualWideHEICUltraWide(Image ultraWideImage, Image wideAngleImage, std::shared_ptr<ImageSetting> setting,
                                    ErrorCompletion completion);
    void creatDualWideHEICUltraWide(SampleBufferRef ultraWideBuffer, SampleBufferRef wideAngleBuffer,
                                    std::shared_ptr<ImageSetting> setting, ErrorCompletion completion);
    void creatDualHEICTelephoto(Image telephotoImage, CameraCalibrationData telephotoData, Image wideAngleImage,
                                CameraCalibrationData wideAngleData, std::shared_ptr<ImageSetting> setting,
                                ErrorCompletion completion);
    void encodeStereoImageWithLeftBuffer(SampleBufferRef leftBuffer, SampleBufferRef rightBuffer,
                                         std::shared_ptr<ImageSetting> imageSetting, ErrorCompletion completion);
    // Photo layout conversion by the setting's operation code (4, 5, 10-13;
    // anything else fails with code 5), on the engine queue.
    void convertImageWithSetting(std::shared_ptr<ImageSetting> setting, ErrorCompletion completion);
    bool isSpatialImage(const std::string& url) const;

    // Zoom helpers.
    Rect videoCropBuffer(const PixelBufferRef& pixelBuffer, double scaleFactor) const;
    Offset maxOffsetWithBuffer(const SampleBufferRef& buffer, const SampleBufferRef& wideAngleBuffer) const;
    // The first buffer zoomed to match the second (3840x2160 work buffer),
    // reported on the engine queue with the second buffer's image.
    void convertHEICBuffer(SampleBufferRef buffer, SampleBufferRef wideAngleBuffer, BufferPairCompletion completion);
    void videoTaggedBufferGroupForTimeStamp(MediaTime time) const;

    // Playback. The render view is held weakly: the screen owns it.
    void setPlayView(const std::shared_ptr<SpatialPlayView>& playView);
    // The device's model ("iPhone", "iPad", ...). The engine cannot read the
    // device information itself: the application hands it over at start,
    // as the model or as the machine identifier ("iPhone16,2").
    void setDeviceModel(std::string deviceModel);
    void setMachineIdentifier(std::string_view machineIdentifier);
    std::shared_ptr<SpatialPlayView> playView() const;
    std::shared_ptr<SpatialPlayView> spatialPlayView() override { return playView(); }
    // Loads on the engine queue and reports the reader there; always returns false at once.
    bool loadVideoWithRequest(std::shared_ptr<VideoRequest> request, LoadCompletion completion);
    void play();
    void pause();
    void stop();
    // Moves the time display at once; the newest of a burst of seeks wins.
    void seek(double seconds);
    // Releases the conversion reader, the playback reader and the work buffers.
    void clean();
    // Shows a camera pair zoomed to match, joined as the view's display code asks.
    void displayMultiImageBuffer(const SampleBufferRef& buffer, const SampleBufferRef& wideAngleBuffer);

private:
    LumoSpatialEngine();

    std::atomic<bool> m_isRuning{false};
    bool m_isStereoVideoEncodeSupported = false;
    bool m_isStereoVideoDecodeSupported = false;
    std::shared_ptr<lumo::VideoEncode> m_videoEncode;
    std::shared_ptr<lumo::HSBSEncode> m_halfEncode;
    std::shared_ptr<VideoDecode> m_videoDecode;
    std::shared_ptr<VideoRead> m_VideoRead;
    std::shared_ptr<ImageEncode> m_imageEncode;
    mutable std::mutex m_playViewMutex;
    std::weak_ptr<SpatialPlayView> m_playView;
    MetalHandle& m_metalHandle;
    OperationQueue m_operationQueue;
    SerialQueue m_dataQueue;
    Offset m_offset;
};

}  // namespace lumo
