#include "recording/MovieRecorder.h"

#include "compatibility/CameraCompatibility.h"
#include "facade/LumoSpatialEngine.h"
#include "library/PhotoLibraryStorage.h"
#include "media/Log.h"
#include "metrics/DeviceKind.h"
#include "movie/MovieWriter.h"
#include "recording/DeviceDisparity.h"
#include "settings/SettingsViewModel.h"
#include "state/CameraInfoModel.h"
#include "video/VideoEncode.h"

#include <QFile>
#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <thread>

namespace lumo {

namespace {

double aspectFactor(CameraAspectRatio ratio) {
    switch (ratio) {
    case CameraAspectRatio::ratio_16_9: return 16.0 / 9.0;
    case CameraAspectRatio::ratio_4_3: return 4.0 / 3.0;
    case CameraAspectRatio::ratio_1_1: return 1.0;
    }
    return 16.0 / 9.0;
}

// The camera sees the world upside down: landscape right on a tablet,
// landscape left on a phone.
bool upsideDownForCamera(DeviceOrientation orientation) {
    return DeviceKind::type() == Devicetype::ipad ? orientation == DeviceOrientation::landscapeRight
                                                  : orientation == DeviceOrientation::landscapeLeft;
}

// Runs `work` on the thread of `context` (the camera state's); dropped when
// the context is gone.
template <typename Work>
void onStateThread(QObject* context, Work work) {
    if (context)
        QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

}  // namespace

struct MovieRecorder::Frame {
    uint64_t generation = 0;
    MediaTime time;
    MediaTime startTime;
    bool isFirst = false;
    SampleBufferRef left;  // the 2D frame
    SampleBufferRef right;
    std::optional<CameraCalibrationData> calibration;
};

MovieRecorder::MovieRecorder(CameraInfoModel* cameraInfoModel) : m_cameraInfoModel(cameraInfoModel) {
    if (cameraInfoModel && cameraInfoModel->isAwkwardMode())
        m_lensAngleDegree = CameraCompatibility::lensAngleDegree();
}

std::shared_ptr<MovieRecorder> MovieRecorder::create(CameraInfoModel* cameraInfoModel) {
    return std::shared_ptr<MovieRecorder>(new MovieRecorder(cameraInfoModel));
}

int MovieRecorder::maxFramesInFlight() const {
    if (const int frames = m_maxFramesInFlight; frames > 0)
        return frames;
    return m_is4K ? kDefaultMaxFramesInFlight4K : kDefaultMaxFramesInFlight;
}

std::optional<MediaTime> MovieRecorder::startTime() const {
    std::lock_guard lock(m_mutex);
    return m_startTime;
}

std::optional<MediaTime> MovieRecorder::timelapseTimeStamp() const {
    std::lock_guard lock(m_mutex);
    return m_timelapseTimeStamp;
}

std::optional<QString> MovieRecorder::outputFileURL() const {
    std::lock_guard lock(m_mutex);
    return m_outputFileURL;
}

std::shared_ptr<VideoSetting> MovieRecorder::makeVideoSetting(const CameraInfoModel& model, const QString& path,
                                                              double lensAngleDegree) {
    const int32_t r = model.recordResolution() == CameraResolution::res_4K ? 2160 : 1080;
    const int32_t width = int32_t(aspectFactor(model.videoAspectRatio()) * r);
    const int32_t frameRate = model.fps() == CameraFPS::fps_60 ? 60 : 30;
    const bool isPad = DeviceKind::type() == Devicetype::ipad;
    const bool upsideDown = upsideDownForCamera(model.orientation());

    bool heroEyeLeft = upsideDown;
    if (model.cameraCompatibilityMode() == CameraCompatibilityMode::telescope &&
        !CameraCompatibility::isIPhoneXSSeries())
        heroEyeLeft = !upsideDown;
    else if (model.isAwkwardMode())
        heroEyeLeft = CameraCompatibility::hasInvertedDiagonalPair();

    const double p = model.previewResolution() == CameraResolution::res_4K ? 2160 : 1080;
    const double pw = model.previewResolution() == CameraResolution::res_4K ? 3840 : 1920;
    Size crop;
    if (lensAngleDegree == 0)
        crop = Size{std::trunc(aspectFactor(model.aspectRatio()) * p), p};
    else
        crop = diagonalCropSize(lensAngleDegree, p, pw);

    auto setting = VideoSetting::initWithWidth(
        width, r, frameRate, kAudioFormatMPEG4AAC, 2, 44100, 128000, path.toStdString(), deviceDisparityAdjustment(),
        10, 0, 2, kVideoCodecTypeHEVC, heroEyeLeft, 19000000,
        SettingsViewModel::shared().settings().maker.toStdString(), "");
    if (!model.isAwkwardMode() && model.isUpsideDown() && !isPad) {
        setting->rotateAngle = 180;
        setting->isHeroEyeLeft = !heroEyeLeft;
    } else {
        setting->rotateAngle = float(lensAngleDegree);
    }
    setting->cropSize = crop;
    setting->isTimeLapseEnabled = model.mode() == CameraMode::timelapse;
    setting->algorithm = CameraCompatibility::stereoAlgorithm();
    setting->isVideoHDR = model.videoHDR();
    setting->isVideoStabilization = model.isStabilizationActive();
    return setting;
}

void MovieRecorder::startRecording(const QString& outputFileURL) {
    CameraInfoModel* model = m_cameraInfoModel;
    if (m_isRecording || !model)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_outputFileURL = outputFileURL;
        m_startTime.reset();
    }
    m_isTimeLapse = model->mode() == CameraMode::timelapse;
    m_is60fps = model->fps() == CameraFPS::fps_60;
    m_isAwkward = model->isAwkwardMode();
    m_is4K = model->recordResolution() == CameraResolution::res_4K;
    m_delivered = 0;
    m_handed = 0;
    m_dropped = 0;
    model->setDroppedPairCount(0);
    auto setting = makeVideoSetting(*model, outputFileURL, m_lensAngleDegree);
    const Size crop = setting->cropSize;
    LumoSpatialEngine& engine = LumoSpatialEngine::shared();
    engine.prepareEncodeWithSetting(setting);
    engine.startEncode();
    m_isRecording = true;
    if (m_isAwkward)
        engine.refreshMetalBuffer(uint32_t(crop.width), uint32_t(crop.height), uint32_t(crop.width),
                                  uint32_t(crop.height));
}

void MovieRecorder::appendStereoFrame(SampleBufferRef left, SampleBufferRef right,
                                      std::optional<CameraCalibrationData> depthCameraCalibration) {
    if (!m_isRecording || !left || !right)
        return;
    auto frame = std::make_shared<Frame>();
    frame->generation = m_generation;
    frame->time = left->presentationTimeStamp();
    {
        std::lock_guard lock(m_mutex);
        if (!m_startTime) {
            m_startTime = frame->time;
            frame->isFirst = true;
        }
        frame->startTime = *m_startTime;
    }
    frame->left = std::move(left);
    frame->right = std::move(right);
    frame->calibration = std::move(depthCameraCalibration);
    onStateThread(m_cameraInfoModel, [self = shared_from_this(), frame] { self->handOffStereoPair(frame); });
}

MovieRecorder::Step MovieRecorder::decide(const Frame& frame) const {
    const double elapsed = frame.time.seconds() - frame.startTime.seconds();
    Step step;
    step.second = int64_t(elapsed);
    const bool isNew = step.second != m_cameraInfoModel->duration() / 1000 || frame.isFirst;
    switch (m_cameraInfoModel->mode()) {
    case CameraMode::video: step.keep = true; break;
    case CameraMode::timelapse: step.keep = isNew; break;
    case CameraMode::photo: step.keep = false; break;
    }
    return step;
}

void MovieRecorder::finishDuration(const Frame& frame) {
    const double elapsed = frame.time.seconds() - frame.startTime.seconds();
    m_cameraInfoModel->setDuration(int(elapsed * 1000));
}

void MovieRecorder::countDrop() {
    const int64_t dropped = ++m_dropped;
    if (m_cameraInfoModel)
        m_cameraInfoModel->setDroppedPairCount(int(std::min<int64_t>(dropped, INT32_MAX)));
}

int64_t MovieRecorder::engineFramesWritten() const {
    const auto encoder = LumoSpatialEngine::shared().videoEncode();
    const auto writer = encoder ? encoder->assetWriter() : nullptr;
    const auto path = outputFileURL();
    if (!writer || !path || writer->path() != path->toStdString())
        return 0;  // not opened yet (or already another recording's)
    return writer->videoSampleCount();
}

void MovieRecorder::handOffStereoPair(const std::shared_ptr<Frame>& frame) {
    if (!m_cameraInfoModel)
        return;
    if (frame->generation != m_generation) {
        // Captured before the stop but handed over after it: the engine has
        // been asked to finish, so the pair is not part of this movie.
        logLine("Stereo recording: a pair that came after the stop was left out");
        return;
    }
    const Step step = decide(*frame);
    if (step.keep) {
        ++m_delivered;
        const int64_t inFlight = m_handed - engineFramesWritten();
        if (inFlight >= maxFramesInFlight()) {
            countDrop();
        } else {
            ++m_handed;
            LumoSpatialEngine& engine = LumoSpatialEngine::shared();
            if (m_isAwkward)
                engine.encodeStereoVideoWithLeftBuffer(frame->left, frame->right);
            else
                engine.encodeStereoWithLeftBuffer(frame->left, frame->right, frame->calibration);
            if (m_isTimeLapse) {
                m_cameraInfoModel->setTimeLapseDuration(m_cameraInfoModel->timeLapseDuration() + (m_is60fps ? 60 : 30));
                logLine("TimeLapse录制:%lld", static_cast<long long>(step.second));
            }
        }
    }
    finishDuration(*frame);
}

void MovieRecorder::stopRecording(StopCompletion completion) {
    if (!m_isRecording.exchange(false)) {
        // Nothing to finish; the caller still hears back.
        RecordingOutcome outcome;
        outcome.result = RecordingOutcome::Result::NotRecording;
        if (completion)
            completion(outcome);
        return;
    }
    ++m_generation;
    auto self = shared_from_this();
    // The recorder stays alive until its movie is saved: a movie finished
    // after its owner let go of the recorder is still saved, not lost.
    LumoSpatialEngine::shared().finishEncodeWithCompletionHandler(
        [self, completion](std::optional<Error> error) {
            const int64_t encoded = self->engineFramesWritten();
            LumoSpatialEngine::shared().clean();
            RecordingOutcome outcome;
            outcome.delivered = self->m_delivered;
            outcome.encoded = encoded;
            // What the engine was given but did not write counts as dropped too.
            outcome.dropped = self->m_dropped + std::max<int64_t>(0, self->m_handed - encoded);
            if (error) {
                outcome.result = encoded == 0 && self->m_delivered == 0 ? RecordingOutcome::Result::NothingRecorded
                                                                         : RecordingOutcome::Result::Failed;
                outcome.error = std::move(error);
            } else {
                outcome.result = RecordingOutcome::Result::Saved;
            }
            std::thread([self, outcome, completion]() mutable {
                self->complete(std::move(outcome), self->outputFileURL(), completion);
            }).detach();
        });
}

CameraMovieVideoSettings MovieRecorder::recommendedVideoSettings(const CameraInfoModel& model) {
    const bool is4K = model.recordResolution() == CameraResolution::res_4K;
    const int width = is4K ? 3840 : 1920;
    const int height = is4K ? 2160 : 1080;
    if (model.mode() == CameraMode::timelapse)
        return CameraMovieVideoSettings::timeLapse(width, height);
    return CameraMovieVideoSettings::recommended(width, height, model.fps() == CameraFPS::fps_60 ? 60 : 30);
}

Status MovieRecorder::setupAssetWriter(const QString& outputFileURL, const CameraMovieVideoSettings& videoSettings,
                                       std::optional<MovieAudioInputSettings> audioSettings,
                                       const AffineTransform& transform) {
    CameraInfoModel* model = m_cameraInfoModel;
    if (!model)
        return Error::make(ErrorKind::InvalidInput, "the camera state is gone");
    if (m_isRecording)
        return Error::make(ErrorKind::InvalidInput, "already recording");
    {
        std::lock_guard lock(m_mutex);
        m_outputFileURL = outputFileURL;
    }
    m_isTimeLapse = model->mode() == CameraMode::timelapse;
    m_is60fps = model->fps() == CameraFPS::fps_60;
    if (m_isTimeLapse)
        audioSettings.reset();  // a time-lapse has no sound
    auto writer = CameraMovieWriter::create(outputFileURL.toStdString(), videoSettings, audioSettings, transform,
                                            m_maxFramesInFlight > 0 ? int(m_maxFramesInFlight)
                                                                    : CameraMovieWriter::kDefaultMaxPendingFrames);
    if (!writer.ok()) {
        logLine("2D recording: the movie writer could not be opened: %s", writer.error().description.c_str());
        model->setIsRecording(false);
        return writer.error();
    }
    m_assetWriter = std::move(writer.value());
    m_delivered = 0;
    m_dropped = 0;
    model->setDroppedPairCount(0);
    m_isRecording = true;
    return {};
}

void MovieRecorder::appendVideoSampleBuffer(SampleBufferRef sampleBuffer) {
    // The writer is set before the recording flag and kept after it.
    if (!m_isRecording || !sampleBuffer)
        return;
    const auto writer = m_assetWriter;
    if (!writer)
        return;
    auto frame = std::make_shared<Frame>();
    frame->generation = m_generation;
    frame->time = sampleBuffer->presentationTimeStamp();
    {
        std::lock_guard lock(m_mutex);
        if (!m_startTime) {
            frame->isFirst = true;
            m_startTime = frame->time;
            m_timelapseTimeStamp = MediaTime::make(0, 30);
            writer->startSession(m_isTimeLapse ? MediaTime::make(0, 30) : frame->time);
        }
        frame->startTime = *m_startTime;
    }
    frame->left = std::move(sampleBuffer);
    onStateThread(m_cameraInfoModel, [self = shared_from_this(), frame] { self->handOff2DFrame(frame); });
}

void MovieRecorder::handOff2DFrame(const std::shared_ptr<Frame>& frame) {
    const auto writer = m_assetWriter;
    if (!m_cameraInfoModel || !writer)
        return;
    if (frame->generation != m_generation) {
        logLine("2D recording: a frame that came after the stop was left out");
        return;
    }
    const Step step = decide(*frame);
    const PixelBufferRef& image = frame->left->imageBuffer();
    if (step.keep && !m_isTimeLapse) {
        ++m_delivered;
        if (!image || !writer->appendVideo(image, frame->time))
            countDrop();
    } else if (step.keep) {
        ++m_delivered;
        MediaTime stamp;
        {
            std::lock_guard lock(m_mutex);
            stamp = m_timelapseTimeStamp.value_or(MediaTime::make(0, 30));
        }
        // The writer queues the frame; only a frame it refuses leaves a gap.
        if (image && writer->appendVideo(image, stamp)) {
            std::lock_guard lock(m_mutex);
            m_timelapseTimeStamp = stamp + MediaTime::make(1, 30);
        } else {
            countDrop();
        }
        m_cameraInfoModel->setTimeLapseDuration(m_cameraInfoModel->timeLapseDuration() + (m_is60fps ? 16 : 33));
        logLine("TimeLapse录制:%lld %g", static_cast<long long>(step.second), timelapseTimeStamp()->seconds());
    }
    finishDuration(*frame);
}

void MovieRecorder::appendAudioSampleBuffer(SampleBufferRef sampleBuffer) {
    if (!m_isRecording)
        return;
    const auto writer = m_assetWriter;
    if (writer && writer->hasStartedSession())
        writer->appendAudio(std::move(sampleBuffer));
}

void MovieRecorder::finishRecording(StopCompletion completion) {
    const auto writer = m_assetWriter;
    if (!writer || !m_isRecording.exchange(false)) {
        RecordingOutcome outcome;
        outcome.result = RecordingOutcome::Result::NotRecording;
        if (completion)
            completion(outcome);
        return;
    }
    ++m_generation;
    // The recorder stays alive until its movie is saved (a recording is not
    // lost because its owner let go first). The writer's completion runs on
    // the writer's own queue, which must not release the writer: the save,
    // and with it the last hold on the recorder, moves to a thread of its own.
    writer->finishWriting([self = shared_from_this(), completion](const CameraMovieWriter::Outcome& written) mutable {
        RecordingOutcome outcome;
        switch (written.status) {
        case CameraMovieWriter::Status::Completed: outcome.result = RecordingOutcome::Result::Saved; break;
        case CameraMovieWriter::Status::Cancelled:
            outcome.result = written.framesWritten == 0 ? RecordingOutcome::Result::NothingRecorded
                                                        : RecordingOutcome::Result::Failed;
            break;
        default: outcome.result = RecordingOutcome::Result::Failed; break;
        }
        if (outcome.result != RecordingOutcome::Result::Saved)
            outcome.error = written.error;
        outcome.encoded = written.framesWritten;
        outcome.delivered = self->m_delivered;
        outcome.dropped = std::max<int64_t>(self->m_dropped, outcome.delivered - outcome.encoded);
        std::thread([self = std::move(self), outcome, completion]() mutable {
            self->complete(std::move(outcome), self->outputFileURL(), completion);
        }).detach();
    });
}

Result<QString> MovieRecorder::saveRecordedMovie(const QString& fileURL) {
    const auto saved = PhotoLibraryStorage::saveToPhotoLibrary(fileURL, std::nullopt, AssetResourceType::video, true,
                                                               PhotoLibraryStorage::captureLocation(), std::nullopt);
    onStateThread(m_cameraInfoModel, [model = m_cameraInfoModel] {
        if (model)
            model->fetchLatestAsset({PhotoMediaType::video});
    });
    return saved;
}

void MovieRecorder::complete(RecordingOutcome outcome, std::optional<QString> movie,
                             const StopCompletion& completion) {
    if (outcome.result == RecordingOutcome::Result::Saved) {
        if (!movie) {
            outcome.result = RecordingOutcome::Result::Failed;
            outcome.error = Error::make(ErrorKind::InvalidInput, "the recording has no file");
        } else if (auto saved = saveRecordedMovie(*movie); saved.ok()) {
            outcome.assetIdentifier = saved.value();
        } else {
            outcome.result = RecordingOutcome::Result::Failed;
            outcome.error = saved.error();
        }
    } else if (movie && QFile::exists(*movie)) {
        // A failed recording is not saved; what the writer left goes too.
        QFile::remove(*movie);
    }
    logCounts(outcome);
    if (completion)
        completion(outcome);
}

void MovieRecorder::logCounts(const RecordingOutcome& outcome) const {
    logLine("Recording ended (%s): frames delivered %lld, encoded %lld, dropped %lld",
            outcome.message().toUtf8().constData(), static_cast<long long>(outcome.delivered),
            static_cast<long long>(outcome.encoded), static_cast<long long>(outcome.dropped));
}

}  // namespace lumo
