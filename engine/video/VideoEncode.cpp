/*
 * Turns pairs of left and right frames into a two-layer HEVC movie with sound, along two roads
 * that both begin with prepareEncode. For capture, startEncode opens the movie, the encode methods
 * fit and time a pair, and encodeGroup's output callback appends the result until
 * finishEncodeWithCompletionHandler closes the file. For conversion, startConvert drops the
 * capture encoder and builds a ConvertSession, which convertPixeBuffer feeds under a limit on
 * frames in flight. m_mutex guards the state shared with the encoder's callbacks and m_poolMutex
 * the pixel pool and transfer session; the two are not held together here.
 */
#include "video/VideoEncode.h"

#include "media/CameraCalibrationData.h"
#include "media/Log.h"
#include "dispatch/MainQueue.h"
#include "stage/MetalHandle.h"
#include "facade/SpatialEngineError.h"
#include "video/ConversionWriter.h"
#include "video/StereoCapability.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <thread>

namespace lumo {

namespace {

// What the movie's track says of itself: a stereo pair, with a field of view.
constexpr const char* kContainsStereoMultiviewVideo = "public.contains-stereo-multiview-video";
constexpr const char* kIndicatesHorizontalFieldOfView = "public.indicates-horizontal-field-of-view";

// The recording has no lens data of its own to take the field of view from;
// this is the wide camera's horizontal field of view at 16:9.
constexpr uint32_t kHorizontalFieldOfViewMillidegrees = 63400;

// Zero or a negative rate becomes 30. The result is used as a MediaTime timescale, so it has to be
// positive.
int32_t frameRateOf(const VideoSetting& setting) {
    return setting.frameRate > 0 ? setting.frameRate : 30;
}

// A missing buffer counts as not BGRA, so check for null first wherever a false result selects the
// YCbCr path.
bool isBGRA(const PixelBufferRef& buffer) {
    return buffer && buffer->format() == PixelFormat::BGRA32;
}

// A conversion's encoder may hold this many frames (its look-ahead and
// frame threads among them) before the converter waits for it.
constexpr int kMaxConvertFramesInFlight = 40;
// A wait for room that sees no frame come out for this long lets the next
// frame through, so an encoder that holds more than we thought cannot stall us.
constexpr auto kConvertStallLimit = std::chrono::seconds(2);


// How many frames a conversion's encoder holds, shared with the encoder's
// output thread (which must never own the encoder itself).
struct FrameGate {
    // Guards framesInFlight and stopped, which the converting thread and the encoder's output both
    // touch.
    std::mutex mutex;
    std::condition_variable room;
    // Raised before a frame goes to the encoder and lowered once when it comes out or is refused.
    // A missed decrement would use up a place for the rest of the conversion.
    int framesInFlight = 0;
    bool stopped = false;  // cancelled or finishing: nobody waits for room

