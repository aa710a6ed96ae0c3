/*
 * Runs still-image conversions end to end through TranscodingConversion and checks the files they
 * leave on disk. Sources are written to one temporary directory and results to a second, so a
 * failed conversion can be shown to leave the output folder empty. What was written is judged from
 * its content: the kind from the leading bytes, the eyes from the colour of a middle pixel, the
 * stereo pairing from the HEIF groups. The depth tests swap some of the services for lambdas
 * around the fixture's own handler and a generated model, which lets them count fetches and loads.
 */
#include "conversion/TranscodingConversion.h"
#include "depth3d/support/DepthModelFiles.h"
#include "handler/LumoAIStereoPairHandler.h"
#include "support/PhotoFixtures.h"
#include "support/StillImageProbe.h"
#include "support/TemporaryDirectory.h"
#include "transcoding/conversion/ConversionTestSupport.h"
#include <gtest/gtest.h>
#include <QFile>
#include <QImage>
#include <atomic>

namespace lumo {
namespace {

using F = Image3DFormat;
using C = ImageCompressFormat;
using test::ConversionOutcome;
using test::waitForConversion;

// Size of one eye; a packed full-width picture is therefore 128 x 48.
constexpr int kEyeWidth = 64;
constexpr int kEyeHeight = 48;

// Judges a file by its leading bytes, not its extension, so a JPEG saved under a .png name would
// show up as "jpeg". A file that cannot be opened gives "missing" and an unrecognised or too short
// one "other".
std::string fileKind(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return "missing";
    const QByteArray head = file.read(12);
    if (head.startsWith("\x89PNG"))
        return "png";
    if (head.startsWith("\xFF\xD8"))
        return "jpeg";
    // ISO media files start with a four-byte box size followed by the box type, hence the offset
    // of 4. The brand after it is not looked at, so another file of the same container family
    // would also count as "heic" here.
    if (head.mid(4, 4) == "ftyp")
        return "heic";
    return "other";
}

// Bytes run blue, green, red, alpha. The wide margins leave room for lossy compression and colour
// conversion: a red that decodes as (240, 20, 15) still passes, while an even blend of the two
// eyes at about 128 each is neither red nor blue.
bool isRed(const uint8_t* bgra) { return bgra[2] > 160 && bgra[0] < 96; }
bool isBlue(const uint8_t* bgra) { return bgra[0] > 160 && bgra[2] < 96; }

// The middle pixel of a BGRA picture of `width` pixels a row.
const uint8_t* middle(const std::vector<uint8_t>& bgra, int width, int height) {
    // Assumes rows without padding. For a 64 x 48 eye this is pixel 24 * 64 + 32 = 1568, at byte
    // 6272.
    return &bgra[size_t((height / 2) * width + width / 2) * 4];
}

// Shared by the packed, spatial and depth tests. Both directories belong to the fixture object, so
// every test starts with an empty output folder.
class ImageConversionEngineTest : public ::testing::Test {
protected:
    // Works on the shared services unless a test hands in its own set, as the depth tests do.
    TranscodingConversion conversion(ConversionServices services = ConversionServices::shared()) {
        return TranscodingConversion(std::move(services), QString::fromStdString(m_output.path().string()),
                                     [] { return QStringLiteral("LumoMaker"); });
    }

    // Left eye red, right eye blue, packed side by side (full width).
    std::string packedPhoto(const std::string& name) {
        QImage image(2 * kEyeWidth, kEyeHeight, QImage::Format_RGB32);
        image.fill(Qt::blue);
        // The picture is already blue all over, so only columns 0 to 63 are painted; columns 64 to
        // 127 stay as the right eye.
        for (int y = 0; y < kEyeHeight; ++y)
            for (int x = 0; x < kEyeWidth; ++x)
                image.setPixel(x, y, qRgb(255, 0, 0));
        const std::string path = m_input.file(name);
        // The image format follows from the suffix of the name. EXPECT is used because ASSERT
        // cannot return from a function that has a result.
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }

    // The compression is jpg whatever the file really holds; the packed tests pass a PNG under it.
    // The 3D format given here is what decides how the source is read.
    std::shared_ptr<ImageInfoModel> inputModel(const std::string& path, F format) {
        auto model = std::make_shared<ImageInfoModel>(format, C::jpg);
        model->setFileURL(QUrl::fromLocalFile(QString::fromStdString(path)));
        return model;
    }

