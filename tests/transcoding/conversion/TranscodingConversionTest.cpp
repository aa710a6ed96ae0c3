/*
 * Drives TranscodingConversion against a scripted engine, so the rules around a conversion can be
 * checked without encoding a movie. A test builds input and output models, starts a conversion on
 * the services of the fixture's engine and waits for the outcome, which holds either an optional
 * URL or an Error. It then looks at that outcome, at the engine's call counts or at the files left
 * in a temporary directory. The engine reports from threads of its own, so its script must be set
 * before the conversion starts. Two tables list requests that must be refused without an engine
 * call.
 */
#include "transcoding/conversion/ConversionTestSupport.h"
#include "conversion/TranscodingConversion.h"
#include "support/TemporaryDirectory.h"
#include <gtest/gtest.h>
#include <QFile>
#include <QThread>
#include <atomic>
#include <limits>
#include <thread>

namespace lumo {
namespace {

using test::ConversionOutcome;
using test::waitForConversion;

// Gives a model that passes the conversion's checks when the formats fit: 64 by 48 at 1,000,000
// bits per second. It has no asset; inputWithAsset adds one.
std::unique_ptr<VideoInfoModel> videoModel(Video3DFormat format) {
    auto model = std::make_unique<VideoInfoModel>(QUuid::createUuid(), MediaSource::fileApp, std::nullopt, format,
                                                  ProjectionType::flat, 16.0 / 9.0, ResolutionType::res_original,
                                                  QSizeF(64, 48), VideoFPSType::fps_30, 30.0f, 1'000'000.0f,
                                                  VideoBitrateType::best, VideoCodec::h264, 1.0, QString(),
                                                  VideoFileType::MOV, false, std::nullopt, std::nullopt, false);
    return model;
}

// An engine that reports from its own thread as the real one does: the
// given fractions, then either an error or the file and 1.0.
struct ScriptedEngine {
    // The engine thread reads fractions, error and writesFile without a lock, so a test sets them
    // before it starts a conversion.
    std::vector<double> fractions;
    std::optional<Error> error;
    // When false, the engine still reports 1.0 but leaves nothing at the setting's path.
    bool writesFile = true;
    // Counted on the thread that calls the service and read by the test, hence atomic.
    std::atomic<int> videoCalls{0};
    std::atomic<int> imageCalls{0};
    std::vector<std::thread> threads;

    // The threads use this object's members, so they must end before the members go. Destroying a
    // std::thread that is still joinable would also terminate the process.
    ~ScriptedEngine() {
        for (std::thread& thread : threads)
            thread.join();
    }

    // The returned functions hold a bare pointer to this engine, so it must stay in place and
    // outlive each conversion that uses them.
    ConversionServices services() {
        ConversionServices services;
        services.convertVideo = [this](AssetRef, std::shared_ptr<VideoSetting> setting,
                                       LumoSpatialEngine::ConversionHandler handler) {
            ++videoCalls;
            // The setting and the handler are captured by value, which keeps both alive until the
            // thread ends, even when the caller has already let go of them.
            threads.emplace_back([this, setting, handler] {
                for (double fraction : fractions)
                    handler(std::nullopt, fraction);
                // The file is written in the error case too, so a test can tell that the
                // conversion removed it. It is closed before the outcome is reported, so its
                // content is on disk by then.
                QFile file(QString::fromStdString(setting->path));
                if (writesFile && file.open(QIODevice::WriteOnly))
                    file.write("movie");
                file.close();
                if (error)
                    handler(error, 0);
                else
                    handler(std::nullopt, 1.0);
                handler(std::nullopt, 1.0);  // nothing counts after the outcome
            });
        };
        services.cancelConvert = [] {};
        // Unlike the video service, this one completes on the caller's thread before it returns,
        // and it writes no file.
        services.convertImage = [this](std::shared_ptr<ImageSetting>, LumoSpatialEngine::ErrorCompletion completion) {
            ++imageCalls;
            completion(std::nullopt);
        };
        return services;
    }
};

class TranscodingConversionTest : public ::testing::Test {
protected:
    // Declared before the engine, so it is destroyed after it: the engine's threads are joined
    // while the directory they write to still exists.
    test::TemporaryDirectory m_directory;
    ScriptedEngine m_engine;