    // Stopping is final: nothing sets stopped back to false, and a new conversion gets a gate of
    // its own with its new session.
    void stop() {
        {
            // The flag changes under the mutex so that a waiter cannot test it, miss the
            // notification and then go to sleep.
            std::lock_guard lock(mutex);
            stopped = true;
        }
        room.notify_all();
    }
    // Gives back one place. It must run for failed frames as well as good ones, or the gate would
    // fill up with frames that are long gone.
    void frameDone() {
        {
            std::lock_guard lock(mutex);
            --framesInFlight;
        }
        room.notify_all();
    }
};

}  // namespace

// The conversion road's movie: the writer, the two-view encoder feeding it,
// the two inputs the converter sees, and how many frames the encoder holds.
struct VideoEncode::ConvertSession : ConversionWriter {
    // Stays null until the whole setup has succeeded, so users of the session test it before
    // feeding or draining it.
    std::shared_ptr<CompressionSession> encoder;
    // Held by shared pointer because output callbacks keep the gate too, and may still lower the
    // count after the session has been let go.
    std::shared_ptr<FrameGate> gate = std::make_shared<FrameGate>();
};

VideoEncode::VideoEncode() : m_metalHandle(MetalHandle::sharedInstance()) {}

// A null stage falls back to the shared one. Members are initialised in declaration order and
// m_metalHandle reads m_ownStage, so m_ownStage has to stay declared first.
VideoEncode::VideoEncode(std::shared_ptr<MetalHandle> stage)
    : m_ownStage(std::move(stage)), m_metalHandle(m_ownStage ? *m_ownStage : MetalHandle::sharedInstance()) {}

VideoEncode::~VideoEncode() = default;

bool VideoEncode::isStereoVideoEncodeSupported() {
    return StereoCapability::isEncodeSupported();
}

bool VideoEncode::isStereoVideoDecodeSupported() {
    return StereoCapability::isDecodeSupported();
}

bool VideoEncode::isEncoding() const {
    std::lock_guard lock(m_mutex);
    return m_isEncoding;
}

// Counts pairs lost in encoding since the last prepareEncode. The count does not make finishing
// fail; that depends on m_failure and on the number of samples written.
int64_t VideoEncode::failedFrameCount() const {
    std::lock_guard lock(m_mutex);
    return m_failedFrames;
}

void VideoEncode::countFailedFrame() {
    std::lock_guard lock(m_mutex);
    ++m_failedFrames;
}

// True once the first usable pair has fixed the start of the movie's time. Until then
// encodeAudioBuffer drops sound.
bool VideoEncode::isVideoTimeFix() const {
    std::lock_guard lock(m_mutex);
    return m_isVideoTimeFix;
}

bool VideoEncode::isAudioTimeFix() const {
    std::lock_guard lock(m_mutex);
    return m_isAudioTimeFix;
}

// Copies the pointer under the lock, so a caller can keep using this setting even if prepareEncode
// swaps in another one meanwhile.
std::shared_ptr<VideoSetting> VideoEncode::videoSetting() const {
    std::lock_guard lock(m_mutex);
    return m_setting;
}

// Keeps the first failure and ignores later ones, so the completion reports the root cause rather
// than what followed from it. It takes m_mutex itself, which is why code already holding that lock
// writes m_failure directly.
void VideoEncode::recordFailure(Error error) {
    std::lock_guard lock(m_mutex);
    if (!m_failure)
        m_failure = std::move(error);
}

// Starts both roads from a clean state: forgets earlier timing, failures, counts and sessions,
// then builds the work buffers and the capture encoder. It returns nothing; a problem is kept in
// m_failure, where startEncode and the finish handler find it.
void VideoEncode::prepareEncode(std::shared_ptr<VideoSetting> setting) {
    logLine("prepareEncode:%s", setting ? setting->path.c_str() : "(null)");
    {
        std::lock_guard lock(m_mutex);
        m_isVideoTimeFix = false;
        m_isAudioTimeFix = false;
        m_isEncoding = false;
        m_setting = setting;
        m_failure.reset();
        m_videoSamplesWritten = 0;
        m_failedFrames = 0;
        m_compressionSession.reset();
        m_convertSession.reset();
    }
    // The setting has already been stored, but the recorded failure makes startEncode return
    // before it opens a file.
    if (!setting || setting->width <= 0 || setting->height <= 0) {
        recordFailure(Error::make(ErrorKind::InvalidInput, "初始化参数错误"));
        return;
    }
    // Both work buffers at the output size: the right view's aspect fit
    // draws into the second one.
    m_metalHandle.refreshBuffer(setting->width, setting->height, setting->width, setting->height);
    refreshBufferPool(setting->width, setting->height);
    createCompressionSession();
}

// Prepares a pool ahead of time only for HDR or stabilised recordings. For the others cropYCbCr
// makes one when a pair first needs it.
void VideoEncode::refreshBufferPool(int width, int height) {
    const auto setting = videoSetting();
    if (!setting || !(setting->isVideoHDR || setting->isVideoStabilization))
        return;
    // Both clean-up calls take m_poolMutex themselves, so they must come before the lock below.
    cleanTransferSession();
    cleanPool();
    std::lock_guard lock(m_poolMutex);
    m_pixelTransferSession = std::make_unique<PixelTransferSession>();
    m_bufferPool = MetalHandle::createHDRPixelBufferPool(width, height);
}

void VideoEncode::cleanPool() {
    std::lock_guard lock(m_poolMutex);
    m_bufferPool.reset();
}

void VideoEncode::cleanTransferSession() {
    std::lock_guard lock(m_poolMutex);
    if (m_pixelTransferSession)
        m_pixelTransferSession->invalidate();
    m_pixelTransferSession.reset();
}

// Builds the two-layer capture encoder and publishes it in m_compressionSession only after every
// required step has succeeded. An early return leaves that member null, which startEncode and
// settingForPair both read as no encoder.
void VideoEncode::createCompressionSession() {
    const auto setting = videoSetting();
    const bool hdr = setting->isVideoHDR;
    auto created = CompressionSession::create(setting->width, setting->height,
                                              hdr ? PixelFormat::YUV420BiPlanar10 : PixelFormat::YUV420BiPlanar8);
    if (!created.ok()) {
        logLine("Error creating compression session: %d", -1);
        recordFailure(created.error());
        return;
    }
    std::shared_ptr<CompressionSession> session = std::move(created.value());

    // The colour, frame-rate and real-time settings are advisory; the stereo
    // ones must all hold, or the movie would not be a stereo movie.
    (void)session->setProperty(CompressionProperty::ProfileLevel,
                               std::string(hdr ? "HEVC_Main10_AutoLevel" : "HEVC_Main_AutoLevel"));
    (void)session->setProperty(CompressionProperty::ColorPrimaries,
                               int64_t(hdr ? ColorPrimaries::BT2020 : ColorPrimaries::BT709));
    (void)session->setProperty(CompressionProperty::TransferFunction,
                               int64_t(hdr ? TransferFunction::HLG : TransferFunction::BT709));
    (void)session->setProperty(CompressionProperty::YCbCrMatrix,
                               int64_t(hdr ? YCbCrMatrix::BT2020 : YCbCrMatrix::BT709));
    // The left and right ids are [1, 0], so view 1 is the left eye and view 0 the right. The
    // conversion road uses [0, 1]; the order in which encodeMultiImageBuffer fills its layers
    // depends on the values here.
    const std::pair<CompressionProperty, CompressionPropertyValue> required[] = {
        {CompressionProperty::MVHEVCVideoLayerIDs, std::vector<int64_t>{0, 1}},
        {CompressionProperty::MVHEVCViewIDs, std::vector<int64_t>{0, 1}},
        {CompressionProperty::MVHEVCLeftAndRightViewIDs, std::vector<int64_t>{1, 0}},
        {CompressionProperty::HeroEye, int64_t(setting->isHeroEyeLeft ? StereoView::Left : StereoView::Right)},
        {CompressionProperty::StereoCameraBaseline, int64_t(setting->stereoCameraBaseline)},
        {CompressionProperty::HorizontalDisparityAdjustment, int64_t(setting->horizontalDisparityAdjustment)},
        {CompressionProperty::HasRightStereoEyeView, true},
        {CompressionProperty::HasLeftStereoEyeView, true},
    };
    for (const auto& [key, value] : required) {
        if (!session->setProperty(key, value).ok()) {
            logLine("初始化参数错误");
            recordFailure(Error::make(ErrorKind::InvalidInput, "初始化参数错误"));
            return;
        }
    }
    (void)session->setProperty(CompressionProperty::ExpectedFrameRate, int64_t(frameRateOf(*setting)));
    // A time-lapse makes every frame a key frame and forbids reordering. nextFrameTiming asks for
    // a key frame on each pair as well, so the two settings belong together.
    if (setting->isTimeLapseEnabled) {
        if (!session->setProperty(CompressionProperty::MaxKeyFrameInterval, int64_t(1)).ok() ||
            !session->setProperty(CompressionProperty::AllowFrameReordering, false).ok()) {
            logLine("初始化参数错误");
            recordFailure(Error::make(ErrorKind::InvalidInput, "初始化参数错误"));
            return;
        }
    }
    (void)session->setProperty(CompressionProperty::RealTime, true);

    // Preparation comes after the properties and before the session is published, because
    // setupAssetWriter reads the parameter sets from the published session.
    const Status prepared = session->prepareToEncodeFrames();
    if (!prepared.ok()) {
        logLine("Error creating compression session: %d", -1);
        recordFailure(prepared.error());
        return;
    }
    std::lock_guard lock(m_mutex);
    m_compressionSession = std::move(session);
}

// Opens the capture movie. It needs a successful prepareEncode before it, and on any failure it
// leaves m_isEncoding false, so encoded samples are dropped instead of written.
void VideoEncode::startEncode() {
    logLine("startEncode");
    {
        std::lock_guard lock(m_mutex);
        if (!m_setting) {
            logLine("先调用 prepareEncode");
            if (!m_failure)
                m_failure = Error::make(ErrorKind::InvalidInput, "先调用 prepareEncode");
            return;
        }
        m_videoPresentationTimeStamp = MediaTime::zero();
        m_audioPresentationTimeStamp = MediaTime::zero();
        // A session that lacks its stereo properties writes no movie.
        if (m_failure || !m_compressionSession)
            return;
    }
    // Called without m_mutex, since setupAssetWriter and the recordFailure inside it take that
    // lock themselves.
    if (!setupAssetWriter())
        return;
    std::lock_guard lock(m_mutex);
    if (!m_assetWriter->startWriting()) {
        if (!m_failure)
            m_failure = m_assetWriter->error().value_or(Error::make(ErrorKind::Io, "the movie could not be started"));
        return;
    }
    // The movie's time begins at zero because nextFrameTiming and encodeAudioBuffer hand out
    // stamps counted from the first pair and the first sound, not from the capture clock.
    m_assetWriter->startSession(MediaTime::zero());
    // Set last, so the output callback appends nothing until the writer has started and its
    // session is open.
    m_isEncoding = true;
}

// Creates the file writer and adds the sound and picture inputs. The two "added" flags go up
// together at the very end, so a partial setup accepts no samples.
bool VideoEncode::setupAssetWriter() {
    std::shared_ptr<VideoSetting> setting;
    std::shared_ptr<CompressionSession> session;
    {
        std::lock_guard lock(m_mutex);
        setting = m_setting;
        session = m_compressionSession;
        // Drops the writer and flags of an earlier recording first, so a failure below cannot
        // leave the old movie taking new samples.
        m_assetWriter.reset();
        m_videoInputAdded = false;
        m_audioInputAdded = false;
    }
    logLine("setupAssetWriter:%s", setting->path.c_str());
    auto created = MovieWriter::create(setting->path, movieFileTypeForPath(setting->path));
    if (!created.ok()) {
        logLine("Error creating asset writer: %s", created.error().description.c_str());
        recordFailure(created.error());
        return false;
    }
    std::shared_ptr<MovieWriter> writer = std::move(created.value());

    MovieVideoInputSettings video;
    video.codec = VideoCodecType::HEVC;
    video.width = setting->width;
    video.height = setting->height;
    video.parameterSets = session->parameterSets();
    video.multilayer = true;
    StereoVideoMetadata stereo;
    stereo.heroEye = setting->isHeroEyeLeft ? StereoView::Left : StereoView::Right;
    // A negative baseline is raised to 0 before the cast; without that, -1 would turn into
    // 4294967295 micrometres.
    stereo.baselineMicrometers = uint32_t(std::max(0, setting->stereoCameraBaseline));
    stereo.horizontalDisparityAdjustment = setting->horizontalDisparityAdjustment;
    stereo.horizontalFieldOfViewMillidegrees = kHorizontalFieldOfViewMillidegrees;
    video.stereo = stereo;
    // Only exactly 180 is written as a rotation of the track. An angle of 90, for example, is
    // stored as 0.
    video.rotationDegrees = setting->rotateAngle == 180.0f ? 180.0 : 0.0;
    if (setting->isVideoHDR)
        video.color = {ColorPrimaries::BT2020, TransferFunction::HLG, YCbCrMatrix::BT2020};
    else
        video.color = {ColorPrimaries::BT709, TransferFunction::BT709, YCbCrMatrix::BT709};
    video.taggedCharacteristics = {kContainsStereoMultiviewVideo, kIndicatesHorizontalFieldOfView};

    MovieAudioInputSettings audio;
    audio.formatID = uint32_t(setting->audioFormatID);
    audio.numberOfChannels = setting->numberOfChannels;
    audio.sampleRate = setting->audioSampleRate;
    audio.bitRate = setting->audioBitRate;

    if (!writer->canAddAudioInput(audio)) {
        logLine("Cannot add audio input to AVAssetWriter");
        recordFailure(Error::make(ErrorKind::Unsupported, "Cannot add audio input to AVAssetWriter"));
        // The writer is kept even though setup failed, so that the finish handler can cancel it.
        // recordFailure ran before this lock because it takes the same mutex.
        std::lock_guard lock(m_mutex);
        m_assetWriter = std::move(writer);
        return false;
    }
    const lumo::Status audioAdded = writer->addAudioInput(audio);
    const lumo::Status videoAdded = writer->addVideoInput(video);
    if (!audioAdded.ok() || !videoAdded.ok()) {
        recordFailure(!audioAdded.ok() ? audioAdded.error() : videoAdded.error());
        std::lock_guard lock(m_mutex);
        m_assetWriter = std::move(writer);
        return false;
    }
    writer->setMetadata({{"com.apple.quicktime.make", setting->appleMake},
                         {"com.apple.quicktime.model", setting->appleModel}});
    std::lock_guard lock(m_mutex);
    m_assetWriter = std::move(writer);
    m_videoInputAdded = true;
    m_audioInputAdded = true;
    return true;
}

// Gives the pair its place in the movie, or nothing if it has no usable time. In normal recording
// the first pair's stamp is subtracted: a first pair at 10.0 s lands at 0 and one at 10.5 s lands
// at 0.5. In a time-lapse the capture stamps are ignored and time advances 1/30 s per pair.
// m_setting is read unchecked, so callers go through settingForPair first.
std::optional<VideoEncode::FrameTiming> VideoEncode::nextFrameTiming(const SampleBufferRef& leftBuffer,
                                                                      bool diagonal) {
    std::lock_guard lock(m_mutex);
    const int32_t frameRate = frameRateOf(*m_setting);
    const MediaTime t0 = leftBuffer->presentationTimeStamp();
    FrameTiming timing;
    timing.duration = MediaTime::make(1, frameRate);
    if (!m_isVideoTimeFix) {
        if (m_setting->isTimeLapseEnabled) {
            if (diagonal) {
                // Starting from 0 puts the first time-lapse pair of this road at 1/30 s, because
                // the step is added before the stamp is used.
                m_videoPresentationTimeStamp = MediaTime::make(0, frameRate);
            } else {
                // One step before zero, so the first frame lands at 0 at 30
                // frames per second; at slower rates that step would put it
                // before zero, so it starts at zero there too.
                m_videoPresentationTimeStamp = MediaTime::make(-1, frameRate);
                // At 24 frames per second -1/24 + 1/30 is about -0.008 s, so the start becomes
                // -1/30 and the first pair lands at 0. At 60 the sum is +1/60, so the start stays
                // at -1/60.
                if (m_videoPresentationTimeStamp + MediaTime::make(1, 30) < MediaTime::zero())
                    m_videoPresentationTimeStamp = MediaTime::make(-1, 30);
            }
        } else {
            if (!t0.isNumeric())
                return std::nullopt;
            m_videoPresentationTimeStamp = t0;
        }
        // Set only after a start has been chosen. A first pair without a numeric time returns
        // earlier, leaving the next pair to fix the start.
        m_isVideoTimeFix = true;
    }
    if (m_setting->isTimeLapseEnabled) {
        timing.time = m_videoPresentationTimeStamp + MediaTime::make(1, 30);
        // In a time-lapse this member is a running clock holding the last stamp given out; in
        // normal recording it stays at the first pair's capture time.
        m_videoPresentationTimeStamp = timing.time;
        timing.forceKeyFrame = true;
    } else {
        if (!t0.isNumeric())
            return std::nullopt;
        timing.time = t0 - m_videoPresentationTimeStamp;
        if (timing.time < MediaTime::zero())
            return std::nullopt;  // older than the first pair
    }
    return timing;
}

// The shared check of both encode methods: there must be a setting, an encoder and an image in
// each buffer, in BGRA if bgraOnly is set. A null result means the pair is skipped, and no time is
// given out for it.
std::shared_ptr<VideoSetting> VideoEncode::settingForPair(const SampleBufferRef& leftBuffer,
                                                          const SampleBufferRef& rightBuffer, bool bgraOnly) {
    std::shared_ptr<VideoSetting> setting;
    bool hasSession = false;
    {
        std::lock_guard lock(m_mutex);
        setting = m_setting;
        hasSession = m_compressionSession != nullptr;
    }
    if (!setting)
        return nullptr;
    if (!hasSession) {
        logLine("编码器未正常初始化.");
        return nullptr;
    }
    auto usable = [bgraOnly](const SampleBufferRef& buffer) {
        return buffer && buffer->imageBuffer() && (!bgraOnly || isBGRA(buffer->imageBuffer()));
    };
    if (!usable(leftBuffer) || !usable(rightBuffer)) {
        logLine("buffer 数据有缺失.");
        return nullptr;
    }
    return setting;
}

// Encodes a pair whose two cameras see different widths. The left frame is zoomed by a factor that
// matches it to the right one, the right frame is fitted to the output shape, and both go to
// encodeGroup as layers 0 and 1. Works with BGRA or YCbCr frames.
void VideoEncode::encodeMultiImageBuffer(SampleBufferRef leftBuffer, SampleBufferRef rightBuffer,
                                         const CameraCalibrationData* depthCameraCalibration) {
    const auto setting = settingForPair(leftBuffer, rightBuffer, false);
    if (!setting)
        return;
    const auto timing = nextFrameTiming(leftBuffer, false);
    if (!timing)
        return;

    const PixelBufferRef& left = leftBuffer->imageBuffer();
    const PixelBufferRef& right = rightBuffer->imageBuffer();
    const Size rightSize{right->presentationWidth(), right->presentationHeight()};
    const Size outputSize{double(setting->width), double(setting->height)};

    // Zero means no answer yet. If scaleBufferFactor never calls back, or gives a NaN, infinite or
    // negative factor, the test below falls back to the whole frame at factor 1.
    double factor = 0;
    Rect crop;
    auto takeCalibration = [&](double f, Rect r) {
        factor = f;
        crop = r;
    };
    if (depthCameraCalibration)
        MetalHandle::scaleBufferFactor(leftBuffer, rightBuffer, outputSize, depthCameraCalibration, takeCalibration);
    else
        MetalHandle::scaleBufferFactor(leftBuffer, rightBuffer, outputSize, int(setting->algorithm), takeCalibration);
    // Without lens data there is no zoom to match: the left frame goes as it is.
    if (!(factor > 0) || !std::isfinite(factor)) {
        factor = 1.0;
        crop = Rect{0, 0, double(left->width()), double(left->height())};
    }

    // The right frame's format decides the path for the left one too, so the two frames of a pair
    // are expected to share a format.
    const bool ycbcr = !isBGRA(right);
    // A zoom by 1 of the whole frame, already at the output size, is the frame itself.
    const bool identity = factor == 1.0 && crop == Rect{0, 0, double(left->width()), double(left->height())} &&
                          left->width() == setting->width && left->height() == setting->height;
    // Skipping the copy for an identity zoom saves a pass over the whole frame. The comparison is
    // exact, so a factor of 1.001 still goes through the resize.
    PixelBufferRef leftView = identity ? left : resizeAndCropPixelBuffer(left, factor, crop, ycbcr);

    PixelBufferRef rightView = right;
    const Rect fit = MetalHandle::calculateNewFrameWithSize(outputSize, Rect{0, 0, rightSize.width, rightSize.height});
    if (fit.width != rightSize.width || fit.height != rightSize.height) {
        if (isBGRA(right)) {
            rightView = m_metalHandle.resizeAndCropOtherPixelBuffer(right, 1.0, fit);
        } else {
            // A clean aperture is placed by the distance between its centre and the frame's
            // centre. For a 1920 by 1440 frame, a 1920 by 1080 fit at y = 180 has its middle at
            // 720, giving 720 - 720 = 0; at y = 200 the offset would be 20.
            CleanAperture aperture{fit.width, fit.height, fit.midX() - rightSize.width / 2,
                                   fit.midY() - rightSize.height / 2};
            rightView = cropYCbCr(right, aperture);
        }
    }

    TaggedBufferGroup group;
    if (leftView && rightView) {
        // The first of the pair is layer 0, the second layer 1; with the
        // session's view ids ([0, 1], left and right [1, 0]) layer 1 is the
        // left eye, so for a left hero eye the right camera's frame is written
        // as the left eye.
        const PixelBufferRef& first = setting->isHeroEyeLeft ? leftView : rightView;
        const PixelBufferRef& second = setting->isHeroEyeLeft ? rightView : leftView;
        group.push_back(TaggedBuffer{0, StereoView::Unset, first});
        group.push_back(TaggedBuffer{1, StereoView::Unset, second});
    } else {
        logLine("CMTaggedBufferGroup 创建失败");
        return;
    }
    encodeGroup(std::move(group), *timing);
}

// Encodes a BGRA pair that has to be turned by the setting's angle. The left frame is scaled,
// rotated and cropped in one step around the centre of the computed crop, while the right keeps
// its scale. Here the buffers carry explicit eye tags, unlike in encodeMultiImageBuffer.
void VideoEncode::encodeStereoVideoWithLeftBuffer(SampleBufferRef leftBuffer, SampleBufferRef rightBuffer) {
    const auto setting = settingForPair(leftBuffer, rightBuffer, true);
    if (!setting)
        return;
    const auto timing = nextFrameTiming(leftBuffer, true);
    if (!timing)
        return;

    const double angle = setting->rotateAngle;
    const PixelBufferRef& left = leftBuffer->imageBuffer();
    const double w = left->width();
    const double h = left->height();
    // Starts at 1, so a missing callback means no zoom; a factor that is not a positive finite
    // number is reset to 1 below.
    float factor = 1.0f;
    Rect crop;
    MetalHandle::scaleBufferFactor(leftBuffer, rightBuffer, Size{w, h}, int(setting->algorithm),
                                   [&](double f, Rect r) {
                                       factor = float(f);
                                       crop = r;
                                   });
    if (!(factor > 0) || !std::isfinite(factor))
        factor = 1.0f;
    const Point centre{double(float(crop.midX())), double(float(crop.midY()))};

    // The right view's centre is worked out from the left frame's width and height, so both frames
    // are taken to be the same size.
    PixelBufferRef leftView = m_metalHandle.scaleRotateCropPixelBuffer(left, factor, centre, angle, false);
    PixelBufferRef rightView =
        m_metalHandle.scaleRotateCropPixelBuffer(rightBuffer->imageBuffer(), 1.0, Point{w / 2, h / 2}, angle, true);
    if (!leftView || !rightView) {
        logLine("CMTaggedBufferGroup 创建失败");
        return;
    }
    // The left camera's picture stays in layer 0 and the right camera's in layer 1; the hero eye
    // setting only swaps the eye each is tagged with. With a right hero eye, layer 0 is tagged
    // Right.
    const StereoView rightEye = setting->isHeroEyeLeft ? StereoView::Right : StereoView::Left;
    const StereoView leftEye = setting->isHeroEyeLeft ? StereoView::Left : StereoView::Right;
    TaggedBufferGroup group{TaggedBuffer{1, rightEye, rightView}, TaggedBuffer{0, leftEye, leftView}};
    encodeGroup(std::move(group), *timing);
}

// Hands a finished pair to the encoder, whose callback passes the coded sample on to the writer.
// The session is copied out and m_mutex released before the call, since the callback takes that
// mutex and could run before the call returns.
void VideoEncode::encodeGroup(TaggedBufferGroup group, const FrameTiming& timing) {
    std::shared_ptr<CompressionSession> session;
    {
        std::lock_guard lock(m_mutex);
        session = m_compressionSession;
    }
    if (!session)
        return;
    // The callback holds the encoder weakly, so frames still pending do not keep it alive. This
    // needs the object to be owned by a shared_ptr: otherwise the weak pointer is empty and the
    // samples would be dropped.
    std::weak_ptr<VideoEncode> weakSelf = weak_from_this();
    const Status status = session->encodeMultiImageFrame(
        group, timing.time, timing.duration, EncodeFrameOptions{timing.forceKeyFrame},
        [weakSelf](int result, SampleBufferRef sample) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            if (result != 0 || !sample) {
                logLine("Error encoding multi image frame: %d", result);
                self->countFailedFrame();
                return;
            }
            self->processEncodedVideoSampleBuffer(sample);
        });
    if (!status.ok()) {
        logLine("编码器创建失败");
        // A pair the session turns away (one at the time of another) is
        // left out; one it has no memory for is a failure of the encoder.
        if (status.error().kind != ErrorKind::InvalidInput)
            countFailedFrame();
    }
}

