/*
 * Runs TranscodingConversion on the shared engine services with small generated movies and reads
 * the results back. The fixture makes two sources per test suite, a two-view movie and a packed
 * one with a colour for each eye, and gives each test an output directory of its own. The table
 * test converts a source, then probes the file for name, codec, size, timing, sound and metadata,
 * and for packed sources decodes pictures to see which eye went where. The last test cancels a
 * running conversion. Model values, source options and expected numbers depend on the same
 * constants and must change together.
 */
#include "conversion/TranscodingConversion.h"
#include "facade/SpatialEngineError.h"
#include "support/MovieProbe.h"
#include "support/RawVideoMovies.h"
#include "support/StereoSourceMovies.h"
#include "support/TemporaryDirectory.h"
#include "transcoding/conversion/ConversionTestSupport.h"
#include <gtest/gtest.h>
#include <QFileInfo>
#include <cmath>

namespace lumo {
namespace {

using test::ConversionOutcome;
using test::waitForConversion;

// The size of one eye; a side-by-side frame is twice as wide, 128 by 64.
constexpr int kEyeWidth = 64;
constexpr int kEyeHeight = 64;  // the two-view writer needs one 64-pixel CTU
// Few enough to encode quickly; the expected duration is worked out from this count.
constexpr int kFrames = 5;

// Two sources, made once: a two-view movie at 25 fps with sound (x265 and
// FFmpeg's muxer), and a half side-by-side movie at 29.97 fps whose left
// half is red and right half blue (FFmpeg).
class VideoConversionEngineTest : public ::testing::Test {
protected:
    // Runs once for each test suite that uses the fixture, so once for the plain tests and again
    // for the ConvertedMovies table. TearDownTestSuite must therefore leave the static pointer
    // ready to be set again.
    static void SetUpTestSuite() {
        s_sources = new test::TemporaryDirectory();
        test::SourceMovieOptions twoView;
        twoView.eyeWidth = kEyeWidth;
        twoView.eyeHeight = kEyeHeight;
        twoView.framesPerSecond = 25;
        twoView.frameCount = kFrames;
        // Five frames at 25 fps last 0.2 seconds, so the tone starts inside the movie.
        twoView.toneOnsetSeconds = 0.05;
        // An empty text means success. It is kept so that SetUp can stop each test with the
        // message when a source could not be made.
        s_twoViewError = test::makeSourceMovie(s_sources->file("twoview.mov"), test::StereoLayout::TwoView, twoView);

        test::RawVideoMovieOptions packed;
        packed.width = 2 * kEyeWidth;
        packed.height = kEyeHeight;
        // Given as a fraction because 29.97 is rounded; the table test expects exactly 1001/30000
        // seconds per frame.
        packed.frameRate = "30000/1001";
        packed.frameCount = kFrames;
        packed.paint = [](int, std::vector<uint8_t>& bgra) {
            for (int y = 0; y < kEyeHeight; ++y) {
                for (int x = 0; x < 2 * kEyeWidth; ++x) {
                    // Four bytes per pixel in the order blue, green, red, alpha, with rows of 128
                    // pixels. For x = 64, y = 1 the offset is (128 + 64) * 4 = 768, the first blue
                    // pixel of the second row.
                    uint8_t* pixel = &bgra[size_t(y * 2 * kEyeWidth + x) * 4];
                    const bool left = x < kEyeWidth;
                    pixel[0] = left ? 0 : 255;
                    pixel[1] = 0;
                    pixel[2] = left ? 255 : 0;
                    pixel[3] = 255;
                }
            }
        };
        s_packedError = test::makeRawVideoMovie(s_sources->file("hsbs.mov"), packed);
    }
    static void TearDownTestSuite() {
        delete s_sources;
        s_sources = nullptr;
    }
    // Stops a test before its body, so a source that could not be made shows up as that and not as
    // a failed conversion.
    void SetUp() override {
        ASSERT_EQ(s_twoViewError, "");
        ASSERT_EQ(s_packedError, "");
    }

    TranscodingConversion conversion() {
        // The text from the callback is what the table test later finds in the movie as
        // com.apple.quicktime.make.
        return TranscodingConversion(ConversionServices::shared(), QString::fromStdString(m_output.path().string()),
                                     [] { return QStringLiteral("LumoMaker"); });
    }

    static std::unique_ptr<VideoInfoModel> source(bool twoView) {
        const Video3DFormat format = twoView ? Video3DFormat::mvhevc : Video3DFormat::hsbs;
        // A two-view movie is described by the size of one eye, 64 by 64, and a packed one by the
        // whole frame, 128 by 64. Output sizes are worked out from this value.
        const QSizeF size = twoView ? QSizeF(kEyeWidth, kEyeHeight) : QSizeF(2 * kEyeWidth, kEyeHeight);
        // Both sources carry the class fps_30 although they run at 25 and 29.97 fps. The table
        // test expects the output to keep the real timing.
        auto model = std::make_unique<VideoInfoModel>(
            QUuid::createUuid(), MediaSource::fileApp, std::nullopt, format, ProjectionType::flat, 4.0 / 3.0,
            ResolutionType::res_original, size, VideoFPSType::fps_30, twoView ? 25.0f : 29.97f, 2'000'000.0f,
            VideoBitrateType::best, VideoCodec::h265, 0.2, QString(), VideoFileType::MOV, false, std::nullopt,
            std::nullopt, false);
        model->setAvAsset(Asset::assetWithPath(s_sources->file(twoView ? "twoview.mov" : "hsbs.mov")));
        return model;
    }

