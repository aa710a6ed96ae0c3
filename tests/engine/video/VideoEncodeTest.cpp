// Stereo recordings through the engine facade, read back with FFmpeg: the
// file is a two-view MV-HEVC movie whose views decode as the eyes the
// recording gave them, with its stereo metadata, timing and audio.

#include "facade/LumoSpatialEngine.h"
#include "support/HangBound.h"
#include "support/MovieProbe.h"
#include "support/SyntheticStereoCamera.h"
#include "support/TemporaryDirectory.h"
#include "photo/ImageEncode.h"
#include "stage/MetalHandle.h"
#include "video/HSBSEncode.h"
#include "video/VideoEncode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <future>
#include <tuple>

namespace {

using namespace lumo;
using namespace std::chrono_literals;

// Records synthetic camera pairs to a movie on disk and checks the finished file. record() drives
// the shared engine through prepare, start, one call per pair, the audio and finish, then blocks
// until the completion handler has answered; the tests change a baseline setting beforehand and
// probe, parse or decode the movie afterwards. Because the engine is one shared instance, a
// recording has to finish before the next is prepared. The synthetic pictures carry their eye and
// frame number, so swapped views or lost frames can be told from coding loss. The last tests call
// the encoder and the crop functions directly.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Gives the baseline that tests adjust before handing it to record(). The values 200 and 19240 are
// read back from the movie as the disparity adjustment and the baseline in micrometres, so
// changing them here means changing those expectations too.
std::shared_ptr<VideoSetting> makeSetting(const std::string& path) {
    return VideoSetting::initWithWidth(kWidth, kHeight, 30, kAudioFormatMPEG4AAC, 2, 44100.0f, 128000, path, 200,
                                       19240, 0, 0, kVideoCodecTypeHEVC, true, 0, "Lumo", "StereoShooter");
}

// An empty outcome stands for success. It is also empty when record() gives up waiting, but by
// then ADD_FAILURE has already failed the test.
struct Recording {
    std::optional<Error> outcome;
    std::chrono::steady_clock::duration finishTook{};
};

// Feeds `pairs` camera pairs (and audio, if any) through the facade and waits
// for the capture finish.
// `takePair`, when given, makes the pair the engine receives from the camera's.
using PairAdjuster = std::function<std::pair<SampleBufferRef, SampleBufferRef>(SampleBufferRef, SampleBufferRef)>;

Recording record(const std::shared_ptr<VideoSetting>& setting, test::SyntheticStereoCamera& camera, int pairs,
                 double secondsBetweenPairs, const std::vector<SampleBufferRef>& audio = {},
                 const PairAdjuster& takePair = {}) {
    LumoSpatialEngine& engine = LumoSpatialEngine::shared();
    engine.prepareEncodeWithSetting(setting);
    engine.startEncode();
    for (int i = 0; i < pairs; ++i) {
        auto [left, right] = camera.nextPair();
        // Runs before the retiming, so a pair the adjuster swaps or replaces still gets the
        // requested timestamps.
        if (takePair)
            std::tie(left, right) = takePair(left, right);
        // The exact comparison of doubles works because callers spell the default as the same
        // expression, 1.0 / 30. A rounded literal such as 0.0333 would take the retiming branch.
        if (secondsBetweenPairs != 1.0 / 30) {
            SampleTiming timing = left->timing();
            // Pair i is moved to the clock start plus i times the spacing, so a spacing of 1.0
            // puts five pairs at 0, 1, 2, 3 and 4 seconds after it. Both halves get the same
            // timing, taken from the left buffer, so they remain one pair. The timescale counts
            // nanoseconds.
            timing.presentationTimeStamp = MediaTime::fromSeconds(camera.clockStartSeconds + i * secondsBetweenPairs,
                                                                  1000000000);
            left = left->copyWithTiming(timing);
            right = right->copyWithTiming(timing);
        }
        engine.encodeStereoWithLeftBuffer(left, right, std::nullopt);
        // The audio goes in as one batch, right after the first pair. The empty synchronous job
        // makes this thread wait for the capture queue, so the pair has been taken up before any
        // sound arrives.
        if (i == 0) {
            // Audio goes to the encoder on the capture thread once the first pair is in.
            engine.dataQueue().sync([] {});
            for (const SampleBufferRef& buffer : audio)
                engine.encodeStereoWithAudioBuffer(buffer);
        }
    }
    // The handler hands its result over through the promise. It may fire before get_future() is
    // called below, since the promise keeps the value until it is read.
    std::promise<std::optional<Error>> finished;
    // Taken just before the finish request, so finishTook covers draining and closing the movie
    // and none of the feeding.
    const auto start = std::chrono::steady_clock::now();
    engine.finishEncodeWithCompletionHandler([&](std::optional<Error> error) { finished.set_value(error); });
    auto future = finished.get_future();
    Recording recording;
    // The wait is bounded so that a handler that never fires fails this test instead of stalling
    // the whole program.
    if (future.wait_for(test::kHang) != std::future_status::ready) {
        ADD_FAILURE() << "the recording never finished";
        return recording;
    }
    recording.outcome = future.get();
    recording.finishTook = std::chrono::steady_clock::now() - start;
    // The engine has to be idle again once the handler has answered, or the next recording on the
    // shared instance would start from a running one.
    EXPECT_FALSE(engine.isRuning());
    return recording;
}

TEST(VideoEncode, StereoRecordingIsATwoViewMovieWithItsMetadataAndAudio) {
    test::TemporaryDirectory directory;
    const std::string path = directory.file("20261214093000.MOV");
    test::SyntheticStereoCamera camera(kWidth, kHeight, 30);
    // The sound starts at the camera's clock start, so both tracks share one timeline. Its two
    // seconds match the 60 pairs at 30 per second.
    const auto audio = test::makeSineAudio(2.0, 44100, 2, 440, MediaTime::fromSeconds(camera.clockStartSeconds, 44100),
                                           AudioData::SampleFormat::Int16);
    const Recording recording = record(makeSetting(path), camera, 60, 1.0 / 30, audio);
    ASSERT_FALSE(recording.outcome) << recording.outcome->description;
    EXPECT_GE(recording.finishTook, 500ms) << "the movie closes half a second after the encoder drains";

    const test::MovieProbe probe = test::probeMovie(path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    // Asserted before firstStream() is dereferenced. One track is expected, because the second eye
    // is a layer inside the same stream and not a track of its own.
    ASSERT_EQ(probe.count("video"), 1);
    const test::StreamProbe& video = *probe.firstStream("video");
    EXPECT_EQ(video.codecName, "hevc");
    EXPECT_EQ(video.codecTag, "hvc1");
    EXPECT_EQ(video.width, kWidth);
    EXPECT_EQ(video.height, kHeight);
    EXPECT_TRUE(video.multilayer);
    // Sixty pairs count as 60 frames, not 120: a frame here is one moment with both eyes in it.
    ASSERT_EQ(video.frameCount, 60);
    // The tolerance is far below a millisecond on purpose. Frame 1 belongs at 0.033333 s; a time
    // rounded to 0.033 s would be off by 0.00033 and fail.
    for (size_t i = 0; i < video.pts.size(); ++i)
        EXPECT_NEAR(video.seconds(video.pts[i]), i / 30.0, 1e-6) << "frame " << i;
    EXPECT_EQ(video.colorPrimaries, "bt709");
    // Accepts both a track without rotation data and one that states a rotation of zero.
    EXPECT_FALSE(video.rotationDegrees && *video.rotationDegrees != 0);

    ASSERT_TRUE(video.stereo);
    EXPECT_EQ(video.stereo->view, "packed") << "the track holds both eyes";
    EXPECT_EQ(video.stereo->primaryEye, "left");
    EXPECT_EQ(video.stereo->baselineMicrometers, 19240u);
    EXPECT_EQ(video.stereo->horizontalDisparityAdjustment, 200);
    EXPECT_GT(video.stereo->horizontalFieldOfViewMillidegrees, 0u);
    // The lhvC box carries the decoder configuration of the layer beyond the base one. The hvc1
    // tag alone would also fit an ordinary single-view track.
    EXPECT_TRUE(test::readBox(path, "moov/trak[0]/mdia/minf/stbl/stsd/hvc1/lhvC"));
    EXPECT_EQ(test::readBoxes(path, "moov/trak[0]/udta/tagc").size(), 2u);
    // Looking the key up with count() first keeps at() from throwing when it is missing; the
    // comparison then fails with an empty string in the message.
    EXPECT_EQ(probe.metadata.count("com.apple.quicktime.make") ? probe.metadata.at("com.apple.quicktime.make") : "",
              "Lumo");
    EXPECT_EQ(probe.metadata.count("com.apple.quicktime.model") ? probe.metadata.at("com.apple.quicktime.model") : "",
              "StereoShooter");

    const test::StreamProbe* sound = probe.firstStream("audio");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->codecName, "aac");
    EXPECT_EQ(sound->sampleRate, 44100);
    EXPECT_EQ(sound->channels, 2);
    // An AAC packet holds 1024 samples, about 23 ms at 44100 Hz, and the encoder pads the ends. A
    // tenth of a second leaves room for about four packets.
    EXPECT_NEAR(sound->durationSeconds, 2.0, 0.1);
    const test::DecodedAudio decoded = test::decodeAudio(path);
    // Measures the middle second, away from the start and end where encoder padding could lower
    // the level.
    EXPECT_GT(decoded.rms(0.5, 1.5), 0.2) << "the tone is there";

    // Both views decode; the eye the file names for each view is the eye the
    // recording gave it: with a left hero eye the second (right camera)
    // frame of each pair is the left eye.
    const auto views = test::decodeAllViews(path);
    ASSERT_EQ(views.size(), 2u);
    for (const auto& [viewId, frames] : views) {
        SCOPED_TRACE("view " + std::to_string(viewId));
        ASSERT_EQ(frames.size(), 60u);
        for (size_t i = 0; i < frames.size(); ++i) {
            const test::DecodedFrame& frame = frames[i];
            // Must stop the test here, because the next line would map an Unset eye to the left
            // camera and compare against an arbitrary picture.
            ASSERT_NE(frame.eye, StereoView::Unset) << "the decoder should know each view's eye";
            const StereoView cameraEye = frame.eye == StereoView::Left ? StereoView::Right : StereoView::Left;
            // The eye and frame number are read out of the decoded pixels, so a swapped view or a
            // shifted frame is reported as such and not merely as a poor match. Rows are tightly
            // packed at four bytes a pixel.
            const auto identity = test::SyntheticStereoCamera::identify(frame.bgra.data(), frame.width,
                                                                         frame.height, size_t(frame.width) * 4);
            EXPECT_EQ(identity.eye, cameraEye) << "frame " << i;
            EXPECT_EQ(identity.frame, int(i));
            // 30 dB with a peak of 255 means a mean squared error of about 65, or roughly 8 levels
            // per sample. Lossy coding may stay within that; a wrong eye or frame is caught by the
            // identity checks above.
            EXPECT_GT(test::psnr(frame.bgra, camera.expectedBgra(cameraEye, int(i)), kWidth, kHeight), 30.0)
                << "frame " << i;
        }
    }
}

TEST(VideoEncode, HeroEyeOrdersTheViews) {
    // With a right hero eye the pair is reversed: the left camera's frame
    // becomes layer 1, the left eye.
    test::TemporaryDirectory directory;
    const std::string path = directory.file("hero-right.MOV");
    auto setting = makeSetting(path);
    // Has to be set before record(), which passes the setting to the engine when it prepares the
    // encoder.
    setting->isHeroEyeLeft = false;
    test::SyntheticStereoCamera camera(kWidth, kHeight, 30);
    const Recording recording = record(setting, camera, 4, 1.0 / 30);
    ASSERT_FALSE(recording.outcome) << recording.outcome->description;

    const test::MovieProbe probe = test::probeMovie(path);
    // The checks are chained so that a missing stream or missing stereo data ends the test before
    // the next line dereferences it.
    ASSERT_TRUE(probe.ok() && probe.firstStream("video") && probe.firstStream("video")->stereo);
    EXPECT_EQ(probe.firstStream("video")->stereo->primaryEye, "right");
    for (const auto& [viewId, frames] : test::decodeAllViews(path)) {
        ASSERT_FALSE(frames.empty());
        const auto identity = test::SyntheticStereoCamera::identify(frames[0].bgra.data(), frames[0].width,
                                                                     frames[0].height, size_t(frames[0].width) * 4);
        // Here the camera eye and the named eye agree directly, while the left-hero test above
        // expects them crossed. Together the two tests pin the order in which the pair becomes
        // layers.
        EXPECT_EQ(identity.eye, frames[0].eye) << "view " << viewId;
    }
}

TEST(VideoEncode, TimeLapseKeepsKeyFramesAThirtiethApart) {
    struct Case {
        int frameRate;
        // Where the first frame starts: 1/30 - 1/frameRate, but not below zero. At 60 fps that is
        // 1/60, about 0.0167 s; at 24 fps it would be -1/120, so 0.0 is expected.
        double expectedFirstSeconds;
    };
    // At 60 fps the first frame lands at 1/30 - 1/60; below 30 it would land
    // before zero, so it starts at zero.
    const Case cases[] = {{30, 0.0}, {24, 0.0}, {60, 1.0 / 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frameRate) + " fps");
        test::TemporaryDirectory directory;
        const std::string path = directory.file("timelapse.MOV");
        auto setting = makeSetting(path);
        setting->frameRate = c.frameRate;
        setting->isTimeLapseEnabled = true;
        test::SyntheticStereoCamera camera(kWidth, kHeight, c.frameRate);
        // Five seconds of capture: the camera keeps the first pair of each second.
        const Recording recording = record(setting, camera, 5, 1.0);
        ASSERT_FALSE(recording.outcome) << recording.outcome->description;

        const test::MovieProbe probe = test::probeMovie(path);
        ASSERT_TRUE(probe.ok()) << probe.error;
        const test::StreamProbe& video = *probe.firstStream("video");
        // Asserted because the loop below indexes both pts and keyFrames up to 4.
        ASSERT_EQ(video.frameCount, 5);
        for (size_t i = 0; i < 5; ++i) {
            // Spacing is measured from the first frame, so a shifted start does not disturb this
            // tight check. Five seconds of capture shrink to stamps from 0 to 4/30 s whatever the
            // frame rate. The start is checked separately with a millisecond of slack, since 1/60
            // s is not a whole number of milliseconds.
            EXPECT_NEAR(video.seconds(video.pts[i]) - video.seconds(video.pts[0]), i / 30.0, 1e-6);
            EXPECT_TRUE(video.keyFrames[i]) << "frame " << i;
        }
        // A start after zero is an empty edit counted in the movie's millisecond timescale.
        EXPECT_NEAR(video.seconds(video.pts[0]), c.expectedFirstSeconds, 1e-3);
        // Either no audio track at all or one without frames is accepted.
        const test::StreamProbe* sound = probe.firstStream("audio");
        EXPECT_TRUE(!sound || sound->frameCount == 0) << "a time-lapse has no sound";
    }
}

