// What the running session delivers where: pairs, the preview, audio, and
// the eyes of recordings and photos, decoded back from the photo library.

#include "camera/SyntheticScene.h"
#include "capture/support/ManualClock.h"
#include "capture/support/SessionTestSupport.h"
#include "facade/LumoSpatialEngine.h"
#include "saving/CaptureSaveTracker.h"
#include "saving/PhotoLibraryStorage.h"
#include "photos/FixedPhotoLibraryAuthorization.h"
#include "preview/SampleBufferDisplayLayer.h"
#include "recording/MovieRecorder.h"
#include "support/MovieProbe.h"
#include "support/StillImageProbe.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/core/mat.hpp>

#include <future>
#include <mutex>
#include <utility>
#include <vector>

namespace lumo {
namespace {

using test::SessionFixture;
using test::waitUntil;
using Type = CaptureDeviceType;

// Paints a 1920x1080 picture and stamps it as a frame of a thirtieth of a second. `counter` is the
// number painted into the picture and read back by identify(), while `tick` places the frame in
// time. They are separate, so a camera's picture number 0 can arrive at tick 3.
SampleBufferRef frameOf(SyntheticScene::Role role, Type camera, int counter, int tick) {
    SampleTiming timing;
    // The timescale of 1000000000 makes the values nanoseconds. The clock starts at 1000 s, so
    // tick 3 gives 1000 s + 99999999 ns. The LL suffixes keep the products in 64 bits, as 1000 s
    // in nanoseconds does not fit in 32.
    timing.presentationTimeStamp = MediaTime::make(1000000000LL * 1000 + tick * 33333333LL, 1000000000);
    timing.duration = MediaTime::make(33333333, 1000000000);
    return SampleBuffer::makeWithImage(SyntheticScene::paint(1920, 1080, role, camera, counter), timing);
}

// One decoded frame by what its picture says. `eye` is the painted eye, which a test can hold
// against the view the frame was decoded from; if the two views were swapped, they would differ.
// An empty `camera` compares unequal to any expected camera.
struct SeenFrame {
    StereoView eye;
    int frame;
    std::optional<Type> camera;
};

// Each view of a two-view movie as the synthetic scene names it, in order.
std::map<StereoView, std::vector<SeenFrame>> viewsOf(const std::string& path) {
    // A view gets its entry with its first frame. A view without frames is therefore absent, so
    // at() throws for it, and a size of 2 means that both eyes had at least one frame.
    std::map<StereoView, std::vector<SeenFrame>> seen;
    for (const auto& [viewId, frames] : test::decodeAllViews(path)) {
        for (const auto& frame : frames) {
            // The decoded pixels are four bytes each with no padding between rows, hence a row
            // length of width * 4.
            const auto identity =
                SyntheticScene::identify(frame.bgra.data(), frame.width, frame.height, size_t(frame.width) * 4);
            // Frames are grouped by the eye the decoder reports and appended in decoding order, so
            // an index into the vector is a position in the movie.
            seen[frame.eye].push_back({identity.eye, identity.frame, identity.camera});
        }
    }
    return seen;
}

// How a recording ended: whether its movie was saved, and what was said.
struct RecordingEnd {
    // Empty until the recording has ended. has_value() thus answers whether it ended, and the
    // value whether its movie was saved.
    std::optional<bool> saved;
    QString said;
};

// Starts a recording into `path` and waits until it runs; `end` is told how
// it ends. False when it never ran.
bool startRecording(CameraSessionManager& manager, const std::string& path, RecordingEnd& end) {
    // Connected before the start, so that an end that comes early is not missed. The slot writes
    // through a reference, so `end` has to live for as long as the manager may still report a
    // recording.
    QObject::connect(&manager, &CameraSessionManager::recordingFinished, [&end](bool ok, const QString& message) {
        end.saved = ok;
        end.said = message;
    });
    // Shared with the callback, because the callback may come after the wait below has given up
    // and this function has returned; a plain local would be gone by then.
    auto started = std::make_shared<bool>(false);
    manager.startRecord(QString::fromStdString(path), [started] { *started = true; });
    return waitUntil([&] { return *started; });
}

// The library holds `movies` movies, and each holds `frames` frames of video.
void expectMoviesOfFrames(const std::vector<PhotoAssetRecord>& videos, size_t movies, int64_t frames,
                          const char* what = "") {
    // An ASSERT in a helper returns from the helper only, not from the test that called it. The
    // tests call this as their last step, so nothing runs on with a library that failed the check.
    ASSERT_EQ(videos.size(), movies);
    for (const auto& video : videos) {
        const test::MovieProbe probe = test::probeMovie(video.path);
        ASSERT_TRUE(probe.ok()) << probe.error;
        EXPECT_EQ(probe.firstStream("video")->frameCount, frames) << what;
    }
}

// Feeds the manager by hand instead of through the backend, so that the test decides which halves
// arrive together. Three ticks bring only a wider frame, the fourth only a narrower one. One pair
// must come out, made of wider frame 2 and narrower frame 0.
TEST_F(SessionFixture, ThreeWiderFramesThenANarrowerOneMakeOnePairWithTheLatest) {
    auto manager = makeManager();
    ASSERT_TRUE(setup(*manager).ok());
    start(*manager);
    RecordingEnd end;
    ASSERT_TRUE(startRecording(*manager, m_folder.file("pair.MOV"), end));
    for (int i = 0; i < 3; ++i) {
        SynchronizedDataCollection collection;
        collection.ultraWide = {frameOf(SyntheticScene::Role::wider, Type::builtInUltraWideCamera, i, i)};
        collection.wideAngle = {nullptr, true};  // dropped
        // Handed over on the delivery queue, as the manager expects of its callback. sync returns
        // only when the callback has, so the collections go in strictly in order and the captured
        // local stays alive long enough.
        manager->dataOutputQueue().sync([&] { manager->didOutputSynchronizedDataCollection(collection); });
    }
    // This collection has no wider frame at all, so the pair can only be made with one the manager
    // kept from an earlier tick.
    SynchronizedDataCollection last;
    last.wideAngle = {frameOf(SyntheticScene::Role::narrower, Type::builtInWideAngleCamera, 0, 3)};
    manager->dataOutputQueue().sync([&] { manager->didOutputSynchronizedDataCollection(last); });
    // A lone wider frame afterwards waits for a partner that never comes.
    SynchronizedDataCollection lone;
    // Carries number 3 at tick 4. Were the narrower frame used a second time, this one would pair
    // with it and the count below would be 2.
    lone.ultraWide = {frameOf(SyntheticScene::Role::wider, Type::builtInUltraWideCamera, 3, 4)};
    manager->dataOutputQueue().sync([&] { manager->didOutputSynchronizedDataCollection(lone); });
    waitUntil([] { return true; });
    // The recorder counts pairs: none for the three wider frames, one for the narrower frame and
    // none for the lone frame at the end.
    EXPECT_EQ(manager->movieRecorder()->deliveredFrames(), 1);
    manager->stopRecord();
    // stopRecord() returns before the movie is in the library. The library may be looked at only
    // after the finished signal.
    ASSERT_TRUE(waitUntil([&] { return end.saved.has_value(); }));
    ASSERT_TRUE(*end.saved);
    const auto videos = assets(PhotoMediaType::video);
    ASSERT_EQ(videos.size(), 1u);
    const auto views = viewsOf(videos[0].path);
    ASSERT_EQ(views.at(StereoView::Left).size(), 1u);
    // Wider frames 0, 1 and 2 were waiting when the narrower one came. A 0 or 1 here would mean
    // that the manager paired with an older frame than the latest.
    EXPECT_EQ(views.at(StereoView::Left)[0].frame, 2);
    EXPECT_EQ(views.at(StereoView::Right)[0].frame, 0);
}

// A machine, the camera pair it is set to, and the camera of that pair whose frames the preview
// should show.
struct PreviewCase {
    const char* machine;
    CameraCompatibilityMode pair;
    Type narrower;
};

// Each tick brings a frame from both cameras, so a preview that showed both would count 6 after
// three ticks instead of 3. Every frame shown is also identified, as a right count could still
// come from the wrong camera.
TEST_F(SessionFixture, ThePreviewShowsTheNarrowerCameraOnlyAndNothingWhileSettingsChange) {
    const PreviewCase cases[] = {
        {"iPhone16,2", CameraCompatibilityMode::perfect, Type::builtInWideAngleCamera},
        {"iPhone15,2", CameraCompatibilityMode::telescope, Type::builtInTelephotoCamera},
    };
    for (const PreviewCase& c : cases) {
        // Declared before the manager, so it is also destroyed after it: the manager lives its
        // whole life under this identifier, and the next case starts without it.
        test::ScopedMachineIdentifier machine(c.machine);
        auto manager = makeManager([&](CameraInfoModel& model) { model.setCameraCompatibilityMode(c.pair); });
        auto layer = std::make_shared<SampleBufferDisplayLayer>();
        std::vector<SampleBufferRef> shown;
        // Takes each frame out as soon as it is announced, so the layer's queue does not fill up
        // and start to skip frames. The layer is captured by reference: a copied shared pointer
        // inside its own handler would keep the layer alive for good.
        layer->setFrameAvailableHandler([&] { shown.push_back(layer->takeFrame()); });
        manager->setPreviewLayer(layer);
        ASSERT_TRUE(setup(*manager).ok());
        start(*manager);
        m_backend->emitFrames(3);
        // Read right after emitFrames() without a wait, so the test relies on the frames having
        // reached the layer by the time that call returns.
        ASSERT_EQ(shown.size(), 3u) << c.machine;
        for (size_t i = 0; i < shown.size(); ++i) {
            const auto identity = SyntheticScene::identify(*shown[i]->imageBuffer());
            EXPECT_EQ(identity.camera, c.narrower) << c.machine;
            EXPECT_EQ(identity.eye, StereoView::Right) << c.machine;
            EXPECT_EQ(identity.frame, int(i)) << c.machine;
        }
        // The session keeps running and the camera keeps delivering. Only this flag holds back the
        // next two frames, so the count stays at 3.
        manager->cameraInfoModel()->setIsUpdatingSettings(true);
        m_backend->emitFrames(2);
        EXPECT_EQ(shown.size(), 3u) << "no preview while the settings change";
        stop(*manager);
    }
}

// The same eight frames go to a preview that nobody empties and to a recording. The layer stops at
// its limit, and the movie must still hold all eight: what the preview skips is not skipped for
// the recorder.
TEST_F(SessionFixture, ABusyPreviewSkipsFramesButA2DRecordingKeepsThem) {
    auto manager = makeManager([](CameraInfoModel& model) { model.setIs2D(true); });
    auto layer = std::make_shared<SampleBufferDisplayLayer>();  // nobody draws: full after two frames
    manager->setPreviewLayer(layer);
    ASSERT_TRUE(setup(*manager).ok());
    start(*manager);
    ASSERT_TRUE(record(*manager, "busy.MOV", 8));
    EXPECT_EQ(layer->enqueuedFrameCount(), SampleBufferDisplayLayer::kMaxQueuedFrames);
    // The movie is already in the library here, because record() comes back only once the
    // recording has been dealt with.
    expectMoviesOfFrames(assets(PhotoMediaType::video), 1, 8);
}

// --- Recordings end to end ------------------------------------------------------------

TEST_F(SessionFixture, AStereoRecordingOfTwoSecondsLandsAsMvHevcWithTheWiderCameraOnTheLeft) {
    auto manager = makeManager();
    ASSERT_TRUE(setup(*manager).ok());
    start(*manager);
    constexpr int kFrames = 60;  // 2 s at 30 FPS
    ASSERT_TRUE(record(*manager, "stereo.MOV", kFrames));
    // A pair counts once: 60 ticks from two cameras are 60 delivered frames, not 120.
    EXPECT_EQ(manager->movieRecorder()->deliveredFrames(), kFrames);
    EXPECT_EQ(manager->movieRecorder()->droppedFrames(), 0);
    EXPECT_FALSE(manager->cameraInfoModel()->isRecording());
    EXPECT_FALSE(manager->cameraInfoModel()->isBusy());
    // Read after the recording is over, so this is the state a finished recording leaves the dual
    // camera in.
    EXPECT_EQ(m_backend->controls(Type::builtInDualWideCamera).switchingBehavior,
              PrimaryConstituentDeviceSwitchingBehavior::automatic);
    const auto videos = assets(PhotoMediaType::video);
    ASSERT_EQ(videos.size(), 1u);
    // Compared for equality and not as a bit test, so a further subtype on the asset fails as
    // well.
    EXPECT_EQ(videos[0].mediaSubtypes, kPhotoMediaSubtypeSpatial);
    const test::MovieProbe probe = test::probeMovie(videos[0].path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    ASSERT_NE(probe.firstStream("video"), nullptr);
    // Both eyes belong in one video stream with two layers. Two separate streams, or one flat one,
    // would not pass.
    EXPECT_TRUE(probe.firstStream("video")->multilayer);
    EXPECT_EQ(probe.count("audio"), 1) << "video mode records the microphone";
    const auto views = viewsOf(videos[0].path);
    ASSERT_EQ(views.size(), 2u);
    // Looks at every frame of both eyes. Swapped views show up in the painted eye and camera; a
    // shift between the eyes shows up in the number. If the left eye lagged by one frame, position
    // 5 would show number 4.
    for (const auto& [eye, frames] : views) {
        ASSERT_EQ(frames.size(), size_t(kFrames));
        for (int i = 0; i < kFrames; ++i) {
            EXPECT_EQ(frames[size_t(i)].eye, eye) << i;
            EXPECT_EQ(frames[size_t(i)].frame, i);
            EXPECT_EQ(frames[size_t(i)].camera, eye == StereoView::Left ? Type::builtInUltraWideCamera
                                                                        : Type::builtInWideAngleCamera);
        }
    }
}

// A camera that delivers a frame every two seconds (on its own clock the
// frames are a thirtieth apart): the timer shows the time since the start,
// between frames too, and the movie still holds every frame.
TEST_F(SessionFixture, TheTimerShowsTheTimeSinceTheStartWhateverPaceTheFramesCome) {
    // Runs for a flat and a stereo recording, each with a clock and a manager of its own, since
    // the two are recorded in different ways but must keep the same time.
    for (const bool is2D : {false, true}) {
        SCOPED_TRACE(is2D ? "2D" : "3D");
        auto clock = std::make_shared<ManualClock>();
        auto manager = makeManager([&](CameraInfoModel& model) { model.setIs2D(is2D); });
        // Put in before setup and start, so that the timer reads this clock from the beginning and
        // moves only when the test advances it.
        manager->setClock(clock);
        ASSERT_TRUE(setup(*manager).ok());
        start(*manager);
        RecordingEnd end;
        ASSERT_TRUE(startRecording(*manager, m_folder.file(is2D ? "slow2d.MOV" : "slow3d.MOV"), end));
        const CameraInfoModel& model = *manager->cameraInfoModel();
        EXPECT_EQ(model.duration(), 0);
        constexpr int kFrames = 4;
        for (int i = 0; i < kFrames; ++i) {
            m_backend->emitFrames(1);
            waitUntil([] { return true; });
            // Each round advances the clock twice by 1000 ms, so frame 2 comes at 4000 and the
            // check between frames reads 5000. By their own timestamps the frames are only a
            // thirtieth of a second apart, so a timer that followed them would show about 67 ms at
            // frame 2.
            EXPECT_EQ(model.duration(), i * 2000) << "frame " << i;
            clock->advance(std::chrono::milliseconds(1000));
            // No frame arrived since the last check, so the duration has to follow the clock by
            // itself and cannot be a value stored with the last frame.
            EXPECT_EQ(model.duration(), i * 2000 + 1000) << "between frames " << i << " and " << i + 1;
            clock->advance(std::chrono::milliseconds(1000));
        }
        manager->stopRecord();
        // Checked straight after the stop, before the movie is saved: the reset does not wait for
        // the save.
        EXPECT_EQ(model.duration(), 0) << "the stop resets the timer";
        clock->advance(std::chrono::milliseconds(1000));
        EXPECT_EQ(model.duration(), 0) << "the timer does not run on after the stop";
        ASSERT_TRUE(waitUntil([&] { return end.saved.has_value(); }));
        EXPECT_TRUE(*end.saved);
        stop(*manager);
    }
    // Each round left one movie of four frames in the same library, which makes two. That no frame
    // is missing shows that the slow pace cost none.
    expectMoviesOfFrames(assets(PhotoMediaType::video), 2, 4);
}

// A camera that falls behind misses moments: each is a frame (in stereo a
// pair) the recording lost, counted beside the timer and said when the video
// is saved, as the frames the recording itself could not keep are.
TEST_F(SessionFixture, MomentsTheCameraMissedAreCountedAndSaidAsDroppedFrames) {
    // Four frames, three missed moments and four more frames make 11 moments. The model must count
    // 3 as dropped, the recorder 11 as delivered, and the movie must hold the 8 that really came.
    for (const bool is2D : {false, true}) {
        SCOPED_TRACE(is2D ? "2D" : "3D");
        auto manager = makeManager([&](CameraInfoModel& model) { model.setIs2D(is2D); });
        ASSERT_TRUE(setup(*manager).ok());
        start(*manager);
        RecordingEnd end;
        ASSERT_TRUE(startRecording(*manager, m_folder.file(is2D ? "behind2d.MOV" : "behind3d.MOV"), end));
        const CameraInfoModel& model = *manager->cameraInfoModel();
        m_backend->emitFrames(4);
        // Placed between two runs of frames, so the gap lies inside the recording, with frames on
        // both sides.
        m_backend->missMoments(3);
        m_backend->emitFrames(4);
        EXPECT_TRUE(waitUntil([&] { return model.droppedPairCount() == 3; })) << model.droppedPairCount();
        // The recorder's count includes the missed moments: 4 + 3 + 4 = 11. It is the total named
        // in the closing message, so both numbers have to be in before the stop.
        EXPECT_TRUE(waitUntil([&] { return manager->movieRecorder()->deliveredFrames() == 11; }))
            << manager->movieRecorder()->deliveredFrames();
        manager->stopRecord();
        ASSERT_TRUE(waitUntil([&] { return end.saved.has_value(); }));
        EXPECT_TRUE(*end.saved);
        // Compared as a standard string, so a mismatch prints as readable text.
        EXPECT_EQ(end.said.toStdString(),
                  "Video saved; 3 of 11 frames were dropped because this computer could not keep up");
        stop(*manager);
    }
    expectMoviesOfFrames(assets(PhotoMediaType::video), 2, 8, "the frames the camera delivered");
}

class TelescopeFixture : public SessionFixture {
protected:
    void SetUp() override {
        // An XS keeps the hero eye right in the telescope pair: the movie's eyes are the recorder's inputs.
        m_machine.emplace("iPhone11,2");
        // The identifier is in place before the base runs, so whatever is set up there, and every
        // manager made later in the test, sees the same machine.
        SessionFixture::SetUp();
    }
};

// The role of a camera depends on the pair. The wide-angle camera gives the right eye next to the
// ultra-wide one, but here it is the wider of the two and belongs on the left.
TEST_F(TelescopeFixture, TheTelescopePairRecordsTheWideCameraLeftAndTheTelephotoRight) {
    auto manager = makeManager([](CameraInfoModel& model) {
        model.setCameraCompatibilityMode(CameraCompatibilityMode::telescope);
    });
    ASSERT_TRUE(setup(*manager).ok());
    start(*manager);
    ASSERT_TRUE(record(*manager, "tele.MOV", 4));
    const auto videos = assets(PhotoMediaType::video);
    ASSERT_EQ(videos.size(), 1u);
    const auto views = viewsOf(videos[0].path);
    ASSERT_EQ(views.at(StereoView::Left).size(), 4u);
    EXPECT_EQ(views.at(StereoView::Left)[0].camera, Type::builtInWideAngleCamera);
    EXPECT_EQ(views.at(StereoView::Right)[0].camera, Type::builtInTelephotoCamera);
}

// A capture mode and whether its movie should have an audio stream. Both sound tests below, the
// flat one and the stereo one, go through the same two modes.
struct FlatCase {
    const char* name;
    CameraMode mode;
    bool sound;
};

// Records one movie in each mode and then looks at both together, after the sessions have stopped.
TEST_F(SessionFixture, A2DRecordingHasSoundOnlyInVideoMode) {
    const FlatCase cases[] = {{"video", CameraMode::video, true}, {"timelapse", CameraMode::timelapse, false}};
    for (const FlatCase& c : cases) {
        auto manager = makeManager([&](CameraInfoModel& model) {
            model.setIs2D(true);
            model.setMode(c.mode);
        });
        ASSERT_TRUE(setup(*manager).ok());
        start(*manager);
        ASSERT_TRUE(record(*manager, std::string(c.name) + ".MOV", 6)) << c.name;
        stop(*manager);
    }
    const auto videos = assets(PhotoMediaType::video);
    ASSERT_EQ(videos.size(), 2u);
    int withSound = 0;
    for (const auto& video : videos) {
        const test::MovieProbe probe = test::probeMovie(video.path);
        ASSERT_TRUE(probe.ok()) << probe.error;
        // No subtype bit may be set at all: a flat movie must not be listed as spatial.
        EXPECT_EQ(video.mediaSubtypes, 0u);
        EXPECT_FALSE(probe.firstStream("video")->multilayer);
        withSound += probe.count("audio");
    }
    // One stream from the video mode and none from the time lapse add up to 1. If both had sound
    // the sum would be 2, if neither had it 0.
    EXPECT_EQ(withSound, 1);
}

TEST_F(SessionFixture, AStereoRecordingHasSoundOnlyInVideoMode) {
    const FlatCase cases[] = {{"video", CameraMode::video, true}, {"timelapse", CameraMode::timelapse, false}};
    for (const FlatCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto manager = makeManager([&](CameraInfoModel& model) { model.setMode(c.mode); });
        ASSERT_TRUE(setup(*manager).ok());
        start(*manager);
        // The library keeps the movies of earlier cases, so the expected size is counted from
        // here: 1 after the first case, 2 after the second.
        const size_t before = assets(PhotoMediaType::video).size();
        ASSERT_TRUE(record(*manager, std::string(c.name) + "-stereo.MOV", 6));
        stop(*manager);
        const auto videos = assets(PhotoMediaType::video);
        ASSERT_EQ(videos.size(), before + 1);
        const test::MovieProbe probe = test::probeMovie(videos[0].path);  // newest first
        ASSERT_TRUE(probe.ok()) << probe.error;
        EXPECT_TRUE(probe.firstStream("video")->multilayer);
        // Holds the mode against the movie it made, so a time lapse with sound and a video without
        // it both fail.
        EXPECT_EQ(probe.count("audio") > 0, c.sound);
    }
}

// A 10-bit (HDR) stereo recording hands its pairs to the engine as they
// come, so its start waits for the engine.
TEST_F(SessionFixture, AStopDuringAHeldStereoStartStillFinishesAndSaves) {
    // HDR selects the kind of stereo recording whose start depends on the engine. Without it,
    // blocking the engine below would not hold the start back.
    auto manager = makeManager([](CameraInfoModel& model) { model.setVideoHDR(true); });
    ASSERT_TRUE(setup(*manager).ok());
    start(*manager);
    CameraInfoModel& model = *manager->cameraInfoModel();
    std::promise<void> release;
    // A shared future can be copied, so the task on the engine's queue holds its own copy and does
    // not refer to a local of this test.
    std::shared_future<void> released = release.get_future().share();
    // The data queue runs one task at a time, so this one blocks everything queued after it, the
    // start of the recording included, until `release` is set.
    LumoSpatialEngine::shared().dataQueue().async([released] { released.wait(); });
    std::optional<bool> saved;
    QObject::connect(manager.get(), &CameraSessionManager::recordingFinished, [&](bool ok) { saved = ok; });
    bool started = false;
    bool stopped = false;
    manager->startRecord(QString::fromStdString(m_folder.file("held.MOV")), [&] { started = true; });
    // The start is still held, yet the model is busy from the call on.
    EXPECT_TRUE(model.isBusy());
    manager->stopRecord([&] { stopped = true; });
    // The stop has been asked for and the start has not finished. The recording must still count
    // as running, or the frames that come now would be lost.
    EXPECT_TRUE(model.isRecording()) << "the stop waits for the start";
    // Five frames arrive while the start is held and the stop is already waiting. They must be
    // kept, as the check of the finished movie at the end counts all five.
    for (int i = 0; i < 5; ++i) {
        m_backend->emitFrames(1);
        waitUntil([] { return true; });
    }
    // Shows that the queue was really blocked all along, so the five frames did come before the
    // start was done.
    EXPECT_FALSE(started);
    // Lets the engine go on: the held start finishes first, and then the waiting stop.
    release.set_value();
    // Waits for both answers, the signal and the stop's own callback, without assuming which of
    // them comes first.
    ASSERT_TRUE(waitUntil([&] { return saved.has_value() && stopped; }));
    EXPECT_TRUE(*saved);
    EXPECT_TRUE(started);
    EXPECT_FALSE(model.isRecording());
    EXPECT_FALSE(model.isBusy());
    const auto videos = assets(PhotoMediaType::video);
    ASSERT_EQ(videos.size(), 1u);
    EXPECT_EQ(viewsOf(videos[0].path).at(StereoView::Left).size(), 5u);
}

TEST_F(SessionFixture, AStartWhileRecordingAndAStopWhileIdleChangeNothing) {
    auto manager = makeManager([](CameraInfoModel& model) { model.setIs2D(true); });
    ASSERT_TRUE(setup(*manager).ok());
    start(*manager);
    bool stopped = false;
    manager->stopRecord([&] { stopped = true; });
    // Read without a wait: with nothing to stop, the callback has run before stopRecord() returns.
    // A caller that waits for it does not hang.
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(manager->movieRecorder());
    manager->startRecord(QString::fromStdString(m_folder.file("one.MOV")));
    // Kept to compare with after the second start. The same recorder afterwards means that the
    // running recording was not replaced.
    const auto first = manager->movieRecorder();
    ASSERT_TRUE(first && first->isRecording());
    manager->startRecord(QString::fromStdString(m_folder.file("two.MOV")));
    EXPECT_EQ(manager->movieRecorder(), first);
    std::optional<bool> saved;
    QObject::connect(manager.get(), &CameraSessionManager::recordingFinished, [&](bool ok) { saved = ok; });
    m_backend->emitFrames(2);
    manager->stopRecord();
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
    // The refused start must not leave a file behind either.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(m_folder.file("two.MOV"))));
}

// Quitting asks the capture save tracker to finish what runs; a screen that
// goes mid-recording lets go of its session. Either way the movie is finished
// and saved, and the tracker's wait ends only once it is in the library.
TEST_F(SessionFixture, ARecordingCutByQuittingOrByItsScreenGoingIsStillSaved) {
    // The two ways a recording is cut short without stopRecord(): the tracker is asked to finish
    // everything, or the manager goes away.
    enum class Cut { QuitAsksToFinish, ScreenGoes };
    struct Case {
        const char* name;
        bool is2D;
        Cut cut;
    };
    const Case cases[] = {
        {"stereo, quit", false, Cut::QuitAsksToFinish},
        {"stereo, screen goes", false, Cut::ScreenGoes},
        {"2D, quit", true, Cut::QuitAsksToFinish},
        {"2D, screen goes", true, Cut::ScreenGoes},
    };
    constexpr int kFrames = 6;
    // The four cases save into one library, so the number of movies grows by one with each case.
    size_t expectedMovies = 0;
    // One tracker serves the whole process. The count of exactly 1 below holds only because each
    // case waits until its own capture is through before the next begins.
    CaptureSaveTracker& saves = CaptureSaveTracker::shared();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto manager = makeManager([&](CameraInfoModel& model) { model.setIs2D(c.is2D); });
        ASSERT_TRUE(setup(*manager).ok());
        start(*manager);
        bool started = false;
        manager->startRecord(QString::fromStdString(m_folder.file(std::string(c.name) + ".MOV")),
                             [&] { started = true; });
        ASSERT_TRUE(waitUntil([&] { return started; }));
        EXPECT_EQ(saves.pendingCount(), 1) << "a running recording is a capture on its way";
        for (int i = 0; i < kFrames; ++i) {
            m_backend->emitFrames(1);
            waitUntil([] { return true; });
        }
        // finishAll() works while the manager is still there. reset() gives up the test's manager
        // in the middle of the recording, so the rest of the work has to go on without it.
        if (c.cut == Cut::QuitAsksToFinish)
            saves.finishAll();
        else
            manager.reset();
        // With a wait of zero, waitForAll() only says whether everything is done, and waitUntil()
        // does the waiting. The photo tests further down block in waitForAll() itself instead.
        ASSERT_TRUE(waitUntil([&] { return saves.waitForAll(std::chrono::milliseconds(0)); }));
        ++expectedMovies;
        const auto videos = assets(PhotoMediaType::video);
        ASSERT_EQ(videos.size(), expectedMovies) << "in the library once the wait ends";
        // Picks the movie by its creation date, so the check does not depend on the order of the
        // list. The size check before it guarantees that there is an element to point to.
        const PhotoAssetRecord& newest = *std::max_element(
            videos.begin(), videos.end(), [](const auto& a, const auto& b) { return a.creationDateMs < b.creationDateMs; });
        const test::MovieProbe probe = test::probeMovie(newest.path);
        ASSERT_TRUE(probe.ok()) << probe.error;
        if (c.is2D) {
            EXPECT_FALSE(probe.firstStream("video")->multilayer);
            EXPECT_EQ(probe.firstStream("video")->frameCount, kFrames);
        } else {
            EXPECT_TRUE(probe.firstStream("video")->multilayer);
            // Decoding the left view counts the frames that can really be read back, here all six.
            EXPECT_EQ(viewsOf(newest.path).at(StereoView::Left).size(), size_t(kFrames));
        }
        // The manager is empty after the case where the screen goes, and then there is no session
        // left to stop.
        if (manager)
            stop(*manager);
    }
}

// --- Photos end to end -------------------------------------------------------------------

// The two images of the newest stereo HEIC in the library, as the scene names them.
std::vector<SyntheticScene::Identity> stereoPhotoEyes(const std::vector<PhotoAssetRecord>& photos) {
    // Stays empty when there is no photo, when the file cannot be read, or when it does not hold
    // exactly one stereo group. Callers therefore check for a size of 2 before they look at an
    // eye.
    std::vector<SyntheticScene::Identity> eyes;
    if (photos.empty())
        return eyes;
    const test::HeifProbe probe = test::probeHeif(photos[0].path);
    if (!probe.ok() || probe.groups.size() != 1 || probe.groups[0].type != "ster")
        return eyes;
    // Follows the order of the entities in the group, which is what makes element 0 the left eye
    // and element 1 the right. An entity without a decoded image is left out, so the caller's size
    // check fails.
    for (uint32_t entity : probe.groups[0].entities) {
        const test::HeifImageProbe* image = probe.image(entity);
        if (image)
            eyes.push_back(SyntheticScene::identify(image->bgra.data(), image->width, image->height,
                                                    size_t(image->width) * 4));
    }
    return eyes;
}

// Takes a format the synthetic camera really has and changes only the photo size. At 320x240 the
// photos encode quickly, and the flat photo test derives its expected sizes from these numbers.
CaptureFormat smallPhotoFormat() {
    CaptureFormat format = SyntheticStereoCameraBackend::standardFormats().back();
    format.supportedMaxPhotoDimensions = {{320, 240}};
    return format;
}

// Asks the manager for a photo and waits until it is saved (or failed).
::testing::AssertionResult takePhoto(CameraSessionManager& manager) {
    // The slot below writes to this local, so the connection has to be removed before the function
    // returns.
    std::optional<bool> finished;
    QObject::connect(&manager, &CameraSessionManager::photoFinished, [&](bool saved) { finished = saved; });
    manager.capturePhoto();
    const bool answered = waitUntil([&] { return finished.has_value(); });
    // Without a receiver or slot this removes every connection to the manager's photoFinished
    // signal. A test that listens to the signal itself cannot use this helper and keep its own
    // connection.
    QObject::disconnect(&manager, &CameraSessionManager::photoFinished, nullptr, nullptr);
    // Keeps the two ways to fail apart: no signal came in time, or the manager answered that the
    // photo was not saved. In the second case its own message is passed on.
    if (!answered)
        return ::testing::AssertionFailure() << "no answer";
    if (!*finished)
        return ::testing::AssertionFailure() << manager.cameraInfoModel()->captureError().toStdString();
    return ::testing::AssertionSuccess();
}

// The parameter says whether the narrower camera's half is delivered first.
class PhotoOrderTest : public SessionFixture, public ::testing::WithParamInterface<bool> {};

// The two halves of one photo arrive separately. In either order the file must hold the ultra-wide
// picture first, as the left eye, so the place in the file must come from the camera and not from
// the arrival.
TEST_P(PhotoOrderTest, ThePhotoOutputsHalvesMakeOneStereoHeicInEitherOrder) {
    m_backend->setFormats(Type::builtInDualWideCamera, {smallPhotoFormat()});
    m_backend->failures().photosNarrowerFirst = GetParam();
    auto manager = makeManager([](CameraInfoModel& model) { model.setMode(CameraMode::photo); });
    ASSERT_TRUE(setup(*manager).ok());
    start(*manager);
    ASSERT_TRUE(takePhoto(*manager));
    const auto eyes = stereoPhotoEyes(assets(PhotoMediaType::image));
    ASSERT_EQ(eyes.size(), 2u);
    EXPECT_EQ(eyes[0].camera, Type::builtInUltraWideCamera);
    EXPECT_EQ(eyes[0].eye, StereoView::Left);
    EXPECT_EQ(eyes[1].camera, Type::builtInWideAngleCamera);
    EXPECT_EQ(eyes[1].eye, StereoView::Right);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, PhotoOrderTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The text becomes part of the test's name, which may hold only
                             // letters, digits and underscores.
                             return std::string(info.param ? "NarrowerFirst" : "WiderFirst");
                         });

// The picture of a photo turned back by a quarter turns clockwise.
std::vector<uint8_t> turnedBack(const test::HeifImageProbe& image, int quarters, int& width, int& height) {
    // Wraps the pixels without copying them. The cast is needed because the constructor takes a
    // pointer to mutable data; the rotations below only read from it.
    cv::Mat picture(image.height, image.width, CV_8UC4, const_cast<uint8_t*>(image.bgra.data()));
    cv::Mat upright;
    // Brings any number of turns into 0 to 3, negative ones too: 5 becomes 1, and -1 becomes 3,
    // where the remainder alone would stay -1.
    switch (((quarters % 4) + 4) % 4) {
    // One clockwise turn is undone by a counterclockwise one; three clockwise turns are undone by
    // one more clockwise.
    case 1: cv::rotate(picture, upright, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    case 2: cv::rotate(picture, upright, cv::ROTATE_180); break;
    case 3: cv::rotate(picture, upright, cv::ROTATE_90_CLOCKWISE); break;
    default: upright = picture.clone(); break;
    }
    // Read from the result and not from the input, because an odd number of turns swaps the sides:
    // 240x320 comes back as 320x240.
    width = upright.cols;
    height = upright.rows;
    // Copies all pixels as one run of bytes. That holds because each branch gives `upright` memory
    // of its own, with no gap between rows.
    return std::vector<uint8_t>(upright.data, upright.data + upright.total() * 4);
}

// Takes a flat photo in each of four device orientations and checks the size, the number of images
// in the file, and, after turning the picture back, which camera took it.
TEST_F(SessionFixture, A2DPhotoIsAHeicOfTheNarrowerCameraTurnedByTheDevice) {
    struct Case {
        DeviceOrientation orientation;
        int quarters;  // clockwise turns of the picture
    };
    const Case cases[] = {{DeviceOrientation::portrait, 1},
                          {DeviceOrientation::landscapeLeft, 2},
                          {DeviceOrientation::landscapeRight, 0},
                          {DeviceOrientation::portraitUpsideDown, 3}};
    m_backend->setFormats(Type::builtInDualWideCamera, {smallPhotoFormat()});
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.orientation));
        auto manager = makeManager([&](CameraInfoModel& model) {
            model.setIs2D(true);
            model.setMode(CameraMode::photo);
            model.setOrientation(c.orientation);
        });
        ASSERT_TRUE(setup(*manager).ok());
        start(*manager);
        ASSERT_TRUE(takePhoto(*manager));
        stop(*manager);