    // The fixed last argument is the stem of the output name, which the tests look for in front of
    // the layout and the extension.
    ConversionOutcome convert(TranscodingConversion& entry, ImageInfoModel& input, ImageInfoModel& output,
                              bool inverse = false) {
        return waitForConversion(entry.transcodingImage(input, output, inverse, "20240101093000_2"));
    }

    test::TemporaryDirectory m_input;
    test::TemporaryDirectory m_output;
};

// An error is recorded as a test failure with its description and gives an empty path. A success
// without a URL also gives an empty path but records nothing, so callers must still assert that
// the result is not empty.
std::string pathOf(const ConversionOutcome& outcome) {
    if (std::holds_alternative<Error>(outcome)) {
        ADD_FAILURE() << std::get<Error>(outcome).description;
        return {};
    }
    const std::optional<QUrl> url = std::get<std::optional<QUrl>>(outcome);
    return url ? url->toLocalFile().toStdString() : std::string();
}

TEST_F(ImageConversionEngineTest, PackedToSpatialAndBackKeepsTheEyes) {
    TranscodingConversion entry = conversion();
    auto packed = inputModel(packedPhoto("fsbs.png"), F::fsbs);
    // Asks for jpg although a spatial photo is written as HEIC, to show that the conversion
    // overrides the request and updates the model to match.
    ImageInfoModel spatial(F::SpatialPhoto, C::jpg);
    const std::string heic = pathOf(convert(entry, *packed, spatial));
    ASSERT_FALSE(heic.empty());
    EXPECT_TRUE(QString::fromStdString(heic).endsWith("/20240101093000_2_SpatialPhoto.heic"));
    EXPECT_EQ(spatial.imageCompressFormat(), C::heic);  // the output model shows what is written
    EXPECT_EQ(fileKind(heic), "heic");
    const test::HeifProbe probe = test::probeHeif(heic);
    ASSERT_TRUE(probe.ok()) << probe.error;
    ASSERT_EQ(probe.images.size(), 2u);
    ASSERT_EQ(probe.groups.size(), 1u);
    EXPECT_EQ(probe.groups[0].type, "ster");
    ASSERT_EQ(probe.groups[0].entities.size(), 2u);
    // The order of the entities in the stereo group carries the meaning: the first is the left
    // eye, the second the right.
    const test::HeifImageProbe* left = probe.image(probe.groups[0].entities[0]);
    const test::HeifImageProbe* right = probe.image(probe.groups[0].entities[1]);
    // Both lookups return pointers, so this must stop the test before they are dereferenced.
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->width, kEyeWidth);
    EXPECT_EQ(left->height, kEyeHeight);
    EXPECT_TRUE(isRed(middle(left->bgra, left->width, left->height)));
    EXPECT_TRUE(isBlue(middle(right->bgra, right->width, right->height)));

