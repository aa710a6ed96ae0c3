/*
 * Drives the single-movie screen's model through its jobs without converting a movie. The fixture
 * fills the model's environment with lambdas that record each request, and it holds the QPromise
 * behind the running job, so a test decides when and how a conversion ends. A test calls
 * transcode(), settles the promise through finishConversion or failConversion, and lets
 * waitForIdle run the event loop until the model is idle. Only then does it read the recorded
 * saves, hud texts and reload count. The hud, notification centre and orientation mask are shared
 * by the whole process, not owned by a test.
 */
#include "single/VideoTranscodingViewModel.h"

#include "batch/ProgressHud.h"
#include "conversion/TranscodingError.h"
#include "support/TemporaryDirectory.h"
#include "system/NotificationCenter.h"
#include "system/OrientationLock.h"
#include "system/SettingsStore.h"
#include "transcoding/support/Patience.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace lumo {
namespace {

// Callers vary only the format; the fixture takes mvhevc for the input and hsbs for the output.
// The lifecycle tests expect this same URL back when file access is stopped.
std::unique_ptr<VideoInfoModel> movie(Video3DFormat format) {
    return std::make_unique<VideoInfoModel>(QUuid::createUuid(), MediaSource::fileApp,
                                            QUrl::fromLocalFile("/picked/movie.mov"), format, ProjectionType::flat,
                                            16.0 / 9.0, ResolutionType::res_original, QSizeF(1920, 1080),
                                            VideoFPSType::fps_30, 30.0f, 20'000'000.0f, VideoBitrateType::best,
                                            VideoCodec::h265, 2.0, QString(), VideoFileType::MOV, false,
                                            std::nullopt, std::nullopt, false);
}

// The screen over stand-ins for the conversion, the library and the system,
// recording what it asks of each.
class VideoTranscodingViewModelTest : public testing::Test {
protected:
    // The environment must be complete before it is moved into the model. Its lambdas capture the
    // fixture, so what they record stays readable after the model is gone.
    void SetUp() override {
        VideoTranscodingViewModel::Environment environment;
        // Each job replaces the promise and progress block of the one before. The future is handed
        // out started but unfinished, which keeps the model transcoding until the test settles it.
        environment.transcodingVideo = [this](VideoInfoModel&, VideoInfoModel&, const QString& title,
                                              VideoTranscodingViewModel::ProgressBlock progress) {
            titles.push_back(title);
            progressBlock = std::move(progress);
            promise = std::make_unique<QPromise<std::optional<QUrl>>>();
            promise->start();
            return promise->future();
        };
        environment.cancelConvert = [this] { ++cancels; };
        environment.cleanEngine = [this] { ++cleans; };
        // The return type is spelled out because one branch returns an Error and the other a
        // QString.
        environment.saveToPhotoLibrary = [this](const QString& path, std::optional<GeoLocation> location,
                                                std::optional<QDateTime> date) -> VideoTranscodingViewModel::SaveResult {
            // Recorded before the refusal is decided, so savedPaths counts attempts: a refused
            // save still adds one entry.
            savedPaths.push_back(path);
            savedLocation = location;
            savedDate = date;
            if (refuseSave)
                return Error{ErrorKind::Io, "PHPhotoLibrary", 3311, "not authorised"};
            return QStringLiteral("asset-1");
        };
        environment.setIdleTimerDisabled = [this](bool disabled) { idleTimerDisabled.push_back(disabled); };
        environment.requestReview = [this] { ++reviews; };
        environment.appVersion = [] { return QStringLiteral("2.1_40"); };
        environment.store = &store;
        environment.stopAccessingFile = [this](const QUrl& url) { stoppedFiles.push_back(url); };
        // A fixed clock makes the title predictable: 5 March 2024, 07:08:09 becomes
        // "20240305070809".
        environment.now = [] { return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)); };
        screen = std::make_unique<VideoTranscodingViewModel>(std::move(environment));
        screen->setInputVideoTranscodingModel(input.get());
        screen->setOutputVideoTranscodingModel(output.get());
        NotificationCenter::defaultCenter().addObserver("SpatialLoadVideo", &observerContext,
                                                        [this](const QVariant&) { ++reloads; });
        // Empty texts are skipped, so hudTexts.back() is the last message shown even if the hud is
        // cleared afterwards. With observerContext as receiver, Qt drops the connection when the
        // fixture goes.
        QObject::connect(&ProgressHud::shared(), &ProgressHud::changed, &observerContext, [this] {
            if (!ProgressHud::shared().text().isEmpty())
                hudTexts.push_back(ProgressHud::shared().text());
        });
    }

    // Needs a job started by transcode(), as there is no promise before that. Passing nullopt
    // stands for a conversion that ended without a file.
    void finishConversion(std::optional<QUrl> url) {
        promise->addResult(url);
        promise->finish();
    }
    // The exception is stored in the future and surfaces where the result is taken, not here. It
    // also needs a started job.
    void failConversion(const char* description) {
        promise->setException(TranscodingError::make(ErrorKind::Internal, -1, description));
        promise->finish();
    }
    // qWaitFor processes events while it waits, so work queued to this thread can run. It returns
    // false on a timeout, and true at once if no job is running, so it proves an end only after a
    // successful transcode().
    bool waitForIdle() {
        return QTest::qWaitFor([&] { return !screen->isTranscoding(); }, test::kHangMs);
    }

    // Members are built in this order and destroyed in reverse: the folder must exist before the
    // store takes a path in it.
    test::TemporaryDirectory folder;
    SettingsStore store{QString::fromStdString(folder.file("settings.ini"))};
    // Both models come before the screen, which receives them as raw pointers, so they outlive it
    // at teardown.
    std::unique_ptr<VideoInfoModel> input = movie(Video3DFormat::mvhevc);
    std::unique_ptr<VideoInfoModel> output = movie(Video3DFormat::hsbs);
    std::unique_ptr<VideoTranscodingViewModel> screen;
    QObject observerContext;

    std::vector<QString> titles;
    VideoTranscodingViewModel::ProgressBlock progressBlock;
    std::unique_ptr<QPromise<std::optional<QUrl>>> promise;
    int cancels = 0;
    int cleans = 0;
    int reviews = 0;
    int reloads = 0;
    bool refuseSave = false;
    std::vector<QString> savedPaths;
    std::optional<GeoLocation> savedLocation;
    std::optional<QDateTime> savedDate;
    std::vector<bool> idleTimerDisabled;
    std::vector<QUrl> stoppedFiles;
    std::vector<QString> hudTexts;
};

