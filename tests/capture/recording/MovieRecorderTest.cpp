// Recordings end to end: frames from the synthetic camera through the
// recorder into the engine (stereo) or the camera movie writer (2D), then
// into a photo library in a temporary folder; every movie is decoded back.

#include "capture/support/CaptureTestSupport.h"
#include "capture/support/FilmedRecording.h"
#include "capture/support/ManualClock.h"
#include "facade/LumoSpatialEngine.h"
#include "saving/CaptureFolder.h"
#include "saving/CaptureRecovery.h"
#include "saving/PhotoLibraryStorage.h"
#include "saving/TemporaryOutputNames.h"
#include "orientation/VideoTransform.h"
#include "photos/FixedPhotoLibraryAuthorization.h"
#include "photos/PhotoLibrary.h"
#include "recording/MovieBuildQueue.h"
#include "recording/MovieRecorder.h"
#include "recording/RecordingDescription.h"
#include "recording/RecordingSpool.h"
#include "settings/SettingsModel.h"
#include "state/CameraInfoModel.h"
#include "support/MovieProbe.h"
#include "support/SyntheticStereoCamera.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <future>
#include <mutex>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace lumo {
namespace {

using namespace std::chrono_literals;

class RecorderFixture : public testing::Test {
protected:
    void SetUp() override {
        PhotoLibrary::Options options;
        options.folder = m_folder.file("library");
        options.authorization = std::make_shared<FixedPhotoLibraryAuthorization>(PhotoAuthorizationStatus::authorized);
        m_library = PhotoLibrary::open(options).value();
        PhotoLibraryStorage::setLibrary(m_library);
        PhotoLibraryStorage::setPendingFolder(QString::fromStdString(m_folder.file("pending")));
        m_model.setIs2D(false);
        m_model.setCameraCompatibilityMode(CameraCompatibilityMode::perfect);
        m_model.setMode(CameraMode::video);
        m_model.setRecordResolution(CameraResolution::res_1080);
        m_model.setPreviewResolution(CameraResolution::res_1080);
        m_model.setFps(CameraFPS::fps_30);
        m_model.setVideoAspectRatio(CameraAspectRatio::ratio_16_9);
        m_model.setOrientation(DeviceOrientation::portrait);
    }
    void TearDown() override {
        pump();
        PhotoLibraryStorage::setLibrary(nullptr);
        PhotoLibraryStorage::setPendingFolder({});
    }
    // Runs the hand-offs queued for the camera state's thread.
    static void pump() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // A camera pair whose time is `seconds` after the camera clock's start.
    static std::pair<SampleBufferRef, SampleBufferRef> pairAt(test::SyntheticStereoCamera& camera, double seconds) {
        auto [left, right] = camera.nextPair();
        SampleTiming timing = left->timing();
        timing.presentationTimeStamp = MediaTime::fromSeconds(camera.clockStartSeconds + seconds, 1000000000);
        return {left->copyWithTiming(timing), right->copyWithTiming(timing)};
    }
    template <typename Stop>
    RecordingOutcome waitFor(Stop stop) {
        std::promise<RecordingOutcome> promise;
        auto future = promise.get_future();
        stop([&promise](const RecordingOutcome& outcome) { promise.set_value(outcome); });
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (future.wait_for(10ms) != std::future_status::ready) {
            pump();
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the recording never finished";
                return {};
            }
        }
        pump();
        return future.get();
    }
    std::vector<PhotoAssetRecord> spatialVideos() {
        return m_library->fetchAssets(PhotoFetchOptions::spatialAlbum(PhotoMediaType::video)).value();
    }
    int64_t assets() { return m_library->countAssets({}).value(); }
    QString moviePath(const char* name) const { return QString::fromStdString(m_folder.file(name)); }
    bool temporaryMoviesLeft() const {
        const QDir folder(QString::fromStdString(m_folder.path().string()));
        return !folder.entryList({"*.MOV", "*.mov*", "*.tmp"}).isEmpty();
    }

    // Moves the readout's clock to `seconds` after the recording's start.
    void clockAt(double seconds) {
        m_clock->advance(std::chrono::milliseconds(int64_t(seconds * 1000)) - m_clock->now());
    }

    test::TemporaryDirectory m_folder;
    std::shared_ptr<PhotoLibrary> m_library;
    CameraInfoModel m_model{SettingsModel::defaultSettings()};
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
};

// Every view's frames, checked against the camera: each shows the eye the
// file gives it, with the camera's counters in order.
void expectViewsMatchCamera(const std::string& path, const std::vector<int>& counters) {
    const auto views = test::decodeAllViews(path);
    ASSERT_EQ(views.size(), 2u);
    std::set<StereoView> eyes;
    for (const auto& [viewId, frames] : views) {
        ASSERT_EQ(frames.size(), counters.size()) << "view " << viewId;
        for (size_t i = 0; i < frames.size(); ++i) {
            const auto identity = test::SyntheticStereoCamera::identify(frames[i].bgra.data(), frames[i].width,
                                                                        frames[i].height, size_t(frames[i].width) * 4);
            EXPECT_EQ(identity.eye, frames[i].eye) << "view " << viewId << " frame " << i;
            EXPECT_EQ(identity.frame, counters[i]) << "view " << viewId << " frame " << i;
            eyes.insert(frames[i].eye);
        }
    }
    EXPECT_EQ(eyes, (std::set<StereoView>{StereoView::Left, StereoView::Right}));
}

