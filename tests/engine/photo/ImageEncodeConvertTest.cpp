// The photo layout converter on every operation code: stereo HEIC to and
// from side-by-side and over-under pictures in HEIC, JPEG and PNG, with eye
// exchanges, checked by reading the outputs back with libheif and OpenCV.

#include "engine/photo/ImageEncodeTestSupport.h"
#include "image/ImageSource.h"
#include "stage/MetalHandle.h"
#include "facade/SpatialEngineError.h"
#include "support/PhotoFixtures.h"
#include "support/StillImageProbe.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace lumo::test {
namespace {

// The size of one eye. Side by side gives 128 x 48 and over-under 64 x 96, so a mixed-up layout
// shows in the dimensions alone.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
// In decibels. Lossy HEIC and JPEG outputs cannot match the source exactly, so the pictures are
// compared against this floor and not byte by byte.
constexpr double kMatchPsnr = 30;

// The width and height passed are those of one eye, even when the output is packed and twice as
// large. The make and model given here are the ones the readers below look for in the EXIF data.
std::shared_ptr<ImageSetting> conversionSetting(const std::string& url, const std::string& outURL,
                                                const std::string& outType, int64_t hsbsCode, int64_t handleCode) {
    auto setting = ImageSetting::initWithUrl(url, kWidth, kHeight, outURL, outType, hsbsCode, handleCode, "Lumo",
                                             "StereoShooter");
    return setting;
}

// Chooses the converter method from the setting's own handleCode. Codes 10 and 11 share a method,
// as do 12 and 13, so there the converter itself must read the code to know whether to exchange
// the eyes.
std::optional<Error> convert(ImageEncode& encode, const std::shared_ptr<ImageSetting>& setting) {
    return runPhotoOperation([&](ImageEncode::Completion done) {
        switch (setting->handleCode) {
        case 4:
            encode.convertSBSWithSetting(setting, done);
            break;
        case 5:
            encode.convertHEICWithSetting(setting, done);
            break;
        case 10:
        case 11:
            encode.convertSBSImageWithSetting(setting, done);
            break;
        case 12:
        case 13:
            encode.convertHEICImageWithSetting(setting, done);
            break;
        default:
            // The completion is still called, so that an unknown code ends as a recorded failure
            // and not as an operation without an outcome.
            ADD_FAILURE() << "no operation for code " << setting->handleCode;
            done(std::nullopt);
        }
    });
}

// Any type other than PNG and JPEG gets the HEIC extension, so a new type needs its own branch
// here.
std::string extension(const std::string& type) {
    return type == "public.png" ? ".png" : type == "public.jpeg" ? ".jpg" : ".heic";
}

// The single picture of a packed output, through libheif or OpenCV.
struct Picture {
    // A default picture is 0 x 0. readPacked returns it when a HEIC holds no image, and the size
    // checks in the callers then fail.
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
};
// Reads a packed output and checks what every such file must satisfy. It uses EXPECT throughout
// because the fatal ASSERT macros cannot be used in a function that returns a value.
Picture readPacked(const std::string& path, const std::string& type) {
    if (type == "public.heic") {
        const HeifProbe probe = probeHeif(path);
        EXPECT_TRUE(probe.ok()) << probe.error;
        EXPECT_EQ(probe.images.size(), 1u);
        // Packed HEIC must hold one plain image and no entity group; a group left over would still
        // announce a stereo pair.
        EXPECT_TRUE(probe.groups.empty());
        if (probe.images.empty())
            return {};
        return {probe.images[0].width, probe.images[0].height, probe.images[0].bgra};
    }
    const PictureProbe probe = probePicture(path);
    EXPECT_TRUE(probe.ok()) << probe.error;
    if (type == "public.png") {
        EXPECT_EQ(probe.channels, 3) << "PNG outputs are opaque";
    }
    EXPECT_TRUE(probe.exif);
    if (probe.exif) {
        // 0x010F and 0x0110 are the TIFF tags for make and model. Orientation 1 means that the
        // pixels are stored upright, so a viewer must not turn them again.
        EXPECT_EQ(probe.exif->textOf(0x010F), "Lumo");
        EXPECT_EQ(probe.exif->textOf(0x0110), "StereoShooter");
        EXPECT_EQ(probe.exif->orientation, 1);
    }
    return {probe.width, probe.height, probe.bgra};
}

// The halves of a packed picture, first (left or top) first.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> halves(const Picture& picture, bool vertical) {
    // For 128 x 48 side by side each half is 64 x 48 and the second starts at x = 64. For 64 x 96
    // over-under each is 64 x 48 and the second starts at y = 48. Odd sizes round down.
    const int width = vertical ? picture.width : picture.width / 2;
    const int height = vertical ? picture.height / 2 : picture.height;
    return {cropBgra(picture.bgra, picture.width, 0, 0, width, height),
            cropBgra(picture.bgra, picture.width, vertical ? 0 : width, vertical ? height : 0, width, height)};
}

