/*
 * Checks how VideoConversionPlan::make turns an input and an output model into engine settings,
 * without starting an engine or touching a file. Tables give the codes and file name for pairs of
 * layouts, the output size with the codec it requires, and the requests that must be refused. Two
 * single tests cover the MP4 extension and the choice of rates. The helper model() builds both
 * sides from the same defaults, and a test then changes just the values it is about.
 */
#include "conversion/TranscodingError.h"
#include "conversion/VideoConversionPlan.h"
#include <gtest/gtest.h>

namespace lumo {
namespace {

using F = Video3DFormat;

// The defaults form a valid request: 640 by 480, 30 fps, 20,000,000 bits per second, H.264 and
// MOV. Expected values below, such as the bitrate of 10,000,000, are derived from them.
std::unique_ptr<VideoInfoModel> model(F format, QSizeF size = QSizeF(640, 480)) {
    return std::make_unique<VideoInfoModel>(QUuid::createUuid(), MediaSource::fileApp, std::nullopt, format,
                                            ProjectionType::flat, 16.0 / 9.0, ResolutionType::res_original, size,
                                            VideoFPSType::fps_30, 30.0f, 20'000'000.0f, VideoBitrateType::best,
                                            VideoCodec::h264, 2.0, QString(), VideoFileType::MOV, false,
                                            std::nullopt, std::nullopt, false);
}

// In the table, layoutCode names the packed side whether it is the input or the output: 1 for
// hsbs, 2 for fsbs, 3 for hou, 4 for fou, and 0 when neither side is packed. When input and output
// have the same layout, a swap is carried by handleCode, 7 to 6 or 8 to 9, and reversed stays
// false.
struct CodeCase {
    F input;
    F output;
    bool swap;
    int64_t handleCode;
    int64_t layoutCode;
    bool reversed;
    bool stamped;
    const char* fileName;
};
// The table has no name generator, so its tests are numbered; this text tells which pair of
// formats a failing number belongs to.
void PrintTo(const CodeCase& c, std::ostream* os) {
    *os << video3DFormat::rawValue(c.input).toStdString() << " -> " << video3DFormat::rawValue(c.output).toStdString()
        << (c.swap ? " swapped" : "");
}


class VideoConversionCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(VideoConversionCodes, EveryOfferedCombination) {
    const CodeCase& c = GetParam();
    auto input = model(c.input);
    auto output = model(c.output);
    // The wish to swap eyes is read from the output model; the input model keeps its default.
    output->setSwapLeftRightEyes(c.swap);
    Result<VideoConversionPlan> plan = VideoConversionPlan::make(*input, *output, "20240101093000_3", "Lumo");
    // Ends the test on a refusal, because the lines below read a value that exists just on
    // success.
    ASSERT_TRUE(plan.ok()) << plan.error().description;
    const VideoSetting& setting = *plan.value().setting;
    EXPECT_EQ(setting.handleCode, c.handleCode);
    EXPECT_EQ(setting.hsbsCode, c.layoutCode);
    EXPECT_EQ(setting.isReversed, c.reversed);
    // True in the table exactly where the output is side by side, hsbs or fsbs, for a converted
    // movie as well as for one that keeps its layout.
    EXPECT_EQ(setting.isInjectMetadata, c.stamped);
    // The name is the title, the output format in capitals and the extension of the file type,
    // joined as in 20240101093000_3_HSBS.MOV.
    EXPECT_EQ(plan.value().fileName, QString::fromLatin1(c.fileName));
    // From here on the values are the same for each row: the sound format and the stereo camera
    // numbers do not depend on the layouts or on the swap.
    EXPECT_EQ(setting.appleMake, "Lumo");
    EXPECT_EQ(setting.appleModel, "");
    EXPECT_EQ(setting.audioFormatID, kAudioFormatMPEG4AAC);
    EXPECT_EQ(setting.numberOfChannels, 2);
    EXPECT_EQ(setting.audioSampleRate, 44100.0f);
    EXPECT_EQ(setting.audioBitRate, 128000);
    EXPECT_EQ(setting.horizontalDisparityAdjustment, 200);
    EXPECT_EQ(setting.stereoCameraBaseline, 19240);
    EXPECT_FALSE(setting.isHeroEyeLeft);
}

// Swapped eyes between different layouts keep code 1 and reverse instead.
INSTANTIATE_TEST_SUITE_P(
    Table, VideoConversionCodes,
    ::testing::Values(CodeCase{F::mvhevc, F::mvhevc, false, 7, 0, false, false, "20240101093000_3_MVHEVC.MOV"},
                      CodeCase{F::mvhevc, F::mvhevc, true, 6, 0, false, false, "20240101093000_3_MVHEVC.MOV"},
                      CodeCase{F::mvhevc, F::hsbs, false, 1, 1, false, true, "20240101093000_3_HSBS.MOV"},
                      CodeCase{F::mvhevc, F::hsbs, true, 1, 1, true, true, "20240101093000_3_HSBS.MOV"},
                      CodeCase{F::mvhevc, F::fsbs, false, 1, 2, false, true, "20240101093000_3_FSBS.MOV"},
                      CodeCase{F::mvhevc, F::fsbs, true, 1, 2, true, true, "20240101093000_3_FSBS.MOV"},
                      CodeCase{F::mvhevc, F::hou, false, 1, 3, false, false, "20240101093000_3_HOU.MOV"},
                      CodeCase{F::mvhevc, F::hou, true, 1, 3, true, false, "20240101093000_3_HOU.MOV"},
                      CodeCase{F::mvhevc, F::fou, false, 1, 4, false, false, "20240101093000_3_FOU.MOV"},
                      CodeCase{F::mvhevc, F::fou, true, 1, 4, true, false, "20240101093000_3_FOU.MOV"},
                      CodeCase{F::hsbs, F::mvhevc, false, 1, 1, false, false, "20240101093000_3_MVHEVC.MOV"},
                      CodeCase{F::hsbs, F::mvhevc, true, 1, 1, true, false, "20240101093000_3_MVHEVC.MOV"},
                      CodeCase{F::hsbs, F::hsbs, false, 8, 1, false, true, "20240101093000_3_HSBS.MOV"},
                      CodeCase{F::hsbs, F::hsbs, true, 9, 1, false, true, "20240101093000_3_HSBS.MOV"},
                      CodeCase{F::fsbs, F::mvhevc, false, 1, 2, false, false, "20240101093000_3_MVHEVC.MOV"},
                      CodeCase{F::fsbs, F::fsbs, true, 9, 2, false, true, "20240101093000_3_FSBS.MOV"},
                      CodeCase{F::hou, F::mvhevc, true, 1, 3, true, false, "20240101093000_3_MVHEVC.MOV"},
                      CodeCase{F::hou, F::hou, false, 8, 3, false, false, "20240101093000_3_HOU.MOV"},
                      CodeCase{F::fou, F::mvhevc, false, 1, 4, false, false, "20240101093000_3_MVHEVC.MOV"},
                      CodeCase{F::fou, F::fou, false, 8, 4, false, false, "20240101093000_3_FOU.MOV"},
                      CodeCase{F::fou, F::fou, true, 9, 4, false, false, "20240101093000_3_FOU.MOV"}));

// Two outputs that differ in file type alone must give the same codec and width, so choosing MP4
// changes the name of the result and not the picture.
TEST(VideoConversionPlan, Mp4ChangesOnlyTheExtension) {
    auto input = model(F::mvhevc);
    auto mov = model(F::fsbs);
    auto mp4 = model(F::fsbs);
    mp4->setVideoFileType(VideoFileType::MP4);
    Result<VideoConversionPlan> a = VideoConversionPlan::make(*input, *mov, "t", "");
    Result<VideoConversionPlan> b = VideoConversionPlan::make(*input, *mp4, "t", "");
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(b.value().fileName, "t_FSBS.MP4");
    EXPECT_EQ(a.value().setting->videoCodec, b.value().setting->videoCodec);
    EXPECT_EQ(a.value().setting->width, b.value().setting->width);
}

// codecType is the codec the engine is told to use, while forcesH265 says that the plan had to
// depart from the requested one. The two differ when H.265 was asked for from the start.
struct SizeCase {
    QSizeF inputSize;
    F output;
    VideoCodec codec;
    int32_t width;
    int32_t height;
    bool forcesH265;
    const char* codecType;
};
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.inputSize.width() << "x" << c.inputSize.height() << " -> " << video3DFormat::rawValue(c.output).toStdString();
}


class VideoConversionSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(VideoConversionSizes, SizeAndCodecForcing) {
    const SizeCase& c = GetParam();
    // The size is set on the input model; the output model keeps 640 by 480, which must have no
    // effect on the result.
    auto input = model(F::mvhevc, c.inputSize);
    auto output = model(c.output);
    output->setCodec(c.codec);
    Result<VideoConversionPlan> plan = VideoConversionPlan::make(*input, *output, "t", "");
    ASSERT_TRUE(plan.ok());
    EXPECT_EQ(plan.value().setting->width, c.width);
    EXPECT_EQ(plan.value().setting->height, c.height);
    EXPECT_EQ(plan.value().forcesH265, c.forcesH265);
    EXPECT_EQ(plan.value().setting->videoCodec, c.codecType);
}

// Full layouts double one side and half layouts keep the input size. H.264 holds up to a width of
// 4096: 2 * 2048 = 4096 still gives avc1, while 4097 and 2 * 3840 = 7680 switch to hvc1. The last
// row asks for H.265 itself, so nothing is forced although the type is hvc1.
INSTANTIATE_TEST_SUITE_P(
    Table, VideoConversionSizes,
    ::testing::Values(SizeCase{QSizeF(3840, 2160), F::fsbs, VideoCodec::h264, 7680, 2160, true, "hvc1"},
                      SizeCase{QSizeF(2048, 2160), F::fsbs, VideoCodec::h264, 4096, 2160, false, "avc1"},
                      SizeCase{QSizeF(4096, 2160), F::hsbs, VideoCodec::h264, 4096, 2160, false, "avc1"},
                      SizeCase{QSizeF(4097, 2160), F::hsbs, VideoCodec::h264, 4097, 2160, true, "hvc1"},
                      SizeCase{QSizeF(320, 240), F::fou, VideoCodec::h265, 320, 480, false, "hvc1"}));

// The frame rate follows the input's class, so 60 wins over the 24 set on the output. The bitrate
// type of the output acts as a factor: medium halves the default, 20,000,000 * 0.5 = 10,000,000.
TEST(VideoConversionPlan, RatesFromTheInputClassAndTheOutputFactor) {
    auto input = model(F::mvhevc);
    input->setFpsType(VideoFPSType::fps_60);
    auto output = model(F::hsbs);
    output->setFpsType(VideoFPSType::fps_24);
    output->setBitrateType(VideoBitrateType::medium);
    Result<VideoConversionPlan> plan = VideoConversionPlan::make(*input, *output, "t", "");
    ASSERT_TRUE(plan.ok());
    EXPECT_EQ(plan.value().setting->frameRate, 60);
    EXPECT_EQ(plan.value().setting->bitRate, 10'000'000);
}

// The size and bitrate go to the input model, and code is the TranscodingError value the refusal
// must carry.
struct RefusedCase {
    const char* name;
    F input;
    F output;
    QSizeF size;
    float bitrate;
    int64_t code;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }


class VideoConversionRefusals : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(VideoConversionRefusals, FailBeforeTheEngine) {
    const RefusedCase& c = GetParam();
    auto input = model(c.input, c.size);
    input->setBitrate(c.bitrate);
    auto output = model(c.output);
    Result<VideoConversionPlan> plan = VideoConversionPlan::make(*input, *output, "t", "");
    // Must come first, since the error can be read just when the plan failed.
    ASSERT_FALSE(plan.ok());
    EXPECT_EQ(plan.error().domain, TranscodingError::kDomain);
    EXPECT_EQ(plan.error().code, c.code);
    // The wording is left open, but a refusal must come with some text.
    EXPECT_FALSE(plan.error().description.empty());
}

// NaN makes each ordered comparison false, so a check written as bitrate <= 0 would let it
// through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Infinity is greater than zero, so a test for a positive value does not catch it; it takes an
// upper bound or a finiteness check.
constexpr float kInf = std::numeric_limits<float>::infinity();

// The first four rows have a valid size and bitrate and fail on the formats; the others use a
// supported pair and break one number. The value 3e9 is finite and positive but above
// 2,147,483,647, the largest 32-bit signed integer, and converting such a float to that type is
// undefined in C++. It must therefore be refused before the conversion to an integer.
INSTANTIATE_TEST_SUITE_P(
    Table, VideoConversionRefusals,
    ::testing::Values(
        RefusedCase{"PackedToAnotherPacked", F::hsbs, F::fsbs, QSizeF(640, 480), 1e6f,
                    TranscodingError::kUnsupportedCombination},
        RefusedCase{"OverUnderToSideBySide", F::fou, F::hsbs, QSizeF(640, 480), 1e6f,
                    TranscodingError::kUnsupportedCombination},
        RefusedCase{"TwoDSource", F::mono, F::mvhevc, QSizeF(640, 480), 1e6f, TranscodingError::kUnsupportedCombination},
        RefusedCase{"TwoDOutput", F::mvhevc, F::mono, QSizeF(640, 480), 1e6f, TranscodingError::kUnsupportedCombination},
        RefusedCase{"NoSize", F::mvhevc, F::hsbs, QSizeF(0, 0), 1e6f, TranscodingError::kInvalidParameter},
        RefusedCase{"InfiniteSize", F::mvhevc, F::hsbs, QSizeF(qInf(), 480), 1e6f, TranscodingError::kInvalidParameter},
        RefusedCase{"SizeBeyond32Bits", F::mvhevc, F::hsbs, QSizeF(3e9, 480), 1e6f, TranscodingError::kInvalidParameter},
        RefusedCase{"ZeroBitrate", F::mvhevc, F::hsbs, QSizeF(640, 480), 0.0f, TranscodingError::kInvalidParameter},
        RefusedCase{"NaNBitrate", F::mvhevc, F::hsbs, QSizeF(640, 480), kNaN, TranscodingError::kInvalidParameter},
        RefusedCase{"InfiniteBitrate", F::mvhevc, F::hsbs, QSizeF(640, 480), kInf, TranscodingError::kInvalidParameter},
        RefusedCase{"BitrateBeyond32Bits", F::mvhevc, F::hsbs, QSizeF(640, 480), 3e9f,
                    TranscodingError::kInvalidParameter}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumo
