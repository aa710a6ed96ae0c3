// The MV-HEVC writer's conversion road on its own: pairs of eye pictures
// in, a two-view movie out (left eye as view 0), and exactly one report per
// finish whatever state the writer is in.

#include "support/HangBound.h"
#include "support/MovieProbe.h"
#include "facade/SpatialEngineError.h"
#include "support/SyntheticStereoCamera.h"
#include "support/TemporaryDirectory.h"
#include "video/VideoEncode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace {

using namespace lumo;
using namespace std::chrono_literals;

// Shared by the encoder setting, the submitted pictures, the camera and the pixel decoder. They
// must agree, since identify() reads rows at a stride of kWidth * 4 bytes.
constexpr int kWidth = 192;
constexpr int kHeight = 128;

// Only the path and the hero eye vary between tests. The -120 and 64000 given here are read back
// from the finished movie as disparity adjustment and baseline in micrometers.
std::shared_ptr<VideoSetting> conversionSetting(const std::string& path, bool heroLeft) {
    return VideoSetting::initWithWidth(kWidth, kHeight, 30, kAudioFormatMPEG4AAC, 2, 44100.0f, 96000, path, -120, 64000,
                                       7, 0, kVideoCodecTypeHEVC, heroLeft, 300000, "Lumo", "StereoShooter");
}

// Returns whatever the completion handler delivered. If nothing arrives within kHang the vector
// comes back empty, so the caller's size check fails instead of the test hanging.
std::vector<std::optional<Error>> finishAndCollect(VideoEncode& writer) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<Error>> reports;
    writer.finishConvertWithCompletionHandler([&](std::optional<Error> error) {
        std::lock_guard lock(mutex);
        reports.push_back(error);
        changed.notify_all();
    });
    std::unique_lock lock(mutex);
    // The predicate also covers a handler that ran before this wait began, when its notification
    // would otherwise be missed.
    changed.wait_for(lock, test::kHang, [&] { return !reports.empty(); });
    // The handler needs this mutex to record a report, so sleeping with it held would keep a
    // second one from being counted.
    lock.unlock();
    std::this_thread::sleep_for(50ms);  // time for a second report
    lock.lock();
    return reports;
}

// Each case drives a new writer into one state and then finishes it. Code 984 is expected where
// writing never began, 988 where it began and was cancelled.
TEST(VideoEncodeConversion, EveryFinishReportsExactlyOnce) {
    struct Case {
        const char* what;
        std::function<void(VideoEncode&, const std::string& folder)> before;
        int64_t expectedCode;
    };
    const Case cases[] = {
        {"never prepared", [](VideoEncode& writer, const std::string&) { writer.startConvert(); }, 984},
        {"an output folder that does not exist",
         [](VideoEncode& writer, const std::string& folder) {
             // Nothing creates the "missing" directory, and the failure is expected to surface
             // through the finish report rather than from these two calls.
             writer.prepareEncode(conversionSetting(folder + "/missing/out.MOV", true));
             writer.startConvert();
         },
         984},
        {"prepared, never started",
         [](VideoEncode& writer, const std::string& folder) {
             writer.prepareEncode(conversionSetting(folder + "/out.MOV", true));
         },
         984},
        {"cancelled",
         [](VideoEncode& writer, const std::string& folder) {
             writer.prepareEncode(conversionSetting(folder + "/out.MOV", true));
             writer.startConvert();
             const PixelBufferRef picture = PixelBuffer::create(PixelFormat::BGRA32, kWidth, kHeight);
             // One picture serves as both eyes, because this case only needs a frame submitted
             // before the cancel, not a valid stereo pair.
             writer.convertPixeBuffer(picture, picture, MediaTime::zero(), MediaTime::make(1, 30));
             writer.cancel();
         },
         988},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TemporaryDirectory folder;
        auto writer = std::make_shared<VideoEncode>();
        c.before(*writer, folder.path().string());
        // Read before finishing, because finishing clears it. The cancelled case must still be
        // busy here: cancel() alone does not end the encoding state.
        const bool started = writer->isEncoding();
        EXPECT_EQ(started, c.expectedCode == 988) << "busy only when writing started";
        const auto reports = finishAndCollect(*writer);
        ASSERT_EQ(reports.size(), 1u);
        ASSERT_TRUE(reports[0]);
        EXPECT_EQ(reports[0]->code, c.expectedCode);
        EXPECT_EQ(reports[0]->description, spatialEngineErrorText(SpatialEngineErrorCode(c.expectedCode)).value_or(""));
        EXPECT_FALSE(writer->isEncoding());
        EXPECT_FALSE(std::filesystem::exists(folder.file("out.MOV")));
        // Wider than the check for out.MOV: a leftover under any other name fails too, as does a
        // "missing" directory created on the way. It works because every case has its own folder.
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "no work file is left";
    }
}