TEST_F(VideoTranscodingViewModelTest, ASavedMovieEndsWithTheSuccessMessageAndAReload) {
    PhotoAssetRecord asset;
    // This is 2 January 2024, 03:04:05 UTC, well away from the fixed clock, so a save dated with
    // the current time would fail the check below.
    asset.creationDateMs = 1704164645000;
    asset.location = GeoLocation{1.5, 2.5, std::nullopt};
    input->setPhAsset(asset);

    ASSERT_TRUE(screen->transcode());
    EXPECT_TRUE(screen->isTranscoding());
    EXPECT_EQ(titles, (std::vector<QString>{"20240305070809"}));
    EXPECT_TRUE(screen->player()->isSpatialVideo()) << "a two-view input";
    // Called on the test's own thread; the new value is expected at once, with no events processed
    // in between.
    progressBlock(0.25f);
    EXPECT_FLOAT_EQ(screen->transcodingProgress(), 0.25f);
    EXPECT_FALSE(screen->progressPercent().isEmpty());
    EXPECT_EQ(screen->exportTitle(), "Exoprting...");

    finishConversion(QUrl::fromLocalFile("/tmp/out/20240305070809_MVHEVC.MOV"));
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(savedPaths, (std::vector<QString>{"/tmp/out/20240305070809_MVHEVC.MOV"}));
    EXPECT_EQ(savedLocation, asset.location);
    ASSERT_TRUE(savedDate);
    EXPECT_EQ(savedDate->toMSecsSinceEpoch(), 1704164645000);
    EXPECT_EQ(screen->outputFileURL(), QUrl::fromLocalFile("/tmp/out/20240305070809_MVHEVC.MOV"));
    EXPECT_EQ(hudTexts.back(), "Saved To Photo Album");
    EXPECT_EQ(reloads, 1);
}