        const auto photos = assets(PhotoMediaType::image);
        ASSERT_FALSE(photos.empty());
        EXPECT_EQ(photos[0].mediaSubtypes, 0u) << "a plain photo, not a spatial one";
        const test::HeifProbe probe = test::probeHeif(photos[0].path);
        ASSERT_TRUE(probe.ok()) << probe.error;
        EXPECT_EQ(probe.brand, "heic");
        ASSERT_EQ(probe.images.size(), 1u);
        EXPECT_TRUE(probe.groups.empty());
        const test::HeifImageProbe& image = probe.images[0];
        // One or three quarter turns swap the sides of the 320x240 picture, so portrait gives
        // 240x320, while landscapeLeft with its two turns stays 320x240.
        const bool sideways = c.quarters % 2 != 0;
        EXPECT_EQ(image.width, sideways ? 240 : 320);
        EXPECT_EQ(image.height, sideways ? 320 : 240);
        int width = 0;
        int height = 0;
        // The size is the same for one turn and for three, so only the picture tells a wrong
        // direction from the right one. Turned back by the expected number of turns, it has to be
        // readable by the scene again.
        const std::vector<uint8_t> upright = turnedBack(image, c.quarters, width, height);
        const SyntheticScene::Identity identity =
            SyntheticScene::identify(upright.data(), width, height, size_t(width) * 4);
        EXPECT_EQ(identity.eye, StereoView::Right) << "the narrower camera's picture";
        // Photo requests are numbered from 1, unlike the video frames, which start at 0.
        EXPECT_EQ(identity.frame, 1) << "the manager's first request";
    }
}