TEST(VideoEncode, HdrRecordsEightBitTwoViewWithHlgTags) {
    test::TemporaryDirectory directory;
    const std::string path = directory.file("hdr.MOV");
    auto setting = makeSetting(path);
    setting->isVideoHDR = true;
    // The camera delivers 10-bit frames, so the 8-bit result expected below shows that the depth
    // is reduced on the way into the encoder.
    test::SyntheticStereoCamera camera(kWidth, kHeight, 30, PixelFormat::YUV420BiPlanar10);
    const Recording recording = record(setting, camera, 6, 1.0 / 30);
    ASSERT_FALSE(recording.outcome) << recording.outcome->description;

    const test::MovieProbe probe = test::probeMovie(path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    const test::StreamProbe& video = *probe.firstStream("video");
    EXPECT_EQ(video.pixelFormat, "yuv420p") << "two-view streams are 8-bit";
    // The three tags belong together: BT.2020 primaries, the HLG transfer curve (arib-std-b67) and
    // the matching non-constant-luminance matrix. If one fell back to bt709, a player would
    // convert the colours wrongly although the samples were right.
    EXPECT_EQ(video.colorPrimaries, "bt2020");
    EXPECT_EQ(video.colorTransfer, "arib-std-b67");
    EXPECT_EQ(video.colorSpace, "bt2020nc");
    const auto views = test::decodeAllViews(path);
    ASSERT_EQ(views.size(), 2u);
    for (const auto& [viewId, frames] : views)
        EXPECT_EQ(frames.size(), 6u) << "view " << viewId;
}

// The picture a zoom by `factor` about the centre shows of `bgra` (tightly
// packed), sampled bilinearly with edges clamped.
std::vector<uint8_t> centredZoom(const std::vector<uint8_t>& bgra, int width, int height, double factor) {
    std::vector<uint8_t> zoomed(bgra.size());
    // Repeats the border pixel for coordinates outside the picture. Sampling reads the neighbour
    // at x0 + 1 and y0 + 1, which can lie one past the last column or row.
    auto at = [&](int x, int y, int channel) {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return double(bgra[(size_t(y) * width + x) * 4 + channel]);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Maps the centre of an output pixel back into the source; the half-pixel terms keep
            // the zoom centred. With width 640 and factor 1.5, x = 0 maps to 320 - 319.5 / 1.5 -
            // 0.5 = 106.5 and x = 639 to 532.5, equally far from both edges. With factor 1 it
            // gives x back unchanged.
            const double sx = width / 2.0 + (x + 0.5 - width / 2.0) / factor - 0.5;
            const double sy = height / 2.0 + (y + 0.5 - height / 2.0) / factor - 0.5;
            // Uses floor and not a plain cast so that the fraction stays between 0 and 1 for
            // negative positions too: -0.25 gives x0 = -1 and fx = 0.75, where truncation would
            // give 0 and -0.25.
            const int x0 = int(std::floor(sx));
            const int y0 = int(std::floor(sy));
            const double fx = sx - x0;
            const double fy = sy - y0;
            for (int c = 0; c < 4; ++c) {
                const double top = at(x0, y0, c) * (1 - fx) + at(x0 + 1, y0, c) * fx;
                const double bottom = at(x0, y0 + 1, c) * (1 - fx) + at(x0 + 1, y0 + 1, c) * fx;
                // The weights add up to one, so the result stays within 0 to 255 and fits the
                // byte. Rounding to nearest avoids the darkening that truncation would bring.
                zoomed[(size_t(y) * width + x) * 4 + c] = uint8_t(std::lround(top * (1 - fy) + bottom * fy));
            }
        }
    return zoomed;
}

// Writes the matrix onto the image the buffer holds. The first index is the column: the principal
// point sits at (2, 0) and (2, 1), which for a 640 by 480 frame is 320 and 240, the exact centre.
// An off-centre point would no longer suit the centred zoom the test expects.
void attachIntrinsics(const SampleBufferRef& buffer, float focalLength) {
    const PixelBufferRef& image = buffer->imageBuffer();
    Matrix3x3 matrix;
    matrix.at(0, 0) = focalLength;
    matrix.at(1, 1) = focalLength;
    matrix.at(2, 0) = float(image->width()) / 2;
    matrix.at(2, 1) = float(image->height()) / 2;
    matrix.at(2, 2) = 1;
    image->attachments().intrinsicMatrix = matrix;
}

TEST(VideoEncode, MatchingZoomIsCentredInEveryCameraFormat) {
    // Focal lengths 1000 and 1500 with the same principal point: the first
    // camera's frames are zoomed by 1.5 about their centre to match the
    // second's. The first camera is given the horizontal stripes, so a crop
    // that lands too high or too low shows.
    struct Case {
        const char* name;
        PixelFormat format;
        bool hdr;
    };
    const Case cases[] = {
        {"BGRA", PixelFormat::BGRA32, false},
        {"8-bit 4:2:0", PixelFormat::YUV420BiPlanar8, false},
        {"10-bit 4:2:0", PixelFormat::YUV420BiPlanar10, true},
    };
    constexpr int kPairs = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryDirectory directory;
        const std::string path = directory.file("zoomed.MOV");
        auto setting = makeSetting(path);
        setting->algorithm = 2;
        // Follows the camera format, so the 10-bit case also goes through the HDR path.
        setting->isVideoHDR = c.hdr;
        test::SyntheticStereoCamera camera(kWidth, kHeight, 30, c.format);
        const Recording recording =
            record(setting, camera, kPairs, 1.0 / 30, {}, [](SampleBufferRef left, SampleBufferRef right) {
                attachIntrinsics(right, 1000);
                attachIntrinsics(left, 1500);
                // Returned in reverse, so the engine's left argument is the camera's right picture
                // with focal length 1000. That is the first camera, and it needs 1500 / 1000 = 1.5
                // times magnification.
                return std::pair{right, left};
            });
        ASSERT_FALSE(recording.outcome) << recording.outcome->description;

        const auto views = test::decodeAllViews(path);
        ASSERT_EQ(views.size(), 2u);
        for (const auto& [viewId, frames] : views) {
            ASSERT_EQ(frames.size(), size_t(kPairs)) << "view " << viewId;
            for (int i = 0; i < kPairs; ++i) {
                const test::DecodedFrame& frame = frames[size_t(i)];
                // The zoomed view must come back at full size, since the expected picture and the
                // comparison below assume 640 by 480.
                ASSERT_EQ(frame.width, kWidth);
                ASSERT_EQ(frame.height, kHeight);
                // With a left hero eye the first camera's view is the right eye.
                const bool zoomed = frame.eye == StereoView::Right;
                // The picture has the same eye as the view, because two swaps cancel: the adjuster
                // reverses the pair and the left hero eye reverses it again.
                const StereoView picture = zoomed ? StereoView::Right : StereoView::Left;
                const std::vector<uint8_t> expected =
                    zoomed ? centredZoom(camera.expectedBgra(picture, i), kWidth, kHeight, 1.5)
                           : camera.expectedBgra(picture, i);
                // The unzoomed view is compared as well, so a zoom applied to both eyes, or to the
                // wrong one, fails.
                EXPECT_GT(test::psnr(frame.bgra, expected, kWidth, kHeight), 30.0)
                    << (zoomed ? "zoomed" : "unzoomed") << " view, frame " << i;
            }
        }
    }
}

