// The facade's playback operations: loading reports the reader on the
// engine queue, seeks move the time display at once and collapse to the
// last target, and the render view is held weakly.

#include "facade/LumoSpatialEngine.h"
#include "playback/SpatialPlayView.h"
#include "support/HangBound.h"
#include "support/TemporaryDirectory.h"
#include "playback/VideoRead.h"
#include "engine/playback/VideoReadTestMovie.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using namespace lumo;
using namespace std::chrono_literals;

// The engine is shared by the whole process, so the view, reader and callback set here outlive the
// test's locals unless they are taken back. The last steps do that in a fixed order: callback,
// main queue, then view.
TEST(LumoSpatialEngine, LoadsSeeksAndLetsTheViewGo) {
    test::TemporaryDirectory directory;
    const std::string path = directory.file("play.MOV");
    test::PlaybackMovieOptions options;
    options.frames = 10;
    ASSERT_EQ(test::recordPlaybackMovie(path, options), "");

    LumoSpatialEngine& engine = LumoSpatialEngine::shared();
    auto view = std::make_shared<SpatialPlayView>();
    engine.setPlayView(view);
    EXPECT_EQ(engine.playView(), view);

    auto request = std::make_shared<VideoRequest>();
    request->asset = Asset::assetWithPath(path);
    request->HSBSCode = 2;
    std::promise<std::shared_ptr<VideoRead>> loaded;
    // The false return is no failure, since the same call goes on to deliver a loaded reader. The
    // outcome comes through the callback, which runs on the engine's queue while this thread
    // waits.
    EXPECT_FALSE(engine.loadVideoWithRequest(request, [&](std::shared_ptr<VideoRead> reader) {
        EXPECT_TRUE(engine.dataQueue().isCurrent()) << "the load reports on the engine queue";
        loaded.set_value(reader);
    }));
    auto future = loaded.get_future();
    ASSERT_EQ(future.wait_for(test::kHang), std::future_status::ready);
    const std::shared_ptr<VideoRead> reader = future.get();
    ASSERT_EQ(reader, engine.videoRead());
    EXPECT_EQ(reader->state(), VideoReadState::Loaded);
    // Ten frames at 30 per second last 0.333 s; the tolerance of 0.05 s is one and a half frames.
    EXPECT_NEAR(reader->duration().seconds(), 10 / 30.0, 0.05);

    // The time display follows every seek at once.
    std::vector<double> shown;
    std::mutex mutex;
    // The callback and the checks below may run on different threads, so both take the mutex
    // before touching the list.
    reader->setTimeCallback([&](double seconds) {
        std::lock_guard lock(mutex);
        shown.push_back(seconds);
    });
    // The targets run from 0.05 to 0.25 s, all inside the 0.333 s movie.
    for (int i = 1; i <= 5; ++i)
        engine.seek(i * 0.05);
    engine.operationQueue().waitUntilAllOperationsAreFinished();
    {
        // The block releases the lock before the main queue is drained; a pending callback needs
        // the same mutex and could not finish otherwise. More than five reports are allowed, fewer
        // are not.
        std::lock_guard lock(mutex);
        ASSERT_GE(shown.size(), 5u);
    }

    // Clearing comes before draining, so that no new callback is posted behind the ones being
    // drained.
    reader->setTimeCallback(nullptr);
    test::drainMainQueue();  // the callbacks already posted use this test's locals
    engine.clean();
    // This drops the test's own strong reference. A null playView afterwards shows that the engine
    // did not keep the view alive.
    view.reset();
    EXPECT_EQ(engine.playView(), nullptr);
    engine.clean();  // nothing to clean in the view any more
}

}  // namespace

namespace {

TEST(LumoSpatialEngine, PhotoConversionCodesOutsideTheTableFailWithCode5) {
    LumoSpatialEngine& engine = LumoSpatialEngine::shared();
    // The codes sit around and between the photo operations 4, 5 and 10 to 13; -4 catches a lookup
    // that ignores the sign.
    for (int64_t code : {0, 1, 6, 7, 8, 9, 14, -4}) {
        SCOPED_TRACE(code);
        auto setting = ImageSetting::initWithUrl("in.HEIC", 64, 32, "out.HEIC", "public.heic", 1, code, "M", "N");
        std::promise<std::optional<Error>> done;
        int calls = 0;
        engine.convertImageWithSetting(setting, [&](std::optional<Error> error) {
            EXPECT_TRUE(engine.dataQueue().isCurrent());
            // A promise throws when it is set twice, so just the first call fulfils it and any
            // further one is left to the counter.
            if (++calls == 1)
                done.set_value(error);
        });
        auto future = done.get_future();
        ASSERT_EQ(future.wait_for(test::kHang), std::future_status::ready);
        const auto error = future.get();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, "com.LumoSpatialEngine.error");
        EXPECT_EQ(error->code, 5);
        EXPECT_EQ(error->description, "convertImageHandleCodeFailed failed");
        // An empty block passed through the data queue lets a completion already waiting there run
        // first, so a duplicate call is counted before the check.
        engine.dataQueue().sync([] {});
        EXPECT_EQ(calls, 1);
    }
}

}  // namespace