class TabletFixture : public SessionFixture {
protected:
    void SetUp() override {
        // Set before the base class runs, for the same reason as in the telescope fixture.
        m_machine.emplace("iPad13,4");
        SessionFixture::SetUp();
    }
};

TEST_F(TabletFixture, ATabletHeldUprightRecordsA2DMovieOfTurnedFrames) {
    auto manager = makeManager([](CameraInfoModel& model) {
        model.setIs2D(true);
        model.setOrientation(DeviceOrientation::portrait);
    });
    ASSERT_TRUE(setup(*manager).ok());
    start(*manager);
    manager->updateVideoRotationAngle();
    // An empty task on a serial queue returns once everything queued before it has run. After this
    // the new angle has reached the backend and can be read.
    manager->sessionQueue().sync([] {});
    // An ASSERT, because the frame size below says something about the rotation only if the camera
    // was really told to turn by 90 degrees.
    ASSERT_EQ(m_backend->videoRotationAngle(CaptureOutput::wideAngleVideoData), 90);
    ASSERT_TRUE(record(*manager, "upright.MOV", 4));
    stop(*manager);
    const auto videos = assets(PhotoMediaType::video);
    ASSERT_EQ(videos.size(), 1u);
    const test::MovieProbe probe = test::probeMovie(videos[0].path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    // A quarter turn of the 1920x1080 frames, so the movie itself is upright and not just marked
    // for turning.
    EXPECT_EQ(probe.firstStream("video")->width, 1080);
    EXPECT_EQ(probe.firstStream("video")->height, 1920);
}

// Keeps what the backend hands over.
class KeepingDelegate : public ICaptureDelegate {
public:
    // Either half of a collection may be absent, so the two lists can differ in length. Keeping a
    // reference keeps the frame's buffer in use, which the buffer test below depends on.
    void didOutputSynchronizedDataCollection(const SynchronizedDataCollection& collection) override {
        std::lock_guard lock(mutex);
        if (collection.ultraWide)
            wider.push_back(collection.ultraWide->sampleBuffer);
        if (collection.wideAngle)
            narrower.push_back(collection.wideAngle->sampleBuffer);
    }
    void didOutputSampleBuffer(const SampleBufferRef& sampleBuffer, CaptureOutput output) override {
        std::lock_guard lock(mutex);
        // Frames from any other output are ignored, so `narrower` holds the wide-angle camera's
        // frames whichever callback brought them.
        if (output == CaptureOutput::wideAngleVideoData)
            narrower.push_back(sampleBuffer);
    }
    void didFinishProcessingPhoto(const CapturedPhoto&, const std::optional<Error>&) override {}
    void subjectAreaDidChange(CaptureDeviceType device) override {
        std::lock_guard lock(mutex);
        subjectChanges.push_back(device);
    }
    // Guards the three lists, which are filled by the callbacks and read by the tests. A test must
    // not hold it while it emits frames, since the callbacks take it too.
    std::mutex mutex;
    std::vector<SampleBufferRef> wider;
    std::vector<SampleBufferRef> narrower;
    std::vector<CaptureDeviceType> subjectChanges;
};

// Both cameras of the dual device, synchronised, at 320x180.
CaptureGraph dualCameraGraph(PixelFormat format) {
    CaptureGraph graph;
    graph.input = Type::builtInDualWideCamera;
    graph.outputs = {CaptureOutput::ultraWideVideoData, CaptureOutput::wideAngleVideoData};
    // With both outputs synchronised, the frames of one tick arrive together in one collection
    // instead of one by one.
    graph.synchronizedOutputs = graph.outputs;
    graph.wideAngleVideoConnection = CaptureVideoConnection{Type::builtInWideAngleCamera};
    graph.ultraWideVideoConnection = CaptureVideoConnection{Type::builtInUltraWideCamera};
    graph.videoWidth = 320;
    graph.videoHeight = 180;
    graph.videoPixelFormat = format;
    return graph;
}

// Turns only the narrower camera's connection and checks both cameras: the one must come out
// turned by its angle, and the other must stay as it was at every angle.
TEST(SyntheticCameraRotation, EachConnectionTurnsItsFramesByItsAngle) {
    struct Case {
        double angle;
        int quarters;
    };
    for (const Case& c : {Case{0, 0}, Case{90, 1}, Case{180, 2}, Case{270, 3}}) {
        SCOPED_TRACE(c.angle);
        SyntheticStereoCameraBackend backend(SyntheticStereoCameraBackend::Pacing::manual);
        const CaptureGraph graph = dualCameraGraph(PixelFormat::BGRA32);
        auto delegate = std::make_shared<KeepingDelegate>();
        ASSERT_TRUE(backend.start(graph, delegate, std::make_shared<SerialQueue>("delivery")).ok());
        // Only the narrower camera's connection turns.
        backend.setVideoRotationAngle(CaptureOutput::wideAngleVideoData, c.angle);
        // The angle was set before this first frame, so the only frame of the case already has to
        // be turned.
        backend.emitFrames(1);
        // Stopped before the lists are read, because the checks below read them without taking the
        // mutex.
        backend.stop();
        ASSERT_EQ(delegate->narrower.size(), 1u);
        ASSERT_EQ(delegate->wider.size(), 1u);
        const PixelBuffer& turned = *delegate->narrower[0]->imageBuffer();
        const bool sideways = c.quarters % 2 != 0;
        EXPECT_EQ(turned.width(), sideways ? 180 : 320);
        EXPECT_EQ(turned.height(), sideways ? 320 : 180);
        // Serves only to carry a size and pixels into turnedBack(); no HEIF file is involved.
        test::HeifImageProbe asProbe;
        asProbe.width = turned.width();
        asProbe.height = turned.height();
        // Copied row by row, because the rows of a pixel buffer may be longer than its picture,
        // while turnedBack() expects them without gaps.
        for (int y = 0; y < turned.height(); ++y)
            asProbe.bgra.insert(asProbe.bgra.end(), turned.row(0, y), turned.row(0, y) + size_t(turned.width()) * 4);
        int width = 0;
        int height = 0;
        const std::vector<uint8_t> upright = turnedBack(asProbe, c.quarters, width, height);
        const SyntheticScene::Identity narrower =
            SyntheticScene::identify(upright.data(), width, height, size_t(width) * 4);
        EXPECT_EQ(narrower.camera, Type::builtInWideAngleCamera);
        EXPECT_EQ(narrower.frame, 0);
        const PixelBuffer& wider = *delegate->wider[0]->imageBuffer();
        // Still 320 wide at 90 and 270 degrees, where the narrower frame is 180 wide: the angle of
        // one connection does not reach the other.
        EXPECT_EQ(wider.width(), 320);
        EXPECT_EQ(SyntheticScene::identify(wider).camera, Type::builtInUltraWideCamera);
    }
}

// The camera paints into buffers its consumers have let go of: a frame
// still held (by the spool, the preview, a recording) keeps its picture
// while later frames come, in every camera format.
TEST(SyntheticCameraBuffers, AHeldFrameKeepsItsPictureWhileLaterFramesCome) {
    for (const PixelFormat format : {PixelFormat::BGRA32, PixelFormat::YUV420BiPlanar8, PixelFormat::YUV420BiPlanar10}) {
        SCOPED_TRACE(fourCharCode(format));
        SyntheticStereoCameraBackend backend(SyntheticStereoCameraBackend::Pacing::manual);
        auto delegate = std::make_shared<KeepingDelegate>();
        ASSERT_TRUE(backend.start(dualCameraGraph(format), delegate, std::make_shared<SerialQueue>("delivery")).ok());
        backend.emitFrames(4);
        SampleBufferRef heldWider;
        SampleBufferRef heldNarrower;
        {
            // The first pair stays held; the others are let go.
            std::lock_guard lock(delegate->mutex);
            ASSERT_EQ(delegate->wider.size(), 4u);
            // The references are taken before the lists are cleared. Frame 0 of each camera then
            // stays in use, while the buffers of frames 1 to 3 are let go of and may be painted
            // again.
            heldWider = delegate->wider[0];
            heldNarrower = delegate->narrower[0];
            delegate->wider.clear();
            delegate->narrower.clear();
        }
        // Comes after the block above has given back the mutex, which the delegate needs in order
        // to take these six frames.
        backend.emitFrames(6);
        backend.stop();
        EXPECT_EQ(heldWider->imageBuffer()->format(), format);
        const auto wider = SyntheticScene::identify(*heldWider->imageBuffer());
        const auto narrower = SyntheticScene::identify(*heldNarrower->imageBuffer());
        EXPECT_EQ(wider.camera, Type::builtInUltraWideCamera);
        // Had the held buffer been painted again, it would show one of the later numbers, 4 to 9.
        EXPECT_EQ(wider.frame, 0);
        EXPECT_EQ(narrower.camera, Type::builtInWideAngleCamera);
        EXPECT_EQ(narrower.frame, 0);
        // The later frames show their own pictures, in order.
        std::lock_guard lock(delegate->mutex);
        // The lists were cleared after the first four frames, so they hold only the later six.
        // Their numbers run on from 4, and element i shows 4 + i.
        ASSERT_EQ(delegate->narrower.size(), 6u);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(SyntheticScene::identify(*delegate->wider[size_t(i)]->imageBuffer()).frame, 4 + i);
            EXPECT_EQ(SyntheticScene::identify(*delegate->narrower[size_t(i)]->imageBuffer()).frame, 4 + i);
        }
    }
}