TEST(VideoEncode, RotationOfExactlyHalfATurnTurnsTheTrack) {
    // 179.5 is there to show that nearby angles are not rounded to a half turn. A track without
    // rotation data counts as 0.0 through value_or below.
    const std::pair<float, double> cases[] = {{180.0f, 180.0}, {179.5f, 0.0}};
    for (const auto& [angle, expected] : cases) {
        SCOPED_TRACE(std::to_string(angle));
        test::TemporaryDirectory directory;
        const std::string path = directory.file("rotated.MOV");
        auto setting = makeSetting(path);
        setting->rotateAngle = angle;
        test::SyntheticStereoCamera camera(kWidth, kHeight, 30);
        const Recording recording = record(setting, camera, 2, 1.0 / 30);
        ASSERT_FALSE(recording.outcome) << recording.outcome->description;
        const test::MovieProbe probe = test::probeMovie(path);
        ASSERT_TRUE(probe.ok()) << probe.error;
        EXPECT_EQ(probe.firstStream("video")->rotationDegrees.value_or(0.0), expected);
    }
}

TEST(VideoEncode, FailedRecordingsSayTheyFailedAndLeaveNoFile) {
    LumoSpatialEngine& engine = LumoSpatialEngine::shared();
    EXPECT_TRUE(engine.isStereoVideoEncodeSupported());
    EXPECT_TRUE(engine.isStereoVideoDecodeSupported());

    test::TemporaryDirectory directory;
    // A folder that does not exist, and one we may not write into.
    const std::filesystem::path locked = directory.path() / "locked";
    std::filesystem::create_directory(locked);
    // Without write permission no file can be created in the folder. Read and execute stay, so the
    // exists() check below can still look inside it.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const std::string paths[] = {directory.file("missing/folder/movie.MOV"), (locked / "movie.MOV").string()};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        if (path.find("locked") != std::string::npos && geteuid() == 0)
            continue;  // root writes anywhere
        test::SyntheticStereoCamera camera(kWidth, kHeight, 30);
        const Recording recording = record(makeSetting(path), camera, 3, 1.0 / 30);
        // The error has to reach the completion handler, which is where the caller learns that
        // nothing was saved.
        ASSERT_TRUE(recording.outcome) << "an unwritable movie must not report success";
        EXPECT_FALSE(std::filesystem::exists(path));
    }

    // A recording with no pair in it never became a movie.
    const std::string empty = directory.file("empty.MOV");
    test::SyntheticStereoCamera camera(kWidth, kHeight, 30);
    // With zero pairs, prepare, start and finish follow each other directly. The path is writable
    // here, so the error comes from the missing pictures and not from the file system.
    const Recording recording = record(makeSetting(empty), camera, 0, 1.0 / 30);
    EXPECT_TRUE(recording.outcome);
    EXPECT_FALSE(std::filesystem::exists(empty));
}