#include "support/MovieProbe.h"

namespace {

TEST(LumoSpatialEngine, ConvertsAMovieAndReportsProgressOnceToTheEnd) {
    test::TemporaryDirectory directory;
    const std::string source = directory.file("source.MOV");
    test::PlaybackMovieOptions options;
    options.frames = 12;
    options.rotateAngle = 180;
    ASSERT_EQ(test::recordPlaybackMovie(source, options), "");
    const AssetRef asset = Asset::assetWithPath(source);
    EXPECT_EQ(LumoSpatialEngine::degreesFromVideoWithAsset(asset), 180);
    // Without an asset the angle is 0, the same answer as for an unrotated movie, so callers
    // cannot tell the two apart.
    EXPECT_EQ(LumoSpatialEngine::degreesFromVideoWithAsset(nullptr), 0);

    // Two-view to full side by side, through the facade.
    const std::string output = directory.file("packed.MP4");
    // The output is twice as wide as one eye because layout 2 puts both views next to each other;
    // the height stays that of one eye.
    auto setting = VideoSetting::initWithWidth(options.width * 2, options.height, 30, kAudioFormatMPEG4AAC, 2,
                                               44100.0f, 128000, output, 200, 19240, 1, 2, kVideoCodecTypeH264, true,
                                               2000000, "Lumo", "StereoShooter");
    std::vector<double> progress;
    std::promise<std::optional<Error>> finished;
    int outcomes = 0;
    // One callback carries both progress and outcome: an error or a value of at least 1.0 ends the
    // job, anything else is an intermediate report.
    LumoSpatialEngine::shared().convertVideoWithAsset(asset, setting, [&](std::optional<Error> error, double value) {
        progress.push_back(value);
        if (error || value >= 1.0) {
            if (++outcomes == 1)
                finished.set_value(error);
        }
    });
    auto future = finished.get_future();
    ASSERT_EQ(future.wait_for(test::kHang), std::future_status::ready);
    const auto error = future.get();
    // The message is evaluated just when the assertion fails, so the optional holds an error
    // whenever it is dereferenced.
    ASSERT_FALSE(error) << error->description;
    // Equal neighbours are accepted, so a repeated value is fine but a step backwards is not.
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_GE(progress[i], progress[i - 1]);
    EXPECT_EQ(progress.back(), 1.0);
    const test::MovieProbe probe = test::probeMovie(output);
    ASSERT_TRUE(probe.ok()) << probe.error;
    EXPECT_EQ(probe.firstStream("video")->width, options.width * 2);
    EXPECT_EQ(probe.firstStream("video")->codecName, "h264");
}

TEST(LumoSpatialEngine, PutsTwoMoviesSideBySideAndRefusesOneWithoutVideo) {
    test::TemporaryDirectory directory;
    test::PlaybackMovieOptions options;
    options.frames = 6;
    const std::string movie = directory.file("eye.MOV");
    ASSERT_EQ(test::recordPlaybackMovie(movie, options), "");
    const AssetRef asset = Asset::assetWithPath(movie);

    const std::string output = directory.file("pair.MOV");
    std::promise<std::pair<bool, std::optional<Error>>> done;
    // The same movie serves as both eyes, which is enough to check that the width doubles.
    LumoSpatialEngine::shared().createHSBSVideoWithLeftVideoAsset(
        asset, asset, output, [&](bool success, std::optional<Error> error) { done.set_value({success, error}); });
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(test::kHang), std::future_status::ready);
    const auto [success, error] = future.get();
    ASSERT_TRUE(success) << (error ? error->description : "");
    const test::MovieProbe probe = test::probeMovie(output);
    ASSERT_TRUE(probe.ok()) << probe.error;
    EXPECT_EQ(probe.firstStream("video")->width, options.width * 2);

    bool called = false;
    // The flag is read right after the call with no wait, so this refusal has to be reported
    // before the call returns. The asset for the missing file can still be created; its lack of
    // video is found here and gives 985.
    LumoSpatialEngine::shared().createHSBSVideoWithLeftVideoAsset(
        asset, Asset::assetWithPath(directory.file("missing.MOV")), directory.file("none.MOV"),
        [&](bool ok, std::optional<Error> failure) {
            called = true;
            EXPECT_FALSE(ok);
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->code, 985);
        });
    EXPECT_TRUE(called);
}

}  // namespace