// Zooms by one of two routes: BGRA goes through the Metal stage, while YCbCr has its crop turned
// into a clean aperture and is scaled by the transfer session. Returns null if either route fails,
// and the caller then drops the pair.
PixelBufferRef VideoEncode::resizeAndCropPixelBuffer(const PixelBufferRef& pixelBuffer, double scaleFactor,
                                                     const Rect& cropRect, bool isYCbCr) {
    if (!pixelBuffer)
        return nullptr;
    if (!isYCbCr)
        return m_metalHandle.resizeAndCropPixelBuffer(pixelBuffer, scaleFactor, cropRect);
    const auto aperture = MetalHandle::zoomCleanAperture(*pixelBuffer, scaleFactor, cropRect);
    if (!aperture)
        return nullptr;
    return cropYCbCr(pixelBuffer, *aperture);
}

// Cuts the aperture out of a YCbCr frame and scales it to fill a buffer from the pool. The caller
// gets a new buffer; the source keeps its pixels but not its attachment.
PixelBufferRef VideoEncode::cropYCbCr(const PixelBufferRef& pixelBuffer, const CleanAperture& aperture) {
    const auto setting = videoSetting();
    if (!setting)
        return nullptr;
    // Held until the transfer is done, because the pool and the transfer session, with its scaling
    // mode, are shared state that the clean-up methods may reset.
    std::lock_guard lock(m_poolMutex);
    // Recordings that are neither HDR nor stabilised have no pool yet: make
    // an 8-bit one at the output size rather than lose the pair.
    if (!m_bufferPool) {
        PixelBufferPool::Attributes attributes;
        attributes.pixelFormat = PixelFormat::YUV420BiPlanar8;
        attributes.width = setting->width;
        attributes.height = setting->height;
        attributes.colorPrimaries = ColorPrimaries::BT709;
        attributes.transferFunction = TransferFunction::BT709;
        attributes.yCbCrMatrix = YCbCrMatrix::BT709;
        auto pool = PixelBufferPool::create(attributes);
        if (!pool.ok())
            return nullptr;
        m_bufferPool = pool.value();
    }
    if (!m_pixelTransferSession)
        m_pixelTransferSession = std::make_unique<PixelTransferSession>();
    PixelBufferRef output = MetalHandle::getPixelBufferFromPool(m_bufferPool);
    if (!output)
        return nullptr;
    // The transfer reads the crop from the source's own attachment, so it must be set before
    // transferImage. It replaces whatever aperture the frame came with.
    pixelBuffer->attachments().cleanAperture = aperture;
    m_pixelTransferSession->setScalingMode(PixelTransferSession::ScalingMode::CropSourceToCleanAperture);
    if (!m_pixelTransferSession->transferImage(*pixelBuffer, *output).ok())
        return nullptr;
    return output;
}