TEST_F(RecorderFixture, StereoVideoLandsInTheSpatialAlbumWithBothEyesInOrderAndSound) {
    test::SyntheticStereoCamera camera(1920, 1080, 30);
    auto recorder = MovieRecorder::create(&m_model, m_clock);
    recorder->startRecording(moviePath("stereo.MOV"));
    ASSERT_TRUE(recorder->isRecording());
    constexpr int kPairs = 12;
    for (int i = 0; i < kPairs; ++i) {
        auto [left, right] = camera.nextPair();
        clockAt(i / 30.0);
        recorder->appendStereoFrame(left, right, std::nullopt);
        pump();
        if (i == 0) {
            // The session manager gives the microphone's buffers to the recorder.
            for (const auto& buffer : test::makeSineAudio(kPairs / 30.0, 44100, 2, 440,
                                                          MediaTime::fromSeconds(camera.clockStartSeconds, 44100)))
                recorder->appendStereoAudio(buffer);
        }
    }
    const RecordingOutcome outcome = waitFor([&](auto done) { recorder->stopRecording(done); });
    ASSERT_EQ(outcome.result, RecordingOutcome::Result::Saved) << outcome.message().toStdString();
    EXPECT_EQ(outcome.delivered, kPairs);
    EXPECT_EQ(outcome.encoded, kPairs);
    EXPECT_EQ(outcome.dropped, 0);
    EXPECT_EQ(m_model.droppedPairCount(), 0);
    EXPECT_EQ(m_model.duration(), int((kPairs - 1) * 1000 / 30.0));
    EXPECT_EQ(m_model.timeLapseDuration(), 0);
    EXPECT_FALSE(temporaryMoviesLeft()) << "the movie was moved into the library";

    const auto album = spatialVideos();
    ASSERT_EQ(album.size(), 1u);
    EXPECT_EQ(album[0].mediaSubtypes, kPhotoMediaSubtypeSpatial);
    const test::MovieProbe probe = test::probeMovie(album[0].path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    const test::StreamProbe* video = probe.firstStream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codecTag, "hvc1");
    EXPECT_TRUE(video->multilayer);
    EXPECT_EQ(video->width, 1920);
    EXPECT_EQ(video->frameCount, kPairs);
    ASSERT_NE(probe.firstStream("audio"), nullptr);
    std::vector<int> counters;
    for (int i = 0; i < kPairs; ++i)
        counters.push_back(i);
    expectViewsMatchCamera(album[0].path, counters);
    // An upright phone gives a right hero eye: the left eye is the first (left) input.
    const auto views = test::decodeAllViews(album[0].path);
    for (const auto& [viewId, frames] : views) {
        const auto identity =
            test::SyntheticStereoCamera::identify(frames[0].bgra.data(), frames[0].width, frames[0].height,
                                                  size_t(frames[0].width) * 4);
        if (frames[0].eye == StereoView::Left) {
            EXPECT_EQ(identity.eye, StereoView::Left);
        }
    }
}

