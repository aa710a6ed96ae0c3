/*
 * Exercises the model that describes one video: its titles, summaries, output size, identity,
 * duration and thumbnail. The tests start from one factory whose fixed values reappear in the
 * expected strings, then change properties through the setters and read the derived values again.
 * Tests of the file URL and the thumbnail work on real files in a temporary directory, because the
 * model reads the size and the picture from them.
 */
#include "video/VideoInfoModel.h"

#include "support/RawVideoMovies.h"
#include "support/TemporaryDirectory.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <unordered_set>

using namespace lumo;

namespace {

// The values fixed here show up in the expected texts: 29.97f as "29.97 FPS", 12400000.0f as
// "12.40 Mbit/s", the flag true as "HDR" and the last false as "L/R". The default uuid is created
// anew at each call, so models made without one differ in identity.
std::unique_ptr<VideoInfoModel> makeModel(Video3DFormat format = Video3DFormat::fsbs, QSizeF size = QSizeF(1920, 1080),
                                          ResolutionType resolution = ResolutionType::res_1080p,
                                          std::optional<QUrl> url = std::nullopt, QUuid uuid = QUuid::createUuid()) {
    return std::make_unique<VideoInfoModel>(uuid, MediaSource::fileApp, url, format, ProjectionType::flat, 16.0 / 9,
                                            resolution, size, VideoFPSType::fps_30, 29.97f, 12400000.0f,
                                            VideoBitrateType::best, VideoCodec::h265, 10.0, QStringLiteral("25.3 MB"),
                                            VideoFileType::MOV, true, std::nullopt, std::nullopt, false);
}

// Sets the default locale for a scope and restores the earlier one on the way out, also after a
// failed ASSERT.
class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) : m_previous(QLocale()) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

// Just the last extension is dropped for the title, so "a.b.mov" shows as "a.b". A title set
// explicitly wins over the file name and survives a later change of it.
TEST(VideoInfoModelTest, DisplayTitleFromTitleThenFileNameThenUnknown) {
    auto model = makeModel();
    EXPECT_EQ(model->displayTitle(), QStringLiteral("Unknown"));
    EXPECT_EQ(model->fileDisplayName(), QStringLiteral("Unknown"));
    model->setFileName(QStringLiteral("a.b.mov"));
    EXPECT_EQ(model->displayTitle(), QStringLiteral("a.b"));
    EXPECT_EQ(model->fileDisplayName(), QStringLiteral("a.b.mov"));
    model->setFileName(QStringLiteral("clip"));
    EXPECT_EQ(model->displayTitle(), QStringLiteral("clip"));
    model->setDisplayTitle(QStringLiteral("My title"));
    model->setFileName(QStringLiteral("other.mov"));
    EXPECT_EQ(model->displayTitle(), QStringLiteral("My title"));
}

TEST(VideoInfoModelTest, AssigningTheFileURLSetsNameAndSizeButCreationDoesNot) {
    test::TemporaryDirectory directory;
    const std::string path = directory.file("x.y.mov");
    // The stream is a temporary that closes at the end of this statement, so all 2,500,000 bytes
    // are in the file before the model asks for its size. The expected "2.5 MB" takes a megabyte
    // as a million bytes.
    std::ofstream(path, std::ios::binary) << std::string(2'500'000, 'x');
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));

    auto model = makeModel(Video3DFormat::fsbs, QSizeF(1920, 1080), ResolutionType::res_1080p, url);
    EXPECT_FALSE(model->fileName().has_value()) << "creation runs no effects";
    EXPECT_EQ(model->fileSizeDisplayString(), QStringLiteral("25.3 MB"));

    QSignalSpy nameChanges(model.get(), &VideoInfoModel::fileNameChanged);
    model->setFileURL(url);
    EXPECT_EQ(model->fileName(), std::optional<QString>(QStringLiteral("x.y.mov")));
    EXPECT_EQ(model->fileSizeDisplayString(), QStringLiteral("2.5 MB"));
    EXPECT_EQ(model->displayTitle(), QStringLiteral("x.y"));
    model->setFileURL(url);  // the same URL again still runs the effects
    EXPECT_EQ(nameChanges.count(), 2);

    model->setFileURL(std::nullopt);
    EXPECT_FALSE(model->fileName().has_value());
    EXPECT_EQ(model->fileSizeDisplayString(), QString());
}