// The eye pictures of a stereo output in ster order (left slot first).
struct StereoOutput {
    // Left and right name the slots in the file, not the content: after an exchange the left slot
    // holds the right eye's picture.
    std::vector<uint8_t> left;
    std::vector<uint8_t> right;
    int width = 0;
    int height = 0;
};
// `make` is the TIFF make the pictures carry: the setting's for a new stereo
// photo, the source's when a stereo photo is rewritten.
StereoOutput readStereo(const std::string& path, const std::string& make = "Lumo") {
    // Collects the images and groups first, then follows the group's entity ids to the two
    // pictures, so the slots come from the group and not from the file order.
    const HeifProbe probe = probeHeif(path);
    EXPECT_TRUE(probe.ok()) << probe.error;
    EXPECT_EQ(probe.images.size(), 2u);
    EXPECT_EQ(probe.groups.size(), 1u);
    // The type and the entity count are checked before entities 0 and 1 are read. On failure an
    // empty result goes back, which the callers' checks then reject.
    if (probe.groups.size() != 1 || probe.groups[0].type != "ster" || probe.groups[0].entities.size() != 2) {
        ADD_FAILURE() << "no stereo pair";
        return {};
    }
    // Entities are item ids, not positions, so the image is looked up by id; an id that names no
    // image gives null and is handled below.
    const HeifImageProbe* left = probe.image(probe.groups[0].entities[0]);
    const HeifImageProbe* right = probe.image(probe.groups[0].entities[1]);
    EXPECT_TRUE(left && right);
    if (!left || !right)
        return {};
    // The group alone would allow the right eye to be stored first. This also fixes the storage
    // order: image 0 must be the left eye.
    EXPECT_EQ(left->itemId, probe.images[0].itemId) << "the left eye is image 0";
    for (const HeifImageProbe* image : {left, right}) {
        EXPECT_TRUE(image->intrinsics);
        if (image->intrinsics) {
            EXPECT_NEAR((*image->intrinsics)[0], 2016, 1e-3);
        }
        EXPECT_TRUE(image->exif);
        if (image->exif) {
            EXPECT_EQ(image->exif->textOf(0x010F), make);
            // Model and software version (0x0131) are checked just for new photos. A rewritten
            // photo keeps the data of its source, where these values do not apply.
            if (make == "Lumo") {
                EXPECT_EQ(image->exif->textOf(0x0110), "StereoShooter");
                EXPECT_EQ(image->exif->textOf(0x0131), "1.0.0");
            }
        }
    }
    // The right camera sits 19240 micrometres along the x axis, that is 19.24 mm, with no offset
    // in y or z.
    EXPECT_EQ(right->positionMicrometers, (std::array<int32_t, 3>{19240, 0, 0}));
    return {left->bgra, right->bgra, left->width, left->height};
}

// Two separate questions: eyeOf tells which eye the picture shows, and the PSNR tells how well it
// survived. An exchange therefore fails the first check and plain quality loss the second.
void expectEye(const std::vector<uint8_t>& bgra, int width, int height, StereoView eye) {
    EXPECT_EQ(eyeOf(bgra, width, height), eye);
    EXPECT_GT(psnr(bgra, eyeBgra(eye, width, height), width, height), kMatchPsnr);
}

class ConverterTest : public ::testing::Test {
protected:
    // m_encode is built from m_stage, and members are initialised in declaration order, so the
    // stage has to stay above the encoder. GoogleTest creates a new fixture for each test, which
    // also gives each its own folder.
    MetalHandle m_stage;
    ImageEncode m_encode{m_stage};
    TemporaryDirectory m_folder;