TEST_F(RecorderFixture, StereoTimeLapseKeepsTheFirstPairOfEachSecondWithoutSound) {
    m_model.setMode(CameraMode::timelapse);
    test::SyntheticStereoCamera camera(1920, 1080, 30);
    auto recorder = MovieRecorder::create(&m_model, m_clock);
    recorder->startRecording(moviePath("lapse.MOV"));
    for (int i = 0; i <= 31; ++i) {  // 0.00, 0.03 ... 1.00, 1.03 s
        auto [left, right] = pairAt(camera, i / 30.0);
        clockAt(i / 30.0);
        recorder->appendStereoFrame(left, right, std::nullopt);
        pump();
    }
    const RecordingOutcome outcome = waitFor([&](auto done) { recorder->stopRecording(done); });
    ASSERT_EQ(outcome.result, RecordingOutcome::Result::Saved) << outcome.message().toStdString();
    EXPECT_EQ(outcome.delivered, 2);
    EXPECT_EQ(outcome.encoded, 2);
    EXPECT_EQ(m_model.timeLapseDuration(), 60);
    EXPECT_EQ(m_model.duration(), 1033);

    const auto album = spatialVideos();
    ASSERT_EQ(album.size(), 1u);
    const test::MovieProbe probe = test::probeMovie(album[0].path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    const test::StreamProbe* video = probe.firstStream("video");
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(video->pts.size(), 2u);
    EXPECT_NEAR(video->seconds(video->pts[1] - video->pts[0]), 1.0 / 30, 1e-6);
    EXPECT_EQ(probe.count("audio"), 0);
    expectViewsMatchCamera(album[0].path, {0, 30});
}

// The diagonal pair: the engine's GPU buffers are sized to the turned crop
// and every pair goes through the turning stage.
TEST_F(RecorderFixture, DiagonalPairRecordingGoesThroughTheTurningStage) {
    test::ScopedMachineIdentifier machine("iPhone14,2");
    m_model.setCameraCompatibilityMode(CameraCompatibilityMode::awkward);
    ASSERT_TRUE(m_model.isAwkwardMode());
    test::SyntheticStereoCamera camera(1920, 1080, 30);
    auto recorder = MovieRecorder::create(&m_model);
    EXPECT_EQ(recorder->lensAngleDegree(), 26);
    recorder->startRecording(moviePath("diagonal.MOV"));
    constexpr int kPairs = 6;
    for (int i = 0; i < kPairs; ++i) {
        auto [left, right] = camera.nextPair();
        recorder->appendStereoFrame(left, right, std::nullopt);
        pump();
    }
    const RecordingOutcome outcome = waitFor([&](auto done) { recorder->stopRecording(done); });
    ASSERT_EQ(outcome.result, RecordingOutcome::Result::Saved) << outcome.message().toStdString();
    EXPECT_EQ(outcome.encoded, kPairs);
    const auto album = spatialVideos();
    ASSERT_EQ(album.size(), 1u);
    const test::MovieProbe probe = test::probeMovie(album[0].path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    ASSERT_NE(probe.firstStream("video"), nullptr);
    EXPECT_EQ(probe.firstStream("video")->frameCount, kPairs);
    EXPECT_EQ(test::decodeAllViews(album[0].path).size(), 2u);
}

// The movie is made after the stop from the kept pairs: the recorder is
// idle at once, a second recording runs while the first movie is made, and
// waiting for the build queue (as the application does before it quits)
// leaves both movies saved, whole and in order.
TEST_F(RecorderFixture, MoviesAreMadeAfterTheStopWhileTheCameraRecordsAgain) {
    std::vector<RecordingOutcome> outcomes;
    std::mutex outcomesMutex;
    constexpr int kPairs = 20;
    for (const char* name : {"first.MOV", "second.MOV"}) {
        test::SyntheticStereoCamera camera(1920, 1080, 30);
        auto recorder = MovieRecorder::create(&m_model);
        recorder->startRecording(moviePath(name));
        ASSERT_TRUE(recorder->isRecording());
        EXPECT_TRUE(recorder->savesAfterStop());
        for (int i = 0; i < kPairs; ++i) {
            auto [left, right] = pairAt(camera, i / 30.0);
            recorder->appendStereoFrame(left, right, std::nullopt);
            pump();
        }
        recorder->stopRecording([&](const RecordingOutcome& outcome) {
            std::lock_guard lock(outcomesMutex);
            outcomes.push_back(outcome);
        });
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_GE(MovieBuildQueue::shared().pendingCount(), 1) << "the movie is still being made";
    }
    MovieBuildQueue::shared().waitUntilIdle();
    pump();
    EXPECT_EQ(MovieBuildQueue::shared().pendingCount(), 0);
    std::lock_guard lock(outcomesMutex);
    ASSERT_EQ(outcomes.size(), 2u);
    for (const RecordingOutcome& outcome : outcomes) {
        EXPECT_EQ(outcome.result, RecordingOutcome::Result::Saved) << outcome.message().toStdString();
        EXPECT_EQ(outcome.encoded, kPairs);
        EXPECT_EQ(outcome.dropped, 0);
    }
    const auto album = spatialVideos();
    ASSERT_EQ(album.size(), 2u);
    std::vector<int> counters;
    for (int i = 0; i < kPairs; ++i)
        counters.push_back(i);
    for (const auto& movie : album) {
        const test::MovieProbe probe = test::probeMovie(movie.path);
        ASSERT_TRUE(probe.ok()) << probe.error;
        const test::StreamProbe* video = probe.firstStream("video");
        ASSERT_NE(video, nullptr);
        EXPECT_TRUE(video->multilayer);
        ASSERT_EQ(video->pts.size(), size_t(kPairs));
        EXPECT_NEAR(video->seconds(video->pts.back() - video->pts.front()), (kPairs - 1) / 30.0, 1e-3);
        expectViewsMatchCamera(movie.path, counters);
    }
    EXPECT_FALSE(temporaryMoviesLeft()) << "the kept frames and the movies left the folder";
}

TEST_F(RecorderFixture, StopWithoutARecordingCompletesAtOnce) {
    auto recorder = MovieRecorder::create(&m_model);
    bool called = false;
    recorder->stopRecording([&](const RecordingOutcome& outcome) {
        called = true;
        EXPECT_EQ(outcome.result, RecordingOutcome::Result::NotRecording);
    });
    EXPECT_TRUE(called);
    called = false;
    recorder->finishRecording([&](const RecordingOutcome&) { called = true; });
    EXPECT_TRUE(called);
}

// Pairs still on their way to the camera state's thread when the stop comes
// do not reach the engine after it was asked to finish.
TEST_F(RecorderFixture, PairsHandedOverAfterTheStopAreLeftOutAndNothingIsSaved) {
    test::SyntheticStereoCamera camera(1920, 1080, 30);
    auto recorder = MovieRecorder::create(&m_model);
    recorder->startRecording(moviePath("late.MOV"));
    for (int i = 0; i < 3; ++i) {
        auto [left, right] = camera.nextPair();
        recorder->appendStereoFrame(left, right, std::nullopt);  // queued, not yet handed over
    }
    const RecordingOutcome outcome = waitFor([&](auto done) { recorder->stopRecording(done); });
    EXPECT_EQ(outcome.result, RecordingOutcome::Result::NothingRecorded) << outcome.message().toStdString();
    EXPECT_EQ(outcome.delivered, 0);
    EXPECT_EQ(outcome.encoded, 0);
    EXPECT_EQ(assets(), 0);
    EXPECT_FALSE(temporaryMoviesLeft());
}

TEST_F(RecorderFixture, AFailedStereoRecordingIsNotSavedAndSaysWhy) {
    test::SyntheticStereoCamera camera(1920, 1080, 30);
    auto recorder = MovieRecorder::create(&m_model);
    recorder->startRecording(QString::fromStdString(m_folder.file("missing/folder/stereo.MOV")));
    for (int i = 0; i < 3; ++i) {
        auto [left, right] = camera.nextPair();
        recorder->appendStereoFrame(left, right, std::nullopt);
        pump();
    }
    const RecordingOutcome outcome = waitFor([&](auto done) { recorder->stopRecording(done); });
    EXPECT_EQ(outcome.result, RecordingOutcome::Result::Failed);
    ASSERT_TRUE(outcome.error);
    EXPECT_TRUE(outcome.message().startsWith("The video could not be saved")) << outcome.message().toStdString();
    EXPECT_EQ(assets(), 0);
}

// The process's capture folder removed while it records (by hand, or by a
// clean-up that took it for an ended process's): the movie cannot be made
// where it was to be, and the kept frames, read only through the recorder
// since their file went, go with it. The log says they are gone, and names
// no path where they would wait.
TEST_F(RecorderFixture, FramesWhoseFolderWasRemovedWhileItRecordedAreSaidGone) {
    const QString folder = CaptureFolder::of();
    const QString movie = TemporaryOutputNames::temporaryVideoFileURL(QStringLiteral("com.apple.quicktime-movie"));
    ASSERT_EQ(QFileInfo(movie).absolutePath(), folder);
    const QString spool = QDir(folder).filePath(QFileInfo(movie).fileName() + RecordingSpool::kSuffix);
    testing::internal::CaptureStderr();
    const RecordingOutcome outcome = test::filmRecording(movie, {false, 4, [&] {
                                                                     ASSERT_TRUE(QFile::exists(spool));
                                                                     std::filesystem::remove_all(folder.toStdString());
                                                                 }});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome.result, RecordingOutcome::Result::Failed);
    EXPECT_EQ(assets(), 0);
    EXPECT_FALSE(QFile::exists(spool));
    EXPECT_EQ(log.find("wait at " + spool.toStdString()), std::string::npos)
        << "the log names where the frames are not:\n" << log;
    EXPECT_NE(log.find("its kept frames are gone: " + folder.toStdString() + " was removed while it recorded"),
              std::string::npos)
        << log;
    EXPECT_FALSE(outcome.message().contains(QStringLiteral("kept at"))) << outcome.message().toStdString();
}

// --- A process short of memory ----------------------------------------------

// The address space this process has mapped now, in bytes.
size_t mappedBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * size_t(sysconf(_SC_PAGESIZE));
}