    TranscodingConversion conversion() {
        return TranscodingConversion(m_engine.services(), QString::fromStdString(m_directory.path().string()),
                                     [] { return QStringLiteral("Lumo"); });
    }
    // The path names a movie that is never created. The scripted engine ignores the asset it is
    // given, and the directory stays empty for the tests that count files.
    std::unique_ptr<VideoInfoModel> inputWithAsset(Video3DFormat format) {
        auto input = videoModel(format);
        input->setAvAsset(Asset::assetWithPath(m_directory.file("source.mov")));
        return input;
    }
};

TEST_F(TranscodingConversionTest, ProgressInOrderOnTheGuiThreadThenOneOutcome) {
    m_engine.fractions = {0.1, 0.25, 0.5, 0.75};
    TranscodingConversion entry = conversion();
    auto input = inputWithAsset(Video3DFormat::mvhevc);
    auto output = videoModel(Video3DFormat::hsbs);
    std::vector<float> seen;
    bool offGuiThread = false;
    bool afterOutcome = false;
    QFuture<std::optional<QUrl>> future = entry.transcodingVideo(*input, *output, "t", [&](float fraction) {
        // Collected with |= so that one call on a wrong thread is remembered even if later calls
        // come on the right one.
        offGuiThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
        seen.push_back(fraction);
    });
    // Bound to the application object, so the continuation runs on the GUI thread, possibly later
    // than the wait below returns.
    future.then(QCoreApplication::instance(), [&](std::optional<QUrl>) { afterOutcome = true; });
    const ConversionOutcome outcome = waitForConversion(future);
    ASSERT_TRUE(std::holds_alternative<std::optional<QUrl>>(outcome));
    const std::optional<QUrl> url = std::get<std::optional<QUrl>>(outcome);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->fileName(), "t_HSBS.MOV");
    EXPECT_TRUE(QFile::exists(url->toLocalFile()));
    // The engine sends 1.0 twice, as its outcome and once more after it, yet 1.0 must appear a
    // single time.
    EXPECT_EQ(seen, (std::vector<float>{0.1f, 0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_FALSE(offGuiThread);
    // Runs the continuation if it is still queued in the event loop.
    QCoreApplication::processEvents();
    EXPECT_TRUE(afterOutcome);
    EXPECT_EQ(m_engine.videoCalls, 1);
}

// The engine writes its file before it reports the error, so an empty directory shows that the
// partial output was deleted. The domain and code must arrive unchanged, and the 1.0 sent after
// the error must not reach the progress callback.
TEST_F(TranscodingConversionTest, EngineErrorAfterProgressIsThrownAndTheFileRemoved) {
    m_engine.fractions = {0.2, 0.4};
    m_engine.error = Error{ErrorKind::Codec, "com.LumoSpatialEngine.error", 979, "writer failed"};
    TranscodingConversion entry = conversion();
    auto input = inputWithAsset(Video3DFormat::mvhevc);
    auto output = videoModel(Video3DFormat::fsbs);
    std::vector<float> seen;
    const ConversionOutcome outcome =
        waitForConversion(entry.transcodingVideo(*input, *output, "t", [&](float f) { seen.push_back(f); }));
    ASSERT_TRUE(std::holds_alternative<Error>(outcome));
    EXPECT_EQ(std::get<Error>(outcome).domain, "com.LumoSpatialEngine.error");
    EXPECT_EQ(std::get<Error>(outcome).code, 979);
    EXPECT_EQ(seen, (std::vector<float>{0.2f, 0.4f}));
    EXPECT_TRUE(test::filesIn(m_directory.path().string()).isEmpty());
}

// A report of success is not enough: the conversion has to find the output file, or it ends with
// its own kOutputMissing error.
TEST_F(TranscodingConversionTest, SuccessWithoutAFileIsAnError) {
    m_engine.writesFile = false;
    TranscodingConversion entry = conversion();
    auto input = inputWithAsset(Video3DFormat::mvhevc);
    auto output = videoModel(Video3DFormat::fsbs);
    const ConversionOutcome outcome = waitForConversion(entry.transcodingVideo(*input, *output, "t"));
    ASSERT_TRUE(std::holds_alternative<Error>(outcome));
    EXPECT_EQ(std::get<Error>(outcome).code, TranscodingError::kOutputMissing);
    EXPECT_TRUE(test::filesIn(m_directory.path().string()).isEmpty());
}

TEST_F(TranscodingConversionTest, OneTitleTwiceGivesTwoFiles) {
    TranscodingConversion entry = conversion();
    auto input = inputWithAsset(Video3DFormat::mvhevc);
    auto output = videoModel(Video3DFormat::hou);
    output->setVideoFileType(VideoFileType::MP4);
    // The first conversion is waited for, so its file exists when the second one starts. The
    // second must then pick a free name, with -2 placed before the extension, and not overwrite
    // the first.
    const ConversionOutcome first = waitForConversion(entry.transcodingVideo(*input, *output, "20240101093000_0"));
    const ConversionOutcome second = waitForConversion(entry.transcodingVideo(*input, *output, "20240101093000_0"));
    ASSERT_TRUE(std::holds_alternative<std::optional<QUrl>>(first));
    ASSERT_TRUE(std::holds_alternative<std::optional<QUrl>>(second));
    EXPECT_EQ(std::get<0>(first)->fileName(), "20240101093000_0_HOU.MP4");
    EXPECT_EQ(std::get<0>(second)->fileName(), "20240101093000_0_HOU-2.MP4");
    EXPECT_EQ(test::filesIn(m_directory.path().string()).size(), 2);
}

// An input without an asset is a third kind of result: no error, but an empty optional in place of
// the URL. Callers must therefore test the optional even when the outcome is not an Error.
TEST_F(TranscodingConversionTest, NoAssetGivesNoUrlAndCallsNothing) {
    TranscodingConversion entry = conversion();
    auto input = videoModel(Video3DFormat::mvhevc);
    auto output = videoModel(Video3DFormat::hsbs);
    bool progressed = false;
    const ConversionOutcome outcome =
        waitForConversion(entry.transcodingVideo(*input, *output, "t", [&](float) { progressed = true; }));
    ASSERT_TRUE(std::holds_alternative<std::optional<QUrl>>(outcome));
    EXPECT_FALSE(std::get<0>(outcome));
    EXPECT_FALSE(progressed);
    EXPECT_EQ(m_engine.videoCalls, 0);
    EXPECT_TRUE(test::filesIn(m_directory.path().string()).isEmpty());
}

TEST_F(TranscodingConversionTest, LargeOutputsTurnTheOutputModelToHevc) {
    TranscodingConversion entry = conversion();
    auto input = inputWithAsset(Video3DFormat::mvhevc);
    // Full side-by-side doubles the width, 2 * 3840 = 7680, which is beyond what the plan allows
    // for H.264. The change has to show in the caller's own output model, not just in the engine's
    // setting.
    input->setResolutionDetail(QSizeF(3840, 2160));
    auto output = videoModel(Video3DFormat::fsbs);
    output->setCodec(VideoCodec::h264);
    ASSERT_TRUE(std::holds_alternative<std::optional<QUrl>>(waitForConversion(entry.transcodingVideo(*input, *output, "t"))));
    EXPECT_EQ(output->codec(), VideoCodec::h265);
}

struct RefusedVideo {
    const char* name;
    Video3DFormat input;
    Video3DFormat output;
    float bitrate;
    QSizeF size;
};
// GoogleTest finds this through the argument's namespace, so it must stay beside the struct.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const RefusedVideo& c, std::ostream* os) { *os << c.name; }


// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class RefusedVideoConversions : public TranscodingConversionTest,
                                public ::testing::WithParamInterface<RefusedVideo> {};

TEST_P(RefusedVideoConversions, ErrorNoEngineCallNoFile) {
    const RefusedVideo& c = GetParam();
    TranscodingConversion entry = conversion();
    auto input = inputWithAsset(c.input);
    input->setBitrate(c.bitrate);
    input->setResolutionDetail(c.size);
    auto output = videoModel(c.output);
    const ConversionOutcome outcome = waitForConversion(entry.transcodingVideo(*input, *output, "t"));
    ASSERT_TRUE(std::holds_alternative<Error>(outcome));
    // The rows fail for different reasons, so just the shared domain is compared here and not the
    // code.
    EXPECT_EQ(std::get<Error>(outcome).domain, TranscodingError::kDomain);
    EXPECT_EQ(m_engine.videoCalls, 0);
    EXPECT_TRUE(test::filesIn(m_directory.path().string()).isEmpty());
}

// Each row breaks one thing and keeps the rest valid. A width of 0 must be enough to refuse the
// size, and NaN needs care because a test such as bitrate <= 0 is false for it. The row names
// become test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedVideoConversions,
    ::testing::Values(RefusedVideo{"PackedToOtherPacked", Video3DFormat::hsbs, Video3DFormat::hou, 1e6f, QSizeF(64, 48)},
                      RefusedVideo{"MonoMovie", Video3DFormat::mono, Video3DFormat::mvhevc, 1e6f, QSizeF(64, 48)},
                      RefusedVideo{"ZeroSize", Video3DFormat::mvhevc, Video3DFormat::hsbs, 1e6f, QSizeF(0, 48)},
                      RefusedVideo{"NaNBitrate", Video3DFormat::mvhevc, Video3DFormat::hsbs, std::numeric_limits<float>::quiet_NaN(), QSizeF(64, 48)}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedImage {
    const char* name;
    Image3DFormat input;
    Image3DFormat output;
};
void PrintTo(const RefusedImage& c, std::ostream* os) { *os << c.name; }


class RefusedImageConversions : public TranscodingConversionTest,
                                public ::testing::WithParamInterface<RefusedImage> {};

// The source picture is never created, and the expected code is the one for unsupported formats,
// so the refusal must come from the pair of formats and not from reading the file.
TEST_P(RefusedImageConversions, ErrorNoEngineCallNoFile) {
    TranscodingConversion entry = conversion();
    ImageInfoModel input(GetParam().input, ImageCompressFormat::jpg);
    input.setFileURL(QUrl::fromLocalFile(QString::fromStdString(m_directory.file("source.jpg"))));
    ImageInfoModel output(GetParam().output, ImageCompressFormat::jpg);
    const ConversionOutcome outcome = waitForConversion(entry.transcodingImage(input, output, false, "t"));
    ASSERT_TRUE(std::holds_alternative<Error>(outcome));
    EXPECT_EQ(std::get<Error>(outcome).code, TranscodingError::kUnsupportedCombination);
    EXPECT_EQ(m_engine.imageCalls, 0);
    EXPECT_TRUE(test::filesIn(m_directory.path().string()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedImageConversions,
    ::testing::Values(RefusedImage{"StereoToMono", Image3DFormat::SpatialPhoto, Image3DFormat::mono},
                      RefusedImage{"PackedToOtherPacked", Image3DFormat::hsbs, Image3DFormat::fou}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumo
