// The playback handler on the engine's real reader and a real two-view movie:
// commands reach the engine once each and show at once, the reader's time
// callbacks correct the state on the GUI thread, and a handler that is gone
// ignores the callbacks that still come.

#include "player/SpatialEnginePlayerControlHandler.h"

#include "facade/LumoSpatialEngine.h"
#include "facade/VideoRequest.h"
#include "movie/Asset.h"
#include "playback/VideoRead.h"
#include "transcoding/player/PlayerTestMovies.h"
#include "transcoding/support/Patience.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace lumo;
using test::PlayerTestMovies;

// The facade's commands, counted on the way through.
struct RecordedCommands {
    int plays = 0;
    int pauses = 0;
    std::vector<double> seeks;

    PlaybackCommands commands() {
        LumoSpatialEngine& engine = LumoSpatialEngine::shared();
        PlaybackCommands through;
        through.play = [this, &engine] {
            ++plays;
            engine.play();
        };
        through.pause = [this, &engine] {
            ++pauses;
            engine.pause();
        };
        through.seek = [this, &engine](double seconds) {
            seeks.push_back(seconds);
            engine.seek(seconds);
        };
        return through;
    }
};

std::shared_ptr<VideoRequest> requestFor(const std::string& path) {
    auto request = std::make_shared<VideoRequest>();
    request->asset = Asset::assetWithPath(path);
    request->HSBSCode = 2;
    return request;
}

// Loads through the facade; `onEngineQueue` runs in the completion.
std::shared_ptr<VideoRead> load(const std::string& path,
                                const std::function<void(const std::shared_ptr<VideoRead>&)>& onEngineQueue = {}) {
    std::promise<std::shared_ptr<VideoRead>> loaded;
    LumoSpatialEngine::shared().loadVideoWithRequest(requestFor(path), [&](std::shared_ptr<VideoRead> reader) {
        if (onEngineQueue)
            onEngineQueue(reader);
        loaded.set_value(reader);
    });
    auto future = loaded.get_future();
    if (future.wait_for(std::chrono::milliseconds(test::kHangMs)) != std::future_status::ready)
        return nullptr;
    return future.get();
}

class SpatialEnginePlayerControlHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = PlayerTestMovies::twoView();
        ASSERT_FALSE(path.empty());
        handler = std::make_unique<SpatialEnginePlayerControlHandler>(recorded.commands(), nullptr);
        reader = load(path);
        ASSERT_TRUE(reader);
        handler->setReader(reader);
        ASSERT_TRUE(QTest::qWaitFor([&] { return handler->totalDuration() > 0; }, test::kHangMs));
        ASSERT_NEAR(handler->totalDuration(), 1.0, 1e-6);
    }
    void TearDown() override {
        LumoSpatialEngine::shared().pause();
        handler.reset();
        QTest::qWait(50);  // late callbacks find no handler
    }

    // Plays until the position has moved.
    void playAWhile() {
        handler->togglePlayPause();
        ASSERT_TRUE(QTest::qWaitFor([&] { return handler->seekPosition() >= 0.2; }, test::kHangMs))
            << "no time callback while playing";
    }

    std::string path;
    RecordedCommands recorded;
    std::unique_ptr<SpatialEnginePlayerControlHandler> handler;
    std::shared_ptr<VideoRead> reader;
};

TEST_F(SpatialEnginePlayerControlHandlerTest, APlayPressPlaysOnceAndShowsPlayingAtOnce) {
    handler->togglePlayPause();
    EXPECT_TRUE(handler->isPlaying()) << "before any callback";
    EXPECT_EQ(recorded.plays, 1);
    EXPECT_EQ(recorded.pauses, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return handler->seekPosition() > 0.1; }, test::kHangMs));
    EXPECT_TRUE(handler->isPlaying()) << "the callbacks see the reader playing";

    handler->togglePlayPause();
    EXPECT_FALSE(handler->isPlaying());
    EXPECT_EQ(recorded.pauses, 1);
    EXPECT_EQ(recorded.plays, 1);
}