    static std::unique_ptr<VideoInfoModel> target(Video3DFormat format, VideoCodec codec, VideoFileType type,
                                                  bool swap) {
        // Size and frame rate are left at zero: the output takes them from the source, so a
        // conversion must not refuse a target for lacking them.
        auto model = std::make_unique<VideoInfoModel>(
            QUuid::createUuid(), MediaSource::photoLibrary, std::nullopt, format, ProjectionType::flat, 16.0 / 9.0,
            ResolutionType::res_original, QSizeF(0, 0), VideoFPSType::fps_30, 0.0f, 19'000'000.0f,
            VideoBitrateType::best, codec, 0.0, QString(), type, false, std::nullopt, std::nullopt, swap);
        return model;
    }

    static test::TemporaryDirectory* s_sources;
    static std::string s_twoViewError;
    static std::string s_packedError;
    test::TemporaryDirectory m_output;
};

// Static data shared by the tests of a suite; SetUpTestSuite fills it before the first test runs.
test::TemporaryDirectory* VideoConversionEngineTest::s_sources = nullptr;
std::string VideoConversionEngineTest::s_twoViewError;
std::string VideoConversionEngineTest::s_packedError;

// One conversion and what must be read back. For a two-view output, width and height are those of
// a single view. The stamped field says whether the video stream must be marked as side by side.
struct MovieCase {
    const char* name;
    bool twoViewSource;
    Video3DFormat output;
    VideoCodec codec;
    VideoFileType fileType;
    bool swap;
    const char* fileName;
    int width;
    int height;
    const char* codecName;
    bool stamped;
};
void PrintTo(const MovieCase& c, std::ostream* os) { *os << c.name; }


// A half side-by-side eye is stretched back to the full width in two views.
class ConvertedMovies : public VideoConversionEngineTest, public ::testing::WithParamInterface<MovieCase> {};

// Blue over red at a point of the first decoded picture of `view`.
bool isBlue(const test::DecodedFrame& frame, int x, int y) {
    // The thresholds leave room for colour conversion and lossy coding. A mixed pixel with blue
    // and red both near 128 counts as neither blue nor red, so a blurred seam cannot pass for an
    // eye.
    const uint8_t* pixel = &frame.bgra[size_t(y * frame.width + x) * 4];
    return pixel[0] > 160 && pixel[2] < 96;
}
bool isRed(const test::DecodedFrame& frame, int x, int y) {
    const uint8_t* pixel = &frame.bgra[size_t(y * frame.width + x) * 4];
    return pixel[2] > 160 && pixel[0] < 96;
}

TEST_P(ConvertedMovies, DecodeBackAsAsked) {
    const MovieCase& c = GetParam();
    TranscodingConversion entry = conversion();
    auto input = source(c.twoViewSource);
    auto output = target(c.output, c.codec, c.fileType, c.swap);
    const ConversionOutcome outcome = waitForConversion(entry.transcodingVideo(*input, *output, "20240101093000_0"));
    // The text after << is evaluated on failure alone, when the outcome does hold an Error;
    // otherwise std::get<Error> would throw.
    ASSERT_TRUE(std::holds_alternative<std::optional<QUrl>>(outcome)) << std::get<Error>(outcome).description;
    const std::optional<QUrl> url = std::get<std::optional<QUrl>>(outcome);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->fileName(), QString::fromLatin1(c.fileName));
    const std::string path = url->toLocalFile().toStdString();

    const test::MovieProbe probe = test::probeMovie(path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    const test::StreamProbe* video = probe.firstStream("video");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codecName, c.codecName);
    EXPECT_EQ(video->width, c.width);
    EXPECT_EQ(video->height, c.height);
    EXPECT_EQ(video->frameCount, kFrames);
    const double frameSeconds = c.twoViewSource ? 1.0 / 25 : 1001.0 / 30000;
    // Half a frame of tolerance is tight enough to notice a wrong rate. Five frames at 25 fps span
    // 0.2 s with a tolerance of 0.02 s, while at 30 fps they would span about 0.167 s and fail.
    EXPECT_NEAR(video->packetSpanSeconds(), kFrames * frameSeconds, 0.5 * frameSeconds);
    EXPECT_EQ(video->stereo.has_value() && video->stereo->type == "side by side", c.stamped);
    // The tone was put into the two-view source, so sound is checked for that one.
    if (c.twoViewSource) {
        const test::StreamProbe* audio = probe.firstStream("audio");
        ASSERT_TRUE(audio);
        EXPECT_EQ(audio->codecName, "aac");
        EXPECT_EQ(audio->channels, 2);
        EXPECT_EQ(audio->sampleRate, 44100);
        const auto make = probe.metadata.find("com.apple.quicktime.make");
        ASSERT_NE(make, probe.metadata.end());
        EXPECT_EQ(make->second, "LumoMaker");
    }