// Moves a sound buffer onto the movie's clock and passes it on. Sound counts from its own first
// accepted buffer: if that came at 10.5 s it lands at 0, and one at 10.75 s lands at 0.25 s.
void VideoEncode::encodeAudioBuffer(SampleBufferRef audioBuffer) {
    if (!audioBuffer)
        return;
    SampleBufferRef copy;
    {
        std::lock_guard lock(m_mutex);
        if (!m_isVideoTimeFix)
            return;  // nothing to line the audio up with yet
        const MediaTime p = audioBuffer->presentationTimeStamp();
        if (!p.isNumeric())
            return;
        if (!m_isAudioTimeFix) {
            m_audioPresentationTimeStamp = p;
            m_isAudioTimeFix = true;
        }
        // Uses the video stamp's timescale so both tracks count in the same units: 0.25 s at a
        // timescale of 600 becomes 150. An invalid stamp falls back to whole seconds.
        const int32_t timescale = m_videoPresentationTimeStamp.isValid() ? m_videoPresentationTimeStamp.timescale : 1;
        const MediaTime newTime = (p - m_audioPresentationTimeStamp).convertScale(timescale) +
                                  MediaTime::make(0, timescale);
        SampleTiming timing = audioBuffer->timing();
        timing.presentationTimeStamp = newTime;
        copy = audioBuffer->copyWithTiming(timing);
    }
    if (!copy) {
        logLine("audioBuffer 创建失败");
        return;
    }
    processEncodedAudioSampleBuffer(copy);
}