// The movie of kept frames is made in a process that can map only a little
// more than it has (an address-space limit, as `ulimit -v` sets): the x265
// encoder cannot have what it needs, and nothing of the process may end
// with it (x265 crashes on an allocation it does not check, a thread that
// cannot start throws). Each case runs in a process of its own.
class RecorderMemoryDeathTest : public RecorderFixture {
protected:
    static constexpr const char* kName = "20240102030405.MOV";

    // The kept frames of a stereo recording of `pairs` 1080p pairs, as a
    // recording that was cut off leaves them.
    QString keepPairs(int pairs) {
        RecordingDescription description;
        description.kind = RecordingDescription::Kind::Stereo;
        description.captureName = QString::fromLatin1(kName);
        description.setting = MovieRecorder::makeVideoSetting(m_model, moviePath(kName), 0);
        const QString path = QString::fromStdString(m_folder.file(std::string(kName) + RecordingSpool::kSuffix));
        auto spool = RecordingSpool::create(path, pairs, description.toBytes());
        if (!spool.ok())
            return {};
        test::SyntheticStereoCamera camera(1920, 1080, 30);
        for (int i = 0; i < pairs; ++i) {
            auto [left, right] = camera.nextPair();
            if (!spool.value()->appendFrame({left, right}, MediaTime::make(i, 30)))
                return {};
        }
        return spool.value()->finish().ok() ? spool.value()->path() : QString();
    }
    // Makes the movie of the kept frames at `spoolPath` and waits for its
    // outcome.
    RecordingOutcome makeMovie(const QString& spoolPath) {
        auto spool = RecordingSpool::open(spoolPath);
        if (!spool.ok()) {
            RecordingOutcome unopened;
            unopened.result = RecordingOutcome::Result::Failed;
            unopened.error = spool.error();
            return unopened;
        }
        return waitFor([&](auto done) {
            const Status queued = MovieRecorder::makeMovieFromSpool(std::move(spool.value()), moviePath(kName), done);
            if (!queued.ok()) {
                RecordingOutcome refused;
                refused.result = RecordingOutcome::Result::Failed;
                refused.error = queued.error();
                done(refused);
            }
        });
    }
    // With `headroomBytes` more to map, the start-up recovery's movie fails
    // and says why (for the window), its frames wait in the pending folder
    // and nothing is left of the movie; with the limit lifted, the same
    // process makes the movie from them. What went wrong, or nothing.
    std::string failsThenIsMadeFromTheKeptFrames(size_t headroomBytes) {
        const QString kept = keepPairs(8);
        if (kept.isEmpty())
            return "the frames could not be kept";
        MovieBuildQueue::shared();  // there from the start in the application
        rlimit unlimited{};
        getrlimit(RLIMIT_AS, &unlimited);
        rlimit limited = unlimited;
        limited.rlim_cur = mappedBytes() + headroomBytes;
        if (setrlimit(RLIMIT_AS, &limited) != 0)
            return "the address space cannot be limited";
        // As the start-up recovery makes the movies of kept frames.
        QList<CaptureRecovery::UnmadeRecording> unmade;
        const int saved = CaptureRecovery::recoverSpools(QFileInfo(kept).absolutePath(),
                                                         PhotoAuthorizationStatus::authorized, &unmade);
        std::string said;
        for (const CaptureRecovery::UnmadeRecording& recording : unmade)
            said += (said.empty() ? "" : "|") + recording.why.toStdString();
        if (saved != 0 || unmade.size() != 1)
            return "the movie was not said to have failed: " + said;
        MovieBuildQueue::shared().waitUntilIdle();  // the build lets go of the frames
        setrlimit(RLIMIT_AS, &unlimited);

        std::string problem;
        if (said.find("not enough memory") == std::string::npos)
            problem += "the failure does not say why: " + said + "; ";
        const QString pending = QDir(QString::fromStdString(m_folder.file("pending")))
                                    .filePath(QString::fromLatin1(kName) + RecordingSpool::kSuffix);
        if (!QFile::exists(pending))
            problem += "the kept frames do not wait in the pending folder; ";
        else if (said.find(pending.toStdString()) == std::string::npos)
            problem += "the failure does not say where the frames wait: " + said + "; ";
        if (QFile::exists(moviePath(kName)))
            problem += "a part of the movie was left; ";
        if (assets() != 0)
            problem += "something went into the library; ";
        if (!problem.empty())
            return problem;

        const RecordingOutcome made = makeMovie(pending);
        if (made.result != RecordingOutcome::Result::Saved)
            return "the kept frames were not made into their movie afterwards: " + made.message().toStdString();
        const auto videos = spatialVideos();
        if (videos.size() != 1)
            return "the movie is not in the spatial album";
        for (const auto& [viewId, frames] : test::decodeAllViews(videos[0].path))
            if (frames.size() != 8u)
                problem += "view " + std::to_string(viewId) + " has " + std::to_string(frames.size()) + " frames; ";
        return problem;
    }
    // The death test's child ends without destructors: it removes its
    // folder itself, then says what went wrong.
    void exitWith(const std::string& problem) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder.path(), ignored);
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::fflush(stderr);
        _exit(problem.empty() ? 0 : 1);
    }
};