    // Repeated calls write the same path again with the same two pictures, so a test may call this
    // in a loop or keep the returned path.
    std::string stereoSource() {
        const std::string path = m_folder.file("stereo.heic");
        writeStereoFile(path, eyeBgra(StereoView::Left, kWidth, kHeight), eyeBgra(StereoView::Right, kWidth, kHeight),
                        kWidth, kHeight);
        return path;
    }
    // The name carries layout and type, so different sources can stand side by side in one test.
    // The left eye goes first, giving 128 x 48 side by side or 64 x 96 over-under.
    std::string packedSource(const std::string& type, bool vertical) {
        const std::string path = m_folder.file(std::string("packed") + (vertical ? "-ou" : "-sbs") + extension(type));
        const auto packed = packedBgra(eyeBgra(StereoView::Left, kWidth, kHeight),
                                       eyeBgra(StereoView::Right, kWidth, kHeight), kWidth, kHeight, vertical);
        writePictureFile(path, type, packed, vertical ? kWidth : 2 * kWidth, vertical ? 2 * kHeight : kHeight);
        return path;
    }
};

// --- Stereo to packed (4) -------------------------------------------------------

struct PackCase {
    std::string outType;
    int64_t hsbsCode;
    bool inverse;
    bool isReversed;
};
// GoogleTest finds this overload by its argument type and uses it to print the parameter; without
// it a failing case would be shown as raw bytes.
void PrintTo(const PackCase& c, std::ostream* out) {
    *out << c.outType << " layout " << c.hsbsCode << (c.inverse ? " inverse" : "") << (c.isReversed ? " reversed" : "");
}

class StereoToPackedTest : public ConverterTest, public ::testing::WithParamInterface<PackCase> {};

// Packs a stereo photo with operation 4 and cuts the result apart again, comparing each half with
// the eye that was put in.
TEST_P(StereoToPackedTest, PutsTheLeftEyeFirstUnlessExchanged) {
    const PackCase& c = GetParam();
    const std::string out = m_folder.file("packed" + extension(c.outType));
    auto setting = conversionSetting(stereoSource(), out, c.outType, c.hsbsCode, 4);
    setting->inverse = c.inverse;
    setting->isReversed = c.isReversed;
    const auto error = convert(m_encode, setting);
    ASSERT_FALSE(error) << error->description;

    // Repeats the setting's layout rule by hand, so the expected dimensions do not depend on the
    // code under test.
    const bool vertical = c.hsbsCode == 3 || c.hsbsCode == 4;
    const Picture picture = readPacked(out, c.outType);
    EXPECT_EQ(picture.width, vertical ? kWidth : 2 * kWidth);
    EXPECT_EQ(picture.height, vertical ? 2 * kHeight : kHeight);
    const auto [first, second] = halves(picture, vertical);
    // inverse and isReversed each exchange the eyes; both keep them.
    const StereoView firstEye = c.inverse != c.isReversed ? StereoView::Right : StereoView::Left;
    // The HEIC case with layout 2 sets just inverse and so expects the right eye first. The JPEG
    // case with layout 4 sets both flags, the two exchanges cancel out and the left eye is first
    // again.
    expectEye(first, kWidth, kHeight, firstEye);
    expectEye(second, kWidth, kHeight, otherEye(firstEye));
}

// A sample, not the full product: each type gets a side-by-side and an over-under layout, and all
// four flag combinations occur, the one with both flags set in JPEG layout 4.
INSTANTIATE_TEST_SUITE_P(
    EveryTypeAndLayout, StereoToPackedTest,
    ::testing::Values(PackCase{"public.heic", 1, false, false}, PackCase{"public.heic", 2, true, false},
                      PackCase{"public.heic", 3, false, true}, PackCase{"public.jpeg", 2, false, false},
                      PackCase{"public.jpeg", 4, true, true}, PackCase{"public.png", 1, false, false},
                      PackCase{"public.png", 3, true, false}, PackCase{"public.png", 4, false, true}));

// --- Packed to stereo (5) ------------------------------------------------------

struct UnpackCase {
    std::string sourceType;
    // Describes how the source is packed, since the output here is a stereo photo with no packed
    // layout of its own.
    int64_t hsbsCode;
    bool isReversed;
};
void PrintTo(const UnpackCase& c, std::ostream* out) {
    *out << c.sourceType << " layout " << c.hsbsCode << (c.isReversed ? " reversed" : "");
}

class PackedToStereoTest : public ConverterTest, public ::testing::WithParamInterface<UnpackCase> {};