// Runs from the encoder's output callback. The writer is copied out under the lock and used after
// it is released, so a slow append does not block other users of the state.
void VideoEncode::processEncodedVideoSampleBuffer(const SampleBufferRef& sampleBuffer) {
    std::shared_ptr<MovieWriter> writer;
    {
        std::lock_guard lock(m_mutex);
        if (!m_isEncoding || !m_videoInputAdded)
            return;
        writer = m_assetWriter;
    }
    // Only an append that succeeds is counted. If the count is still zero at the end, the finish
    // handler discards the file.
    if (writer && sampleBuffer && writer->isReadyForMoreVideo() && writer->appendVideo(*sampleBuffer)) {
        std::lock_guard lock(m_mutex);
        ++m_videoSamplesWritten;
    }
}

void VideoEncode::processEncodedAudioSampleBuffer(const SampleBufferRef& sampleBuffer) {
    std::shared_ptr<MovieWriter> writer;
    {
        std::lock_guard lock(m_mutex);
        if (!m_isEncoding || !m_audioInputAdded)
            return;
        writer = m_assetWriter;
    }
    if (writer && sampleBuffer && writer->isReadyForMoreAudio())
        writer->appendAudio(*sampleBuffer);
}

// Ends a capture in two stages: first the encoder is drained, then, half a second later on the
// main queue, it is shut down and the movie closed or cancelled. The completion receives no error
// only if the writer reports Completed.
void VideoEncode::finishEncodeWithCompletionHandler(FinishCompletion completion) {
    std::shared_ptr<CompressionSession> session;
    {
        std::lock_guard lock(m_mutex);
        session = m_compressionSession;
    }
    // Frames still inside the encoder come out while m_isEncoding is true, so the callback can
    // still append them. The resulting status is only logged.
    const Status completed = session ? session->completeFrames()
                                     : Status(Error::make(ErrorKind::InvalidInput, "编码器未正常初始化."));
    logLine("finishEncode %d", completed.ok() ? 0 : -1);

    std::weak_ptr<VideoEncode> weakSelf = weak_from_this();
    // During the delay m_isEncoding stays true, so late sound and picture still reach the writer.
    MainQueue::shared().asyncAfter(std::chrono::milliseconds(500), [weakSelf, completion]() {
        auto self = weakSelf.lock();
        if (!self) {
            if (completion)
                completion(Error::make(ErrorKind::Internal, "the encoder went away before the movie was closed"));
            return;
        }
        std::shared_ptr<CompressionSession> session;
        std::shared_ptr<MovieWriter> writer;
        std::optional<Error> failure;
        int64_t written = 0;
        {
            std::lock_guard lock(self->m_mutex);
            // Taking the session out of the member makes settingForPair turn away any pair that
            // arrives from now on.
            session = std::move(self->m_compressionSession);
            writer = self->m_assetWriter;
            failure = self->m_failure;
            written = self->m_videoSamplesWritten;
        }
        if (session)
            session->invalidate();
        self->cleanPool();
        self->cleanTransferSession();

        // The shared ending for success and failure. The lock is released before the completion
        // runs, so the completion may call back into this object, even to prepare the next
        // recording.
        auto done = [weakSelf, completion](std::optional<Error> error) {
            logLine("finishWritingWithCompletionHandler");
            if (auto self = weakSelf.lock()) {
                std::lock_guard lock(self->m_mutex);
                self->m_isEncoding = false;
            }
            if (completion)
                completion(std::move(error));
        };
        // A recording that went wrong, or holds no picture, leaves no file.
        if (!failure && written == 0)
            failure = Error::make(ErrorKind::Codec, "the recording has no video");
        if (!writer || failure) {
            if (writer)
                writer->cancelWriting();
            done(failure.value_or(Error::make(ErrorKind::Io, "the movie was never opened")));
            return;
        }
        // The picture track is closed before the file is finished, and the frames were drained
        // earlier, so nothing more is due for it.
        writer->markVideoFinished();
        MovieWriter* rawWriter = writer.get();
        writer->finishWriting([rawWriter, done]() {
            if (rawWriter->status() == MovieWriter::Status::Completed)
                done(std::nullopt);
            else
                done(rawWriter->error().value_or(Error::make(ErrorKind::Io, "the movie could not be finished")));
        });
    });
}

