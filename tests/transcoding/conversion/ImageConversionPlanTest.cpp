/*
 * Checks how ImageConversionPlan::make turns an input model, an output model and the inverse flag
 * into engine codes, an output type and a file name, without converting a picture. One table
 * covers the combinations the engine accepts, a loop covers mono sources, which take the depth
 * road and get no engine setting, and a last table covers the pairs that are refused with an
 * error.
 */
#include "conversion/ImageConversionPlan.h"
#include "conversion/TranscodingError.h"
#include <gtest/gtest.h>

namespace lumo {
namespace {

using F = Image3DFormat;
using C = ImageCompressFormat;

// Inputs first, then the expected plan. In the table, spatial to packed has handle code 4 and
// packed to spatial 5; an unchanged layout has 10 for packed and 12 for spatial, each one higher
// when the eyes are swapped.
struct ImageCase {
    F input;
    F output;
    C compression;
    bool swap;
    bool inverse;
    int64_t handleCode;
    // Follows the packed side, whether that is the input or the output: hsbs 1, fsbs 2, hou 3, fou
    // 4, and 0 when both sides are spatial.
    int64_t layoutCode;
    // Carries the swap only for codes 4 and 5. When the layout stays the same the handle code
    // already holds it, so this stays false even in the swapped rows.
    bool reversed;
    const char* outType;
    const char* fileName;
    // True only in rows where a spatial output asks for jpg and gets HEIC. An unknown compression
    // also ends in a .heic name but leaves this false.
    bool writesHeic;
};
// The inverse flag is not part of the text, so rows that differed only in it would print alike.
void PrintTo(const ImageCase& c, std::ostream* os) {
    *os << image3DFormat::rawValue(c.input).toStdString() << " -> " << image3DFormat::rawValue(c.output).toStdString()
        << " " << imageCompressFormat::rawValue(c.compression).toStdString() << (c.swap ? " swapped" : "");
}


class ImageConversionCodes : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ImageConversionCodes, EveryOfferedCombination) {
    const ImageCase& c = GetParam();
    ImageInfoModel input(c.input, C::jpg);
    ImageInfoModel output(c.output, c.compression);
    output.setSwapLeftRightEyes(c.swap);
    Result<ImageConversionPlan> plan = ImageConversionPlan::make(input, output, c.inverse, "20240101093000_2", "Lumo");
    ASSERT_TRUE(plan.ok()) << plan.error().description;
    // The setting is optional and is dereferenced next; a plan for the depth road has none.
    ASSERT_TRUE(plan.value().setting);
    const ImageSetting& setting = *plan.value().setting;
    EXPECT_FALSE(plan.value().depthRoad);
    EXPECT_EQ(setting.handleCode, c.handleCode);
    EXPECT_EQ(setting.hsbsCode, c.layoutCode);
    EXPECT_EQ(setting.isReversed, c.reversed);
    EXPECT_EQ(setting.inverse, c.inverse);
    EXPECT_EQ(setting.outType, c.outType);
    EXPECT_EQ(plan.value().fileName, QString::fromLatin1(c.fileName));
    EXPECT_EQ(plan.value().writesHeic, c.writesHeic);
    // The last argument of make lands in the model field, while the make field stays empty.
    EXPECT_EQ(setting.appleMake, "");
    EXPECT_EQ(setting.appleModel, "Lumo");
    EXPECT_EQ(setting.width, 0);
    EXPECT_EQ(setting.height, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ImageConversionCodes,
    ::testing::Values(
        ImageCase{F::SpatialPhoto, F::fsbs, C::png, false, false, 4, 2, false, "public.png", "20240101093000_2_fsbs.png", false},
        ImageCase{F::SpatialPhoto, F::fsbs, C::jpg, true, false, 4, 2, true, "public.jpeg", "20240101093000_2_fsbs.jpg", false},
        ImageCase{F::SpatialPhoto, F::hsbs, C::heic, false, true, 4, 1, false, "public.heic", "20240101093000_2_hsbs.heic", false},
        ImageCase{F::SpatialPhoto, F::hou, C::unknown, false, false, 4, 3, false, "public.heic", "20240101093000_2_hou.heic", false},
        ImageCase{F::SpatialPhoto, F::fou, C::png, true, false, 4, 4, true, "public.png", "20240101093000_2_fou.png", false},
        ImageCase{F::SpatialPhoto, F::SpatialPhoto, C::heic, false, false, 12, 0, false, "public.heic", "20240101093000_2_SpatialPhoto.heic", false},
        ImageCase{F::SpatialPhoto, F::SpatialPhoto, C::jpg, true, false, 13, 0, false, "public.heic", "20240101093000_2_SpatialPhoto.heic", true},
        ImageCase{F::hsbs, F::SpatialPhoto, C::jpg, false, false, 5, 1, false, "public.heic", "20240101093000_2_SpatialPhoto.heic", true},
        ImageCase{F::fou, F::SpatialPhoto, C::heic, true, true, 5, 4, true, "public.heic", "20240101093000_2_SpatialPhoto.heic", false},
        ImageCase{F::fsbs, F::fsbs, C::jpg, false, false, 10, 2, false, "public.jpeg", "20240101093000_2_fsbs.jpg", false},
        ImageCase{F::fsbs, F::fsbs, C::png, true, false, 11, 2, false, "public.png", "20240101093000_2_fsbs.png", false},
        ImageCase{F::hou, F::hou, C::unknown, true, true, 11, 3, false, "public.heic", "20240101093000_2_hou.heic", false}));

TEST(ImageConversionPlan, TwoDSourceTakesTheDepthRoadUnderAStereoHeicName) {
    // Twelve combinations with one result: neither the requested layout nor the compression
    // changes the plan, so even mono to mono as PNG is named "t_SpatialPhoto.heic".
    for (const C compression : {C::jpg, C::png, C::unknown, C::heic}) {
        for (const F format : {F::mono, F::fsbs, F::SpatialPhoto}) {
            ImageInfoModel input(F::mono, C::jpg);
            ImageInfoModel output(format, compression);
            Result<ImageConversionPlan> plan = ImageConversionPlan::make(input, output, false, "t", "");
            ASSERT_TRUE(plan.ok());
            EXPECT_TRUE(plan.value().depthRoad);
            EXPECT_FALSE(plan.value().setting);
            EXPECT_EQ(plan.value().fileName, "t_SpatialPhoto.heic");
        }
    }
}

struct RefusedImageCase {
    F input;
    F output;
};
void PrintTo(const RefusedImageCase& c, std::ostream* os) {
    *os << image3DFormat::rawValue(c.input).toStdString() << " -> " << image3DFormat::rawValue(c.output).toStdString();
}


// The refused pairs are a stereo source going to mono and one packed layout going to a different
// one.
class ImageConversionRefusals : public ::testing::TestWithParam<RefusedImageCase> {};

TEST_P(ImageConversionRefusals, FailBeforeTheEngine) {
    ImageInfoModel input(GetParam().input, C::jpg);
    ImageInfoModel output(GetParam().output, C::jpg);
    Result<ImageConversionPlan> plan = ImageConversionPlan::make(input, output, false, "t", "");
    // Must stop the test on success, since the lines below read the error.
    ASSERT_FALSE(plan.ok());
    EXPECT_EQ(plan.error().domain, TranscodingError::kDomain);
    EXPECT_EQ(plan.error().code, TranscodingError::kUnsupportedCombination);
}

INSTANTIATE_TEST_SUITE_P(Table, ImageConversionRefusals,
                         ::testing::Values(RefusedImageCase{F::SpatialPhoto, F::mono}, RefusedImageCase{F::fsbs, F::mono},
                                           RefusedImageCase{F::hsbs, F::fsbs}, RefusedImageCase{F::fou, F::hsbs},
                                           RefusedImageCase{F::hou, F::fou}));

}  // namespace
}  // namespace lumo