// Operation 5 has to split the source the way hsbsCode says, so the source is built with the
// matching arrangement. The inverse flag is left at its default, so isReversed alone decides about
// an exchange.
TEST_P(PackedToStereoTest, WritesTheLeftHalfAsTheLeftEye) {
    const UnpackCase& c = GetParam();
    const bool vertical = c.hsbsCode == 3 || c.hsbsCode == 4;
    const std::string out = m_folder.file("stereo-out.heic");
    auto setting = conversionSetting(packedSource(c.sourceType, vertical), out, "public.heic", c.hsbsCode, 5);
    setting->isReversed = c.isReversed;
    const auto error = convert(m_encode, setting);
    ASSERT_FALSE(error) << error->description;

    const StereoOutput stereo = readStereo(out);
    // Fatal on purpose: expectEye compares buffers using kWidth and kHeight, which makes no sense
    // for a picture of another size.
    ASSERT_EQ(stereo.width, kWidth);
    ASSERT_EQ(stereo.height, kHeight);
    const StereoView leftSlot = c.isReversed ? StereoView::Right : StereoView::Left;
    expectEye(stereo.left, kWidth, kHeight, leftSlot);
    expectEye(stereo.right, kWidth, kHeight, otherEye(leftSlot));
}

// The six cases cover layouts 1 to 4, and each source type both side by side and over-under. The
// exchange is tried once in each direction of packing.
INSTANTIATE_TEST_SUITE_P(EveryTypeAndLayout, PackedToStereoTest,
                         ::testing::Values(UnpackCase{"public.png", 2, false}, UnpackCase{"public.png", 4, true},
                                           UnpackCase{"public.jpeg", 1, false}, UnpackCase{"public.jpeg", 3, false},
                                           UnpackCase{"public.heic", 2, true}, UnpackCase{"public.heic", 4, false}));

// --- Packed to packed (10, 11) and stereo to stereo (12, 13) ---------------------------

TEST_F(ConverterTest, PackedToPackedKeepsOrExchangesTheHalves) {
    // Code 10 keeps the halves and 11 exchanges them; each is run in both arrangements.
    for (const auto& [code, vertical, outType] :
         {std::tuple{10, false, "public.png"}, std::tuple{11, false, "public.jpeg"}, std::tuple{11, true, "public.heic"},
          std::tuple{10, true, "public.heic"}}) {
        SCOPED_TRACE(std::to_string(code) + (vertical ? " over-under " : " side by side ") + outType);
        const std::string out = m_folder.file(std::string("repacked") + extension(outType));
        // The source is always the lossless PNG, so any loss comes from writing the output. Layout
        // 4 or 2 must match the way the source was packed.
        auto setting = conversionSetting(packedSource("public.png", vertical), out, outType, vertical ? 4 : 2, code);
        ASSERT_FALSE(convert(m_encode, setting));
        const Picture picture = readPacked(out, outType);
        EXPECT_EQ(picture.width, vertical ? kWidth : 2 * kWidth);
        EXPECT_EQ(picture.height, vertical ? 2 * kHeight : kHeight);
        const auto [first, second] = halves(picture, vertical);
        const StereoView firstEye = code == 11 ? StereoView::Right : StereoView::Left;
        expectEye(first, kWidth, kHeight, firstEye);
        expectEye(second, kWidth, kHeight, otherEye(firstEye));
    }
}

// Rewrites a stereo photo under both codes, with and without inverse, and checks which eye lands
// in which slot.
TEST_F(ConverterTest, StereoToStereoKeepsOrExchangesTheEyes) {
    for (const auto& [code, inverse] : {std::pair{12, false}, std::pair{13, false}, std::pair{12, true},
                                        std::pair{13, true}}) {
        SCOPED_TRACE(std::to_string(code) + (inverse ? " inverse" : ""));
        const std::string out = m_folder.file("restereo.heic");
        // Layout 0 is passed because neither side of this conversion is packed.
        auto setting = conversionSetting(stereoSource(), out, "public.heic", 0, code);
        setting->inverse = inverse;
        ASSERT_FALSE(convert(m_encode, setting));
        // The rewritten pictures must still carry the source's make, "Source", and not the "Lumo"
        // given in the setting.
        const StereoOutput stereo = readStereo(out, "Source");
        // Code 13 and inverse each exchange the eyes. Code 12 with inverse puts the right eye in
        // the left slot, while 13 with inverse exchanges twice and leaves the left eye there.
        const StereoView leftSlot = (code == 13) != inverse ? StereoView::Right : StereoView::Left;
        expectEye(stereo.left, kWidth, kHeight, leftSlot);
        expectEye(stereo.right, kWidth, kHeight, otherEye(leftSlot));
    }
}