TEST(VideoInfoModelTest, Summaries) {
    // Pinned so that the decimal points in the expected texts do not depend on the machine's
    // locale.
    DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    auto model = makeModel();
    EXPECT_EQ(model->inputSummary(),
              QStringLiteral("3D FSBS • 1920 x 1080 • 25.3 MB • 29.97 FPS • 12.40 Mbit/s • H.265 • HDR"));
    EXPECT_EQ(model->sizeSummary(), QStringLiteral("1920 x 1080 • 25.3 MB • H.265 • HDR"));
    EXPECT_EQ(model->sizeSummaryCompact(), model->sizeSummary());
    EXPECT_EQ(model->rateSummary(), QStringLiteral("29.97 FPS • 12.40 Mbit/s"));
    EXPECT_EQ(model->outputSummary(), QStringLiteral("3D FSBS • 1080p • Best • H.265 • MOV • L/R"));

    // An empty size keeps its place between the separators, hence the two bullets with nothing
    // between them below.
    model->setFileSizeDisplayString(QString());
    model->setIsHDR(false);
    model->setSwapLeftRightEyes(true);
    model->setVideoFileType(VideoFileType::MP4);
    model->setResolutionType(ResolutionType::res_original);
    EXPECT_EQ(model->sizeSummary(), QStringLiteral("1920 x 1080 •  • H.265 • SDR"));
    EXPECT_EQ(model->inputSummary(),
              QStringLiteral("3D FSBS • 1920 x 1080 •  • 29.97 FPS • 12.40 Mbit/s • H.265 • SDR"));
    EXPECT_EQ(model->outputSummary(), QStringLiteral("3D FSBS • Original • Best • H.265 • MP4 • R/L"));
    EXPECT_EQ(model->fpsText(), QStringLiteral("29.97 FPS"));
}

// The expected sizes follow from one eye's picture. fsbs 3840 x 1080 holds eyes of 1920 x 1080;
// 720p brings the shorter side to 720, giving 1280 x 720, and fsbs output doubles the width to
// 2560. Half formats already have the size of one eye, so hsbs 1920 x 1080 becomes 1920 x 2160 as
// fou. Portrait stays portrait: 1080 x 1920 gives 720 x 1280. A zero, negative or NaN side gives 0
// x 0.
TEST(VideoInfoModelTest, OutputSize) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        Video3DFormat inputFormat;
        QSizeF inputSize;
        ResolutionType resolution;
        Video3DFormat outputFormat;
        QSizeF expected;
    } cases[] = {
        {Video3DFormat::fsbs, {3840, 1080}, ResolutionType::res_1080p, Video3DFormat::mvhevc, {1920, 1080}},
        {Video3DFormat::fsbs, {3840, 1080}, ResolutionType::res_720p, Video3DFormat::fsbs, {2560, 720}},
        {Video3DFormat::mono, {1080, 1920}, ResolutionType::res_720p, Video3DFormat::hsbs, {720, 1280}},
        {Video3DFormat::hsbs, {1920, 1080}, ResolutionType::res_original, Video3DFormat::fou, {1920, 2160}},
        {Video3DFormat::mono, {1080, 1080}, ResolutionType::res_720p, Video3DFormat::mono, {720, 720}},
        {Video3DFormat::fou, {1920, 2160}, ResolutionType::res_4K, Video3DFormat::hou, {3840, 2160}},
        {Video3DFormat::hsbs, {0, 1080}, ResolutionType::res_720p, Video3DFormat::fsbs, {0, 0}},
        {Video3DFormat::hsbs, {nan, 1080}, ResolutionType::res_original, Video3DFormat::fsbs, {0, 0}},
        {Video3DFormat::hsbs, {1920, -1}, ResolutionType::res_original, Video3DFormat::fsbs, {0, 0}},
    };
    for (const auto& c : cases) {
        auto input = makeModel(c.inputFormat, c.inputSize);
        // The output model gets an empty size: its format and resolution type count here, while
        // the dimensions come from the input model.
        auto output = makeModel(c.outputFormat, QSizeF(), c.resolution);
        const QSizeF size = VideoInfoModel::outputSize(*input, *output);
        EXPECT_NEAR(size.width(), c.expected.width(), 1e-9) << c.inputSize.width() << "x" << c.inputSize.height();
        EXPECT_NEAR(size.height(), c.expected.height(), 1e-9) << c.inputSize.width() << "x" << c.inputSize.height();
    }
}