// Asks the shared MetalHandle, even if this encoder was constructed with a stage of its own.
double VideoEncode::scaleBufferFactor(const SampleBufferRef& leftBuffer, const SampleBufferRef& rightBuffer) {
    return MetalHandle::sharedInstance().scaleBufferFactor(leftBuffer, rightBuffer);
}

Rect VideoEncode::videoCropBuffer(const PixelBufferRef& pixelBuffer, double scaleFactor) {
    return MetalHandle::videoCropBuffer(pixelBuffer, scaleFactor);
}

SampleBufferRef VideoEncode::createSampleBufferWithNewTimingFromSampleBuffer(const SampleBufferRef& sampleBuffer,
                                                                         MediaTime newPresentationTimeStamp,
                                                                         MediaTime newDuration) {
    if (!sampleBuffer)
        return nullptr;
    SampleTiming timing;
    timing.duration = newDuration;
    timing.presentationTimeStamp = newPresentationTimeStamp;
    // The old decode stamp belonged to the old timing, so it is marked invalid rather than carried
    // over beside the new presentation time.
    timing.decodeTimeStamp = MediaTime::invalid();
    return sampleBuffer->copyWithTiming(timing);
}

// ---------------------------------------------------------------------------
// Conversion road

MovieFileType VideoEncode::movieFileTypeForPath(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    // Lower-casing lets ".MP4" match as well. The lambda takes unsigned char because std::tolower
    // is undefined for negative values, which non-ASCII bytes become where char is signed.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // Every other extension, and a path without one, gives a QuickTime movie.
    return extension == ".mp4" || extension == ".m4v" ? MovieFileType::Mpeg4 : MovieFileType::QuickTimeMovie;
}

std::shared_ptr<VideoEncode::ConvertSession> VideoEncode::convertSession() const {
    std::lock_guard lock(m_mutex);
    return m_convertSession;
}

// Null until startConvert has set everything up, and also if that setup failed, so the converter
// has to check it.
MovieWriterInputRef VideoEncode::videoWriterInput() const {
    const auto session = convertSession();
    return session ? session->videoInput : nullptr;
}

// Prefers the conversion's writer. It falls back to the capture writer when no conversion exists
// or its writer was never created.
std::shared_ptr<MovieWriter> VideoEncode::assetWriter() const {
    std::lock_guard lock(m_mutex);
    if (m_convertSession && m_convertSession->writer)
        return m_convertSession->writer;
    return m_assetWriter;
}

MovieWriterInputRef VideoEncode::audioWriterInput() const {
    const auto session = convertSession();
    return session ? session->audioInput : nullptr;
}

// Opens the movie for a conversion, using the setting from prepareEncode. Apart from a missing
// setting, failures are recorded in the session rather than in m_failure, and the session stays in
// place so that finishing can report them.
void VideoEncode::startConvert() {
    logLine("startConvert");
    std::shared_ptr<CompressionSession> captureSession;
    {
        std::lock_guard lock(m_mutex);
        m_isEncoding = false;
        m_convertSession.reset();
        if (!m_setting) {
            logLine("先调用 prepareEncode");
            if (!m_failure)
                m_failure = Error::make(ErrorKind::InvalidInput, "先调用 prepareEncode");
            return;
        }
        m_videoPresentationTimeStamp = MediaTime::zero();
        m_audioPresentationTimeStamp = MediaTime::zero();
        // The real-time capture encoder prepare made is never fed on this road.
        captureSession = std::move(m_compressionSession);
    }
    // Invalidated after the lock is released, because shutting an encoder down may flush output
    // whose callback takes m_mutex.
    if (captureSession)
        captureSession->invalidate();
    if (!setupConvertAssetWriter())
        return;
    const auto session = convertSession();
    if (!session->writer->startWriting()) {
        session->recordFailure(session->writer->error().value_or(Error::make(ErrorKind::Io, "the movie could not be started")));
        return;
    }
    session->writer->startSession(MediaTime::zero());
    session->isEncoding = true;
    // m_isEncoding is raised only if this session is still the current one; another prepareEncode
    // or startConvert may have replaced it during the setup.
    std::lock_guard lock(m_mutex);
    if (m_convertSession == session)
        m_isEncoding = true;
}