    // Back to a packed PNG, the eyes swapped this time.
    auto stereo = inputModel(heic, F::SpatialPhoto);
    ImageInfoModel packedOutput(F::fsbs, C::png);
    // With the swap on, the blue right eye has to come out on the left, so the colours below are
    // the reverse of packedPhoto().
    packedOutput.setSwapLeftRightEyes(true);
    const std::string png = pathOf(convert(entry, *stereo, packedOutput));
    ASSERT_FALSE(png.empty());
    EXPECT_TRUE(QString::fromStdString(png).endsWith("/20240101093000_2_fsbs.png"));
    EXPECT_EQ(fileKind(png), "png");
    QImage image(QString::fromStdString(png));
    ASSERT_EQ(image.size(), QSize(2 * kEyeWidth, kEyeHeight));
    // The samples sit at the centre of each half: x = 32 for the left one and x = 96 for the right
    // one.
    EXPECT_EQ(qBlue(image.pixel(kEyeWidth / 2, kEyeHeight / 2)) > 160, true);
    EXPECT_EQ(qRed(image.pixel(3 * kEyeWidth / 2, kEyeHeight / 2)) > 160, true);
}

// One row of the table: what is asked for, then the kind fileKind() must report and how the path
// must end.
struct PackedCase {
    const char* name;
    C compression;
    bool swap;
    const char* kind;
    const char* suffix;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type; without it a failure would show the raw bytes of the struct.
void PrintTo(const PackedCase& c, std::ostream* os) { *os << c.name; }


// Adds the parameter interface to the existing fixture; TestWithParam would bring in
// ::testing::Test a second time.
class PackedPhotos : public ImageConversionEngineTest, public ::testing::WithParamInterface<PackedCase> {};

TEST_P(PackedPhotos, SameLayoutKeepsOrSwapsTheEyes) {
    const PackedCase& c = GetParam();
    TranscodingConversion entry = conversion();
    auto input = inputModel(packedPhoto("fsbs.png"), F::fsbs);
    ImageInfoModel output(F::fsbs, c.compression);
    output.setSwapLeftRightEyes(c.swap);
    const std::string path = pathOf(convert(entry, *input, output));
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(QString::fromStdString(path).endsWith(c.suffix)) << path;
    EXPECT_EQ(fileKind(path), c.kind);
    if (fileKind(path) == "heic") {
        const test::HeifProbe probe = test::probeHeif(path);
        ASSERT_TRUE(probe.ok() && !probe.images.empty());
        EXPECT_EQ(probe.images[0].width, 2 * kEyeWidth);
        EXPECT_EQ(probe.images[0].height, kEyeHeight);
        // Row 24, column 32 of a picture 128 wide: pixel 24 * 128 + 32 = 3104, the centre of the
        // left half. It is blue exactly when the eyes were swapped.
        EXPECT_EQ(isBlue(&probe.images[0].bgra[size_t(kEyeHeight / 2 * 2 * kEyeWidth + kEyeWidth / 2) * 4]), c.swap);
        return;
    }
    QImage image(QString::fromStdString(path));
    ASSERT_EQ(image.size(), QSize(2 * kEyeWidth, kEyeHeight));
    // Comparing both channels with the flag makes each case prove the colour that is there and the
    // absence of the other.
    EXPECT_EQ(qBlue(image.pixel(kEyeWidth / 2, kEyeHeight / 2)) > 160, c.swap);
    EXPECT_EQ(qRed(image.pixel(kEyeWidth / 2, kEyeHeight / 2)) > 160, !c.swap);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PackedPhotos,
    ::testing::Values(PackedCase{"Jpeg", C::jpg, false, "jpeg", "/20240101093000_2_fsbs.jpg"},
                      PackedCase{"PngSwapped", C::png, true, "png", "/20240101093000_2_fsbs.png"},
                      PackedCase{"UnknownWritesHeic", C::unknown, false, "heic", "/20240101093000_2_fsbs.heic"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageConversionEngineTest, EngineErrorLeavesNoFile) {
    TranscodingConversion entry = conversion();
    // A plain JPEG taken as a stereo photo: the engine finds no stereo group.
    const std::string plain = m_input.file("plain.jpg");
    // The fixture writer returns an error text, so an empty string means success.
    ASSERT_EQ(test::writePhotoFixture(plain, {}), "");
    auto input = inputModel(plain, F::SpatialPhoto);
    ImageInfoModel output(F::fsbs, C::jpg);
    const ConversionOutcome outcome = convert(entry, *input, output);
    // Has to be an ASSERT: std::get on the wrong alternative would throw in the next line.
    ASSERT_TRUE(std::holds_alternative<Error>(outcome));
    EXPECT_EQ(std::get<Error>(outcome).domain, "com.LumoSpatialEngine.error");
    EXPECT_TRUE(test::filesIn(m_output.path().string()).isEmpty());
}

// The depth road with a generated model and a handler of the test's own.
class DepthRoadTest : public ImageConversionEngineTest {
protected:
    // A fatal failure here keeps the test body from running without its model.
    void SetUp() override { ASSERT_TRUE(test::writeDepthModel(m_input.file("depth.onnx"))); }

    // The lambdas hold the fixture and the counter by reference, so both must outlive the
    // conversion that receives these services; the tests declare the counter before the
    // conversion.
    ConversionServices services(std::atomic<int>& fetches, bool modelAvailable) {
        ConversionServices services = ConversionServices::shared();
        services.setUpDepthWarp = [this] { return m_handler.setUpDepthWarp(nullptr); };
        services.fetchDepthModel = [this, &fetches, modelAvailable]() -> Result<QStringList> {
            ++fetches;
            // A missing model is reported as a successful but empty list, not as an error, so the
            // failure that follows is the conversion's own.
            if (!modelAvailable)
                return QStringList();
            return QStringList{QString::fromStdString(m_input.file("depth.onnx"))};
        };
        services.loadDepthModelIfNeeded = [this](const std::string& path) {
            return m_handler.loadRelatedModelsIfNeeded(path);
        };
        services.convertDepthImage = [this](const std::string& path, const std::string& output) {
            return m_handler.convertImage(path, output);
        };
        return services;
    }

    // One handler serves every conversion of a test, so a model loaded by the first is still there
    // for the second.
    LumoAIStereoPairHandler m_handler;
};

TEST_F(DepthRoadTest, FirstPhotoLoadsTheModelTheSecondDoesNot) {
    std::atomic<int> fetches{0};
    TranscodingConversion entry = conversion(services(fetches, true));
    int loads = 0;
    // Counts every emission, so a total of 1 after both conversions means the loaded state changed
    // just once.
    QObject::connect(&m_handler, &LumoAIStereoPairHandler::isModelLoadedChanged, [&] { ++loads; });
    const std::string photo = m_input.file("flat.jpg");
    test::PhotoFixtureOptions options;
    options.width = kEyeWidth;
    options.height = kEyeHeight;
    ASSERT_EQ(test::writePhotoFixture(photo, options), "");
    auto input = inputModel(photo, F::mono);

    // Whatever the output asks for, the depth road writes a stereo HEIC.
    ImageInfoModel first(F::mono, C::jpg);
    const std::string firstPath = pathOf(convert(entry, *input, first));
    ASSERT_FALSE(firstPath.empty());
    EXPECT_TRUE(QString::fromStdString(firstPath).endsWith("/20240101093000_2_SpatialPhoto.heic"));
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(m_handler.isModelLoaded());
    const test::HeifProbe probe = test::probeHeif(firstPath, false);
    ASSERT_TRUE(probe.ok()) << probe.error;
    EXPECT_EQ(probe.images.size(), 2u);
    ASSERT_EQ(probe.groups.size(), 1u);
    EXPECT_EQ(probe.groups[0].type, "ster");

    ImageInfoModel second(F::fsbs, C::png);
    const std::string secondPath = pathOf(convert(entry, *input, second));
    ASSERT_FALSE(secondPath.empty());
    // Both conversions use the same stem and both write a stereo HEIC, so the second needs a name
    // of its own or it would replace the first file.
    EXPECT_NE(secondPath, firstPath);
    EXPECT_EQ(fileKind(secondPath), "heic");
    // Only the load count is checked again; the test says nothing about a second fetch.
    EXPECT_EQ(loads, 1);
}

TEST_F(DepthRoadTest, NoModelFailsWithNoFile) {
    std::atomic<int> fetches{0};
    TranscodingConversion entry = conversion(services(fetches, false));
    const std::string photo = m_input.file("flat.jpg");
    ASSERT_EQ(test::writePhotoFixture(photo, {}), "");
    auto input = inputModel(photo, F::mono);
    ImageInfoModel output(F::SpatialPhoto, C::heic);
    const ConversionOutcome outcome = convert(entry, *input, output);
    ASSERT_TRUE(std::holds_alternative<Error>(outcome));
    EXPECT_EQ(std::get<Error>(outcome).domain, "TranscodingTaskModel");
    EXPECT_EQ(std::get<Error>(outcome).code, -1);
    // The text is compared exactly, so changing the message in the conversion breaks this test.
    EXPECT_EQ(std::get<Error>(outcome).description, "modelURL不存在");
    EXPECT_TRUE(test::filesIn(m_output.path().string()).isEmpty());
}

TEST_F(DepthRoadTest, UnreadablePhotoFailsWithNoFile) {
    std::atomic<int> fetches{0};
    TranscodingConversion entry = conversion(services(fetches, true));
    const std::string photo = m_input.file("broken.jpg");
    // The start-of-image marker of a JPEG with nothing decodable behind it. The model is available
    // here, so the photo is the only reason to fail.
    ASSERT_TRUE(test::writeBytes(photo, {0xFF, 0xD8, 0x00}));
    auto input = inputModel(photo, F::mono);
    ImageInfoModel output(F::SpatialPhoto, C::heic);
    const ConversionOutcome outcome = convert(entry, *input, output);
    ASSERT_TRUE(std::holds_alternative<Error>(outcome));
    EXPECT_TRUE(test::filesIn(m_output.path().string()).isEmpty());
}

}  // namespace
}  // namespace lumo
