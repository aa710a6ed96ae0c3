#include "vocabulary/ProjectionType.h"
#include "vocabulary/ResolutionType.h"
#include "vocabulary/Video3DFormat.h"
#include "vocabulary/VideoBitrateType.h"
#include "vocabulary/VideoCodec.h"
#include "vocabulary/VideoFPSType.h"
#include "vocabulary/VideoFileType.h"
#include "vocabulary/VideoTranscodingRatio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumo;

namespace {

// Every case's raw text comes back as that case, in allCases order, and
// the raw texts are exactly the expected ones.
template <typename Enum, size_t N, typename RawValue, typename FromRawValue>
void expectRoundTrips(const std::array<Enum, N>& cases, RawValue rawValue, FromRawValue fromRawValue,
                      const std::vector<QString>& expected) {
    ASSERT_EQ(cases.size(), expected.size());
    for (size_t i = 0; i < N; ++i) {
        EXPECT_EQ(rawValue(cases[i]), expected[i]);
        const auto decoded = fromRawValue(expected[i]);
        ASSERT_TRUE(decoded.has_value()) << expected[i].toStdString();
        EXPECT_EQ(*decoded, cases[i]);
    }
}

TEST(VideoVocabularyTest, RawTextsRoundTripInDeclarationOrder) {
    expectRoundTrips(projectionType::allCases(), projectionType::rawValue, projectionType::fromRawValue,
                     {"flat", "immersive180", "immersive360"});
    expectRoundTrips(video3DFormat::allCases(), video3DFormat::rawValue, video3DFormat::fromRawValue,
                     {"mvhevc", "hsbs", "fsbs", "hou", "fou", "mono"});
    expectRoundTrips(videoTranscodingRatio::allCases(), videoTranscodingRatio::rawValue,
                     videoTranscodingRatio::fromRawValue, {"ratio_1_1", "ratio_4_3", "ratio_16_9"});
    expectRoundTrips(resolutionType::allCases(), resolutionType::rawValue, resolutionType::fromRawValue,
                     {"res_original", "res_4K", "res_1080p", "res_720p"});
    expectRoundTrips(videoFPSType::allCases(), videoFPSType::rawValue, videoFPSType::fromRawValue,
                     {"fps_24", "fps_30", "fps_60"});
    expectRoundTrips(videoCodec::allCases(), videoCodec::rawValue, videoCodec::fromRawValue, {"h265", "h264"});
    expectRoundTrips(videoBitrateType::allCases(), videoBitrateType::rawValue, videoBitrateType::fromRawValue,
                     {"best", "high", "medium", "low"});
    expectRoundTrips(videoFileType::allCases(), videoFileType::rawValue, videoFileType::fromRawValue, {"MOV", "MP4"});
}

TEST(VideoVocabularyTest, TextsThatAreNoRawValueDecodeToNothing) {
    EXPECT_FALSE(resolutionType::fromRawValue(u"res_1080").has_value());
    EXPECT_FALSE(resolutionType::fromRawValue(u"res_4k").has_value());
    EXPECT_FALSE(videoCodec::fromRawValue(u"h265 ").has_value());
    EXPECT_FALSE(videoCodec::fromRawValue(u" h265").has_value());
    EXPECT_FALSE(video3DFormat::fromRawValue(u"MV-HEVC").has_value());
    EXPECT_FALSE(video3DFormat::fromRawValue(u"").has_value());
    EXPECT_FALSE(videoFileType::fromRawValue(u"mov").has_value());
    EXPECT_TRUE(resolutionType::fromRawValue(u"res_1080p").has_value());
}

TEST(VideoVocabularyTest, PackedFormatThresholds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double ratio;
        Video3DFormat expected;
    } cases[] = {
        {2.0, Video3DFormat::hsbs}, {2.0001, Video3DFormat::fsbs}, {1.0, Video3DFormat::hsbs},
        {0.9999, Video3DFormat::fou}, {nan, Video3DFormat::hsbs}, {3840.0 / 1080, Video3DFormat::fsbs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(video3DFormat::packedFormat(c.ratio), c.expected) << c.ratio;
}

TEST(VideoVocabularyTest, SideBySideOrMonoThresholds) {
    EXPECT_EQ(video3DFormat::sideBySideOrMono(2.4), Video3DFormat::mono);
    EXPECT_EQ(video3DFormat::sideBySideOrMono(2.41), Video3DFormat::fsbs);
    EXPECT_EQ(video3DFormat::sideBySideOrMono(std::numeric_limits<double>::quiet_NaN()), Video3DFormat::mono);
}

TEST(VideoVocabularyTest, LayoutNamesAndCodes) {
    const struct {
        Video3DFormat format;
        const char* shortName;
        bool sideBySide;
        bool overUnder;
        int code;
    } cases[] = {
        {Video3DFormat::mvhevc, "MV-HEVC", false, false, 0}, {Video3DFormat::hsbs, "3D HSBS", true, false, 1},
        {Video3DFormat::fsbs, "3D FSBS", true, false, 2},    {Video3DFormat::hou, "3D HOU", false, true, 3},
        {Video3DFormat::fou, "3D FOU", false, true, 4},      {Video3DFormat::mono, "2D", false, false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(video3DFormat::shortName(c.format), QString::fromUtf8(c.shortName));
        EXPECT_EQ(video3DFormat::isSideBySide(c.format), c.sideBySide);
        EXPECT_EQ(video3DFormat::isOverUnder(c.format), c.overUnder);
        EXPECT_EQ(video3DFormat::layoutCode(c.format), c.code);
    }
    EXPECT_EQ(video3DFormat::longName(Video3DFormat::mono), QStringLiteral("Mono"));
    EXPECT_EQ(video3DFormat::longName(Video3DFormat::hsbs), QStringLiteral("Half Side-by-Side"));
}

TEST(VideoVocabularyTest, ValuesOfTheOtherVocabularies) {
    EXPECT_EQ(resolutionType::dimensions(ResolutionType::res_original).width, 0);
    EXPECT_EQ(resolutionType::dimensions(ResolutionType::res_original).height, 0);
    EXPECT_EQ(resolutionType::dimensions(ResolutionType::res_4K).width, 3840);
    EXPECT_EQ(resolutionType::shortSide(ResolutionType::res_720p), 720.0);
    EXPECT_EQ(resolutionType::displayName(ResolutionType::res_original), QStringLiteral("Original"));
    EXPECT_EQ(resolutionType::displayName(ResolutionType::res_1080p), QStringLiteral("1080p"));
    EXPECT_EQ(videoFPSType::frameRate(VideoFPSType::fps_24), 24);
    EXPECT_EQ(videoFPSType::displayName(VideoFPSType::fps_60), QStringLiteral("60 FPS"));
    EXPECT_EQ(videoCodec::displayName(VideoCodec::h265), QStringLiteral("H.265"));
    EXPECT_EQ(videoBitrateType::bitrateFactor(VideoBitrateType::high), 0.8f);
    EXPECT_EQ(videoBitrateType::detailText(VideoBitrateType::low), QStringLiteral("Low bitrate desc"));
    EXPECT_EQ(videoTranscodingRatio::heightToWidthRatio(VideoTranscodingRatio::ratio_16_9), 0.5625);
    EXPECT_EQ(videoTranscodingRatio::displayName(VideoTranscodingRatio::ratio_4_3), QStringLiteral("4:3"));
    EXPECT_EQ(projectionType::displayName(ProjectionType::immersive180), QStringLiteral("Immersive 180°"));
}

}  // namespace