// A tap sets a single focus at a point. When the subject then changes, a camera that watches its
// subject area must go back to continuous focus, and one that does not watch must stay as the tap
// left it.
TEST_F(SessionFixture, ASubjectChangeReturnsAWatchingCameraToContinuousFocus) {
    struct Case {
        const char* name;
        bool monitor;
        FocusMode focusAfter;
    };
    for (const Case& c : {Case{"watching", true, FocusMode::continuousAutoFocus},
                          Case{"not watching", false, FocusMode::autoFocus}}) {
        SCOPED_TRACE(c.name);
        auto manager = makeManager();
        ASSERT_TRUE(setup(*manager).ok());
        start(*manager);
        manager->focus(FocusMode::autoFocus, ExposureMode::autoExpose, Point{0.25, 0.75}, false, c.monitor);
        // The focus request runs on the session queue. Without this wait the subject could change
        // before the camera is watching it.
        manager->sessionQueue().sync([] {});
        // The backend is shared by both cases and its count runs on, so the checks compare with
        // the value from before the change.
        const int posted = m_backend->subjectAreaChangesPosted();
        m_backend->changeSubject();
        EXPECT_EQ(m_backend->subjectAreaChangesPosted(), posted + (c.monitor ? 1 : 0));
        // The change goes through the delivery queue, then the session queue.
        manager->dataOutputQueue().sync([] {});
        // Drained second on purpose: the step on the delivery queue is what queues the work here,
        // so the other order could finish before that work is queued.
        manager->sessionQueue().sync([] {});
        const CaptureDeviceControls controls = m_backend->controls(Type::builtInDualWideCamera);
        EXPECT_EQ(controls.focusMode, c.focusAfter);
        // The extra parentheses keep the comma between the braces from being read as a separator
        // of the macro's arguments.
        EXPECT_EQ(controls.focusPointOfInterest, (Point{0.25, 0.75})) << "the tapped point stays";
        EXPECT_EQ(controls.subjectAreaChangeMonitoringEnabled, c.monitor);
        stop(*manager);
    }
}

// The synthetic scene changes its subject now and then by itself: a camera
// watching its subject area says so, so that a tap to focus gives way to
// continuous focus again, the tapped point kept. Without an interval the
// subject stays.
TEST_F(SessionFixture, TheSceneChangesItsSubjectByItselfAndATapToFocusReturnsToContinuousFocus) {
    struct Case {
        const char* name;
        int intervalMs;
        FocusMode focusAfter;
    };
    for (const Case& c : {Case{"every fifth of a second", 200, FocusMode::continuousAutoFocus},
                          Case{"never", 0, FocusMode::autoFocus}}) {
        SCOPED_TRACE(c.name);
        // Set anew in each case, since the backend outlives the case: the 0 of the second has to
        // replace the 200 of the first.
        m_backend->setSubjectChangeInterval(c.intervalMs);
        auto manager = makeManager();
        ASSERT_TRUE(setup(*manager).ok());
        start(*manager);
        const int posted = m_backend->subjectAreaChangesPosted();
        // Not watched before a tap: nothing is said.
        m_backend->emitFrames(12);
        // Twelve frames at thirty a second are 400 ms, twice the interval of the first case. The
        // subject had time to change, so the silence comes from nobody watching.
        EXPECT_EQ(m_backend->subjectAreaChangesPosted(), posted);

        manager->focus(FocusMode::autoFocus, ExposureMode::autoExpose, Point{0.25, 0.75}, false, true);
        manager->sessionQueue().sync([] {});
        // Shows that the tap has taken effect, so that the continuous focus found later is a
        // return and not just the state from before.
        ASSERT_EQ(m_backend->controls(Type::builtInDualWideCamera).focusMode, FocusMode::autoFocus);
        // A second of the camera's time, a frame at a time.
        for (int frame = 0; frame < 30 && m_backend->subjectAreaChangesPosted() == posted; ++frame)
            m_backend->emitFrames(1);
        // The loop ends at the first change posted, or after thirty frames, one second. With an
        // interval of 200 ms a change falls within that second; with 0 all thirty frames pass
        // without one.
        EXPECT_EQ(m_backend->subjectAreaChangesPosted() > posted, c.intervalMs > 0);
        manager->dataOutputQueue().sync([] {});
        manager->sessionQueue().sync([] {});
        const CaptureDeviceControls controls = m_backend->controls(Type::builtInDualWideCamera);
        EXPECT_EQ(controls.focusMode, c.focusAfter);
        EXPECT_EQ(controls.focusPointOfInterest, (Point{0.25, 0.75})) << "the tapped point stays";
        EXPECT_TRUE(controls.subjectAreaChangeMonitoringEnabled);
        stop(*manager);
    }
}