// A file may list its right eye first; the group, not the order, says which is which.
TEST_F(ConverterTest, FollowsTheGroupsEyeIndices) {
    const std::string source = m_folder.file("right-first.heic");
    // The right eye is written as image 0 and the left as image 1, and leftIndex says so. A
    // converter that took image 0 for the left eye would get both outputs below wrong.
    writeStereoFile(source, eyeBgra(StereoView::Right, kWidth, kHeight), eyeBgra(StereoView::Left, kWidth, kHeight),
                    kWidth, kHeight, /*leftIndex=*/1);
    const std::string packed = m_folder.file("packed.png");
    ASSERT_FALSE(convert(m_encode, conversionSetting(source, packed, "public.png", 2, 4)));
    const auto [first, second] = halves(readPacked(packed, "public.png"), false);
    expectEye(first, kWidth, kHeight, StereoView::Left);

    const std::string stereo = m_folder.file("normalised.heic");
    // Code 12 keeps the eyes, yet the storage order changes: readStereo insists that the left eye
    // is image 0, so the output is put in the usual order.
    ASSERT_FALSE(convert(m_encode, conversionSetting(source, stereo, "public.heic", 0, 12)));
    const StereoOutput output = readStereo(stereo, "Source");
    expectEye(output.left, kWidth, kHeight, StereoView::Left);
    expectEye(output.right, kWidth, kHeight, StereoView::Right);
}

// --- Round trips -------------------------------------------------------------------------

// Stereo -> packed -> stereo keeps each eye in its slot, for every layout and type.
TEST_F(ConverterTest, RoundTripsThroughEveryPackedLayoutKeepTheEyes) {
    // The source is written once and reused for all twelve trips. The intermediate files are
    // overwritten in each pass, so every trip starts again from the original and losses do not add
    // up across trips.
    const std::string stereo = stereoSource();
    for (const char* type : {"public.heic", "public.jpeg", "public.png"})
        for (int64_t layout : {1, 2, 3, 4}) {
            SCOPED_TRACE(std::string(type) + " layout " + std::to_string(layout));
            const std::string packed = m_folder.file(std::string("trip") + extension(type));
            ASSERT_FALSE(convert(m_encode, conversionSetting(stereo, packed, type, layout, 4)));
            const std::string back = m_folder.file("trip-back.heic");
            // The layout must be the one used for packing, because it tells operation 5 where to
            // cut. With another one the halves would not be whole eyes.
            ASSERT_FALSE(convert(m_encode, conversionSetting(packed, back, "public.heic", layout, 5)));
            // The make is back to "Lumo" here: splitting creates a new stereo photo, so it carries
            // the setting's make and not that of the first source.
            const StereoOutput output = readStereo(back);
            ASSERT_EQ(output.width, kWidth);
            ASSERT_EQ(output.height, kHeight);
            expectEye(output.left, kWidth, kHeight, StereoView::Left);
            expectEye(output.right, kWidth, kHeight, StereoView::Right);
        }
}

// The values HEIF has no field for survive our own conversions.
TEST_F(ConverterTest, StereoValuesSurviveAConversion) {
    const std::string stereo = m_folder.file("captured.heic");
    {
        auto setting = captureSetting(stereo, kWidth, kHeight, false);
        setting->horizontalDisparityAdjustment = 275;
        SyntheticStereoCamera camera(kWidth, kHeight, 30);
        auto [left, right] = camera.nextPair();
        // The capture path writes the first file, so the values being followed come from the
        // encoder itself and not from a test fixture.
        ASSERT_FALSE(runPhotoOperation([&](ImageEncode::Completion done) {
            m_encode.encodeStereoImageWithLeftBuffer(left, right, setting, done);
        }));
    }
    const std::string converted = m_folder.file("converted.heic");
    auto setting = conversionSetting(stereo, converted, "public.heic", 0, 13);
    // initWithUrl fills in 200, so the adjustment has to be set again to agree with the 275 of the
    // captured photo.
    setting->horizontalDisparityAdjustment = 275;
    ASSERT_FALSE(convert(m_encode, setting));
    auto source = ImageSource::open(converted);
    ASSERT_TRUE(source.ok());
    // The container's group and the single pictures are read separately and hold different values,
    // -390 here and 275 below, so neither may be filled in from the other.
    EXPECT_EQ(source.value()->containerProperties().groups.at(0).disparityAdjustment, -390);
    for (int index : {0, 1}) {
        const ImageProperties properties = source.value()->propertiesAtIndex(index).value();
        ASSERT_TRUE(properties.group);
        // Code 13 exchanged the pictures, but the labels belong to the slots: index 0 must still
        // be marked left and index 1 right.
        EXPECT_EQ(properties.group->eye, index == 0 ? StereoView::Left : StereoView::Right);
        EXPECT_EQ(properties.group->baselineMicrometers, 19240);
        EXPECT_EQ(properties.group->disparityAdjustment, 275);
        // at() throws when the entry is missing, so a dropped maker note fails the test just as a
        // wrong value does.
        EXPECT_EQ(properties.makerApple.at("54"), 5048);
    }
}