// Uses an encoder of its own and not the shared engine. The finish handler must still be called,
// and with an error, so that a caller waiting for it is not left hanging.
TEST(VideoEncode, StartingWithoutPreparingIsAnError) {
    auto encoder = std::make_shared<VideoEncode>();
    encoder->startEncode();
    EXPECT_FALSE(encoder->isEncoding());
    std::promise<std::optional<Error>> finished;
    encoder->finishEncodeWithCompletionHandler([&](std::optional<Error> error) { finished.set_value(error); });
    auto future = finished.get_future();
    ASSERT_EQ(future.wait_for(test::kHang), std::future_status::ready);
    const auto outcome = future.get();
    ASSERT_TRUE(outcome);
}

TEST(VideoEncode, CropRectangleOfAZoom) {
    // Every entry point answers with the one crop of the frame stage.
    MetalHandle stage;
    // Built on the stage, which is declared first and therefore destroyed last. The photo entry
    // below captures this object by reference.
    ImageEncode photo(stage);
    // Wraps static functions and a member function in one signature, so a single table of cases
    // covers them all and an entry that drifts is reported by name.
    const std::pair<const char*, std::function<Rect(const PixelBufferRef&, double)>> entries[] = {
        {"video", [](const PixelBufferRef& p, double f) { return VideoEncode::videoCropBuffer(p, f); }},
        {"packed video", [](const PixelBufferRef& p, double f) { return HSBSEncode::videoCropBuffer(p, f); }},
        {"photo", [&](const PixelBufferRef& p, double f) { return photo.videoCropBuffer(p, f); }},
        {"stage", [](const PixelBufferRef& p, double f) { return MetalHandle::videoCropBuffer(p, f); }},
    };
    struct Case {
        double factor;
        // The rectangle is measured in the enlarged frame. At 1.5 a 1920 by 1080 frame grows to
        // 2880 by 1620, and the centred window of the original size starts at (2880 - 1920) / 2 =
        // 480 and (1620 - 1080) / 2 = 270. The NaN case matters because comparisons with NaN are
        // false, so a plain "factor < 1" test would let it through.
        Rect expected;
    };
    const Case cases[] = {
        {1.5, Rect{480, 270, 1920, 1080}},
        {1.0, Rect{0, 0, 1920, 1080}},
        // Below 1 the unsigned arithmetic would wrap: there is nothing to crop.
        {0.5, Rect{0, 0, 1920, 1080}},
        {std::nan(""), Rect{0, 0, 1920, 1080}},
    };
    const PixelBufferRef frame = PixelBuffer::create(PixelFormat::BGRA32, 1920, 1080);
    for (const auto& [name, crop] : entries)
        for (const Case& c : cases)
            EXPECT_EQ(crop(frame, c.factor), c.expected) << name << ", factor " << c.factor;
    // The parentheses around the Rect keep the commas in its braces from being read as separate
    // macro arguments.
    EXPECT_EQ(LumoSpatialEngine::shared().videoCropBuffer(frame, 1.5), (Rect{480, 270, 1920, 1080}));
}

}  // namespace
