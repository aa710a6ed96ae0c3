// The 2D camera movie writer: display rotation from the track transform,
// the recommended compression table, a bounded queue that refuses rather
// than piles up, and no file left by a writer that wrote nothing.

#include "movie/CameraMovieWriter.h"
#include "support/MovieProbe.h"
#include "support/SyntheticStereoCamera.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <future>
#include <numbers>

namespace lumo {
namespace {

// These tests push synthetic frames through CameraMovieWriter into a temporary folder, then read
// the finished file back with probeMovie and compare it with what went in. The usual order is
// create, startSession, appendVideo and then finish, which turns the writer's callback into a
// blocking call. The settings test compares numbers without opening a writer, and two tests cover
// endings without a movie: a finish with nothing appended and a create that fails.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Blocks until the writer reports its outcome. The callback holds the local promise by reference,
// which works because get() keeps this frame alive until set_value has run; a second callback
// would make set_value throw.
CameraMovieWriter::Outcome finish(CameraMovieWriter& writer) {
    std::promise<CameraMovieWriter::Outcome> promise;
    writer.finishWriting([&](const CameraMovieWriter::Outcome& outcome) { promise.set_value(outcome); });
    return promise.get_future().get();
}

struct RotationCase {
    double radians;
    double degrees;
};

class CameraMovieRotation : public ::testing::TestWithParam<RotationCase> {};

TEST_P(CameraMovieRotation, TheTransformBecomesTheTrackRotation) {
    const RotationCase c = GetParam();
    test::TemporaryDirectory folder;
    const std::string path = folder.file("turned.MOV");
    auto writer = CameraMovieWriter::create(path, CameraMovieVideoSettings::recommended(kWidth, kHeight, 30),
                                            std::nullopt, AffineTransform::makeRotation(c.radians));
    ASSERT_TRUE(writer.ok()) << writer.error().description;
    test::SyntheticStereoCamera camera(kWidth, kHeight, 30);
    writer.value()->startSession(MediaTime::zero());
    // One frame is enough here: the rotation belongs to the track, so the test needs only a movie
    // that has a video track.
    ASSERT_TRUE(writer.value()->appendVideo(camera.nextPair().first->imageBuffer(), MediaTime::zero()));
    const auto outcome = finish(*writer.value());
    ASSERT_EQ(outcome.status, CameraMovieWriter::Status::Completed);
    const test::MovieProbe probe = test::probeMovie(path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    const test::StreamProbe* video = probe.firstStream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codecName, "hevc");
    // A stream that reports no rotation counts as 0 degrees, so the unturned case passes with or
    // without the entry.
    EXPECT_NEAR(video->rotationDegrees.value_or(0), c.degrees, 1e-6);
}

// The probe's angles are expected from 0 up to 360, so a turn of minus a quarter must read back as
// 270, not -90.
INSTANTIATE_TEST_SUITE_P(QuarterTurns, CameraMovieRotation,
                         ::testing::Values(RotationCase{0, 0}, RotationCase{std::numbers::pi / 2, 90},
                                           RotationCase{std::numbers::pi, 180},
                                           RotationCase{-std::numbers::pi / 2, 270}));

TEST(CameraMovieSettings, RecommendedRatesGrowWithSizeAndFrameRate) {
    const auto p720 = CameraMovieVideoSettings::recommended(1280, 720, 30);
    const auto p1080 = CameraMovieVideoSettings::recommended(1920, 1080, 30);
    const auto p1080at60 = CameraMovieVideoSettings::recommended(1920, 1080, 60);
    const auto uhd = CameraMovieVideoSettings::recommended(3840, 2160, 30);
    EXPECT_LT(p720.averageBitRate, p1080.averageBitRate);
    EXPECT_LT(p1080.averageBitRate, p1080at60.averageBitRate);
    // Pixels per second explain the order: 1080p at 60 is about 124 million, 2160p at 30 about 249
    // million, so the larger picture still needs the higher rate.
    EXPECT_LT(p1080at60.averageBitRate, uhd.averageBitRate);
    EXPECT_FALSE(p1080.keyFramesOnly);
    const auto lapse = CameraMovieVideoSettings::timeLapse(1920, 1080);
    EXPECT_TRUE(lapse.keyFramesOnly);
    EXPECT_EQ(lapse.averageBitRate, 0);
}

// A queue of one frame and many frames at once: the ones that do not fit
// are refused, never lost silently, and the movie holds the others.
TEST(CameraMovieWriterQueue, FramesBeyondTheBoundAreRefusedAndTheRestWritten) {
    test::TemporaryDirectory folder;
    const std::string path = folder.file("busy.MOV");
    auto writer = CameraMovieWriter::create(path, CameraMovieVideoSettings::recommended(kWidth, kHeight, 30),
                                            std::nullopt, AffineTransform{}, 1);
    ASSERT_TRUE(writer.ok()) << writer.error().description;
    test::SyntheticStereoCamera camera(kWidth, kHeight, 30);
    writer.value()->startSession(MediaTime::zero());
    // The same buffer is appended every time, so the loop spends no time drawing and outruns the
    // encoder.
    const auto frame = camera.nextPair().first->imageBuffer();
    int accepted = 0;
    constexpr int kFrames = 40;
    // Times follow the loop index, not the accepted count, so a refused frame leaves a gap and
    // later frames keep their own times.
    for (int i = 0; i < kFrames; ++i)
        accepted += writer.value()->appendVideo(frame, MediaTime::make(i, 30)) ? 1 : 0;
    EXPECT_GE(accepted, 1);
    EXPECT_LT(accepted, kFrames) << "the encoder cannot take 40 frames at once through a queue of one";
    const auto outcome = finish(*writer.value());
    ASSERT_EQ(outcome.status, CameraMovieWriter::Status::Completed);
    // Three counts must agree: frames accepted by appendVideo, frames the writer says it wrote,
    // and frames found in the file.
    EXPECT_EQ(outcome.framesWritten, accepted);
    const test::MovieProbe probe = test::probeMovie(path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    EXPECT_EQ(probe.firstStream("video")->frameCount, accepted);
}

TEST(CameraMovieWriterQueue, AWriterWithoutFramesLeavesNoFile) {
    test::TemporaryDirectory folder;
    const std::string path = folder.file("empty.MOV");
    auto writer = CameraMovieWriter::create(path, CameraMovieVideoSettings::recommended(kWidth, kHeight, 30),
                                            std::nullopt, AffineTransform{});
    ASSERT_TRUE(writer.ok());
    const auto outcome = finish(*writer.value());
    EXPECT_EQ(outcome.status, CameraMovieWriter::Status::Cancelled);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->description, "nothing recorded");
    // Checking the whole folder, not just the path, also catches a leftover under another name.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(CameraMovieWriterQueue, AnUnwritableFolderFailsAtCreation) {
    test::TemporaryDirectory folder;
    auto writer = CameraMovieWriter::create(folder.file("missing/x.MOV"),
                                            CameraMovieVideoSettings::recommended(kWidth, kHeight, 30), std::nullopt,
                                            AffineTransform{});
    // The failure has to show at create, before a caller could start a session and lose frames.
    ASSERT_FALSE(writer.ok());
    EXPECT_EQ(writer.error().kind, ErrorKind::Io);
}

}  // namespace
}  // namespace lumo