// As the application makes it, the synthetic camera's subject changes within
// seconds of its own time.
TEST(SyntheticCameraSubject, ChangesWithinSecondsUnasked) {
    // No interval is set here, so the one the backend starts with is what is tested.
    SyntheticStereoCameraBackend backend(SyntheticStereoCameraBackend::Pacing::manual);
    auto delegate = std::make_shared<KeepingDelegate>();
    CaptureDeviceControls watching;
    // A change is posted only for a device that watches its subject area, so this is turned on
    // before the first frame.
    watching.subjectAreaChangeMonitoringEnabled = true;
    backend.setControls(Type::builtInDualWideCamera, watching);
    auto queue = std::make_shared<SerialQueue>("delivery");
    ASSERT_TRUE(backend.start(dualCameraGraph(PixelFormat::BGRA32), delegate, queue).ok());
    // Thirty frames a second, for up to ten seconds.
    int frames = 0;
    // Three hundred frames are ten seconds of the camera's time, and the loop ends at the first
    // change. Nothing here waits in real time, as the frames are emitted by hand.
    for (; frames < 300 && backend.subjectAreaChangesPosted() == 0; ++frames) {
        backend.emitFrames(1);
        std::lock_guard lock(delegate->mutex);
        // Lets go of the frames in each round, so that up to 300 pairs of pictures do not pile up
        // in memory.
        delegate->wider.clear();
        delegate->narrower.clear();
    }
    backend.stop();
    // The change is reported through this queue, so it is emptied before the delegate's list is
    // read.
    queue->sync([] {});
    EXPECT_EQ(backend.subjectAreaChangesPosted(), 1);
    std::lock_guard lock(delegate->mutex);
    // The change is reported for the dual device that was told to watch, and not for one of the
    // two cameras in it.
    EXPECT_EQ(delegate->subjectChanges, std::vector<CaptureDeviceType>{Type::builtInDualWideCamera});
    // More than thirty frames is more than a second. Together with the limit of the loop, the
    // first change falls between one and ten seconds.
    EXPECT_GT(frames, 30) << "not at every frame";
}

