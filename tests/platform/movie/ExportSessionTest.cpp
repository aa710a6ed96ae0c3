// Exports: a whole movie re-encoded at another size, and two movies laid
// side by side (one of them turned a quarter), read back with FFmpeg.

#include "movie/ExportSession.h"
#include "support/HangBound.h"
#include "support/MovieProbe.h"
#include "support/StereoSourceMovies.h"
#include "support/SyntheticStereoCamera.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <numbers>

namespace {

using namespace lumo;
using test::StereoLayout;

// These tests export generated stereo movies through ExportSession and decode the result to see
// which eye and which frame number each picture shows. The fixture makes the source movies on
// demand in its own folder, and exportAndWait turns the asynchronous export into a blocking call
// that counts completions. One test enlarges a single movie, one places two movies in a shared
// frame, and the last covers refused creation, cancelling and a failed export. In them a session
// gets its output path before the export starts.
constexpr int kEyeWidth = 160;
constexpr int kEyeHeight = 128;  // the side-by-side frame is 288 wide, a whole number of 16-pixel blocks
constexpr int kFrames = 10;

class ExportSessionTest : public ::testing::Test {
protected:
    // Returns the path of the source movie in the given layout and makes it only on first use, so
    // a repeated request within one test gets the same file.
    std::string source(StereoLayout layout) {
        const std::string path = m_directory.file(std::string(test::layoutName(layout)) + ".mov");
        if (!std::filesystem::exists(path)) {
            test::SourceMovieOptions options;
            options.eyeWidth = kEyeWidth;
            options.eyeHeight = kEyeHeight;
            options.frameCount = kFrames;
            // Ten frames at 10 a second make one second of movie. The composition built by hand
            // below uses a frame duration of 1/10 to match, so output frame i shows source frame
            // i.
            options.framesPerSecond = 10;
            EXPECT_EQ(test::makeSourceMovie(path, layout, options), "");
        }
        return path;
    }
    std::string file(const std::string& name) const { return m_directory.file(name); }