// --- Odd sizes and orientation ----------------------------------------------------------

// An odd packed picture splits into halves of half the size rounded down;
// the last column (or row) belongs to neither eye.
TEST_F(ConverterTest, SplitsOddPicturesDroppingTheLastColumnOrRow) {
    for (const bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "over-under" : "side by side");
        // Side by side gives 129 x 48 and 129 / 2 = 64; over-under gives 64 x 97 and 97 / 2 = 48.
        // Both halves thus keep the size of one eye.
        const int packedWidth = vertical ? kWidth : 2 * kWidth + 1;
        const int packedHeight = vertical ? 2 * kHeight + 1 : kHeight;
        std::vector<uint8_t> packed = packedBgra(eyeBgra(StereoView::Left, kWidth, kHeight),
                                                 eyeBgra(StereoView::Right, kWidth, kHeight), kWidth, kHeight,
                                                 vertical);
        // Widen by one white column (or row) at the end.
        std::vector<uint8_t> odd(size_t(packedWidth) * packedHeight * 4, 255);
        const int innerWidth = vertical ? kWidth : 2 * kWidth;
        // Copied row by row because the strides differ: side by side, a source row has 128 * 4 =
        // 512 bytes and a target row 516. One block copy would shift each row further. Over-under
        // the rows are equally long, and the last one simply stays white.
        for (int y = 0; y < (vertical ? 2 * kHeight : kHeight); ++y)
            std::memcpy(odd.data() + size_t(y) * packedWidth * 4, packed.data() + size_t(y) * innerWidth * 4,
                        size_t(innerWidth) * 4);
        const std::string source = m_folder.file("odd.png");
        // PNG is lossless, so the white edge stays in its own column or row and does not bleed
        // into the eye beside it.
        writePictureFile(source, "public.png", odd, packedWidth, packedHeight);
        const std::string out = m_folder.file("odd-stereo.heic");
        ASSERT_FALSE(convert(m_encode, conversionSetting(source, out, "public.heic", vertical ? 4 : 2, 5)));
        const StereoOutput stereo = readStereo(out);
        // Rounding up would give 65 columns or 49 rows and stop here. A split starting one pixel
        // off would pass this and be left to the picture comparison.
        ASSERT_EQ(stereo.width, kWidth);
        ASSERT_EQ(stereo.height, kHeight);
        expectEye(stereo.left, kWidth, kHeight, StereoView::Left);
        expectEye(stereo.right, kWidth, kHeight, StereoView::Right);
    }
}

// A packed picture stored upside down (orientation 3) is split as it is shown.
TEST_F(ConverterTest, SplitsAPictureAsItsOrientationShowsIt) {
    const auto shown = packedBgra(eyeBgra(StereoView::Left, kWidth, kHeight),
                                  eyeBgra(StereoView::Right, kWidth, kHeight), kWidth, kHeight, false);
    std::vector<uint8_t> stored(shown.size());
    const size_t pixels = shown.size() / 4;
    // Reversing the pixel order turns the picture by 180 degrees. With 128 * 48 = 6144 pixels,
    // stored pixel 0 takes shown pixel 6143, the bottom right corner.
    for (size_t i = 0; i < pixels; ++i)
        std::memcpy(stored.data() + i * 4, shown.data() + (pixels - 1 - i) * 4, 4);
    const std::string source = m_folder.file("upside-down.jpg");
    // A half turn keeps width and height, so the stored size equals the shown one. Orientation 3
    // tells the reader to turn it back.
    writePictureFile(source, "public.jpeg", stored, 2 * kWidth, kHeight, /*orientation=*/3);
    const std::string out = m_folder.file("upright.heic");
    ASSERT_FALSE(convert(m_encode, conversionSetting(source, out, "public.heic", 2, 5)));
    const StereoOutput stereo = readStereo(out);
    // Had the orientation been ignored, the left half of the stored pixels would be the right eye
    // upside down, and both checks would fail.
    expectEye(stereo.left, kWidth, kHeight, StereoView::Left);
    expectEye(stereo.right, kWidth, kHeight, StereoView::Right);
}