// The synthetic pictures carry their eye and frame number in the pixels, so swapped eyes and lost
// or reordered frames show up after decoding.
TEST(VideoEncodeConversion, PairsBecomeATwoViewMovieWithTheLeftEyeAsViewZero) {
    // The hero eye may change only the recorded primary eye. View 0 must stay the left eye in both
    // passes.
    for (bool heroLeft : {true, false}) {
        SCOPED_TRACE(heroLeft ? "left hero eye" : "right hero eye");
        test::TemporaryDirectory folder;
        const std::string path = folder.file("pairs.mp4");
        auto writer = std::make_shared<VideoEncode>();
        writer->prepareEncode(conversionSetting(path, heroLeft));
        writer->startConvert();
        ASSERT_TRUE(writer->isEncoding());
        ASSERT_TRUE(writer->videoWriterInput() && writer->audioWriterInput());
        test::SyntheticStereoCamera camera(kWidth, kHeight, 30);
        for (int i = 0; i < 12; ++i) {
            auto [left, right] = camera.nextPair();
            // Pair i starts at i/30 s, so the last one (i = 11) ends at 12/30 = 0.4 s, the same
            // length as the sound added below.
            writer->convertPixeBuffer(left->imageBuffer(), right->imageBuffer(), MediaTime::make(i, 30),
                                      MediaTime::make(1, 30));
        }
        for (const SampleBufferRef& sound : test::makeSineAudio(0.4, 44100, 2, 440, MediaTime::zero(),
                                                                 AudioData::SampleFormat::Int16))
            writer->convertAudioBuffer(sound);
        writer->audioWriterInput()->markAsFinished();
        const auto reports = finishAndCollect(*writer);
        ASSERT_EQ(reports.size(), 1u);
        // An empty optional means success. The message is evaluated only when the assertion fails,
        // so the dereference never meets an empty report.
        ASSERT_FALSE(reports[0]) << reports[0]->description;

        const test::MovieProbe probe = test::probeMovie(path);
        ASSERT_TRUE(probe.ok()) << probe.error;
        const auto ftyp = test::readBox(path, "ftyp");
        ASSERT_TRUE(ftyp && ftyp->size() >= 4);
        // The first four payload bytes of ftyp are the major brand.
        EXPECT_EQ(std::string(ftyp->begin(), ftyp->begin() + 4), "isom") << "a path ending in .mp4 gives an MPEG-4 file";
        const test::StreamProbe& video = *probe.firstStream("video");
        EXPECT_TRUE(video.multilayer);
        ASSERT_TRUE(video.stereo);
        EXPECT_EQ(video.stereo->primaryEye, heroLeft ? "left" : "right");
        EXPECT_EQ(video.stereo->baselineMicrometers, 64000u);
        EXPECT_EQ(video.stereo->horizontalDisparityAdjustment, -120);
        EXPECT_EQ(test::readBoxes(path, "moov/trak[0]/udta/tagc").size(), 2u);
        ASSERT_NE(probe.firstStream("audio"), nullptr);
        // AAC stores 1024 samples per packet, so 0.4 s (17640 samples) does not fill a whole
        // number of packets: 18 of them last about 0.418 s. The tolerance leaves room for such
        // padding.
        EXPECT_NEAR(probe.firstStream("audio")->durationSeconds, 0.4, 0.05);
        const auto views = test::decodeAllViews(path);
        ASSERT_EQ(views.size(), 2u);
        for (const auto& [viewId, frames] : views) {
            ASSERT_EQ(frames.size(), 12u);
            for (size_t i = 0; i < frames.size(); ++i) {
                EXPECT_EQ(frames[i].eye, viewId == 0 ? StereoView::Left : StereoView::Right);
                const auto identity = test::SyntheticStereoCamera::identify(frames[i].bgra.data(), kWidth, kHeight,
                                                                            size_t(kWidth) * 4);
                // Compares the eye drawn in the pixels with the eye the decoder reports for the
                // view. The check above covers only the labelling and would pass with swapped
                // pictures.
                EXPECT_EQ(identity.eye, frames[i].eye) << "view " << viewId << " frame " << i;
                EXPECT_EQ(identity.frame, int(i));
            }
        }
    }
}

// Matching ignores case and needs a real extension: "/tmp/mp4" has no dot, so it falls back to
// QuickTime like .MOV.
TEST(VideoEncodeConversion, MovieFileTypeFollowsThePath) {
    EXPECT_EQ(VideoEncode::movieFileTypeForPath("/tmp/a.MP4"), MovieFileType::Mpeg4);
    EXPECT_EQ(VideoEncode::movieFileTypeForPath("/tmp/a.mp4"), MovieFileType::Mpeg4);
    EXPECT_EQ(VideoEncode::movieFileTypeForPath("/tmp/a.m4v"), MovieFileType::Mpeg4);
    EXPECT_EQ(VideoEncode::movieFileTypeForPath("/tmp/a.MOV"), MovieFileType::QuickTimeMovie);
    EXPECT_EQ(VideoEncode::movieFileTypeForPath("/tmp/mp4"), MovieFileType::QuickTimeMovie);
}

}  // namespace
