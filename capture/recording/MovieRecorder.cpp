#include "recording/MovieRecorder.h"

#include "compatibility/CameraCompatibility.h"
#include "facade/LumoSpatialEngine.h"
#include "saving/CaptureFolder.h"
#include "saving/CaptureRecovery.h"
#include "saving/PhotoLibraryStorage.h"
#include "media/AllocatorPolicy.h"
#include "media/Log.h"
#include "metrics/DeviceKind.h"
#include "movie/MovieWriter.h"
#include "photos/FileMover.h"
#include "recording/DeviceDisparity.h"
#include "recording/RecordingCapacity.h"
#include "settings/SettingsViewModel.h"
#include "state/CameraInfoModel.h"
#include "video/RecordingEncoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <exception>
#include <future>
#include <system_error>
#include <thread>
#include <utility>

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

// Reads the spool's frames a few ahead of their use, each on a thread of its
// own, so that decompressing the next frames overlaps with encoding this one.
class SpoolReader {
public:
    explicit SpoolReader(const RecordingSpool& spool) : m_spool(spool) {
        for (size_t i = 0; i < kAhead; ++i)
            prefetch(i);
    }
    Result<std::vector<SampleBufferRef>> take(size_t index) {
        auto views = m_next.front().get();
        m_next.pop_front();
        prefetch(index + kAhead);
        return views;
    }

private:
    static constexpr size_t kAhead = 3;
    void prefetch(size_t index) {
        if (index < m_spool.frameCount())
            m_next.push_back(std::async(std::launch::async, [this, index] { return m_spool.readFrame(index); }));
    }
    const RecordingSpool& m_spool;
    std::deque<std::future<Result<std::vector<SampleBufferRef>>>> m_next;
};

// The sound kept with the spool, handed on in time order up to each frame,
// read from the spool's file a buffer at a time.
class SpoolSound {
public:
    explicit SpoolSound(const RecordingSpool& spool) : m_spool(spool) {}
    template <typename Append>
    void until(MediaTime time, Append append) {
        while (m_next < m_spool.soundCount() && !(time <= m_spool.soundTime(m_next)))
            handOn(append);
    }
    template <typename Append>
    void rest(Append append) {
        while (m_next < m_spool.soundCount())
            handOn(append);
    }

private:
    template <typename Append>
    void handOn(Append append) {
        auto buffer = m_spool.readSound(m_next++);
        if (buffer.ok())
            append(buffer.value());
        else
            logLine("Recording: a kept sound buffer could not be read back: %s", buffer.error().description.c_str());
    }
    const RecordingSpool& m_spool;
    size_t m_next = 0;
};

// What a build that could not get memory (or a thread) says.
Error outOfResources(const std::exception& exception) {
    return Error::make(ErrorKind::NoSpace, std::string("not enough memory to make the movie (") + exception.what() + ")");
}

// Runs `work` on a thread of its own, off the writer's queue that finished
// the movie; when the process can start no thread, on the build queue's.
// What the work holds is let go where it ran.
void runApart(std::function<void()> work) {
    auto shared = std::make_shared<std::function<void()>>(std::move(work));
    try {
        std::thread([shared] {
            (*shared)();
            *shared = nullptr;
        }).detach();
        return;
    } catch (const std::system_error& error) {
        logLine("Recording: no thread to save the movie on (%s); the build queue saves it", error.what());
    }
    MovieBuildQueue::shared().enqueue([shared](const MovieBuildQueue::Progress&) {
        (*shared)();
        *shared = nullptr;
    });
}

// The build's turn at the engine, given back at the latest when it ends.
class EngineTurn {
public:
    EngineTurn() { MovieBuildQueue::shared().acquireEngine(); }
    ~EngineTurn() { release(); }
    EngineTurn(const EngineTurn&) = delete;
    EngineTurn& operator=(const EngineTurn&) = delete;
    void release() {
        if (std::exchange(m_held, false))
            MovieBuildQueue::shared().releaseEngine();
    }

private:
    bool m_held = true;
};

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

MovieRecorder::MovieRecorder(CameraInfoModel* cameraInfoModel, std::weak_ptr<Clock> clock)
    : m_cameraInfoModel(cameraInfoModel), m_clock(std::move(clock)) {
    if (cameraInfoModel && cameraInfoModel->isAwkwardMode())
        m_lensAngleDegree = CameraCompatibility::lensAngleDegree();
}

std::shared_ptr<MovieRecorder> MovieRecorder::create(CameraInfoModel* cameraInfoModel, std::weak_ptr<Clock> clock) {
    return std::shared_ptr<MovieRecorder>(new MovieRecorder(cameraInfoModel, std::move(clock)));
}

