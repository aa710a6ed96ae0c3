/*
 * Checks the models that VideoInfoExtractor builds from real movies, which FFmpeg paints or the
 * engine records when a test first asks for them. Fixtures is one object for the whole process and
 * keeps those movies by name in a temporary folder, so several tests read the same file. The
 * helper describe sends a path through the extraction and returns its one model, while
 * describeUnreadable expects a refusal and then runs the analysis directly to see what it had
 * filled in. The library tests put the same movies in a library made anew for each test and follow
 * extractions or ResourceLoader streams to their last update. Where console output is captured,
 * the movies are made first, so that making them adds nothing to it.
 */
#include "library/VideoInfoExtractor.h"

#include "facade/LumoSpatialEngine.h"
#include "facade/VideoSetting.h"
#include "library/ResourceLoader.h"
#include "movie/TwoViewProbe.h"
#include "photos/PhotoLibrary.h"
#include "support/LibraryMediaFixtures.h"
#include "support/RawVideoMovies.h"
#include "support/library/SharedTestLibrary.h"
#include "support/StereoSourceMovies.h"
#include "support/SyntheticStereoCamera.h"
#include "support/TemporaryDirectory.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <map>
#include <thread>

using namespace lumo;
using namespace std::chrono_literals;

namespace {

// A two-view movie recorded through the engine, as the camera does (with 'vexu').
std::string recordTwoViewMovie(const std::string& path, int width, int height, int frames) {
    LumoSpatialEngine& engine = LumoSpatialEngine::shared();
    auto setting = VideoSetting::initWithWidth(width, height, 30, kAudioFormatMPEG4AAC, 2, 44100.0f, 128000, path, 0,
                                               63500, 0, 0, kVideoCodecTypeHEVC, true, 0, "Lumo", "StereoShooter");
    test::SyntheticStereoCamera camera(width, height, 30);
    // The setting, which carries the output path and size, has to reach the engine before the
    // encode starts, and the finish request comes after the last pair.
    engine.prepareEncodeWithSetting(setting);
    engine.startEncode();
    for (int i = 0; i < frames; ++i) {
        auto [left, right] = camera.nextPair();
        engine.encodeStereoWithLeftBuffer(left, right, std::nullopt);
    }
    std::promise<std::optional<Error>> finished;
    engine.finishEncodeWithCompletionHandler([&](std::optional<Error> error) { finished.set_value(error); });
    auto future = finished.get_future();
    if (future.wait_for(60s) != std::future_status::ready)
        return "the recording never finished";
    const auto outcome = future.get();
    // An empty string means success. The makers passed to cached share this convention, and it
    // compares the result with "".
    return outcome ? outcome->description : std::string();
}

// The fixtures every test here reads, made once.
class Fixtures {
public:
    static Fixtures& shared() {
        // Built on the first call, so a run that needs no movie creates no folder.
        static Fixtures fixtures;  // its folder goes when the process ends
        return fixtures;
    }
    // A movie painted by FFmpeg from `options`, made on first use under `name`.
    std::string movie(const std::string& name, const test::RawVideoMovieOptions& options) {
        // The name alone is the key: a second call with the same name and other options gets the
        // first movie back. Tests that share "hsbs.mov" therefore all pass sized(1920, 1080).
        auto found = m_paths.find(name);
        if (found != m_paths.end())
            return found->second;
        const std::string path = m_directory.file(name);
        // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns a string. The path is remembered even after a failure, so the
        // error is reported once and the maker isn't run again.
        EXPECT_EQ(test::makeRawVideoMovie(path, options), "") << name;
        return m_paths.emplace(name, path).first->second;
    }
    std::string toolsTwoView() {
        return cached("tools-two-view.mov", [](const std::string& path) {
            test::SourceMovieOptions options;
            options.eyeWidth = 256;  // ratio 4: a packed movie of this shape would be full side-by-side
            options.eyeHeight = 64;
            options.frameCount = 2;
            options.toneOnsetSeconds = -1;
            return test::makeSourceMovie(path, test::StereoLayout::TwoView, options);
        });
    }
    std::string recordedTwoView() {
        // Square views give a ratio of 1.0, far from the 4.0 of the tools' movie, so the pair
        // shows that the ratio doesn't decide the format.
        return cached("recorded-two-view.mov",
                      [](const std::string& path) { return recordTwoViewMovie(path, 128, 128, 3); });
    }
    std::string soundOnly() {
        // The return type is spelled out because one branch returns a literal and the other a
        // std::string, which a lambda can't deduce together.
        return cached("sound-only.mov", [this](const std::string& path) -> std::string {
            const std::string wav = m_directory.file("tone.wav");
            if (!test::writeToneWav(wav, 0.2, 0.0, 44100))
                return "cannot write the tone";
            // Paths are in single quotes so that a space in the temporary folder's name doesn't
            // split them. FFmpeg's own output is discarded, so a failure is known by the exit
            // status and reported with the whole command.
            const std::string command = "'" + test::defaultFfmpegPath() + "' -y -loglevel error -i '" + wav +
                                        "' -c:a aac '" + path + "' >/dev/null 2>&1";
            return std::system(command.c_str()) == 0 ? std::string() : "ffmpeg failed: " + command;
        });
    }
    // Gives only a path and creates nothing: callers write the file themselves, or leave it out
    // when they need one that doesn't exist.
    std::string file(const std::string& name) const { return m_directory.file(name); }

private:
    // Make takes the path to write and returns an error text, empty on success. It runs once for
    // each name, since the path is stored whether or not it succeeded.
    template <typename Make>
    std::string cached(const std::string& name, Make make) {
        auto found = m_paths.find(name);
        if (found != m_paths.end())
            return found->second;
        const std::string path = m_directory.file(name);
        EXPECT_EQ(make(path), "") << name;
        return m_paths.emplace(name, path).first->second;
    }
    test::TemporaryDirectory m_directory;
    std::map<std::string, std::string> m_paths;
};

test::RawVideoMovieOptions sized(int width, int height) {
    test::RawVideoMovieOptions options;
    options.width = width;
    options.height = height;
    // One frame is enough for tests that look at size and layout, and it keeps the large movies
    // quick to encode.
    options.frameCount = 1;
    return options;
}

// Takes the file route by passing no identifiers. A wrong number of models is recorded as a
// failure without stopping the test, and an empty result comes back as null, so callers assert the
// pointer before using it.
std::shared_ptr<VideoInfoModel> describe(const std::string& path) {
    const auto extraction = VideoInfoExtractor::extractVideoInfos(
        QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(path))}, std::nullopt);
    EXPECT_EQ(extraction.models.size(), 1u);
    return extraction.models.empty() ? nullptr : extraction.models.front();
}