TEST_F(RecorderMemoryDeathTest, AMovieTheProcessCannotGiveTheEncoderMemoryForFailsAndItsFramesWait) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address checker maps its own shadow and ends the process on an allocation it cannot make";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        size_t headroomBytes;
    };
    const Case cases[] = {
        {"no room for the build's threads", size_t(4) << 20},
        {"room to open the encoder, not to encode", size_t(400) << 20},
        {"room for most of what the encoder takes", size_t(900) << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(exitWith(failsThenIsMadeFromTheKeptFrames(c.headroomBytes)), ::testing::ExitedWithCode(0), "");
    }
}

// The peak resident memory of the process, in bytes.
int64_t peakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return 0;
}

// 1080p pairs at 60 a second on two cores: far more than the encoder can
// take. The movie stays valid with true times, memory stays bounded, and
// every pair is either in the movie or counted as dropped.
TEST_F(RecorderFixture, AnOverloadedEncoderDropsCountedPairsAndKeepsAValidMovie) {
    cpu_set_t twoCores;
    CPU_ZERO(&twoCores);
    CPU_SET(0, &twoCores);
    CPU_SET(1, &twoCores);
    cpu_set_t previous;
    sched_getaffinity(0, sizeof(previous), &previous);
    // The encoder's threads start on the engine queue and take its cores.
    LumoSpatialEngine::shared().dataQueue().sync([&] { sched_setaffinity(0, sizeof(twoCores), &twoCores); });

    m_model.setFps(CameraFPS::fps_60);
    // Painting a 1080p pair costs more than a 60th of a second on a busy
    // machine: a few painted pairs are handed over in turn, each stamped
    // with its own capture time.
    constexpr int kPainted = 4;
    test::SyntheticStereoCamera camera(1920, 1080, 60);
    std::vector<std::pair<SampleBufferRef, SampleBufferRef>> painted;
    for (int i = 0; i < kPainted; ++i)
        painted.push_back(camera.nextPair());
    auto recorder = MovieRecorder::create(&m_model);
    recorder->startRecording(moviePath("overload.MOV"));
    const int64_t peakBefore = peakResidentBytes();
    constexpr int kPairs = 120;  // two seconds
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPairs; ++i) {
        const auto& [left, right] = painted[size_t(i % kPainted)];
        SampleTiming timing = left->timing();
        timing.presentationTimeStamp = MediaTime::fromSeconds(camera.clockStartSeconds + i / 60.0, 1000000000);
        recorder->appendStereoFrame(left->copyWithTiming(timing), right->copyWithTiming(timing), std::nullopt);
        pump();
        std::this_thread::sleep_until(start + std::chrono::microseconds(16667 * (i + 1)));
    }
    const RecordingOutcome outcome = waitFor([&](auto done) { recorder->stopRecording(done); });
    const int64_t growth = peakResidentBytes() - peakBefore;
    LumoSpatialEngine::shared().dataQueue().sync([&] { sched_setaffinity(0, sizeof(previous), &previous); });

    ASSERT_EQ(outcome.result, RecordingOutcome::Result::Saved) << outcome.message().toStdString();
    EXPECT_EQ(outcome.delivered, kPairs);
    EXPECT_EQ(outcome.delivered, outcome.encoded + outcome.dropped);
    EXPECT_EQ(m_model.droppedPairCount(), outcome.dropped);
    if (outcome.dropped > 0) {
        EXPECT_TRUE(outcome.message().contains("dropped"));
    }
    // In flight at most 30 pairs of two 1080p views (and the encoder's own
    // frames): well under what 120 unbounded pairs would hold. The address
    // checker keeps freed memory in quarantine and adds its shadow, so the
    // figure means nothing there.
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(growth, int64_t(900) << 20) << "peak memory grew by " << (growth >> 20) << " MiB";
#else
    (void)growth;
