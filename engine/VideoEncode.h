#pragma once

#include "CompressionSession.h"
#include "Error.h"
#include "Geometry.h"
#include "MediaTime.h"
#include "MovieWriter.h"
#include "PixelBuffer.h"
#include "PixelBufferPool.h"
#include "PixelTransferSession.h"
#include "SampleBuffer.h"
#include "VideoSetting.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lumo {

struct CameraCalibrationData;
class MetalHandle;

// Writes two-view MV-HEVC QuickTime movies. The capture road: frame pairs
// from the two cameras are zoomed and cropped to match, encoded as the two
// layers of one multi-image frame, and written with the microphone's audio.
class VideoEncode : public std::enable_shared_from_this<VideoEncode> {
public:
    using FinishCompletion = std::function<void(std::optional<Error> error)>;

    VideoEncode();
    ~VideoEncode();

    static bool isStereoVideoEncodeSupported();
    static bool isStereoVideoDecodeSupported();

    void prepareEncode(std::shared_ptr<VideoSetting> setting);
    void startEncode();
    // One camera pair. The left/right pair are released when the call returns.
    void encodeMultiImageBuffer(SampleBufferRef leftBuffer, SampleBufferRef rightBuffer,
                                const CameraCalibrationData* depthCameraCalibration);
    // One pair of the diagonal lens pair: both views turned by the setting's angle.
    void encodeStereoVideoWithLeftBuffer(SampleBufferRef leftBuffer, SampleBufferRef rightBuffer);
    // One microphone buffer; called on the capture queue.
    void encodeAudioBuffer(SampleBufferRef audioBuffer);
    // Completes the encoder, then half a second later on the main queue
    // closes the movie. The completion gets the recording's real outcome.
    void finishEncodeWithCompletionHandler(FinishCompletion completion);

    void processEncodedVideoSampleBuffer(const SampleBufferRef& sampleBuffer);
    void processEncodedAudioSampleBuffer(const SampleBufferRef& sampleBuffer);

    static double scaleBufferFactor(const SampleBufferRef& leftBuffer, const SampleBufferRef& rightBuffer);
    // The crop that zooms a frame by `scaleFactor` about its centre (no crop below 1).
    static Rect videoCropBuffer(const PixelBufferRef& pixelBuffer, double scaleFactor);
    PixelBufferRef resizeAndCropPixelBuffer(const PixelBufferRef& pixelBuffer, double scaleFactor,
                                            const Rect& cropRect, bool isYCbCr);
    void refreshBufferPool(int width, int height);
    void cleanPool();
    void cleanTransferSession();
    static SampleBufferRef createSampleBufferWithNewTimingFromSampleBuffer(const SampleBufferRef& sampleBuffer,
                                                                        MediaTime newPresentationTimeStamp,
                                                                        MediaTime newDuration);

    bool isEncoding() const;
    bool isVideoTimeFix() const;
    bool isAudioTimeFix() const;
    std::shared_ptr<VideoSetting> videoSetting() const;

private:
    void createCompressionSession();
    // The setting when a pair can be encoded now (logging why not otherwise).
    std::shared_ptr<VideoSetting> settingForPair(const SampleBufferRef& leftBuffer, const SampleBufferRef& rightBuffer,
                                                 bool bgraOnly);
    bool setupAssetWriter();
    // The presentation time of the next pair and whether it must be a key frame.
    struct FrameTiming {
        MediaTime time;
        MediaTime duration;
        bool forceKeyFrame = false;
    };
    std::optional<FrameTiming> nextFrameTiming(const SampleBufferRef& leftBuffer, bool diagonal);
    void encodeGroup(TaggedBufferGroup group, const FrameTiming& timing);
    void recordFailure(Error error);
    PixelBufferRef cropYCbCr(const PixelBufferRef& pixelBuffer, const CleanAperture& aperture);

    MetalHandle& m_metalHandle;

    // Guards everything below: audio arrives on the capture queue while frames
    // and the encoder's output arrive on other threads.
    mutable std::mutex m_mutex;
    std::shared_ptr<VideoSetting> m_setting;
    bool m_isEncoding = false;
    bool m_isVideoTimeFix = false;
    bool m_isAudioTimeFix = false;
    MediaTime m_videoPresentationTimeStamp = MediaTime::zero();
    MediaTime m_audioPresentationTimeStamp = MediaTime::zero();
    std::shared_ptr<CompressionSession> m_compressionSession;
    std::shared_ptr<MovieWriter> m_assetWriter;
    bool m_videoInputAdded = false;
    bool m_audioInputAdded = false;
    int64_t m_videoSamplesWritten = 0;
    std::optional<Error> m_failure;  // the first thing that went wrong in this recording

    std::mutex m_poolMutex;  // the YCbCr crop path (engine queue only, but cleaned from the main queue)
    PixelBufferPoolRef m_bufferPool;
    std::unique_ptr<PixelTransferSession> m_pixelTransferSession;
};

}  // namespace lumo
