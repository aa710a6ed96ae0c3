#include "vocabulary/ResolutionType.h"
#include "vocabulary/Video3DFormat.h"
#include "vocabulary/VideoCodec.h"
#include "vocabulary/VideoFileType.h"

#include <gtest/gtest.h>

using namespace lumo;

namespace {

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

// Every layout in one table.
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

}  // namespace