int MovieRecorder::maxFramesInFlight() const {
    if (const int frames = m_maxFramesInFlight; frames > 0)
        return frames;
    return m_is4K ? kDefaultMaxFramesInFlight4K : kDefaultMaxFramesInFlight;
}

int MovieRecorder::defaultMaxFramesInFlight(int width, int height) {
    return int64_t(width) * height > 1920 * 1080 ? kDefaultMaxFramesInFlight4K : kDefaultMaxFramesInFlight;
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

bool MovieRecorder::keepsFramesForLater(const CameraInfoModel& model) {
    return !model.videoHDR();
}

bool MovieRecorder::openSpool(const QString& outputFileURL, RecordingDescription description) {
    // In this process's capture folder, whatever folder the movie goes to.
    description.captureName = QFileInfo(outputFileURL).fileName();
    description.isTimeLapse = m_isTimeLapse;
    description.maxFramesInFlight = m_maxFramesInFlight;
    const QString name = description.captureName + QLatin1String(RecordingSpool::kSuffix);
    auto spool = RecordingSpool::create(QDir(CaptureFolder::of()).filePath(name), maxFramesInFlight(), description.toBytes());
    if (!spool.ok()) {
        logLine("Recording: the frames cannot be kept: %s", spool.error().description.c_str());
        return false;
    }
    spool.value()->setFaults(m_spoolFaults);
    std::lock_guard lock(m_mutex);
    m_spool = std::shared_ptr<RecordingSpool>(std::move(spool.value()));
    return true;
}

bool MovieRecorder::spoolFrame(const std::vector<SampleBufferRef>& views, MediaTime time,
                               std::optional<CameraCalibrationData> calibration) {
    std::shared_ptr<RecordingSpool> spool;
    {
        std::lock_guard lock(m_mutex);
        spool = m_spool;
    }
    return spool && spool->appendFrame(views, time, std::move(calibration));
}

void MovieRecorder::spoolAudio(SampleBufferRef sampleBuffer) {
    std::shared_ptr<RecordingSpool> spool;
    {
        std::lock_guard lock(m_mutex);
        if (!m_startTime)
            return;  // nothing to line the sound up with yet
        spool = m_spool;
    }
    if (spool)
        spool->appendAudio(std::move(sampleBuffer));
}

std::shared_ptr<RecordingSpool> MovieRecorder::takeSpool() {
    std::lock_guard lock(m_mutex);
    return std::move(m_spool);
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
    m_setting = setting;
    m_spooled = keepsFramesForLater(*model);
    if (m_spooled) {
        RecordingDescription description;
        description.kind = RecordingDescription::Kind::Stereo;
        description.setting = setting;
        description.isAwkward = m_isAwkward;
        if (openSpool(outputFileURL, std::move(description))) {
            m_isRecording = true;
            startReadout();
        }
        return;
    }
    if (!MovieBuildQueue::shared().tryAcquireEngine()) {
        logLine("Stereo recording: the engine is still making the last movie");
        return;
    }
    m_holdsEngine = true;
    const Size crop = setting->cropSize;
    // Pairs that come as they are filmed are encoded in turn on the engine
    // queue, by an encoder of this recording's own.
    auto encoder = std::make_shared<RecordingEncoder>(&LumoSpatialEngine::shared().dataQueue());
    {
        std::lock_guard lock(m_mutex);
        m_encoder = encoder;
    }
    encoder->prepareEncodeWithSetting(setting);
    encoder->startEncode();
    m_isRecording = true;
    startReadout();
    if (m_isAwkward)
        encoder->refreshMetalBuffer(uint32_t(crop.width), uint32_t(crop.height), uint32_t(crop.width),
                                    uint32_t(crop.height));
}

void MovieRecorder::appendStereoAudio(SampleBufferRef sampleBuffer) {
    if (!m_isRecording || !sampleBuffer)
        return;
    if (!m_spooled) {
        if (const auto current = encoder())
            current->encodeStereoWithAudioBuffer(std::move(sampleBuffer));
        return;
    }
    spoolAudio(std::move(sampleBuffer));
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

void MovieRecorder::appendDroppedFrame() {
    if (!m_isRecording)
        return;
    onStateThread(m_cameraInfoModel, [self = shared_from_this(), generation = m_generation.load()] {
        // A moment missed before the stop belongs to this recording only.
        if (!self->m_cameraInfoModel || generation != self->m_generation || !self->m_isRecording ||
            self->m_cameraInfoModel->mode() != CameraMode::video)
            return;
        ++self->m_delivered;
        self->countDrop();
    });
}

MovieRecorder::Step MovieRecorder::decide(const Frame& frame) const {
    const double elapsed = frame.time.seconds() - frame.startTime.seconds();
    Step step;
    step.second = int64_t(elapsed);
    const bool isNew = step.second != m_lastSecond || frame.isFirst;
    switch (m_cameraInfoModel->mode()) {
    case CameraMode::video: step.keep = true; break;
    case CameraMode::timelapse: step.keep = isNew; break;
    case CameraMode::photo: step.keep = false; break;
    }
    return step;
}

void MovieRecorder::finishDuration(const Frame& frame) {
    m_lastSecond = int64_t(frame.time.seconds() - frame.startTime.seconds());
    showElapsed();
}

std::chrono::milliseconds MovieRecorder::now() const {
    if (const auto clock = m_clock.lock())
        return clock->now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

void MovieRecorder::startReadout() {
    // A capacity measure running now would measure this recording with it.
    RecordingCapacity::recordingStarted();
    m_readoutStart = now();
    m_lastSecond = 0;
    if (m_cameraInfoModel)
        m_cameraInfoModel->setDuration(0);
    const auto clock = m_clock.lock();
    if (!clock)
        return;
    // Between frames too: a camera that delivers slowly must not slow the readout.
    auto timer = std::make_shared<Clock::TimerId>(Clock::kNoTimer);
    *timer = clock->scheduleRepeating(std::chrono::milliseconds(100),
                                      [weak = weak_from_this(), weakClock = m_clock, timer] {
                                          const auto self = weak.lock();
                                          if (self && self->m_isRecording) {
                                              self->showElapsed();
                                          } else if (const auto clock = weakClock.lock()) {
                                              clock->cancel(*timer);
                                          }
                                      });
}

void MovieRecorder::showElapsed() {
    if (m_cameraInfoModel && m_isRecording)
        m_cameraInfoModel->setDuration(int(std::clamp<int64_t>((now() - m_readoutStart).count(), 0, INT32_MAX)));
}

void MovieRecorder::countDrop() {
    const int64_t dropped = ++m_dropped;
    if (m_cameraInfoModel)
        m_cameraInfoModel->setDroppedPairCount(int(std::min<int64_t>(dropped, INT32_MAX)));
}

std::shared_ptr<RecordingEncoder> MovieRecorder::encoder() const {
    std::lock_guard lock(m_mutex);
    return m_encoder;
}

int64_t MovieRecorder::encodedFrames() const {
    const auto current = encoder();
    return current ? current->framesWritten() : 0;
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
    if (step.keep && m_spooled) {
        ++m_delivered;
        if (spoolFrame({frame->left, frame->right}, frame->time, frame->calibration)) {
            if (m_isTimeLapse) {
                m_cameraInfoModel->setTimeLapseDuration(m_cameraInfoModel->timeLapseDuration() + (m_is60fps ? 60 : 30));
                logLine("TimeLapse录制:%lld", static_cast<long long>(step.second));
            }
        } else {
            countDrop();
        }
    } else if (step.keep) {
        ++m_delivered;
        const auto current = encoder();
        const int64_t inFlight = m_handed - encodedFrames();
        if (!current || inFlight >= maxFramesInFlight()) {
            countDrop();
        } else {
            ++m_handed;
            if (m_isAwkward)
                current->encodeStereoVideoWithLeftBuffer(frame->left, frame->right);
            else
                current->encodeStereoWithLeftBuffer(frame->left, frame->right, frame->calibration);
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
    if (m_spooled) {
        const std::shared_ptr<RecordingSpool> spool = takeSpool();
        MovieBuildQueue::shared().enqueue([self, spool, completion](const MovieBuildQueue::Progress& progress) {
            self->buildStereoMovie(spool, progress, completion);
        });
        return;
    }
    const auto current = encoder();
    if (!current) {
        RecordingOutcome outcome;
        outcome.result = RecordingOutcome::Result::NotRecording;
        if (completion)
            completion(outcome);
        return;
    }
    current->finishEncodeWithCompletionHandler(
        [self, completion](std::optional<Error> error) {
            // This runs on the writer's thread, which must not let go of the
            // writer: the recording's encoder goes on the thread below.
            std::shared_ptr<RecordingEncoder> finished;
            {
                std::lock_guard lock(self->m_mutex);
                finished = std::move(self->m_encoder);
            }
            const int64_t encoded = finished ? finished->framesWritten() : 0;
            // Only what is this recording's own: a conversion or the player
            // running meanwhile goes on.
            if (finished)
                finished->clean();
            if (std::exchange(self->m_holdsEngine, false))
                MovieBuildQueue::shared().releaseEngine();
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
            runApart([self, outcome, completion, finished = std::move(finished)]() mutable {
                finished.reset();
                AllocatorPolicy::returnFreedMemory();
                self->complete(std::move(outcome), self->outputFileURL(), completion);
            });
        });
}

void MovieRecorder::buildStereoMovie(const std::shared_ptr<RecordingSpool>& spool,
                                     const MovieBuildQueue::Progress& progress, const StopCompletion& completion) {
    bool reported = false;
    const auto report = [&](RecordingOutcome outcome) {
        reported = true;
        complete(std::move(outcome), outputFileURL(), completion, spool);
    };
    // A build that cannot get memory or a thread fails like any other: the
    // kept frames wait in the pending folder and the process goes on.
    try {
        makeStereoMovie(spool, progress, report);
    } catch (const std::exception& exception) {
        if (reported) {
            logLine("Stereo recording: after its outcome: %s", exception.what());
            return;
        }
        RecordingOutcome outcome;
        outcome.result = RecordingOutcome::Result::Failed;
        outcome.error = outOfResources(exception);
        outcome.delivered = m_delivered;
        outcome.dropped = outcome.delivered;
        report(std::move(outcome));
    }
}

void MovieRecorder::makeStereoMovie(const std::shared_ptr<RecordingSpool>& spool,
                                    const MovieBuildQueue::Progress& progress,
                                    const std::function<void(RecordingOutcome)>& report) {
    const Status kept = spool->finish();
    if (!kept.ok())
        logLine("Stereo recording: %s", kept.error().description.c_str());
    RecordingOutcome outcome;
    outcome.delivered = m_delivered;
    const size_t frames = spool->frameCount();
    if (frames == 0) {
        outcome.result = RecordingOutcome::Result::NothingRecorded;
        outcome.dropped = outcome.delivered;
        if (!kept.ok())
            outcome.error = kept.error();
        report(std::move(outcome));
        return;
    }

    EngineTurn turn;
    // The movie has an encoder, a frame stage and a queue of its own: a
    // conversion, the player or a screen's clean running meanwhile neither
    // takes nor resets any of them, and this build stops none of theirs.
    const auto encoder = std::make_shared<RecordingEncoder>();
    auto setting = std::make_shared<VideoSetting>(*m_setting);
    setting->path = unnamedMoviePath(outputFileURL().value_or(QString::fromStdString(m_setting->path))).toStdString();
    encoder->prepareEncodeWithSetting(setting);
    encoder->startEncode();
    if (m_isAwkward) {
        const Size crop = m_setting->cropSize;
        encoder->refreshMetalBuffer(uint32_t(crop.width), uint32_t(crop.height), uint32_t(crop.width),
                                    uint32_t(crop.height));
    }
    encoder->queue().sync([] {});
    // An encoder or a movie that could not be opened takes no frames; the
    // finish says why.
    const bool encoding = encoder->isEncoding();
    int64_t handed = 0;
    std::optional<Error> trouble;
    try {
        SpoolReader reader(*spool);
        SpoolSound sound(*spool);
        const auto appendSound = [&encoder](const SampleBufferRef& buffer) {
            encoder->encodeStereoWithAudioBuffer(buffer);
        };
        for (size_t i = 0; encoding && i < frames; ++i) {
            const auto views = reader.take(i);
            if (!views.ok() || views.value().size() != 2) {
                logLine("Stereo recording: a kept pair could not be read back: %s",
                        views.ok() ? "not a pair" : views.error().description.c_str());
                continue;
            }
            // The encoder holds its look-ahead; beyond that the next pair
            // waits, so that memory stays bounded. An encoder that stops
            // taking pairs altogether is not waited for.
            auto lastWritten = encoder->framesWritten();
            auto lastProgress = std::chrono::steady_clock::now();
            while (handed - lastWritten >= maxFramesInFlight() && encoder->failedFrames() == 0 &&
                   std::chrono::steady_clock::now() - lastProgress < std::chrono::seconds(20)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                if (const int64_t written = encoder->framesWritten(); written != lastWritten) {
                    lastWritten = written;
                    lastProgress = std::chrono::steady_clock::now();
                }
            }
            // An encoder that could not encode a pair (it found no memory,
            // or stopped) makes no whole movie: the frames wait for another try.
            if (const int64_t failed = encoder->failedFrames(); failed > 0) {
                trouble = Error::make(ErrorKind::Codec, "the encoder could not encode " + std::to_string(failed) +
                                                            " of the first " + std::to_string(handed) + " pairs");
                break;
            }
            const RecordingSpool::Frame& frame = spool->frame(i);
            if (m_isAwkward)
                encoder->encodeStereoVideoWithLeftBuffer(views.value()[0], views.value()[1]);
            else
                encoder->encodeStereoWithLeftBuffer(views.value()[0], views.value()[1], frame.calibration);
            if (++handed == 1)
                encoder->queue().sync([] {});  // the sound is lined up with the first pair
            if (!m_isTimeLapse)
                sound.until(i + 1 < frames ? spool->frame(i + 1).time : MediaTime::positiveInfinity(), appendSound);
            progress(0.98 * double(i + 1) / double(frames));
        }
        if (encoding && !trouble && !m_isTimeLapse)
            sound.rest(appendSound);
    } catch (const std::exception& exception) {
        trouble = outOfResources(exception);
    }
    if (trouble) {
        logLine("Stereo recording: %s", trouble->description.c_str());
        encoder->fail(*trouble);
    }

    std::promise<std::optional<Error>> finished;
    encoder->finishEncodeWithCompletionHandler([&finished](std::optional<Error> error) { finished.set_value(error); });
    std::optional<Error> error = finished.get_future().get();
    const int64_t encoded = encoder->framesWritten();
    // The last pairs may fail in the finish: a movie without them is not whole either.
    if (!error && encoder->failedFrames() > 0)
        error = Error::make(ErrorKind::Codec, "the encoder could not encode " +
                                                  std::to_string(encoder->failedFrames()) + " of the pairs");
    encoder->clean();

    turn.release();

    outcome.encoded = encoded;
    outcome.dropped = std::max<int64_t>(0, outcome.delivered - encoded);
    if (error) {
        outcome.result = encoded == 0 && outcome.delivered == 0 ? RecordingOutcome::Result::NothingRecorded
                                                                : RecordingOutcome::Result::Failed;
        outcome.error = error;
    } else {
        outcome.result = RecordingOutcome::Result::Saved;
    }
    report(std::move(outcome));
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
    m_is4K = model->recordResolution() == CameraResolution::res_4K;
    if (m_isTimeLapse)
        audioSettings.reset();  // a time-lapse has no sound
    m_spooled = keepsFramesForLater(*model);
    m_delivered = 0;
    m_dropped = 0;
    model->setDroppedPairCount(0);
    // Kept frames need no writer until the movie is made: the recording
    // takes the camera's frames from the press on, and the ones that come
    // while the encoder opens wait for it on this thread, then go to the
    // spool. A recording encoded as it goes starts once its writer is open.
    const auto abandon = [&](Error error) {
        if (m_spooled && m_isRecording.exchange(false)) {
            ++m_generation;
            if (const auto spool = takeSpool())
                spool->discard();
        }
        model->setIsRecording(false);
        return error;
    };
    if (m_spooled) {
        m_isRecording = true;
        startReadout();
        RecordingDescription description;
        description.kind = RecordingDescription::Kind::Flat;
        description.video = videoSettings;
        description.audio = audioSettings;
        description.transform = transform;
        if (!openSpool(outputFileURL, std::move(description)))
            return abandon(Error::make(ErrorKind::Io, "the recording's frames cannot be kept"));
    }
    const QString written = m_spooled ? unnamedMoviePath(outputFileURL) : outputFileURL;
    auto writer = CameraMovieWriter::create(written.toStdString(), videoSettings, audioSettings, transform,
                                            m_maxFramesInFlight > 0 ? int(m_maxFramesInFlight)
                                                                    : CameraMovieWriter::kDefaultMaxPendingFrames);
    if (!writer.ok()) {
        logLine("2D recording: the movie writer could not be opened: %s", writer.error().description.c_str());
        return abandon(writer.error());
    }
    m_assetWriter = std::move(writer.value());
    if (!m_spooled) {
        m_isRecording = true;
        startReadout();
    }
    return {};
}

void MovieRecorder::appendVideoSampleBuffer(SampleBufferRef sampleBuffer) {
    if (!m_isRecording || !sampleBuffer)
        return;
    // Unkept frames go to the writer, which is set before the recording flag
    // and kept after it; kept ones reach the spool on the camera state's thread.
    const auto writer = m_spooled ? nullptr : m_assetWriter;
    if (!m_spooled && !writer)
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
            if (writer)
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
    // The writer queues the frame, or the spool keeps it for later.
    const auto keep = [&](MediaTime time) {
        if (!image)
            return false;
        return m_spooled ? spoolFrame({frame->left}, time, std::nullopt) : writer->appendVideo(image, time);
    };
    if (step.keep && !m_isTimeLapse) {
        ++m_delivered;
        if (!keep(frame->time))
            countDrop();
    } else if (step.keep) {
        ++m_delivered;
        MediaTime stamp;
        {
            std::lock_guard lock(m_mutex);
            stamp = m_timelapseTimeStamp.value_or(MediaTime::make(0, 30));
        }
        // Only a frame that is refused leaves a gap.
        if (keep(stamp)) {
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
    if (!m_spooled) {
        const auto writer = m_assetWriter;
        if (writer && writer->hasStartedSession())
            writer->appendAudio(std::move(sampleBuffer));
        return;
    }
    spoolAudio(std::move(sampleBuffer));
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
    if (m_spooled) {
        const std::shared_ptr<RecordingSpool> spool = takeSpool();
        MovieBuildQueue::shared().enqueue(
            [self = shared_from_this(), spool, writer, completion](const MovieBuildQueue::Progress& progress) {
                self->build2DMovie(spool, writer, progress, completion);
            });
        return;
    }
    finish2DMovie(writer, completion);
}

void MovieRecorder::build2DMovie(const std::shared_ptr<RecordingSpool>& spool,
                                 const std::shared_ptr<CameraMovieWriter>& writer,
                                 const MovieBuildQueue::Progress& progress, const StopCompletion& completion) {
    std::optional<Error> trouble;
    // A build that cannot get memory or a thread fails like any other: the
    // kept frames wait in the pending folder and the process goes on.
    try {
        const Status kept = spool->finish();
        if (!kept.ok())
            logLine("2D recording: %s", kept.error().description.c_str());
        const size_t frames = spool->frameCount();
        // The movie starts at the first kept frame (a time-lapse's is at zero).
        if (frames > 0)
            writer->startSession(spool->frame(0).time);
        SpoolReader reader(*spool);
        SpoolSound sound(*spool);
        const auto appendSound = [&writer](const SampleBufferRef& buffer) { writer->appendAudio(buffer); };
        for (size_t i = 0; i < frames && writer->status() == CameraMovieWriter::Status::Writing; ++i) {
            const auto views = reader.take(i);
            if (!views.ok() || views.value().empty()) {
                logLine("2D recording: a kept frame could not be read back: %s",
                        views.ok() ? "no picture" : views.error().description.c_str());
                continue;
            }
            const MediaTime time = spool->frame(i).time;
            sound.until(time, appendSound);
            // The writer takes a few frames at a time; the rest wait here.
            while (!writer->appendVideo(views.value()[0]->imageBuffer(), time) &&
                   writer->status() == CameraMovieWriter::Status::Writing)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            progress(0.98 * double(i + 1) / double(frames));
        }
        sound.rest(appendSound);
    } catch (const std::exception& exception) {
        trouble = outOfResources(exception);
        logLine("2D recording: %s", trouble->description.c_str());
        writer->cancelWriting();
    }
    finish2DMovie(writer, completion, spool, std::move(trouble));
}

void MovieRecorder::finish2DMovie(const std::shared_ptr<CameraMovieWriter>& writer, const StopCompletion& completion,
                                  std::shared_ptr<RecordingSpool> spool, std::optional<Error> failure) {
    // The recorder stays alive until its movie is saved (a recording is not
    // lost because its owner let go first). The writer's completion runs on
    // the writer's own queue, which must not release the writer: the save,
    // and with it the last hold on the recorder, moves to a thread of its own.
    writer->finishWriting([self = shared_from_this(), completion, spool = std::move(spool),
                           failure = std::move(failure)](const CameraMovieWriter::Outcome& written) mutable {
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
        if (failure) {
            outcome.result = RecordingOutcome::Result::Failed;
            outcome.error = std::move(failure);
        }
        outcome.encoded = written.framesWritten;
        outcome.delivered = self->m_delivered;
        outcome.dropped = std::max<int64_t>(self->m_dropped, outcome.delivered - outcome.encoded);
        runApart([self = std::move(self), outcome, completion, spool = std::move(spool)]() mutable {
            self->complete(std::move(outcome), self->outputFileURL(), completion, spool);
        });
    });
}

Status MovieRecorder::makeMovieFromSpool(std::shared_ptr<RecordingSpool> spool, const QString& outputFileURL,
                                         StopCompletion completion) {
    const auto description = RecordingDescription::fromBytes(spool->description());
    const bool stereo = description && description->kind == RecordingDescription::Kind::Stereo;
    if (!description || (stereo && !description->setting))
        return Error::make(ErrorKind::InvalidInput, "the kept frames do not say what was recorded");
    auto recorder = create(nullptr);
    recorder->m_outputFileURL = outputFileURL;
    recorder->m_isTimeLapse = description->isTimeLapse;
    recorder->m_maxFramesInFlight = description->maxFramesInFlight;
    recorder->m_spooled = true;
    recorder->m_delivered = int64_t(spool->frameCount());
    if (spool->frameCount() > 0)
        recorder->m_is4K = spool->frame(0).height >= 2160 || spool->frame(0).width >= 3840;
    if (stereo) {
        auto setting = std::make_shared<VideoSetting>(*description->setting);
        setting->path = outputFileURL.toStdString();
        recorder->m_setting = std::move(setting);
        recorder->m_isAwkward = description->isAwkward;
        MovieBuildQueue::shared().enqueue([recorder, spool, completion](const MovieBuildQueue::Progress& progress) {
            recorder->buildStereoMovie(spool, progress, completion);
        });
        return {};
    }
    auto writer = CameraMovieWriter::create(
        unnamedMoviePath(outputFileURL).toStdString(), description->video,
        description->isTimeLapse ? std::nullopt : description->audio, description->transform,
        description->maxFramesInFlight > 0 ? description->maxFramesInFlight
                                           : CameraMovieWriter::kDefaultMaxPendingFrames);
    if (!writer.ok())
        return writer.error();
    std::shared_ptr<CameraMovieWriter> opened = std::move(writer.value());
    recorder->m_assetWriter = opened;
    MovieBuildQueue::shared().enqueue(
        [recorder, spool, opened, completion](const MovieBuildQueue::Progress& progress) {
            recorder->build2DMovie(spool, opened, progress, completion);
        });
    return {};
}

void MovieRecorder::saveMadeMovie(std::shared_ptr<RecordingSpool> spool, StopCompletion completion) {
    const auto& made = spool->madeMovie();
    auto recorder = create(nullptr);
    recorder->m_spooled = true;
    recorder->m_delivered = int64_t(spool->frameCount());
    RecordingOutcome outcome;
    outcome.result = made ? RecordingOutcome::Result::Saved : RecordingOutcome::Result::Failed;
    if (!made)
        outcome.error = Error::make(ErrorKind::InvalidInput, "no movie was made from the kept frames");
    outcome.delivered = outcome.encoded = int64_t(spool->frameCount());
    recorder->complete(std::move(outcome), made ? std::optional<QString>(made->path) : std::nullopt, completion, spool);
}

QString MovieRecorder::unnamedMoviePath(const QString& movie) {
    const QFileInfo info(movie);
    return info.dir().filePath(QStringLiteral(".%1.unnamed").arg(info.fileName()));
}

QString MovieRecorder::madeMovieLeft(const RecordingSpool::MadeMovie& made) {
    for (const QString& path : {made.path, unnamedMoviePath(made.path)}) {
        const QFileInfo movie(path);
        if (movie.isFile() && !movie.isSymLink() && movie.size() == made.size)
            return path;
    }
    return {};
}

Status MovieRecorder::nameMadeMovie(const RecordingSpool::MadeMovie& made) {
    if (madeMovieLeft(made) == made.path)
        return {};
    const QFileInfo movie(made.path);
    // The empty file the camera made for the name holds nothing.
    if (movie.isFile() && !movie.isSymLink() && movie.size() == 0)
        QFile::remove(made.path);
    // A rename beside it, which never replaces a file.
    FileMover mover(QFile::encodeName(movie.absolutePath()).toStdString());
    return mover.move(QFile::encodeName(unnamedMoviePath(made.path)).toStdString(),
                      QFile::encodeName(made.path).toStdString());
}

Result<RecordingSpool::MadeMovie> MovieRecorder::markMovieMade(RecordingSpool& spool, const QString& movie) {
    // Said already of this movie, which is still where it was made.
    if (const auto& made = spool.madeMovie(); made && made->path == movie && !madeMovieLeft(*made).isEmpty())
        return *made;
    // Said while the movie still has a name no capture has: a process ended
    // from here on leaves the frames saying which movie they made, and the
    // next start takes that one rather than making another; one ended before
    // leaves no movie a start would take.
    const QString unnamed = unnamedMoviePath(movie);
    const RecordingSpool::MadeMovie made{movie, QFileInfo(QFileInfo::exists(unnamed) ? unnamed : movie).size(),
                                         CaptureRecovery::spoolOrigin(spool.path())};
    if (const Status marked = spool.recordMadeMovie(made); !marked.ok()) {
        logLine("Recording: %s", marked.error().description.c_str());
        return marked.error();
    }
    return made;
}

void MovieRecorder::reach(HandOnStep step) const {
    if (m_handOnWatcher)
        m_handOnWatcher(step);
}

Result<QString> MovieRecorder::saveRecordedMovie(const QString& fileURL, const QString& origin) {
    const auto saved = PhotoLibraryStorage::saveToPhotoLibrary(
        fileURL, std::nullopt, AssetResourceType::video, true, PhotoLibraryStorage::captureLocation(), std::nullopt,
        origin.isEmpty() ? std::nullopt : std::optional<QString>(origin));
    onStateThread(m_cameraInfoModel, [model = m_cameraInfoModel] {
        if (model)
            model->fetchLatestAsset({PhotoMediaType::video});
    });
    return saved;
}

void MovieRecorder::complete(RecordingOutcome outcome, std::optional<QString> movie, const StopCompletion& completion,
                             const std::shared_ptr<RecordingSpool>& spool) {
    // The frames kept for the movie go once the movie holds them (in the
    // library, or pending when the library refused it); a movie that could
    // not be made leaves them pending, to be made again.
    // A movie made from kept frames is made under a name no capture has.
    const std::optional<QString> written = spool && movie ? std::optional(unnamedMoviePath(*movie)) : movie;
    bool made = false;
    if (outcome.result == RecordingOutcome::Result::Saved) {
        QString origin;
        Status named;
        bool unmarked = false;
        if (movie && spool) {
            reach(HandOnStep::Made);
            // The frames say which movie they made before it has its name.
            // A movie they cannot name never takes a capture's name: the
            // next start would make another from them. It goes, and the
            // frames wait to be made into it again.
            if (const auto marked = markMovieMade(*spool, *movie); marked.ok()) {
                origin = marked.value().origin;
                reach(HandOnStep::Recorded);
                named = nameMadeMovie(marked.value());
                if (named.ok())
                    reach(HandOnStep::Named);
            } else {
                named = marked.error();
                unmarked = true;
                QFile::remove(*written);
            }
        }
        if (!movie) {
            outcome.result = RecordingOutcome::Result::Failed;
            outcome.error = Error::make(ErrorKind::InvalidInput, "the recording has no file");
        } else if (auto saved = named.ok() ? saveRecordedMovie(*movie, origin) : Result<QString>(named.error());
                   saved.ok()) {
            outcome.assetIdentifier = saved.value();
            made = true;
            if (spool)
                reach(HandOnStep::Saved);
        } else {
            outcome.result = RecordingOutcome::Result::Failed;
            outcome.error = saved.error();
            // Kept pending, not left behind.
            made = !unmarked && !QFile::exists(*movie) && !QFile::exists(*written);
        }
    } else if (written && QFile::exists(*written)) {
        // A failed recording is not saved; what the writer left goes too.
        QFile::remove(*written);
    }
    if (spool) {
        if (made || spool->frameCount() == 0) {
            spool->discard();
        } else {
            const QString kept = CaptureRecovery::keepPending(spool->path(), QFileInfo(spool->path()).fileName());
            const QString where = kept.isEmpty() ? spool->path() : kept;
            // The user is told where the recording is, and that it is not lost.
            const QString left = spool->madeMovie() ? madeMovieLeft(*spool->madeMovie()) : QString();
            // Their file went while they were kept (its folder removed by
            // hand, or by a clean-up): read only through this spool, they
            // go with it, and no path is named where nothing is.
            if (kept.isEmpty() && !QFileInfo::exists(spool->path())) {
                const QString folder = QFileInfo(spool->path()).absolutePath();
                logLine("Recording: the movie could not be %s, and its kept frames are gone: %s was removed while "
                        "it recorded",
                        left.isEmpty() ? "made" : "saved", folder.toUtf8().constData());
                if (!left.isEmpty())
                    logLine("Recording: its movie stays at %s", left.toUtf8().constData());
                if (outcome.error)
                    outcome.error->description += "; the recorded frames are gone: " + folder.toStdString() +
                                                  " was removed while it recorded";
            } else if (!left.isEmpty()) {
                logLine("Recording: the movie could not be saved; it stays at %s, its kept frames at %s",
                        left.toUtf8().constData(), where.toUtf8().constData());
                if (outcome.error)
                    outcome.error->description += "; the movie stays at " + left.toStdString() +
                                                  " (its recorded frames at " + where.toStdString() +
                                                  ") and is saved at the next start";
            } else {
                logLine("Recording: the movie could not be made; its kept frames wait at %s",
                        where.toUtf8().constData());
                if (outcome.error)
                    outcome.error->description += "; the recorded frames are kept at " + where.toStdString() +
                                                  " and made into the movie again at the next start";
            }
        }
    }
    // What the user is told of dropped frames is what the camera state counts.
    onStateThread(m_cameraInfoModel, [model = m_cameraInfoModel, dropped = outcome.dropped] {
        if (model && !model->isRecording())  // not the next recording's count
            model->setDroppedPairCount(int(std::min<int64_t>(dropped, INT32_MAX)));
    });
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