// Builds a conversion from its parts in order: writer, encoder, track settings, then the inputs
// the converter sees. The inputs come last, so a converter that finds one also has a working
// encoder behind it.
bool VideoEncode::setupConvertAssetWriter() {
    auto session = std::make_shared<ConvertSession>();
    {
        std::lock_guard lock(m_mutex);
        session->setting = m_setting;
        // Published before anything can fail, so finishConvertWithCompletionHandler finds the
        // session, and its recorded failure, after an unsuccessful start.
        m_convertSession = session;
    }
    if (!session->setting) {
        session->recordFailure(Error::make(ErrorKind::InvalidInput, "先调用 prepareEncode"));
        return false;
    }
    const VideoSetting& setting = *session->setting;
    logLine("setupAssetWriter:%s", setting.path.c_str());
    if (!session->createWriter())
        return false;
    const std::shared_ptr<MovieWriter> writer = session->writer;

    // The two-view encoder: left eye view 0, right eye view 1, average bit
    // rate from the setting, no expected frame rate or key frame interval.
    auto encoder = CompressionSession::create(setting.width, setting.height, PixelFormat::BGRA32);
    if (!encoder.ok()) {
        logLine("Error creating compression session: %s", encoder.error().description.c_str());
        session->recordFailure(encoder.error());
        return false;
    }
    std::shared_ptr<CompressionSession> compression = std::move(encoder.value());
    // View 0 is the left eye here, matching the tags in convertPixeBuffer. The hero eye is
    // therefore just a property, and the layers are not swapped for it as they are in
    // encodeMultiImageBuffer.
    const std::pair<CompressionProperty, CompressionPropertyValue> properties[] = {
        {CompressionProperty::ProfileLevel, std::string("HEVC_Main_AutoLevel")},
        {CompressionProperty::ColorPrimaries, int64_t(ColorPrimaries::BT709)},
        {CompressionProperty::TransferFunction, int64_t(TransferFunction::BT709)},
        {CompressionProperty::YCbCrMatrix, int64_t(YCbCrMatrix::BT709)},
        {CompressionProperty::MVHEVCVideoLayerIDs, std::vector<int64_t>{0, 1}},
        {CompressionProperty::MVHEVCViewIDs, std::vector<int64_t>{0, 1}},
        {CompressionProperty::MVHEVCLeftAndRightViewIDs, std::vector<int64_t>{0, 1}},
        {CompressionProperty::HasLeftStereoEyeView, true},
        {CompressionProperty::HasRightStereoEyeView, true},
        {CompressionProperty::StereoCameraBaseline, int64_t(setting.stereoCameraBaseline)},
        {CompressionProperty::HorizontalDisparityAdjustment, int64_t(setting.horizontalDisparityAdjustment)},
        {CompressionProperty::HeroEye, int64_t(setting.isHeroEyeLeft ? StereoView::Left : StereoView::Right)},
        {CompressionProperty::RealTime, false},
    };
    // Unlike on the capture road, every entry is required, the colours and RealTime included: the
    // first refusal ends the setup.
    for (const auto& [key, value] : properties) {
        if (lumo::Status set = compression->setProperty(key, value); !set.ok()) {
            logLine("初始化参数错误");
            session->recordFailure(set.error());
            return false;
        }
    }
    // x265 plans its rate for the base view and codes the second view at the
    // same quantiser, which costs about as much again: ask for half, so the
    // movie as a whole keeps the setting's rate.
    if (setting.bitRate > 0)
        (void)compression->setProperty(CompressionProperty::AverageBitRate, int64_t(std::max(1, setting.bitRate / 2)));
    if (lumo::Status prepared = compression->prepareToEncodeFrames(); !prepared.ok()) {
        logLine("Error creating compression session: %s", prepared.error().description.c_str());
        session->recordFailure(prepared.error());
        return false;
    }

    MovieVideoInputSettings video;
    video.codec = VideoCodecType::HEVC;
    video.width = setting.width;
    video.height = setting.height;
    // Read after prepareToEncodeFrames, so that the track describes the stream with the properties
    // set above.
    video.parameterSets = compression->parameterSets();
    video.multilayer = true;
    StereoVideoMetadata stereo;
    stereo.heroEye = setting.isHeroEyeLeft ? StereoView::Left : StereoView::Right;
    stereo.baselineMicrometers = uint32_t(std::max(0, setting.stereoCameraBaseline));
    stereo.horizontalDisparityAdjustment = setting.horizontalDisparityAdjustment;
    stereo.horizontalFieldOfViewMillidegrees = kHorizontalFieldOfViewMillidegrees;
    video.stereo = stereo;
    video.color = {ColorPrimaries::BT709, TransferFunction::BT709, YCbCrMatrix::BT709};
    video.taggedCharacteristics = {kContainsStereoMultiviewVideo, kIndicatesHorizontalFieldOfView};

    const MovieAudioInputSettings audio = session->audioSettings();
    if (!writer->canAddAudioInput(audio)) {
        logLine("Cannot add audio input to AVAssetWriter");
        session->recordFailure(Error::make(ErrorKind::Unsupported, "Cannot add audio input to AVAssetWriter"));
        return false;
    }
    const lumo::Status audioAdded = writer->addAudioInput(audio);
    const lumo::Status videoAdded = writer->addVideoInput(video);
    if (!audioAdded.ok() || !videoAdded.ok()) {
        session->recordFailure(!audioAdded.ok() ? audioAdded.error() : videoAdded.error());
        return false;
    }
    writer->setMetadata({{"com.apple.quicktime.make", setting.appleMake},
                         {"com.apple.quicktime.model", setting.appleModel}});
    session->encoder = compression;

    // The session owns the input and the input owns these hooks, so a strong pointer here would
    // form a cycle and the session would never be freed.
    std::weak_ptr<ConvertSession> weakSession = session;
    MovieWriterInput::Hooks videoHooks;
    // Reports not ready once the session is gone or before startConvert has opened the movie, so a
    // converter that polls this holds its frames back until they can be taken.
    videoHooks.isReady = [weakSession] {
        auto current = weakSession.lock();
        return current && current->isEncoding && current->writer->isReadyForMoreVideo();
    };
    videoHooks.markFinished = [weakSession] {
        if (auto current = weakSession.lock())
            current->writer->markVideoFinished();
    };
    session->videoInput = MovieWriterInput::make(MediaType::Video, std::move(videoHooks));
    session->audioInput = ConversionWriter::makeAudioInput(session);
    return true;
}