// The first request fails in both halves and the second works. Nothing kept from the first may end
// up in the second photo, and each failure must reach the screen.
TEST_F(SessionFixture, AFailedPhotoLeavesNoHalfForTheNextOneAndTellsTheScreen) {
    m_backend->setFormats(Type::builtInDualWideCamera, {smallPhotoFormat()});
    auto manager = makeManager([](CameraInfoModel& model) { model.setMode(CameraMode::photo); });
    ASSERT_TRUE(setup(*manager).ok());
    start(*manager);
    std::vector<bool> finished;
    QObject::connect(manager.get(), &CameraSessionManager::photoFinished,
                     [&](bool saved) { finished.push_back(saved); });
    m_backend->failures().photoFails = true;
    manager->capturePhoto();
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 2; }));  // one report a half
    EXPECT_EQ(finished, (std::vector<bool>{false, false}));
    // Only the beginning is compared, so the message may go on with the reason.
    EXPECT_TRUE(manager->cameraInfoModel()->captureError().startsWith(QStringLiteral("拍摄照片失败")));
    EXPECT_TRUE(assets(PhotoMediaType::image).empty());
    m_backend->failures().photoFails = false;
    manager->capturePhoto();
    // A photo that works is one report for both halves: the two failures before it and this one
    // make 3.
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 3; }));
    EXPECT_TRUE(finished.back());
    const auto eyes = stereoPhotoEyes(assets(PhotoMediaType::image));
    ASSERT_EQ(eyes.size(), 2u);
    // Both halves show the second request (the synthetic photos carry their request's number).
    EXPECT_EQ(eyes[0].frame, 2);
    // The failed request had number 1. A 1 in either eye would be a half left over from it.
    EXPECT_EQ(eyes[1].frame, 2);
}

// The photo itself is taken without trouble; only the library says no. The test checks that the
// failure is told and that the capture is kept.
TEST_F(SessionFixture, ARefusedSaveTellsTheScreenAndKeepsThePhotoPending) {
    PhotoLibrary::Options options;
    options.folder = m_folder.file("refusing");
    options.authorization = std::make_shared<FixedPhotoLibraryAuthorization>(PhotoAuthorizationStatus::denied);
    // Replaces the library used for saving before the manager is made. It opens normally in spite
    // of the denied authorization, which matters only when something is to be saved.
    PhotoLibraryStorage::setLibrary(PhotoLibrary::open(options).value());
    m_backend->setFormats(Type::builtInDualWideCamera, {smallPhotoFormat()});
    auto manager = makeManager([](CameraInfoModel& model) { model.setMode(CameraMode::photo); });
    ASSERT_TRUE(setup(*manager).ok());
    start(*manager);
    std::optional<bool> finished;
    QObject::connect(manager.get(), &CameraSessionManager::photoFinished, [&](bool saved) { finished = saved; });
    manager->capturePhoto();
    ASSERT_TRUE(waitUntil([&] { return finished.has_value(); }));
    EXPECT_FALSE(*finished);
    EXPECT_FALSE(manager->cameraInfoModel()->captureError().isEmpty());
    // The refused photo stays in storage as one pending capture instead of being lost.
    EXPECT_EQ(PhotoLibraryStorage::pendingCaptures().size(), 1);
}

TEST_F(SessionFixture, APhotoWithoutAPhotoOutputFailsInsteadOfWaiting) {
    auto manager = makeManager();  // video mode: no photo output
    ASSERT_TRUE(setup(*manager).ok());
    start(*manager);
    std::optional<bool> finished;
    QObject::connect(manager.get(), &CameraSessionManager::photoFinished, [&](bool saved) { finished = saved; });
    manager->capturePhoto();
    ASSERT_TRUE(waitUntil([&] { return finished.has_value(); }));
    EXPECT_FALSE(*finished);
    // The backend was not asked for anything: the manager itself sees that it has no photo output
    // and answers at once with a failure.
    EXPECT_EQ(m_backend->photosRequested(), 0);
}

// The session is neither set up nor started. The halves go straight into the manager's callback,
// which allows a mix of requests that a working camera would not deliver.
TEST_F(SessionFixture, HalvesOfDifferentRequestsNeverPair) {
    auto manager = makeManager([](CameraInfoModel& model) { model.setMode(CameraMode::photo); });
    std::vector<bool> finished;
    QObject::connect(manager.get(), &CameraSessionManager::photoFinished,
                     [&](bool saved) { finished.push_back(saved); });
    // Builds one half of a photo with a real JPEG inside, so that if the halves were paired by
    // mistake they could be written and reported.
    const auto half = [](uint64_t request, Type source) {
        CapturedPhoto photo;
        photo.requestId = request;
        photo.sourceDeviceType = source;
        photo.fileData = CapturedPhoto::encodeJpeg(*SyntheticScene::paint(64, 48, SyntheticScene::Role::wider, source,
                                                                           int(request)))
                             .value();
        return photo;
    };
    // A wider half of request 1 whose partner never came, then request 2's narrower half alone.
    manager->didFinishProcessingPhoto(half(1, Type::builtInUltraWideCamera), std::nullopt);
    manager->didFinishProcessingPhoto(half(2, Type::builtInWideAngleCamera), std::nullopt);
    // Lets whatever the two calls have put on the delivery queue run before the result is looked
    // at.
    manager->dataOutputQueue().sync([] {});
    waitUntil([] { return true; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(finished.empty()) << "no photo from halves of two requests";
}

class PreviewPhotoFixture : public SessionFixture {
protected:
    void SetUp() override {
        m_machine.emplace("iPhone11,2");  // takes stereo photos from the preview
        // The identifier decides which way a photo is taken, so it is in place before the base
        // class and the manager are set up.
        SessionFixture::SetUp();
    }
};

TEST_F(PreviewPhotoFixture, APreviewPhotoIsTheNextPairAsAStereoHeic) {
    auto manager = makeManager([](CameraInfoModel& model) {
        model.setMode(CameraMode::photo);
        model.setCameraCompatibilityMode(CameraCompatibilityMode::telescope);
    });
    // Without this the press would go to the photo output, and the steps below would not test the
    // preview at all.
    ASSERT_TRUE(manager->cameraInfoModel()->capturesPhotoFromPreview());
    ASSERT_TRUE(setup(*manager).ok());
    start(*manager);
    // Frames 0 and 1 pass before the press. They make it possible to tell a pair taken after the
    // press from one that was already there.
    m_backend->emitFrames(2);
    std::optional<bool> finished;
    QObject::connect(manager.get(), &CameraSessionManager::photoFinished, [&](bool saved) { finished = saved; });
    manager->capturePhoto();
    // The press takes no picture yet: it only marks that the next pair is to become the photo.
    EXPECT_TRUE(manager->isCapturingPhotoWithPreview());
    m_backend->emitFrames(1);
    // One pair is enough. The mark is gone as soon as that pair has been delivered, so the pair
    // after it does not become a second photo.
    EXPECT_FALSE(manager->isCapturingPhotoWithPreview());
    ASSERT_TRUE(waitUntil([&] { return finished.has_value(); }));
    ASSERT_TRUE(*finished) << manager->cameraInfoModel()->captureError().toStdString();
    const auto eyes = stereoPhotoEyes(assets(PhotoMediaType::image));
    ASSERT_EQ(eyes.size(), 2u);
    EXPECT_EQ(eyes[0].camera, Type::builtInWideAngleCamera);
    EXPECT_EQ(eyes[1].camera, Type::builtInTelephotoCamera);
    // Number 2 is the first pair after the press; a 0 or 1 would be a picture from before it.
    EXPECT_EQ(eyes[0].frame, 2);
    EXPECT_EQ(eyes[1].frame, 2);
}

// --- Photos and quitting ------------------------------------------------------------------

using namespace std::chrono_literals;

// Holds a serial queue until opened (at the latest when it goes): what is
// queued afterwards waits behind it.
class QueueGate {
public:
    // The task holds only its own copy of the future and nothing of the gate, so the gate may be
    // destroyed while the task is still on the queue.
    explicit QueueGate(SerialQueue& queue) {
        queue.async([opened = m_opened.get_future().share()] { opened.wait(); });
    }
    // Also opens when a failed ASSERT leaves the scope early, so the queue does not stay blocked
    // for the tests that follow.
    ~QueueGate() { open(); }
    void open() {
        // Makes a second call do nothing, since a promise may be fulfilled only once and
        // set_value() would throw. open() by hand followed by the destructor is thus allowed. The
        // flag is a plain bool, so both belong on one thread.
        if (!std::exchange(m_isOpen, true))
            m_opened.set_value();
    }

private:
    std::promise<void> m_opened;
    bool m_isOpen = false;
};

// Returns a pointer into the caller's vector, valid only while that vector lives unchanged, or
// null when the vector is empty.
const PhotoAssetRecord* newest(const std::vector<PhotoAssetRecord>& records) {
    const auto found = std::max_element(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return a.creationDateMs < b.creationDateMs;
    });
    return found == records.end() ? nullptr : &*found;
}

// The quit's last steps wait for the captures on their way with the event
// loop no longer turning: a photo pressed just before must be one of them
// from the press on, and its work must not need that loop.
TEST_F(SessionFixture, APhotoIsWaitedForFromThePressAndIsSavedWithoutTheEventLoop) {
    struct Case {
        const char* name;
        bool is2D;
    };
    const Case cases[] = {{"stereo", false}, {"2D", true}};
    CaptureSaveTracker& saves = CaptureSaveTracker::shared();
    m_backend->setFormats(Type::builtInDualWideCamera, {smallPhotoFormat()});
    size_t expectedPhotos = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto manager = makeManager([&](CameraInfoModel& model) {
            model.setMode(CameraMode::photo);
            model.setIs2D(c.is2D);
        });
        ASSERT_TRUE(setup(*manager).ok());
        start(*manager);
        {
            // No photo of the camera is taken in before the test has looked.
            QueueGate delivery(manager->dataOutputQueue());
            // The delivery queue is held by the gate, so the photo cannot be finished between the
            // press and the count on the next line, however fast the camera is.
            manager->capturePhoto();
            EXPECT_EQ(saves.pendingCount(), 1) << "a capture on its way from the press";
        }
        // Blocks this thread, so nothing that depends on its event loop can run in the meantime.
        // The gate was opened at the end of the block above; with it still closed, the photo could
        // not get through. A failure lists what is still pending.
        EXPECT_TRUE(saves.waitForAll(60s)) << saves.pending().join(u',').toStdString();
        const auto photos = assets(PhotoMediaType::image);
        ASSERT_EQ(photos.size(), ++expectedPhotos) << "in the library once the wait ends";
        const test::HeifProbe probe = test::probeHeif(newest(photos)->path);
        ASSERT_TRUE(probe.ok()) << probe.error;
        // A stereo photo is two images tied together by one group; a flat one is a single image
        // without a group.
        EXPECT_EQ(probe.images.size(), c.is2D ? 1u : 2u);
        EXPECT_EQ(probe.groups.size(), c.is2D ? 0u : 1u);
        waitUntil([] { return true; });
        stop(*manager);
    }
}

// The photo's wait for the engine gives up after its timeout; the engine
// still writes the photo, and quitting waits for it and for its save.
TEST_F(SessionFixture, APhotoTheEngineIsSlowToWriteIsStillWaitedForAndSaved) {
    m_backend->setFormats(Type::builtInDualWideCamera, {smallPhotoFormat()});
    auto manager = makeManager([](CameraInfoModel& model) { model.setMode(CameraMode::photo); });
    // Far shorter than the two seconds for which the engine is kept busy below, so the photo's own
    // wait is sure to run out while the engine still has it.
    manager->setPhotoEngineTimeout(20ms);
    ASSERT_TRUE(setup(*manager).ok());
    start(*manager);
    std::optional<bool> finished;
    QObject::connect(manager.get(), &CameraSessionManager::photoFinished, [&](bool saved) { finished = saved; });
    CaptureSaveTracker& saves = CaptureSaveTracker::shared();
    {
        // The engine is busy with earlier work for much longer than the photo waits.
        QueueGate busy(LumoSpatialEngine::shared().dataQueue());
        manager->capturePhoto();
        // Expected to use up its full two seconds. In that time neither a success nor a failure
        // may be reported, because the engine can still write the photo.
        EXPECT_FALSE(waitUntil([&] { return finished.has_value(); }, 2s))
            << "nothing to say while the engine holds the photo: "
            << manager->cameraInfoModel()->captureError().toStdString();
        // The wait ran out long ago, but the capture must not be struck off: quitting now would
        // lose the photo.
        EXPECT_EQ(saves.pendingCount(), 1) << "still a capture on its way";
    }
    // Both are needed: the tracker having nothing left on its list, and the signal having reached
    // this test.
    ASSERT_TRUE(waitUntil([&] { return finished.has_value() && saves.waitForAll(0ms); }));
    EXPECT_TRUE(*finished) << manager->cameraInfoModel()->captureError().toStdString();
    EXPECT_EQ(stereoPhotoEyes(assets(PhotoMediaType::image)).size(), 2u);
}

TEST_F(PreviewPhotoFixture, APreviewPhotoIsWaitedForFromThePressAndIsSavedWithoutTheEventLoop) {
    auto manager = makeManager([](CameraInfoModel& model) {
        model.setMode(CameraMode::photo);
        model.setCameraCompatibilityMode(CameraCompatibilityMode::telescope);
    });
    ASSERT_TRUE(setup(*manager).ok());
    start(*manager);
    m_backend->emitFrames(2);
    CaptureSaveTracker& saves = CaptureSaveTracker::shared();
    manager->capturePhoto();
    // No pair has come since the press, so there is no picture yet. The capture must be counted
    // all the same, or a quit at this moment would not wait for it.
    EXPECT_EQ(saves.pendingCount(), 1) << "a capture on its way from the press";
    // Delivers the pair that becomes the photo. It has to come before the wait below, which blocks
    // the thread that emits the frames.
    m_backend->emitFrames(1);
    EXPECT_TRUE(saves.waitForAll(60s)) << saves.pending().join(u',').toStdString();
    EXPECT_EQ(stereoPhotoEyes(assets(PhotoMediaType::image)).size(), 2u);
}

}  // namespace
}  // namespace lumo