    // Runs the export to its end; returns how often the completion ran.
    int exportAndWait(ExportSession& session) {
        // The mutex is not held while the export is started, so a completion that runs at once on
        // this thread can still take it.
        std::mutex mutex;
        std::condition_variable done;
        int calls = 0;
        session.exportAsynchronously([&] {
            std::lock_guard lock(mutex);
            ++calls;
            // Notifying under the lock keeps the waiter from returning, and destroying the
            // condition variable, while notify_all is still running.
            done.notify_all();
        });
        std::unique_lock lock(mutex);
        // The predicate covers a completion that ran before the wait began. If the time bound
        // passes first, the result is 0 and the caller's check for 1 fails instead of the test
        // hanging.
        done.wait_for(lock, test::kHang, [&] { return calls > 0; });
        return calls;
    }

private:
    // googletest builds a new fixture for each test, so tests share neither source movies nor
    // outputs.
    test::TemporaryDirectory m_directory;
};

TEST_F(ExportSessionTest, AMovieReEncodedAtAnotherSizeKeepsItsPicturesAndSound) {
    const AssetRef asset = Asset::assetWithPath(source(StereoLayout::HalfSideBySide));
    const auto presets = ExportSession::allExportPresets();
    ASSERT_EQ(presets, (std::vector<ExportPreset>{ExportPreset::HighestQuality, ExportPreset::HEVCHighestQuality}));
    auto created = ExportSession::exportSessionWithComposition(
        ExportComposition::compositionWithAsset(asset, Size{kEyeWidth * 2, kEyeHeight * 2}),
        ExportPreset::HEVCHighestQuality);
    ASSERT_TRUE(created.ok()) << created.error().description;
    // The result in created still owns the session, so it must outlive this reference.
    ExportSession& session = *created.value();
    session.setOutputPath(file("bigger.MOV"));
    EXPECT_EQ(exportAndWait(session), 1);
    // The streamed text is evaluated only when the assertion fails, so error() is not dereferenced
    // after a completed export.
    ASSERT_EQ(session.status(), ExportSession::Status::Completed) << session.error()->description;
    EXPECT_EQ(session.progress(), 1.0);

    const test::MovieProbe probe = test::probeMovie(session.outputPath());
    ASSERT_TRUE(probe.ok()) << probe.error;
    const test::StreamProbe& video = *probe.firstStream("video");
    EXPECT_EQ(video.codecName, "hevc");
    EXPECT_EQ(video.width, kEyeWidth * 2);
    EXPECT_EQ(video.height, kEyeHeight * 2);
    EXPECT_EQ(video.frameCount, kFrames);
    ASSERT_NE(probe.firstStream("audio"), nullptr) << "the movie's sound is carried";
    // The left half still shows the left eye, frame by frame.
    const auto frames = test::decodeAllViews(session.outputPath()).at(0);
    ASSERT_EQ(frames.size(), size_t(kFrames));
    for (size_t i = 0; i < frames.size(); ++i) {
        // The left half of the 320 by 256 output is 160 by 256. Resampling it to 160 by 128 undoes
        // the sideways squeeze of the half layout and gives identify a full eye with rows of 640
        // bytes.
        const auto left = test::resampleBgra(frames[i].bgra, frames[i].width, frames[i].height,
                                             test::Region{0, 0, frames[i].width / 2, frames[i].height}, kEyeWidth,
                                             kEyeHeight);
        const auto identity = test::SyntheticStereoCamera::identify(left.data(), kEyeWidth, kEyeHeight, kEyeWidth * 4);
        EXPECT_EQ(identity.eye, StereoView::Left);
        // Matching every index shows that no frame was dropped, repeated or put out of order.
        EXPECT_EQ(identity.frame, int(i));
    }
}

TEST_F(ExportSessionTest, TwoMoviesSideBySideOneTurnedAQuarter) {
    // Left: a half over-under movie as it is. Right: a half side-by-side
    // movie turned a quarter clockwise into a frame as wide as it is high.
    const AssetRef left = Asset::assetWithPath(source(StereoLayout::HalfOverUnder));
    const AssetRef right = Asset::assetWithPath(source(StereoLayout::HalfSideBySide));
    ExportComposition composition;
    // The frame is 288 by 160: 160 columns for the left movie and 128 for the right one, whose
    // height becomes its width once turned.
    composition.renderSize = Size{kEyeWidth + kEyeHeight, kEyeWidth};
    composition.frameDuration = MediaTime::make(1, 10);
    composition.layers.push_back(ExportLayer{left, left->tracksWithMediaType(MediaType::Video).at(0), {}});
    // The rotation takes (x, y) to (-y, x), which puts the 128 rows at x from -128 to 0; the
    // translation then moves them to 160 to 288. In the other order the shift would be turned as
    // well and push the picture down, out of the 160 high frame.
    const AffineTransform turned = AffineTransform::makeRotation(std::numbers::pi / 2)
                                       .concatenating(AffineTransform::makeTranslation(kEyeWidth + kEyeHeight, 0));
    composition.layers.push_back(ExportLayer{right, right->tracksWithMediaType(MediaType::Video).at(0), turned});
    auto created = ExportSession::exportSessionWithComposition(composition, ExportPreset::HighestQuality);
    ASSERT_TRUE(created.ok()) << created.error().description;
    ExportSession& session = *created.value();
    session.setOutputPath(file("pair.MP4"));
    session.setOutputFileType(MovieFileType::Mpeg4);
    EXPECT_EQ(exportAndWait(session), 1);
    ASSERT_EQ(session.status(), ExportSession::Status::Completed) << session.error()->description;

    const test::MovieProbe probe = test::probeMovie(session.outputPath());
    ASSERT_TRUE(probe.ok()) << probe.error;
    EXPECT_EQ(probe.firstStream("video")->codecName, "h264");
    EXPECT_EQ(probe.count("audio"), 0) << "a composition of pictures only has no sound";
    const auto frames = test::decodeAllViews(session.outputPath()).at(0);
    ASSERT_EQ(frames.size(), size_t(kFrames));
    const int width = kEyeWidth + kEyeHeight;
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const test::DecodedFrame& frame = frames[i];
        ASSERT_EQ(frame.width, width);
        // Left part, as it was: its top half is the left eye.
        const auto top = test::resampleBgra(frame.bgra, frame.width, frame.height,
                                            test::Region{0, 0, kEyeWidth, kEyeHeight / 2}, kEyeWidth, kEyeHeight);
        auto identity = test::SyntheticStereoCamera::identify(top.data(), kEyeWidth, kEyeHeight, kEyeWidth * 4);
        EXPECT_EQ(identity.eye, StereoView::Left);
        EXPECT_EQ(identity.frame, int(i));
        // Right part, turned back: the source's left half is the left eye.
        std::vector<uint8_t> upright(size_t(kEyeWidth) * kEyeHeight * 4);
        for (int y = 0; y < kEyeHeight; ++y)
            for (int x = 0; x < kEyeWidth; ++x) {
                // Source (x, y) was drawn at (width - y, x).
                const int outX = std::min(width - 1, width - 1 - y);
                // Source x is the output row. For x = 1, y = 0 the read starts at byte (288 + 287)
                // * 4 = 2300 and the copy goes to byte 4 of upright.
                const uint8_t* from = frame.bgra.data() + (size_t(x) * frame.width + outX) * 4;
                std::copy_n(from, 4, upright.begin() + ptrdiff_t((size_t(y) * kEyeWidth + x) * 4));
            }
        const auto leftHalf = test::resampleBgra(upright, kEyeWidth, kEyeHeight,
                                                 test::Region{0, 0, kEyeWidth / 2, kEyeHeight}, kEyeWidth, kEyeHeight);
        identity = test::SyntheticStereoCamera::identify(leftHalf.data(), kEyeWidth, kEyeHeight, kEyeWidth * 4);
        EXPECT_EQ(identity.eye, StereoView::Left);
        EXPECT_EQ(identity.frame, int(i));
    }
}