// Feeds one converted pair to the encoder under the converter's own time stamp, which is passed on
// unchanged. It may block while the encoder is full, and it drops the pair if the conversion is
// not running, was stopped or lacks a view.
void VideoEncode::convertPixeBuffer(const PixelBufferRef& leftBuffer, const PixelBufferRef& rightBuffer,
                                    MediaTime timeStamp, MediaTime duration) {
    const auto session = convertSession();
    if (!session || !session->isEncoding || !session->encoder || !session->isWriting())
        return;
    if (!leftBuffer || !rightBuffer) {
        logLine("CMTaggedBufferGroup 创建失败");
        return;
    }
    const std::shared_ptr<FrameGate> gate = session->gate;
    {
        // Back pressure: wait while the encoder holds many frames.
        std::unique_lock lock(gate->mutex);
        // Remembers how many frames were held when the wait began, to tell an encoder that is slow
        // from one that gives nothing out.
        int seen = gate->framesInFlight;
        while (!gate->stopped && gate->framesInFlight >= kMaxConvertFramesInFlight) {
            if (!gate->room.wait_for(lock, kConvertStallLimit, [&] {
                    return gate->stopped || gate->framesInFlight < kMaxConvertFramesInFlight;
                })) {
                // With 42 frames held, a fall to 41 within the two seconds means progress, so the
                // wait goes on with 41 as the new mark. If there are still 42, this frame goes in
                // as the 43rd.
                if (gate->framesInFlight >= seen)
                    break;  // nothing came out for a while: the encoder wants more first
                seen = gate->framesInFlight;
            }
        }
        if (gate->stopped)
            return;
        // Counted before the encode call, because the callback that lowers the count may run
        // before that call returns.
        ++gate->framesInFlight;
    }
    const TaggedBufferGroup group{TaggedBuffer{0, StereoView::Left, leftBuffer},
                                  TaggedBuffer{1, StereoView::Right, rightBuffer}};
    // The callback takes the writer and the gate, not the session: the session owns the encoder,
    // and a callback stored there that owned the session would keep both alive.
    const std::shared_ptr<MovieWriter> writer = session->writer;
    const Status status = session->encoder->encodeMultiImageFrame(
        group, timeStamp, duration, EncodeFrameOptions{}, [writer, gate](int result, SampleBufferRef sample) {
            if (result != 0 || !sample || !writer->appendVideo(*sample)) {
                const auto error = writer->error();
                logLine("Failed to append tagged buffer group. ERROR:%s", error ? error->description.c_str() : "(null)");
            }
            gate->frameDone();
        });
    if (!status.ok()) {
        logLine("Failed to append tagged buffer group. ERROR:%s", status.error().description.c_str());
        // A refused frame is uncounted here instead of in the callback. Each frame must be
        // uncounted in just one of the two places, or the count would drift below the true number.
        gate->frameDone();
    }
    logLine("Time: seconds = %f value = %" PRId64 ", timescale = %d", timeStamp.seconds(), timeStamp.value,
            timeStamp.timescale);
}

void VideoEncode::convertAudioBuffer(SampleBufferRef audioBuffer) {
    const auto session = convertSession();
    if (!session || !audioBuffer)
        return;
    session->appendAudioWaiting(*audioBuffer);
}

// Ends a conversion, or reports why none is running. An empty completion is replaced by one that
// does nothing, so the code after it can call it unchecked.
void VideoEncode::finishConvertWithCompletionHandler(FinishCompletion completion) {
    if (!completion)
        completion = [](std::optional<Error>) {};
    std::shared_ptr<CompressionSession> captureSession;
    {
        std::lock_guard lock(m_mutex);
        // A capture encoder is still here if prepareEncode ran but startConvert did not take it;
        // it is drained and closed so it does not outlive the attempt.
        captureSession = std::move(m_compressionSession);
    }
    if (captureSession) {
        const Status completed = captureSession->completeFrames();
        captureSession->invalidate();
        logLine("finishEncode %d", completed.ok() ? 0 : -1);
    }
    const auto session = convertSession();
    if (!session) {
        // An earlier failure, such as a bad size given to prepareEncode, is passed along so the
        // caller learns why no conversion was running.
        std::optional<Error> cause;
        {
            std::lock_guard lock(m_mutex);
            m_isEncoding = false;
            cause = m_failure;
        }
        completion(notRunningError(cause));
        return;
    }
    finishConversion(session, std::move(completion));
}

// Closes a session in a fixed order: drain the encoder, stop the gate, end the video track, then
// let the session finish the file. Ending the track before the drain would cut off the last
// frames.
void VideoEncode::finishConversion(const std::shared_ptr<ConvertSession>& session, FinishCompletion completion) {
    std::weak_ptr<VideoEncode> weakSelf = weak_from_this();
    auto clearEncoding = [weakSelf, session] {
        if (auto self = weakSelf.lock()) {
            std::lock_guard lock(self->m_mutex);
            // Only the current session may clear the flag. If a new conversion has started by the
            // time this one settles, its m_isEncoding stays true.
            if (self->m_convertSession == session)
                self->m_isEncoding = false;
        }
    };
    const std::shared_ptr<MovieWriter> writer = session->writer;
    // Every frame handed in reaches the movie before its video track ends.
    if (session->encoder && session->isWriting())
        (void)session->encoder->completeFrames();
    // Wakes a converter still waiting for room and turns away frames that have not yet passed the
    // gate.
    session->gate->stop();
    if (session->videoInput)
        session->videoInput->markAsFinished();
    else if (writer)
        writer->markVideoFinished();

    const MovieWriter::Status status = writer ? writer->status() : MovieWriter::Status::Unknown;
    logLine("finishConvertWithCompletionHandler status:%ld", long(status));
    // After a cancel or a failure the encoder may still hold frames; it goes
    // with the session, not on the thread that finishes.
    ConversionWriter::FinishSteps steps;
    steps.settled = clearEncoding;
    // The step holds the session, so the encoder is still there to be invalidated even if the
    // class has moved on to another conversion.
    steps.release = [session] {
        if (session->encoder)
            session->encoder->invalidate();
    };
    steps.logFinishedWriting = true;
    session->finish(std::move(completion), std::move(steps));
}

// Stops a conversion early; without one it does nothing, and a capture is not affected. Stopping
// the gate frees a converter blocked in convertPixeBuffer. m_isEncoding is left as it is and is
// cleared when the conversion is finished, so the finish call is still needed.
void VideoEncode::cancel() {
    const auto session = convertSession();
    if (!session)
        return;
    if (session->writer)
        session->writer->cancelWriting();
    session->gate->stop();
}

}  // namespace lumo