// A stereo photo stored upside down becomes an upright packed picture.
TEST_F(ConverterTest, PacksAnUpsideDownStereoPhotoUpright) {
    // Turns one eye at a time, not the pair, so each eye stays in its own image and just its
    // pixels are upside down.
    auto turned = [](const std::vector<uint8_t>& bgra) {
        std::vector<uint8_t> out(bgra.size());
        const size_t pixels = bgra.size() / 4;
        for (size_t i = 0; i < pixels; ++i)
            std::memcpy(out.data() + i * 4, bgra.data() + (pixels - 1 - i) * 4, 4);
        return out;
    };
    const std::string source = m_folder.file("upside-down.heic");
    {
        // The destination is told to expect two images, then gets the container data, the pictures
        // and the final write. The block ends its lifetime before the converter opens the file.
        auto destination = ImageDestination::create(source, "public.heic", 2);
        ASSERT_TRUE(destination.ok());
        destination.value()->setProperties(stereoPairContainer());
        ImageProperties properties;
        properties.orientation = 3;
        // The left eye is added first and so becomes image 0. Both pictures carry the same
        // orientation.
        for (StereoView eye : {StereoView::Left, StereoView::Right})
            destination.value()->addImage(
                Image(bufferFromBgra(turned(eyeBgra(eye, kWidth, kHeight)), kWidth, kHeight)), properties);
        ASSERT_TRUE(destination.value()->finalize().ok());
    }
    const std::string out = m_folder.file("upright.jpg");
    ASSERT_FALSE(convert(m_encode, conversionSetting(source, out, "public.jpeg", 2, 4)));
    const auto [first, second] = halves(readPacked(out, "public.jpeg"), false);
    expectEye(first, kWidth, kHeight, StereoView::Left);
    expectEye(second, kWidth, kHeight, StereoView::Right);
}

// --- Errors ----------------------------------------------------------------------------------