// A copy of the file's first half, named `name`, among the fixtures.
std::string firstHalf(const std::string& whole, const std::string& name) {
    const std::string half = Fixtures::shared().file(name);
    std::ifstream in(whole, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The stream is a temporary, closed at the end of the statement, so the half is fully on disk
    // before its path is returned. The division rounds down: 9 bytes leave 4.
    std::ofstream(half, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    return half;
}

// The model of a file the extraction lists as unreadable (and gives no model
// for): what the analysis made of it before giving up.
std::shared_ptr<VideoInfoModel> describeUnreadable(const std::string& path) {
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    const auto extraction = VideoInfoExtractor::extractVideoInfos(QList<QUrl>{url}, std::nullopt);
    EXPECT_TRUE(extraction.models.empty());
    EXPECT_EQ(extraction.unreadableFileURLs, QList<QUrl>{url});
    // Starts as true so that the check below proves the call itself cleared it. The file has now
    // been analysed twice, and a caller that captures stderr sees the output of both passes.
    bool readable = true;
    auto model = VideoInfoExtractor::makeVideoInfo(Asset::assetWithPath(path), url, std::nullopt, &readable);
    EXPECT_FALSE(readable);
    return model;
}

// The shape picks the layout: 3840x1080 is 3.56 and full side-by-side, 1920x1080 is 1.78 and half
// side-by-side, 1280x1440 is 0.89 and over-under. The resolution class goes by exact size here:
// 1920x1080 and 1280x720 have their own, and the other sizes in the table are expected as res_4K,
// even 128x64.
TEST(VideoInfoExtractorTest, LayoutAndResolutionClassFromTheDisplayedSize) {
    test::RawVideoMovieOptions portrait = sized(1920, 1080);
    // Stored as 1920x1080 but shown as 1080x1920. The ratio is then 0.5625 and the layout
    // over-under, where the stored size would have given half side-by-side.
    portrait.displayRotation = 90;
    const struct {
        const char* name;
        test::RawVideoMovieOptions options;
        double width;
        double height;
        Video3DFormat format;
        ResolutionType resolution;
    } cases[] = {
        {"fsbs.mov", sized(3840, 1080), 3840, 1080, Video3DFormat::fsbs, ResolutionType::res_4K},
        {"hsbs.mov", sized(1920, 1080), 1920, 1080, Video3DFormat::hsbs, ResolutionType::res_1080p},
        {"fou.mov", sized(1280, 1440), 1280, 1440, Video3DFormat::fou, ResolutionType::res_4K},
        {"portrait.mov", portrait, 1080, 1920, Video3DFormat::fou, ResolutionType::res_4K},
        {"720p.mov", sized(1280, 720), 1280, 720, Video3DFormat::hsbs, ResolutionType::res_720p},
        {"small.mov", sized(128, 64), 128, 64, Video3DFormat::hsbs, ResolutionType::res_4K},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = describe(Fixtures::shared().movie(c.name, c.options));
        // Ends the whole test and not just this case, since the lines below dereference the model.
        ASSERT_TRUE(model);
        EXPECT_EQ(model->resolutionDetail(), QSizeF(c.width, c.height));
        EXPECT_DOUBLE_EQ(model->ratio(), c.width / c.height);
        EXPECT_EQ(model->format(), c.format);
        EXPECT_EQ(model->resolutionType(), c.resolution);
        EXPECT_EQ(model->fileName(), std::optional<QString>(QString::fromUtf8(c.name)));
        EXPECT_EQ(model->mediaSource(), MediaSource::photoLibrary);
        EXPECT_EQ(model->codec(), VideoCodec::h264);
        EXPECT_FALSE(model->isHDR());
        EXPECT_GT(model->durationInSeconds(), 0);
        EXPECT_TRUE(model->avAsset());
    }
}

// The second view outranks the shape. By ratio alone, 4.0 would be taken for full side-by-side,
// yet both movies must come out as mvhevc.
TEST(VideoInfoExtractorTest, BothKindsOfTwoViewMovieAreMvhevcWhateverTheirRatio) {
    for (const std::string& path : {Fixtures::shared().toolsTwoView(), Fixtures::shared().recordedTwoView()}) {
        SCOPED_TRACE(path);
        auto model = describe(path);
        ASSERT_TRUE(model);
        EXPECT_EQ(model->format(), Video3DFormat::mvhevc);
        EXPECT_EQ(model->codec(), VideoCodec::h265);
    }
    // The recorder marks its movies with 'vexu'; the tools only with a second layer.
    EXPECT_TRUE(TwoViewProbe::hasViewExtensionBox(Fixtures::shared().recordedTwoView()));
    EXPECT_FALSE(TwoViewProbe::hasViewExtensionBox(Fixtures::shared().toolsTwoView()));
    auto tools = describe(Fixtures::shared().toolsTwoView());
    ASSERT_TRUE(tools);
    // The size is that of one eye, 256 by 64, and not of the two views side by side, which would
    // give 8.0.
    EXPECT_DOUBLE_EQ(tools->ratio(), 4.0);
}

// The fraction of a rate is dropped before it is matched: 29.97 becomes 29 and 23.976 becomes 23,
// which have no class of their own and fall to fps_60, as 25 does. Only rates from 24 or 30 up to
// the next whole number get those classes.
TEST(VideoInfoExtractorTest, FrameRateClasses) {
    const struct {
        const char* rate;
        float expected;
        VideoFPSType type;
    } cases[] = {
        {"24", 24.0f, VideoFPSType::fps_24},          {"25", 25.0f, VideoFPSType::fps_60},
        {"30000/1001", 29.97f, VideoFPSType::fps_60}, {"24000/1001", 23.976f, VideoFPSType::fps_60},
        {"30", 30.0f, VideoFPSType::fps_30},          {"60", 60.0f, VideoFPSType::fps_60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        test::RawVideoMovieOptions options;
        options.frameRate = c.rate;
        options.frameCount = 3;
        std::string name = std::string("rate-") + c.rate + ".mov";
        // A slash would make "rate-30000/1001.mov" a file inside a folder that doesn't exist, so
        // it becomes "rate-30000_1001.mov".
        std::replace(name.begin(), name.end(), '/', '_');
        auto model = describe(Fixtures::shared().movie(name, options));
        ASSERT_TRUE(model);
        // The tolerance covers the rounded expectations: 30000/1001 is 29.97003, which is 0.00003
        // away from 29.97.
        EXPECT_NEAR(model->fpsDetail(), c.expected, 0.001);
        EXPECT_EQ(model->fpsType(), c.type);
    }
}

// Calls the classifier directly with values a movie can't supply. 24.9 still counts as 24 and
// 30.99 as 30. NaN, infinity and 1e30 don't fit an int, and converting them to one is undefined in
// C++, so they must reach fps_60 without such a conversion.
TEST(VideoInfoExtractorTest, FrameRateClassOfRatesNoFileHolds) {
    const struct {
        float rate;
        VideoFPSType type;
    } cases[] = {
        {24.9f, VideoFPSType::fps_24}, {30.99f, VideoFPSType::fps_30}, {0.0f, VideoFPSType::fps_60},
        {-24.0f, VideoFPSType::fps_60}, {1e30f, VideoFPSType::fps_60},
        {std::numeric_limits<float>::quiet_NaN(), VideoFPSType::fps_60},
        {std::numeric_limits<float>::infinity(), VideoFPSType::fps_60},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VideoInfoExtractor::fpsTypeForRate(c.rate), c.type) << c.rate;
}

// The tag decides and not the stream inside: libx265 writes both the hvc1 and the hev1 movie, but
// only hvc1 is expected as h265. The hev1 tag is treated as unknown, which means h264 and a line
// on the console.
TEST(VideoInfoExtractorTest, CodecFromTheSampleEntryTag) {
    const struct {
        const char* tag;
        const char* encoder;
        VideoCodec codec;
        bool logged;
    } cases[] = {
        {"avc1", "libx264", VideoCodec::h264, false},
        {"hvc1", "libx265", VideoCodec::h265, false},
        {"hev1", "libx265", VideoCodec::h264, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        test::RawVideoMovieOptions options;
        options.encoder = c.encoder;
        options.tag = c.tag;
        const std::string path = Fixtures::shared().movie(std::string("tag-") + c.tag + ".mov", options);
        testing::internal::CaptureStderr();
        auto model = describe(path);
        // Taken before any assertion that can leave the test, because the capture stays on until
        // this call and a second one can't start while it is.
        const std::string console = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(model);
        EXPECT_EQ(model->codec(), c.codec);
        EXPECT_EQ(console.find("未知编码格式:") != std::string::npos, c.logged) << console;
        if (c.logged) {
            // 'hev1' as an unsigned integer.
            EXPECT_NE(console.find("1751479857"), std::string::npos) << console;
        }
    }
}

TEST(VideoInfoExtractorTest, PqTransferIsHdrAndTheBitrateIsTheTracksDataRate) {
    test::RawVideoMovieOptions options;
    // SMPTE 2084 is the PQ transfer curve. The parameters only label the stream with it, and that
    // label is what the HDR flag has to follow.
    options.outputOptions = {"-x264-params", "transfer=smpte2084:colorprim=bt2020:colormatrix=bt2020nc"};
    const std::string path = Fixtures::shared().movie("pq.mov", options);
    auto model = describe(path);
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->isHDR());
    const auto tracks = Asset::assetWithPath(path)->tracksWithMediaType(MediaType::Video);
    ASSERT_EQ(tracks.size(), 1u);
    // The track's rate is narrowed to float as the model's is, so the two can be compared exactly.
    // The check that follows rules out a match of two zeros.
    EXPECT_EQ(model->bitrate(), float(tracks[0].estimatedDataRate));
    EXPECT_GT(model->bitrate(), 0.0f);
}

// With no video track nothing replaces the model's starting values, so mvhevc and 1080p here say
// nothing about the file. Only the readable flag tells such a model from a real one. The file name
// and size don't depend on a track and are still filled in.
TEST(VideoInfoExtractorTest, AMovieWithoutVideoKeepsTheStartingValuesQuietly) {
    const std::string path = Fixtures::shared().soundOnly();
    testing::internal::CaptureStderr();
    auto model = describeUnreadable(path);
    const std::string console = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(model);
    EXPECT_EQ(console, "");
    EXPECT_EQ(model->format(), Video3DFormat::mvhevc);
    EXPECT_EQ(model->resolutionType(), ResolutionType::res_1080p);
    EXPECT_EQ(model->bitrate(), 19000000.0f);
    EXPECT_DOUBLE_EQ(model->ratio(), 16.0 / 9.0);
    EXPECT_EQ(model->fileName(), std::optional<QString>(QStringLiteral("sound-only.mov")));
    EXPECT_FALSE(model->fileSizeDisplayString().isEmpty());
}

TEST(VideoInfoExtractorTest, ATruncatedFileGivesAPartialModelAndOneConsoleLine) {
    const std::string whole = Fixtures::shared().movie("to-truncate.mov", sized(256, 128));
    const std::string truncated = firstHalf(whole, "truncated.mov");
    testing::internal::CaptureStderr();
    auto model = describeUnreadable(truncated);
    const std::string console = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(model);
    EXPECT_NE(console.find("⚠️解析视频信息失败："), std::string::npos) << console;
    // Unlike the movie with only sound, which keeps its starting size class and ratio, a file cut
    // in half must show a size of zero.
    EXPECT_EQ(model->resolutionDetail(), QSizeF(0, 0));
    EXPECT_EQ(model->fileName(), std::optional<QString>(QStringLiteral("truncated.mov")));
}

TEST(VideoInfoExtractorTest, ModelsMadeOffTheMainThreadBelongToIt) {
    int argc = 1;
    char name[] = "media_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    const std::string path = Fixtures::shared().movie("hsbs.mov", sized(1920, 1080));
    std::shared_ptr<VideoInfoModel> model;
    // Joined at once, so the worker and the main thread never use the model or the fixtures at the
    // same time.
    std::thread([&] { model = describe(path); }).join();
    ASSERT_TRUE(model);
    // A QObject belongs to the thread that creates it, and that worker has already ended. The
    // model must have been moved to the application's thread, or no event loop would be left to
    // serve it.
    EXPECT_EQ(model->thread(), application.thread());
    bool destroyed = false;
    QObject::connect(model.get(), &QObject::destroyed, [&] { destroyed = true; });
    // Let go of on another thread: deleted by the main thread's loop, not there.
    std::thread([&] { model.reset(); }).join();
    EXPECT_FALSE(destroyed);
    // No event loop runs in this test, so the pending deletion has to be delivered by hand.
    // Deferred deletes are named explicitly because a plain call to send posted events may leave
    // them waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(destroyed);
}

// An address that isn't a local file must be listed as unreadable, the same as a bad file. This
// one points back at the machine itself, so even an attempt to open it would not reach the
// network.
TEST(VideoInfoExtractorTest, AnAddressIsNeverFetched) {
    testing::internal::CaptureStderr();
    const auto extraction = VideoInfoExtractor::extractVideoInfos(
        QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:9/clip.mov"))}, std::nullopt);
    // The text is dropped, but the call is still needed to end the capture.
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(extraction.models.empty());
    EXPECT_EQ(extraction.unreadableFileURLs, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:9/clip.mov"))});
}

// Files give models only for movies with a video track; the rest are listed
// as unreadable, in the order given, with nothing invented about them.
TEST(VideoInfoExtractorTest, FilesWithoutAReadableMovieGiveNoModelAndAreListed) {
    const std::string whole = Fixtures::shared().movie("to-cut.mov", sized(256, 128));
    const std::string cut = firstHalf(whole, "cut.MOV");
    const std::string text = Fixtures::shared().file("notes.mov");
    std::ofstream(text) << "not a movie";
    auto url = [](const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); };
    // This is both the expected list and the source of the input. The good movie goes in between
    // the second and third entries below, so the comparison shows that taking it out leaves the
    // order of the others unchanged.
    const QList<QUrl> unreadable{url(cut), url(Fixtures::shared().soundOnly()), url(text),
                                 url(Fixtures::shared().file("absent.mov"))};

    testing::internal::CaptureStderr();
    const auto extraction =
        VideoInfoExtractor::extractVideoInfos(QList<QUrl>{unreadable[0], unreadable[1], url(whole), unreadable[2],
                                                          unreadable[3]},
                                              std::nullopt);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(extraction.models.size(), 1u);
    EXPECT_EQ(extraction.models[0]->fileURL(), url(whole));
    EXPECT_EQ(extraction.models[0]->resolutionDetail(), QSizeF(256, 128));
    EXPECT_EQ(extraction.unreadableFileURLs, unreadable);
}

// A library in a temporary folder, made the process's library for one test.
class LibraryVideoInfoExtractorTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a library
    // that failed to open.
    void SetUp() override { ASSERT_EQ(m_shared.error(), ""); }
    void TearDown() override {
        // Loads must have ended before the library member is destroyed, which happens right after
        // this. The chunk size is shared by the whole process, so it is put back to 1 MiB for the
        // tests that follow.
        ResourceLoader::waitUntilIdle();
        ResourceLoader::setDownloadChunkSize(1024 * 1024);
    }
    std::string add(const std::string& source, int64_t creationDateMs, bool notLocal = false) {
        return m_shared.add(AssetResourceType::video, source, creationDateMs, notLocal);
    }
    // Asks the library again on each call, so a record fetched after a download shows the new
    // state, while one kept from before doesn't.
    PhotoAssetRecord record(const std::string& identifier) { return m_shared.record(identifier); }

    test::SharedTestLibrary m_shared;
};

// The two sources have different layouts, so the format shows which one was used. A model has a
// phAsset only when it came from the library and a fileURL only when it came from a file. An empty
// list of URLs counts as no list.
TEST_F(LibraryVideoInfoExtractorTest, UrlsWinOverIdentifiersAndAnEmptyListFallsBack) {
    const std::string a = add(Fixtures::shared().movie("hsbs.mov", sized(1920, 1080)), 1000);
    const QList<QUrl> urls{QUrl::fromLocalFile(QString::fromStdString(Fixtures::shared().movie("fou.mov", sized(1280, 1440))))};
    auto both = VideoInfoExtractor::extractVideoInfos(urls, QStringList{QString::fromStdString(a)});
    ASSERT_EQ(both.models.size(), 1u);
    EXPECT_EQ(both.models[0]->format(), Video3DFormat::fou);
    EXPECT_FALSE(both.models[0]->phAsset().has_value());

    auto fallback = VideoInfoExtractor::extractVideoInfos(QList<QUrl>{}, QStringList{QString::fromStdString(a)});
    ASSERT_EQ(fallback.models.size(), 1u);
    EXPECT_EQ(fallback.models[0]->format(), Video3DFormat::hsbs);
    EXPECT_TRUE(fallback.models[0]->phAsset().has_value());
    EXPECT_FALSE(fallback.models[0]->fileURL().has_value());

    EXPECT_TRUE(VideoInfoExtractor::extractVideoInfos(std::nullopt, std::nullopt).models.empty());
}

TEST_F(LibraryVideoInfoExtractorTest, NewestFirstUnknownIdentifiersSkippedAndProgressPerItem) {
    const std::string older = add(Fixtures::shared().movie("fsbs.mov", sized(3840, 1080)), 1000);
    const std::string newer = add(Fixtures::shared().movie("fou.mov", sized(1280, 1440)), 2000);
    std::vector<std::tuple<int, int, double, bool>> reports;
    testing::internal::CaptureStderr();
    // The identifiers are given oldest first with an unknown one between them. The result is
    // ordered by creation date, so the movie dated 2000 comes first.
    auto extraction = VideoInfoExtractor::extractVideoInfos(
        std::nullopt, QStringList{QString::fromStdString(older), QStringLiteral("no-such-asset"), QString::fromStdString(newer)},
        [&](int position, int count, double progress, bool failed) { reports.emplace_back(position, count, progress, failed); });
    const std::string console = testing::internal::GetCapturedStderr();
    ASSERT_EQ(extraction.models.size(), 2u);
    EXPECT_EQ(extraction.models[0]->format(), Video3DFormat::fou);
    EXPECT_EQ(extraction.models[1]->format(), Video3DFormat::fsbs);
    // An identifier the library doesn't know is passed over and not counted as a failure. It also
    // doesn't count in the total, which is 2 in the reports for three identifiers.
    EXPECT_TRUE(extraction.failedLocalIdentifiers.isEmpty());
    // Library items are named by their original file name and sized in the
    // unit their size calls for (these small movies: kilobytes, never "0 MB").
    EXPECT_EQ(extraction.models[0]->fileName(), std::optional<QString>(QStringLiteral("fou.mov")));
    ASSERT_TRUE(extraction.models[0]->phAsset().has_value());
    const int64_t bytes = extraction.models[0]->phAsset()->byteSize;
    ASSERT_GT(bytes, 0);
    // Units are decimal: 999,999 bytes are shown in KB and 1,000,000 in MB.
    EXPECT_TRUE(extraction.models[0]->fileSizeDisplayString().endsWith(bytes < 1'000'000 ? QStringLiteral(" KB")
                                                                                         : QStringLiteral(" MB")))
        << extraction.models[0]->fileSizeDisplayString().toStdString();
    EXPECT_FALSE(extraction.models[0]->fileSizeDisplayString().startsWith(QStringLiteral("0 ")));
    // Local assets: only the final update of each.
    const std::vector<std::tuple<int, int, double, bool>> expected{{0, 2, 1.0, false}, {1, 2, 1.0, false}};
    EXPECT_EQ(reports, expected);
    EXPECT_NE(console.find("iCloud视频文件下载进度: 1/2 100%"), std::string::npos) << console;
    EXPECT_NE(console.find("iCloud视频文件下载进度: 2/2 100%"), std::string::npos) << console;
}

TEST_F(LibraryVideoInfoExtractorTest, ADownloadReportsRisingProgressThenOneFinalUpdate) {
    const std::string identifier = add(Fixtures::shared().movie("hsbs.mov", sized(1920, 1080)), 1000, true);
    const PhotoAssetRecord asset = record(identifier);
    ASSERT_TRUE(asset.notLocal);
    // Cuts the download into at most five chunks. Adding one rounds the chunk up and keeps it from
    // being zero: 1000 bytes give chunks of 201, which end at 201, 402, 603, 804 and 1000.
    ResourceLoader::setDownloadChunkSize(size_t(asset.byteSize / 5 + 1));
    std::vector<double> fractions;
    std::vector<bool> failures;
    testing::internal::CaptureStderr();
    auto extraction = VideoInfoExtractor::extractVideoInfos(
        std::nullopt, QStringList{QString::fromStdString(identifier)},
        [&](int, int, double progress, bool failed) {
            fractions.push_back(progress);
            failures.push_back(failed);
        });
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(extraction.models.size(), 1u);
    EXPECT_EQ(extraction.models[0]->format(), Video3DFormat::hsbs);
    ASSERT_GE(fractions.size(), 3u);
    // The rise must be strict, so a repeated value fails too. With the last value at 1.0, this
    // also proves that the final update comes only once.
    for (size_t i = 1; i < fractions.size(); ++i)
        EXPECT_LT(fractions[i - 1], fractions[i]);
    EXPECT_EQ(fractions.back(), 1.0);
    EXPECT_EQ(std::count(failures.begin(), failures.end(), true), 0);
    EXPECT_FALSE(record(identifier).notLocal) << "a downloaded asset is local";
}

// The lost asset is the newer one and so is handled first, which shows that its failure doesn't
// stop the next item. A failed item still ends at progress 1.0, so only the flag tells it from a
// finished one.
TEST_F(LibraryVideoInfoExtractorTest, AFailedDownloadIsReportedAndYieldsNoModel) {
    const std::string lost = add(Fixtures::shared().movie("hsbs.mov", sized(1920, 1080)), 1000, true);
    const std::string kept = add(Fixtures::shared().movie("fou.mov", sized(1280, 1440)), 500);
    // The copy to download from is gone.
    std::filesystem::remove(record(lost).path);
    std::vector<std::tuple<int, double, bool>> reports;
    testing::internal::CaptureStderr();
    auto extraction = VideoInfoExtractor::extractVideoInfos(
        std::nullopt, QStringList{QString::fromStdString(lost), QString::fromStdString(kept)},
        [&](int position, int, double progress, bool failed) { reports.emplace_back(position, progress, failed); });
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(extraction.models.size(), 1u);
    EXPECT_EQ(extraction.models[0]->format(), Video3DFormat::fou);
    EXPECT_EQ(extraction.failedLocalIdentifiers, QStringList{QString::fromStdString(lost)});
    const std::vector<std::tuple<int, double, bool>> expected{{0, 1.0, true}, {1, 1.0, false}};
    EXPECT_EQ(reports, expected);
    // The asset must stay marked as not local, since nothing was brought in.
    EXPECT_TRUE(record(lost).notLocal);
    EXPECT_FALSE(std::filesystem::exists(PhotoLibrary::downloadPath(record(lost).path))) << "no partial copy is left";
}

// Two streams load the same asset: one is never read until the loading is over, and the other is
// destroyed after one update. The loader must finish for both, so it has to buffer updates without
// waiting for a reader.
TEST_F(LibraryVideoInfoExtractorTest, AReaderThatStopsNeverHoldsUpTheLoader) {
    const std::string identifier = add(Fixtures::shared().movie("hsbs.mov", sized(1920, 1080)), 1000, true);
    const PhotoAssetRecord asset = record(identifier);
    ResourceLoader::setDownloadChunkSize(size_t(asset.byteSize / 8 + 1));
    // The last argument asks for the movie; the photo test passes false and gets an image file.
    ResourceProgressStreamRef unread = ResourceLoader::load(m_shared.library(), asset, true);
    {
        ResourceProgressStreamRef dropped = ResourceLoader::load(m_shared.library(), asset, true);
        ASSERT_TRUE(dropped->next().has_value());
    }  // the reader lets go after one update
    ResourceLoader::waitUntilIdle();
    ASSERT_TRUE(unread->isFinished());
    // The updates wait in the stream after the load has ended. At least one progress step and the
    // final update must be there.
    EXPECT_GE(unread->bufferedCount(), 2u);
    std::optional<ResourceProgressUpdate> last;
    // The stream ends with an empty optional, so last is left holding the final update.
    while (auto update = unread->next())
        last = update;
    ASSERT_TRUE(last.has_value());
    EXPECT_TRUE(last->isFinal);
    EXPECT_EQ(last->progress, 1.0);
    ASSERT_TRUE(last->avAsset);
    EXPECT_TRUE(last->avAsset->isReadable());
}

TEST_F(LibraryVideoInfoExtractorTest, APhotoRequestDeliversTheImageFile) {
    const std::string jpeg = (m_shared.folder().path() / "photo.jpg").string();
    ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::Jpeg, jpeg), "");
    AssetCreationRequest request;
    request.resourceType = AssetResourceType::photo;
    request.filePath = jpeg;
    // Marked as not local, so that the image has to go through a download before it is delivered.
    request.notLocal = true;
    auto photo = m_shared.library()->createAsset(request);
    ASSERT_TRUE(photo.ok()) << photo.error().description;
    auto photoStream = ResourceLoader::load(m_shared.library(), record(photo.value()), false);
    std::optional<ResourceProgressUpdate> delivered;
    while (auto update = photoStream->next())
        delivered = update;
    ASSERT_TRUE(delivered.has_value());
    EXPECT_FALSE(delivered->failed);
    ASSERT_TRUE(delivered->imageURL.has_value());
    EXPECT_FALSE(delivered->avAsset);
    // The delivered file must match the source byte for byte, so the image isn't encoded again on
    // the way.
    EXPECT_EQ(test::readFileBytes(delivered->imageURL->toLocalFile().toStdString()), test::readFileBytes(jpeg));

    // A photo whose download fails: one console line, and a final update that says so.
    auto lostPhoto = m_shared.library()->createAsset(request);
    ASSERT_TRUE(lostPhoto.ok()) << lostPhoto.error().description;
    // Removed after the asset is created and before it is loaded, so that the download is what
    // fails and not the creation.
    std::filesystem::remove(record(lostPhoto.value()).path);
    testing::internal::CaptureStderr();
    auto lostStream = ResourceLoader::load(m_shared.library(), record(lostPhoto.value()), false);
    std::optional<ResourceProgressUpdate> lost;
    while (auto update = lostStream->next())
        lost = update;
    const std::string console = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(lost.has_value());
    EXPECT_TRUE(lost->failed);
    EXPECT_EQ(lost->progress, 1.0);
    EXPECT_FALSE(lost->imageURL.has_value());
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the output begins with "Error: ".
    EXPECT_EQ(console.rfind("Error: ", 0), 0u) << console;

    const std::string identifier = add(Fixtures::shared().movie("hsbs.mov", sized(1920, 1080)), 1000);
    // A video asset asked for as a photo delivers nothing, and says so.
    auto stream = ResourceLoader::load(m_shared.library(), record(identifier), false);
    std::optional<ResourceProgressUpdate> last;
    while (auto update = stream->next())
        last = update;
    ASSERT_TRUE(last.has_value());
    EXPECT_TRUE(last->failed);
    EXPECT_EQ(last->progress, 1.0);
    EXPECT_FALSE(last->imageURL.has_value());
}

}  // namespace