#endif

    const auto album = spatialVideos();
    ASSERT_EQ(album.size(), 1u);
    const test::MovieProbe probe = test::probeMovie(album[0].path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    const test::StreamProbe* video = probe.firstStream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->frameCount, outcome.encoded);
    // True times: each kept pair sits at its own capture time, in order.
    const auto views = test::decodeAllViews(album[0].path);
    ASSERT_FALSE(views.empty());
    const auto& frames = views.begin()->second;
    ASSERT_EQ(int64_t(frames.size()), outcome.encoded);
    int previousIndex = -1;
    for (const auto& frame : frames) {
        const int index = int(std::lround(video->seconds(frame.pts) * 60));
        EXPECT_NEAR(video->seconds(frame.pts), index / 60.0, 1e-3);
        EXPECT_GT(index, previousIndex);
        const auto identity = test::SyntheticStereoCamera::identify(frame.bgra.data(), frame.width, frame.height,
                                                                    size_t(frame.width) * 4);
        EXPECT_EQ(identity.frame, index % kPainted) << "the pair at " << index << "/60 s";
        previousIndex = index;
    }
    std::printf("overload: delivered %lld, encoded %lld, dropped %lld, peak memory growth %lld MiB\n",
                static_cast<long long>(outcome.delivered), static_cast<long long>(outcome.encoded),
                static_cast<long long>(outcome.dropped), static_cast<long long>(growth >> 20));
}

// The one view of a 2D movie: `count` pictures, the camera's frames 0, 1, …
// in order, each at its thirtieth of a second from the movie's start.
void expectFlatFramesInOrder(const std::string& path, int count) {
    const test::MovieProbe probe = test::probeMovie(path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    const test::StreamProbe* video = probe.firstStream("video");
    ASSERT_NE(video, nullptr);
    const auto views = test::decodeAllViews(path);
    ASSERT_EQ(views.size(), 1u);
    const auto& frames = views.begin()->second;
    ASSERT_EQ(frames.size(), size_t(count));
    for (int i = 0; i < count; ++i) {
        const auto identity = test::SyntheticStereoCamera::identify(frames[i].bgra.data(), frames[i].width,
                                                                    frames[i].height, size_t(frames[i].width) * 4);
        EXPECT_EQ(identity.frame, i) << "picture " << i;
        EXPECT_NEAR(video->seconds(frames[i].pts), i / 30.0, 1e-3) << "picture " << i;
    }
}

// --- 2D --------------------------------------------------------------------

class Recorder2DFixture : public RecorderFixture {
protected:
    void SetUp() override {
        RecorderFixture::SetUp();
        m_model.setIs2D(true);
    }
    MovieAudioInputSettings audio() const {
        MovieAudioInputSettings settings;
        settings.formatID = MovieAudioInputSettings::kFormatMPEG4AAC;
        settings.numberOfChannels = 2;
        settings.sampleRate = 44100;
        settings.bitRate = 128000;
        return settings;
    }
    // The left eye of the synthetic camera plays the wide camera.
    static SampleBufferRef frameAt(test::SyntheticStereoCamera& camera, double seconds) {
        return pairAt(camera, seconds).first;
    }
    std::vector<PhotoAssetRecord> videos() {
        PhotoFetchOptions options;
        options.mediaType = PhotoMediaType::video;
        return m_library->fetchAssets(options).value();
    }
};

TEST_F(Recorder2DFixture, VideoIsHevcWithAacTurnedForTheOrientation) {
    m_model.setOrientation(DeviceOrientation::portrait);
    auto recorder = MovieRecorder::create(&m_model);
    ASSERT_TRUE(recorder
                    ->setupAssetWriter(moviePath("flat.MOV"), MovieRecorder::recommendedVideoSettings(m_model), audio(),
                                       videoTransform(m_model.orientation()))
                    .ok());
    test::SyntheticStereoCamera camera(1920, 1080, 30);
    const auto sound = test::makeSineAudio(0.5, 44100, 2, 440, MediaTime::fromSeconds(camera.clockStartSeconds, 44100));
    recorder->appendAudioSampleBuffer(sound[0]);  // before the first frame: dropped
    constexpr int kFrames = 15;
    for (int i = 0; i < kFrames; ++i) {
        recorder->appendVideoSampleBuffer(frameAt(camera, i / 30.0));
        pump();
    }
    for (const auto& buffer : sound)
        recorder->appendAudioSampleBuffer(buffer);
    const RecordingOutcome outcome = waitFor([&](auto done) { recorder->finishRecording(done); });
    ASSERT_EQ(outcome.result, RecordingOutcome::Result::Saved) << outcome.message().toStdString();
    EXPECT_EQ(outcome.encoded, kFrames);
    EXPECT_EQ(outcome.dropped, 0);
    EXPECT_FALSE(temporaryMoviesLeft());

    const auto saved = videos();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].mediaSubtypes, 0u) << "a 2D movie is not spatial";
    const test::MovieProbe probe = test::probeMovie(saved[0].path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    const test::StreamProbe* video = probe.firstStream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codecName, "hevc");
    EXPECT_EQ(video->width, 1920);
    EXPECT_EQ(video->frameCount, kFrames);
    ASSERT_TRUE(video->rotationDegrees);
    EXPECT_NEAR(*video->rotationDegrees, 90, 1e-6);
    const test::StreamProbe* sound2 = probe.firstStream("audio");
    ASSERT_NE(sound2, nullptr);
    EXPECT_EQ(sound2->codecName, "aac");
    expectFlatFramesInOrder(saved[0].path, kFrames);
}

TEST_F(Recorder2DFixture, TimeLapseKeepsOneKeyFrameASecondAtThirtiethsWithoutSound) {
    m_model.setMode(CameraMode::timelapse);
    auto recorder = MovieRecorder::create(&m_model);
    ASSERT_TRUE(recorder
                    ->setupAssetWriter(moviePath("flatlapse.MOV"), MovieRecorder::recommendedVideoSettings(m_model),
                                       audio(), AffineTransform{})
                    .ok());
    test::SyntheticStereoCamera camera(1920, 1080, 30);
    for (double t : {0.0, 0.5, 1.0, 1.5, 2.0}) {
        recorder->appendVideoSampleBuffer(frameAt(camera, t));
        pump();
    }
    EXPECT_EQ(m_model.timeLapseDuration(), 99);
    const RecordingOutcome outcome = waitFor([&](auto done) { recorder->finishRecording(done); });
    ASSERT_EQ(outcome.result, RecordingOutcome::Result::Saved) << outcome.message().toStdString();
    EXPECT_EQ(outcome.encoded, 3);

    const auto saved = videos();
    ASSERT_EQ(saved.size(), 1u);
    const test::MovieProbe probe = test::probeMovie(saved[0].path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    const test::StreamProbe* video = probe.firstStream("video");
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(video->pts.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(video->seconds(video->pts[i]), i / 30.0, 1e-6);
        EXPECT_TRUE(video->keyFrames[i]) << "frame " << i;
    }
    EXPECT_EQ(probe.count("audio"), 0);
    const auto views = test::decodeAllViews(saved[0].path);
    ASSERT_EQ(views.size(), 1u);
    const auto& frames = views.begin()->second;
    ASSERT_EQ(frames.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(test::SyntheticStereoCamera::identify(frames[i].bgra.data(), frames[i].width, frames[i].height,
                                                        size_t(frames[i].width) * 4)
                      .frame,
                  i * 2);
}

// The owner lets go of the recorder as soon as it asked for the stop: the
// movie is still finished and saved, not lost.
TEST_F(Recorder2DFixture, ARecorderReleasedDuringTheFinishStillSavesItsMovie) {
    auto recorder = MovieRecorder::create(&m_model);
    ASSERT_TRUE(recorder
                    ->setupAssetWriter(moviePath("released.MOV"), MovieRecorder::recommendedVideoSettings(m_model),
                                       audio(), AffineTransform{})
                    .ok());
    test::SyntheticStereoCamera camera(320, 240, 30);
    for (int i = 0; i < 3; ++i) {
        recorder->appendVideoSampleBuffer(frameAt(camera, i / 30.0));
        pump();
    }
    const RecordingOutcome outcome = waitFor([&](auto done) {
        recorder->finishRecording(done);
        recorder.reset();
    });
    EXPECT_EQ(outcome.result, RecordingOutcome::Result::Saved) << outcome.message().toStdString();
    EXPECT_EQ(videos().size(), 1u);
}

// Six short clips in a row, each starting at another point between the
// encoder's clock ticks: in every one the first frame is the movie's first
// picture, at zero and a key frame, and every frame decodes to its own.
TEST_F(Recorder2DFixture, SixShortClipsInARowEachKeepTheirFirstFrame) {
    constexpr int kFrames = 18;  // 0.6 s
    const double subTicks[] = {0.0, 0.2, 0.4, 0.49, 0.6, 0.8};
    std::set<std::string> seen;
    int clip = 0;
    for (const double subTick : subTicks) {
        SCOPED_TRACE("clip " + std::to_string(clip) + ", " + std::to_string(subTick) + " of a tick");
        auto recorder = MovieRecorder::create(&m_model);
        ASSERT_TRUE(recorder
                        ->setupAssetWriter(moviePath(("clip" + std::to_string(clip) + ".MOV").c_str()),
                                           MovieRecorder::recommendedVideoSettings(m_model), audio(),
                                           AffineTransform{})
                        .ok());
        test::SyntheticStereoCamera camera(320, 240, 30);
        // The first frame at `subTick` of a 90 kHz tick past a whole tick.
        const double ticks = std::floor((camera.clockStartSeconds + clip) * 90000) + subTick;
        const double start = ticks / 90000 - camera.clockStartSeconds;
        for (int i = 0; i < kFrames; ++i) {
            recorder->appendVideoSampleBuffer(frameAt(camera, start + i / 30.0));
            pump();
        }
        const RecordingOutcome outcome = waitFor([&](auto done) { recorder->finishRecording(done); });
        ASSERT_EQ(outcome.result, RecordingOutcome::Result::Saved) << outcome.message().toStdString();
        EXPECT_EQ(outcome.encoded, kFrames);
        EXPECT_EQ(outcome.dropped, 0);
        EXPECT_FALSE(outcome.message().contains("dropped")) << outcome.message().toStdString();
        EXPECT_EQ(m_model.droppedPairCount(), outcome.dropped);
        ++clip;

        std::string path;
        for (const auto& video : videos())
            if (seen.insert(video.path).second)
                path = video.path;
        ASSERT_FALSE(path.empty()) << "the clip is in the library";
        const test::MovieProbe probe = test::probeMovie(path);
        ASSERT_TRUE(probe.ok()) << probe.error;
        const test::StreamProbe* video = probe.firstStream("video");
        ASSERT_NE(video, nullptr);
        ASSERT_EQ(video->pts.size(), size_t(kFrames));
        EXPECT_EQ(video->pts[0], 0);
        EXPECT_TRUE(video->keyFrames[0]);
        expectFlatFramesInOrder(path, kFrames);
    }
}

// The camera films on while the writer opens its encoder at the press
// (a while on a busy machine): every frame it delivers once the recording
// takes frames, which it does before the writer opens, is in the movie, the
// ones of those moments too.
TEST_F(Recorder2DFixture, FramesThatComeWhileTheWriterOpensAreAllInTheMovie) {
    auto recorder = MovieRecorder::create(&m_model);
    test::SyntheticStereoCamera camera(1920, 1080, 30);
    constexpr int kFrames = 12;
    std::vector<SampleBufferRef> film;
    for (int i = 0; i < kFrames; ++i)
        film.push_back(frameAt(camera, i / 30.0));
    std::atomic<bool> pressed{false};
    std::atomic<bool> started{false};
    int duringStart = 0;
    // The camera delivers its frames a moment apart from the moment the
    // recording takes them: on a busy machine the press itself may come a
    // while before that, and frames from before it belong to no recording.
    std::thread filming([&] {
        while (!pressed || !recorder->isRecording())
            std::this_thread::sleep_for(1ms);
        for (const SampleBufferRef& frame : film) {
            std::this_thread::sleep_for(2ms);
            duringStart += started ? 0 : 1;
            recorder->appendVideoSampleBuffer(frame);
        }
    });
    pressed = true;
    const Status opened = recorder->setupAssetWriter(moviePath("opening.MOV"),
                                                     MovieRecorder::recommendedVideoSettings(m_model), audio(),
                                                     AffineTransform{});
    started = true;
    filming.join();
    ASSERT_TRUE(opened.ok()) << opened.error().description;
    pump();
    const RecordingOutcome outcome = waitFor([&](auto done) { recorder->finishRecording(done); });
    ASSERT_EQ(outcome.result, RecordingOutcome::Result::Saved) << outcome.message().toStdString();
    EXPECT_EQ(outcome.delivered, kFrames);
    EXPECT_EQ(outcome.dropped, 0);
    std::printf("frames delivered while the writer opened: %d of %d\n", duringStart, kFrames);

    const auto saved = videos();
    ASSERT_EQ(saved.size(), 1u);
    expectFlatFramesInOrder(saved[0].path, kFrames);
}

TEST_F(Recorder2DFixture, StopBeforeTheFirstFrameLeavesNothing) {
    auto recorder = MovieRecorder::create(&m_model);
    ASSERT_TRUE(recorder
                    ->setupAssetWriter(moviePath("empty.MOV"), MovieRecorder::recommendedVideoSettings(m_model),
                                       audio(), AffineTransform{})
                    .ok());
    const RecordingOutcome outcome = waitFor([&](auto done) { recorder->finishRecording(done); });
    EXPECT_EQ(outcome.result, RecordingOutcome::Result::NothingRecorded);
    EXPECT_EQ(outcome.message(), "nothing recorded");
    EXPECT_FALSE(temporaryMoviesLeft());
    EXPECT_EQ(assets(), 0);
}

TEST_F(Recorder2DFixture, AnUnwritablePathFailsTheStartAndResetsTheState) {
    m_model.setIsRecording(true);  // as the session manager shows it
    auto recorder = MovieRecorder::create(&m_model);
    const Status started =
        recorder->setupAssetWriter(QString::fromStdString(m_folder.file("missing/flat.MOV")),
                                   MovieRecorder::recommendedVideoSettings(m_model), audio(), AffineTransform{});
    EXPECT_FALSE(started.ok());
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(m_model.isRecording());
    test::SyntheticStereoCamera camera(1920, 1080, 30);
    recorder->appendVideoSampleBuffer(frameAt(camera, 0));  // ignored
    pump();
    EXPECT_EQ(recorder->deliveredFrames(), 0);
}

}  // namespace
}  // namespace lumo