TEST_F(ExportSessionTest, RefusalsCancelAndFailuresLeaveNoFile) {
    // An empty composition and an unset preset are both refused when the session is created,
    // before there is an output path.
    EXPECT_FALSE(ExportSession::exportSessionWithComposition(ExportComposition{}, ExportPreset::HighestQuality).ok());
    const AssetRef asset = Asset::assetWithPath(source(StereoLayout::FullSideBySide));
    EXPECT_FALSE(ExportSession::exportSessionWithComposition(
                     ExportComposition::compositionWithAsset(asset, Size{64, 64}), ExportPreset::Unset)
                     .ok());

    // Cancelled before it could start, and into a folder that does not exist.
    for (const std::string& path : {file("cancelled.MOV"), file("missing/out.MOV")}) {
        SCOPED_TRACE(path);
        auto created = ExportSession::exportSessionWithComposition(
            ExportComposition::compositionWithAsset(asset, Size{64, 64}), ExportPreset::HighestQuality);
        // Creation succeeds in both cases, as the path is not known yet; a missing folder can only
        // show once the export runs.
        ASSERT_TRUE(created.ok());
        // Taking ownership here ends the session with its own pass of the loop, before the next
        // path is tried.
        std::unique_ptr<ExportSession> session = std::move(created.value());
        session->setOutputPath(path);
        const bool cancel = path.find("cancelled") != std::string::npos;
        if (cancel)
            session->cancelExport();
        // The completion must run exactly once even when the session was cancelled before it
        // started or could not write, or a waiting caller would never be released.
        EXPECT_EQ(exportAndWait(*session), 1);
        // Cancelling has its own status, so a caller can tell it from an error.
        EXPECT_EQ(session->status(), cancel ? ExportSession::Status::Cancelled : ExportSession::Status::Failed);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

}  // namespace