TEST_F(SpatialEnginePlayerControlHandlerTest, ScrubbingWhilePlayingPausesOnceThenSeeksEveryChange) {
    playAWhile();
    for (double position : {0.25, 0.5, 0.75}) {
        handler->seek(position);
        EXPECT_DOUBLE_EQ(handler->seekPosition(), position) << "the position follows before the seek returns";
        EXPECT_FALSE(handler->isPlaying());
    }
    EXPECT_EQ(recorded.pauses, 1) << "only the first change pauses";
    EXPECT_EQ(recorded.seeks, (std::vector<double>{0.25, 0.5, 0.75}));
    // The seeks run on the engine's queue; the last one leaves the picture standing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reader->state() == VideoReadState::Loaded; }, test::kHangMs))
        << int(reader->state());
    QTest::qWait(200);
    EXPECT_FALSE(handler->isPlaying()) << "playback does not resume after the drag";
    EXPECT_EQ(reader->state(), VideoReadState::Loaded);
}

TEST_F(SpatialEnginePlayerControlHandlerTest, ScrubbingWhilePausedOnlySeeks) {
    handler->seek(0.4);
    handler->seek(0.6);
    EXPECT_EQ(recorded.pauses, 0);
    EXPECT_EQ(recorded.plays, 0);
    EXPECT_EQ(recorded.seeks, (std::vector<double>{0.4, 0.6}));
    EXPECT_DOUBLE_EQ(handler->seekPosition(), 0.6);
}

// After a seek the position is the one asked for, inside the movie, and a
// time the reader tells before playing again (a frame drawn before the seek,
// a reload's first frame) leaves it there: the next seek goes on from it.
// Once the movie plays, the reader's times move it again.
TEST_F(SpatialEnginePlayerControlHandlerTest, ASoughtPositionStaysUntilTheMoviePlaysAgain) {
    const VideoRead::TimeCallback told = reader->timeCallback();
    ASSERT_TRUE(told);
    handler->seek(0.6);
    told(0.1);
    std::thread([&] { told(0.2); }).join();
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(handler->seekPosition(), 0.6);
    handler->seek(5);
    EXPECT_DOUBLE_EQ(handler->seekPosition(), 1.0) << "the end of the movie";
    handler->seek(-1);
    EXPECT_DOUBLE_EQ(handler->seekPosition(), 0.0) << "its beginning";
    handler->seek(0.1);
    // Played once the picture stands there (a seek still to run would stop it).
    LumoSpatialEngine::shared().operationQueue().waitUntilAllOperationsAreFinished();
    playAWhile();  // the position moves on from 0.1
}

TEST_F(SpatialEnginePlayerControlHandlerTest, AReaderSetOnTheEngineQueueShowsItsDurationOnlyAfterTheGuiStep) {
    SpatialEnginePlayerControlHandler fresh(recorded.commands(), nullptr);
    const std::shared_ptr<VideoRead> loaded =
        load(path, [&](const std::shared_ptr<VideoRead>& engineReader) { fresh.setReader(engineReader); });
    ASSERT_TRUE(loaded);
    EXPECT_EQ(fresh.totalDuration(), 0) << "nothing changes on the engine's queue";
    ASSERT_TRUE(QTest::qWaitFor([&] { return fresh.totalDuration() > 0; }, test::kHangMs));
    EXPECT_NEAR(fresh.totalDuration(), 1.0, 1e-6);
    EXPECT_EQ(fresh.reader(), loaded);
}

TEST_F(SpatialEnginePlayerControlHandlerTest, AtTheEndThePositionIsTheDurationAndPlayingStops) {
    handler->togglePlayPause();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handler->isPlaying(); }, test::kHangMs)) << "the movie never ended";
    EXPECT_DOUBLE_EQ(handler->seekPosition(), handler->totalDuration());
    EXPECT_EQ(recorded.pauses, 0) << "the end came from the reader";
}

TEST_F(SpatialEnginePlayerControlHandlerTest, ADestroyedHandlerSurvivesLateCallbacks) {
    const VideoRead::TimeCallback callback = reader->timeCallback();
    ASSERT_TRUE(callback);
    handler->togglePlayPause();
    handler.reset();
    // The engine keeps playing and calling the callback it holds.
    QTest::qWait(300);
    callback(0.5);
    std::thread([&] { callback(0.6); }).join();
    QTest::qWait(50);
    LumoSpatialEngine::shared().pause();

    // A new handler takes the reader over.
    SpatialEnginePlayerControlHandler next(recorded.commands(), nullptr);
    next.setReader(reader);
    ASSERT_TRUE(QTest::qWaitFor([&] { return next.totalDuration() > 0; }, test::kHangMs));
    next.seek(0.3);
    EXPECT_DOUBLE_EQ(next.seekPosition(), 0.3);
}

}  // namespace