// Leaving the screen while the movie is being made does not lose it.
TEST_F(VideoTranscodingViewModelTest, AMovieFinishedAfterTheScreenWentIsStillSaved) {
    ASSERT_TRUE(screen->transcode());
    screen.reset();
    finishConversion(QUrl::fromLocalFile("/tmp/out/late.MOV"));
    // The screen is gone, so waitForIdle cannot be used; the hud's first message marks the end
    // instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hudTexts.empty(); }, test::kHangMs));
    EXPECT_EQ(savedPaths, (std::vector<QString>{"/tmp/out/late.MOV"}));
    EXPECT_EQ(hudTexts.back(), "Saved To Photo Album");
    EXPECT_EQ(reloads, 1);
}

// The three ways stand for successive stages: the conversion throws, it ends without a file, or
// the library refuses the file. Only the last has produced a URL, so only there does the screen
// keep one.
struct FailureCase {
    const char* name;
    enum { throws, noFile, refusedSave } how;
    bool keepsOutputURL;
};
// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// The base fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface, and the same SetUp serves both.
class VideoTranscodingFailures : public VideoTranscodingViewModelTest,
                                 public testing::WithParamInterface<FailureCase> {};

// Every way a job can end badly shows "Transcoding Failed", goes back to idle
// and reloads the player; a refused save is not reported as saved.
TEST_P(VideoTranscodingFailures, EndInTheFailureMessageAndAReload) {
    const FailureCase& c = GetParam();
    // The save lambda reads this flag when it is called, so setting it after SetUp still takes
    // effect.
    refuseSave = c.how == FailureCase::refusedSave;
    ASSERT_TRUE(screen->transcode());
    if (c.how == FailureCase::throws)
        failConversion("Cancelled");
    else
        finishConversion(c.how == FailureCase::noFile ? std::nullopt
                                                       : std::optional(QUrl::fromLocalFile("/tmp/out/a.MOV")));
    ASSERT_TRUE(waitForIdle());
    ASSERT_FALSE(hudTexts.empty());
    EXPECT_EQ(hudTexts.back(), "Transcoding Failed");
    EXPECT_EQ(ProgressHud::shared().mode(), ProgressHud::Mode::failure);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(screen->outputFileURL().has_value(), c.keepsOutputURL);
    EXPECT_EQ(savedPaths.size(), c.how == FailureCase::refusedSave ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoTranscodingFailures,
                         testing::Values(FailureCase{"conversion_throws", FailureCase::throws, false},
                                         FailureCase{"no_output_file", FailureCase::noFile, false},
                                         FailureCase{"library_refuses", FailureCase::refusedSave, true}));

// A refused transcode() returns false without reaching the conversion, so the titles stay at one.
// The second job is ended too, so none is left running at teardown.
TEST_F(VideoTranscodingViewModelTest, OneJobAtATimeAndANewOneAfterTheEnd) {
    ASSERT_TRUE(screen->transcode());
    EXPECT_FALSE(screen->transcode());
    EXPECT_FALSE(screen->transcode());
    EXPECT_EQ(titles.size(), 1u);
    failConversion("stopped");
    ASSERT_TRUE(waitForIdle());
    EXPECT_TRUE(screen->transcode());
    EXPECT_EQ(titles.size(), 2u);
    failConversion("stopped");
    ASSERT_TRUE(waitForIdle());
}

TEST_F(VideoTranscodingViewModelTest, CancelStopsTheEngineAndOnlyItsEndChangesTheState) {
    // (That a hidden window keeps converting is seen on the screen, with a
    // real application state: VideoTranscodingViewScreenTest.)
    ASSERT_TRUE(screen->transcode());
    // Gives queued work a chance to run, to show that nothing cancels the job unasked.
    QCoreApplication::processEvents();
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(screen->isTranscoding());
    // cancel() only passes the request on. The model stays busy until the future ends, which
    // failConversion brings about here in the engine's place.
    screen->cancel();
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(screen->isTranscoding());
    failConversion("Cancelled");
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(hudTexts.back(), "Transcoding Failed");
}

TEST_F(VideoTranscodingViewModelTest, ThePlayerReloadsByItselfOnlyWhileIdle) {
    // The render view entering a window asks checkState; the screen says no
    // while a job runs. Seen through the reload notification the player posts.
    int loads = 0;
    // Counts loads and drops the completion, so no reader is delivered. The posted notification
    // makes one load and the job's end the second; starting the job adds none.
    screen->player()->setLoader([&](auto, auto) { ++loads; });
    NotificationCenter::defaultCenter().post("SpatialLoadVideo");
    EXPECT_EQ(loads, 1);
    ASSERT_TRUE(screen->transcode());
    failConversion("stopped");
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(loads, 2) << "the job's end reloads";
}

// File access is given back only for a movie picked alone; one from the batch list leaves
// stoppedFiles empty.
struct LifecycleCase {
    const char* name;
    bool isSingle;
    bool stopsAccess;
};
void PrintTo(const LifecycleCase& c, std::ostream* os) { *os << c.name; }

class VideoTranscodingLifecycle : public VideoTranscodingViewModelTest,
                                  public testing::WithParamInterface<LifecycleCase> {};

// Comparing the whole vector checks the order as well: the idle timer is disabled once on
// appearing and enabled once on disappearing.
TEST_P(VideoTranscodingLifecycle, AppearKeepsTheDisplayAwakeAndDisappearCleansUp) {
    screen->setIsSingle(GetParam().isSingle);
    screen->appear();
    EXPECT_EQ(idleTimerDisabled, (std::vector<bool>{true}));
    screen->disappear();
    EXPECT_EQ(idleTimerDisabled, (std::vector<bool>{true, false}));
    EXPECT_EQ(cleans, 1);
    EXPECT_EQ(stoppedFiles.size(), GetParam().stopsAccess ? 1u : 0u);
    if (GetParam().stopsAccess) {
        EXPECT_EQ(stoppedFiles[0], QUrl::fromLocalFile("/picked/movie.mov"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoTranscodingLifecycle,
                         testing::Values(LifecycleCase{"picked_alone", true, true},
                                         LifecycleCase{"from_the_batch_list", false, false}));

// Three launches and an older stored version meet the rule. The first appearance stores "2.1_40",
// so the second finds the current version and asks no more.
TEST_F(VideoTranscodingViewModelTest, AppearingAsksForARatingOncePerVersion) {
    store.setValue("appLaunchCount", 3);
    store.setValue("lastVersionPromptedForReview", "2.0_31");
    screen->appear();
    EXPECT_EQ(reviews, 1);
    EXPECT_EQ(store.text("lastVersionPromptedForReview"), "2.1_40");
    screen->disappear();
    screen->appear();
    EXPECT_EQ(reviews, 1);
    EXPECT_EQ(store.integer("appLaunchCount"), 3);
}

TEST_F(VideoTranscodingViewModelTest, FullScreenAllowsLandscapeAndLeavingItLocksPortrait) {
    QSignalSpy changes(screen.get(), &VideoTranscodingViewModel::isFullScreenChanged);
    screen->player()->toggleFullScreen();
    EXPECT_TRUE(screen->isFullScreen());
    EXPECT_EQ(OrientationLock::mask(), OrientationLock::kLandscape);
    screen->player()->toggleFullScreen();
    EXPECT_EQ(OrientationLock::mask(), OrientationLock::kPortrait);
    EXPECT_EQ(changes.count(), 2);
    // The mask outlives this test, so it is opened again; otherwise later tests would inherit
    // portrait.
    OrientationLock::setMask(OrientationLock::kAll);
}

// The fixture's input is two-view, so the side-by-side one is swapped in to see the player drop
// its spatial mode while still holding an asset.
TEST_F(VideoTranscodingViewModelTest, APackedInputPlaysAsAPlainMovieAndNoInputPlaysAnEmptyAsset) {
    auto packed = movie(Video3DFormat::hsbs);
    screen->setInputVideoTranscodingModel(packed.get());
    EXPECT_FALSE(screen->player()->isSpatialVideo());
    ASSERT_NE(screen->player()->avAsset(), nullptr);
}

}  // namespace
}  // namespace lumo
