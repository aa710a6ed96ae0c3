#pragma once

#include "codec/CompressionSession.h"
#include "media/Error.h"
#include "media/Geometry.h"
#include "media/MediaTime.h"
#include "movie/MovieWriter.h"
#include "movie/MovieWriterInput.h"
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"
#include "codec/PixelTransferSession.h"
#include "media/SampleBuffer.h"
#include "facade/VideoSetting.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lumo {

struct CameraCalibrationData;
class MetalHandle;

// Writes two-view MV-HEVC movies: QuickTime, or MPEG-4 when the path ends in
// .mp4 (or .m4v). The capture road: frame pairs from the two cameras are
// zoomed and cropped to match, encoded as the two layers of one multi-image
// frame, and written with the microphone's audio.
// The conversion road: the movie layout converter hands over both eyes of
// each frame of an existing movie (left eye as view 0) and appends its sound
// through audioWriterInput; the movie takes the setting's size, average bit
// rate, hero eye, baseline and disparity.
class VideoEncode : public std::enable_shared_from_this<VideoEncode> {
public:
    using FinishCompletion = std::function<void(std::optional<Error> error)>;

    // On the engine's shared frame stage.
    VideoEncode();
    // On a frame stage of its own, which nobody else sizes, draws into or
    // cleans (a recording's encoder; see RecordingEncoder).
    explicit VideoEncode(std::shared_ptr<MetalHandle> stage);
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

    // --- Conversion road ---------------------------------------------------

    // Opens the output movie for the prepared setting; isEncoding() says
    // whether writing started (it stays false when any step failed).
    void startConvert();
    // Builds the writer, the two-view encoder and the two inputs; called by startConvert.
    bool setupConvertAssetWriter();
    // Appends one two-view frame: `leftBuffer` is the left eye (view 0).
    // Waits while the encoder holds many frames, so memory stays bounded.
    // The buffers may be reused once the call returns.
    void convertPixeBuffer(const PixelBufferRef& leftBuffer, const PixelBufferRef& rightBuffer, MediaTime timeStamp,
                           MediaTime duration);
    // Waits up to a second for the audio input, then appends or logs why not.
    void convertAudioBuffer(SampleBufferRef audioBuffer);
    // Closes the movie. The completion runs exactly once: nothing on success
    // (on the writer's completion thread), 988 after a cancel, 979 when the
    // writer failed, 984 (or the cause) when writing never started.
    void finishConvertWithCompletionHandler(FinishCompletion completion);
    // Stops the conversion's writing and removes what was written.
    void cancel();
    MovieWriterInputRef videoWriterInput() const;
    MovieWriterInputRef audioWriterInput() const;  // null without a conversion writer
    // The movie being written: the conversion's, else the recording's.
    std::shared_ptr<MovieWriter> assetWriter() const;

    // QuickTime, or MPEG-4 for a path ending in .mp4 or .m4v (any case).
    static MovieFileType movieFileTypeForPath(const std::string& path);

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
    // Pairs handed to the encoder that it could not encode (it refused them,
    // or stopped altogether when it could not allocate): the movie lacks them.
    int64_t failedFrameCount() const;
    // A pair the movie lacks: the encoder could not encode it, or it found
    // no memory on its way there.
    void countFailedFrame();
    // The first thing that went wrong in this recording: the finish then
    // reports it and leaves no movie.
    void recordFailure(Error error);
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
    PixelBufferRef cropYCbCr(const PixelBufferRef& pixelBuffer, const CleanAperture& aperture);

    struct ConvertSession;
    std::shared_ptr<ConvertSession> convertSession() const;
    void finishConversion(const std::shared_ptr<ConvertSession>& session, FinishCompletion completion);

    const std::shared_ptr<MetalHandle> m_ownStage;  // null on the shared stage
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
    int64_t m_failedFrames = 0;
    std::optional<Error> m_failure;  // the first thing that went wrong in this recording

    std::shared_ptr<ConvertSession> m_convertSession;  // the conversion road's writer, one movie at a time

    std::mutex m_poolMutex;  // the YCbCr crop path (engine queue only, but cleaned from the main queue)
    PixelBufferPoolRef m_bufferPool;
    std::unique_ptr<PixelTransferSession> m_pixelTransferSession;
};

}  // namespace lumo