TEST_F(ConverterTest, RefusesSourcesOfTheWrongKind) {
    const std::string plain = m_folder.file("plain.heic");
    writePictureFile(plain, "public.heic", eyeBgra(StereoView::Left, kWidth, kHeight), kWidth, kHeight);
    const std::string stereo = stereoSource();
    const std::string missing = m_folder.file("missing.heic");
    struct Case {
        const char* name;
        std::string source;
        int64_t code;
        int64_t expected;
    };
    for (const Case& c : {Case{"plain photo to packed", plain, 4, 987}, Case{"plain photo to stereo", plain, 12, 987},
                          Case{"plain photo exchanged", plain, 13, 987}, Case{"stereo photo split", stereo, 5, 986},
                          Case{"stereo photo repacked", stereo, 10, 986}, Case{"stereo photo swapped", stereo, 11, 986},
                          Case{"missing file to packed", missing, 4, 987}, Case{"missing file split", missing, 5, 986}}) {
        SCOPED_TRACE(c.name);
        // All cases share this path, so a file left behind by one refusal would also fail the
        // cases after it.
        const std::string out = m_folder.file("refused.png");
        const auto error = convert(m_encode, conversionSetting(c.source, out, "public.png", 2, c.code));
        EXPECT_EQ(errorCode(error), c.expected);
        if (error) {
            EXPECT_EQ(error->domain, kSpatialEngineErrorDomain);
        }
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST_F(ConverterTest, ReportsAnUnwritableDestination) {
    // Both sources are valid, which leaves the destination as the one reason to fail.
    const std::string stereo = stereoSource();
    const std::string packed = packedSource("public.png", false);
    // Each source is paired with operations that accept it: the stereo photo with 4 and 12, the
    // packed picture with 5 and 10. A wrong pairing would give 987 or 986 before the destination
    // matters.
    for (const auto& [source, code] : {std::pair{stereo, 4}, std::pair{packed, 5}, std::pair{packed, 10},
                                       std::pair{stereo, 12}}) {
        SCOPED_TRACE(code);
        const auto error =
            convert(m_encode, conversionSetting(source, "/nonexistent-folder/out.heic", "public.heic", 2, code));
        EXPECT_EQ(errorCode(error), 990);
    }
}

// A damaged stereo file gives an error, never a crash, and no output.
TEST_F(ConverterTest, RefusesDamagedStereoFiles) {
    const std::string good = stereoSource();
    std::ifstream in(good, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Returns the offset of the first match. Zero can stand for "not found" because a box type
    // follows a four-byte size and so cannot sit at the very start of the file.
    auto find = [&](const char* type) {
        const auto at = std::search(bytes.begin(), bytes.end(), type, type + 4);
        return at == bytes.end() ? size_t(0) : size_t(at - bytes.begin());
    };
    // Overwrites bytes in place on a copy, so the file keeps its length and everything outside the
    // patch stays where it was. The offset plus the replacement must lie inside the file.
    auto patched = [&](size_t offset, std::vector<uint8_t> replacement) {
        std::vector<uint8_t> copy = bytes;
        std::copy(replacement.begin(), replacement.end(), copy.begin() + long(offset));
        return copy;
    };
    const size_t ster = find("ster");
    const size_t ispe = find("ispe");
    const size_t meta = find("meta");
    // A tag that was not found would be 0, and meta - 4 would then wrap round to a huge offset, so
    // the patches below need this check.
    ASSERT_TRUE(ster && ispe && meta);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    // The offsets follow the HEIF box layout. A box's size is the four bytes before its type,
    // hence meta - 4; a size of 9 cannot even hold the 12-byte header of a meta box. In ster the
    // type, version and flags, group id and count take 16 bytes, then the entity ids follow. In
    // ispe the type, version and flags take 8 bytes, then width and height, each set to
    // 0x00FFFFFF, which is 16777215.
    const std::vector<Case> cases = {
        {"truncated in the middle", std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() / 2))},
        {"truncated after the header", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40)},
        {"meta box larger than the file", patched(meta - 4, {0x7F, 0xFF, 0xFF, 0xFF})},
        {"meta box too small", patched(meta - 4, {0, 0, 0, 9})},
        // group id, count, then the two entity ids: name images the file lacks
        {"stereo pair of missing items", patched(ster + 16, {0, 0, 0, 77, 0, 0, 0, 78})},
        {"stereo pair of one item twice", patched(ster + 16, {0, 0, 0, 1, 0, 0, 0, 1})},
        {"huge declared dimensions", patched(ispe + 8, {0x00, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF})},
        {"garbage", std::vector<uint8_t>(4096, 0xA5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = m_folder.file("damaged.heic");
        {
            // Truncation removes the previous, possibly longer, case. The inner block closes the
            // stream, so all bytes are on disk before the converter reads them.
            std::ofstream out(source, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(c.file.data()), std::streamsize(c.file.size()));
        }
        // These are the operations that read a stereo photo, so each damaged file goes through all
        // of them.
        for (int64_t code : {4, 12, 13}) {
            const std::string out = m_folder.file("from-damaged.png");
            const auto error = convert(m_encode, conversionSetting(source, out, code == 4 ? "public.png" : "public.heic",
                                                                   2, code));
            // Fatal, because the next line dereferences the error. The code itself is left open;
            // just the domain is fixed.
            ASSERT_TRUE(error) << "code " << code;
            EXPECT_EQ(error->domain, kSpatialEngineErrorDomain);
            EXPECT_FALSE(std::filesystem::exists(out));
        }
    }
}

// The question is about a stereo pair in the file, not about what the picture shows, and it must
// be answered with false even when the file cannot be read as an image.
TEST_F(ConverterTest, TellsStereoPhotosFromOthers) {
    EXPECT_TRUE(m_encode.isSpatialImage(stereoSource()));
    const std::string plain = m_folder.file("plain.heic");
    writePictureFile(plain, "public.heic", eyeBgra(StereoView::Left, kWidth, kHeight), kWidth, kHeight);
    EXPECT_FALSE(m_encode.isSpatialImage(plain));
    // This picture shows both eyes, but as a single JPEG image; without a stereo group it does not
    // count.
    EXPECT_FALSE(m_encode.isSpatialImage(packedSource("public.jpeg", false)));
    EXPECT_FALSE(m_encode.isSpatialImage(m_folder.file("missing.heic")));
    const std::string text = m_folder.file("text.heic");
    // The unnamed stream is destroyed at the end of the statement, which flushes the text to disk
    // before the next line reads the file.
    std::ofstream(text) << "not an image";
    EXPECT_FALSE(m_encode.isSpatialImage(text));
}

}  // namespace
}  // namespace lumo::test