// Two models with one uuid are equal although format, size and resolution differ. Both hash
// functions must then agree too, or hashed containers would treat equal models as different.
TEST(VideoInfoModelTest, IdentityIsTheUuid) {
    const QUuid uuid = QUuid::createUuid();
    auto a = makeModel(Video3DFormat::fsbs, QSizeF(1, 1), ResolutionType::res_4K, std::nullopt, uuid);
    auto b = makeModel(Video3DFormat::mono, QSizeF(2, 2), ResolutionType::res_720p, std::nullopt, uuid);
    auto c = makeModel();
    EXPECT_TRUE(*a == *b);
    EXPECT_EQ(qHash(*a), qHash(*b));
    EXPECT_EQ(std::hash<VideoInfoModel>()(*a), std::hash<VideoInfoModel>()(*b));
    EXPECT_FALSE(*a == *c);
}

// Fractions are cut toward zero: 1.9999 s is 1999.9 ms and gives 1999, and -0.0015 s gives -1.
// NaN, infinity and 1e300 have no long long value, and converting them directly would be
// undefined, so they give 0.
TEST(VideoInfoModelTest, DurationInMillisecondsTruncatesAndGuards) {
    auto model = makeModel();
    const struct {
        double seconds;
        long long expected;
    } cases[] = {
        {1.9999, 1999}, {0, 0}, {-0.0015, -1}, {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0}, {1e300, 0},
    };
    for (const auto& c : cases) {
        model->setDurationInSeconds(c.seconds);
        EXPECT_EQ(model->durationInMilliseconds(), c.expected) << c.seconds;
    }
}

TEST(VideoInfoModelTest, HdrText) {
    auto model = makeModel();
    EXPECT_EQ(model->hdrText(), QStringLiteral("HDR"));
    model->setIsHDR(false);
    EXPECT_EQ(model->hdrText(), QStringLiteral("SDR"));
}

TEST(VideoInfoModelTest, ThumbnailFitsTheBoxAndStandsUpright) {
    test::TemporaryDirectory directory;
    // Left half white, right half black; stored a quarter turn counter-clockwise.
    test::RawVideoMovieOptions options;
    options.width = 256;
    options.height = 128;
    options.displayRotation = 90;
    options.paint = [](int, std::vector<uint8_t>& bgra) {
        // Each pixel takes four bytes, and the inner loop fills the three colour bytes, leaving
        // alpha as it was. Pixel (128, 1) starts at (256 + 128) * 4 = 1536.
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 256; ++x)
                for (int c = 0; c < 3; ++c)
                    bgra[(size_t(y) * 256 + size_t(x)) * 4 + size_t(c)] = x < 128 ? 255 : 0;
    };
    const std::string path = directory.file("rotated.mov");
    ASSERT_EQ(test::makeRawVideoMovie(path, options), "");
    auto model = makeModel();
    model->setAvAsset(Asset::assetWithPath(path));
    const std::optional<QImage> image = model->thumbnailImage().result();
    ASSERT_TRUE(image.has_value());
    // 256 x 128 turned upright is 128 x 256; fitted into 240 x 240: 120 x 240.
    EXPECT_EQ(image->width(), 120);
    EXPECT_EQ(image->height(), 240);
    // Turned counter-clockwise, the left half lands at the bottom.
    EXPECT_LT(qGray(image->pixel(60, 20)), 40);
    // Both samples lie 100 rows from the edge between the halves at y = 120, and the limits allow
    // 40 levels off pure black and white, so blur from scaling does not matter.
    EXPECT_GT(qGray(image->pixel(60, 220)), 215);
}

TEST(VideoInfoModelTest, NoThumbnailWithoutAnAssetOrFromAFileThatIsNoMovie) {
    auto model = makeModel();
    EXPECT_FALSE(model->thumbnailImage().result().has_value());
    test::TemporaryDirectory directory;
    const std::string path = directory.file("not-a-movie.mov");
    std::ofstream(path) << "plain text";
    model->setAvAsset(Asset::assetWithPath(path));
    // Capturing starts after the call without an asset, so the message has to come from the
    // unreadable file. It must be written by the time the result is there, because the next check
    // ends the capture.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(model->thumbnailImage().result().has_value());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error generating thumbnail: "), std::string::npos);
}

}  // namespace