    // Just the packed source has a known colour for each eye, so eye order is checked for it
    // alone.
    if (!c.twoViewSource) {
        // Red was the left eye: it stays left unless the eyes were swapped.
        const auto views = test::decodeAllViews(path);
        ASSERT_FALSE(views.empty());
        if (c.output == Video3DFormat::mvhevc) {
            ASSERT_EQ(views.size(), 2u);
            // The views are keyed in order: the first key is taken as the left eye and the next
            // one as the right.
            const test::DecodedFrame& left = views.at(views.begin()->first).front();
            const test::DecodedFrame& right = views.at(std::next(views.begin())->first).front();
            EXPECT_EQ(isRed(left, left.width / 2, left.height / 2), !c.swap);
            EXPECT_EQ(isBlue(right, right.width / 2, right.height / 2), !c.swap);
        } else {
            const test::DecodedFrame& frame = views.begin()->second.front();
            // The points lie in the middle of each half, x = 32 and x = 96 in a frame 128 wide,
            // far from the seam at 64 where the colours may blend.
            EXPECT_EQ(isRed(frame, frame.width / 4, frame.height / 2), !c.swap);
            EXPECT_EQ(isBlue(frame, 3 * frame.width / 4, frame.height / 2), !c.swap);
        }
    }
}

// From 64 by 64 eyes, half side-by-side squeezes both into 64 by 64, full side-by-side gives 128
// by 64 and full over-under 64 by 128. A packed source of 128 by 64 holds eyes 64 wide, and each
// becomes a view of 128 by 64. Over-under and two-view outputs expect no side-by-side mark.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertedMovies,
    ::testing::Values(
        MovieCase{"TwoViewToHalfSideBySide", true, Video3DFormat::hsbs, VideoCodec::h265, VideoFileType::MOV, false,
                  "20240101093000_0_HSBS.MOV", kEyeWidth, kEyeHeight, "hevc", true},
        MovieCase{"TwoViewToFullSideBySideSwapped", true, Video3DFormat::fsbs, VideoCodec::h264, VideoFileType::MOV,
                  true, "20240101093000_0_FSBS.MOV", 2 * kEyeWidth, kEyeHeight, "h264", true},
        MovieCase{"TwoViewToFullOverUnderMp4", true, Video3DFormat::fou, VideoCodec::h264, VideoFileType::MP4, false,
                  "20240101093000_0_FOU.MP4", kEyeWidth, 2 * kEyeHeight, "h264", false},
        MovieCase{"PackedToTwoView", false, Video3DFormat::mvhevc, VideoCodec::h265, VideoFileType::MOV, false,
                  "20240101093000_0_MVHEVC.MOV", 2 * kEyeWidth, kEyeHeight, "hevc", false},
        MovieCase{"PackedToTwoViewSwapped", false, Video3DFormat::mvhevc, VideoCodec::h265, VideoFileType::MOV, true,
                  "20240101093000_0_MVHEVC.MOV", 2 * kEyeWidth, kEyeHeight, "hevc", false},
        MovieCase{"PackedToItselfSwapped", false, Video3DFormat::hsbs, VideoCodec::h264, VideoFileType::MOV, true,
                  "20240101093000_0_HSBS.MOV", 2 * kEyeWidth, kEyeHeight, "h264", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoConversionEngineTest, CancelGivesTheEngineErrorAndNoFile) {
    TranscodingConversion entry = conversion();
    auto input = source(true);
    auto output = target(Video3DFormat::fsbs, VideoCodec::h264, VideoFileType::MOV, false);
    // Cancelling from the progress callback as well covers a conversion that is already reporting.
    // The callback holds a reference to entry, which must live until the wait is over.
    QFuture<std::optional<QUrl>> future = entry.transcodingVideo(*input, *output, "t", [&](float) {
        entry.cancelConversion();
    });
    entry.cancelConversion();
    const ConversionOutcome outcome = waitForConversion(future);
    ASSERT_TRUE(std::holds_alternative<Error>(outcome));
    // The error keeps the engine's own domain and code, so a caller can tell a cancel from a
    // refusal by TranscodingError.
    EXPECT_EQ(std::get<Error>(outcome).domain, kSpatialEngineErrorDomain);
    EXPECT_EQ(std::get<Error>(outcome).code, int64_t(SpatialEngineErrorCode::cancelled));
    EXPECT_TRUE(test::filesIn(m_output.path().string()).isEmpty());
}

}  // namespace
}  // namespace lumo
