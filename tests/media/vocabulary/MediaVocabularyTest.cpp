/*
 * Pins down ten small enum vocabularies for images and video: the text that stands for a case, the
 * order of the cases, the names shown for them and the numbers at which a layout is chosen. The
 * raw texts go through one shared template, which takes a vocabulary's free functions as arguments
 * and checks them against a literal list in both directions. The other two tests call the mapping
 * functions directly with boundary values. The tests share no state, so they can run in any order.
 */
#include "vocabulary/Image3DFormat.h"
#include "vocabulary/ImageCompressFormat.h"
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

namespace lumo {
namespace {

// Every case's raw text reads back as the case; the order is allCases'.
template <typename Enum, std::size_t Count, typename RawValue, typename FromRawValue>
void expectRawValues(const std::array<Enum, Count>& cases, RawValue rawValue, FromRawValue fromRawValue,
                     const std::vector<const char*>& texts) {
    // The lists must be equally long before the loop indexes texts by the position of a case. A
    // case added without its text stops here instead of reading past the end of texts.
    ASSERT_EQ(cases.size(), texts.size());
    for (std::size_t i = 0; i < Count; ++i) {
        // Adds the raw text to a failure message, which would otherwise point to the same lines
        // for whichever case failed.
        SCOPED_TRACE(texts[i]);
        EXPECT_EQ(rawValue(cases[i]), QString::fromLatin1(texts[i]));
        EXPECT_EQ(fromRawValue(QString::fromLatin1(texts[i])), cases[i]);
        // The added space matters for texts that are already upper case. "HEIC" is unchanged by
        // toUpper and would read back as a valid case, while "HEIC " has to be refused.
        EXPECT_FALSE(fromRawValue(QString::fromLatin1(texts[i]).toUpper() + QLatin1Char(' ')));
    }
}

// The literal lists fix order as well as spelling, since text i is compared with case i.
// Reordering an enum's allCases fails here even if each text still decodes.
TEST(MediaVocabularyTest, RawTextsAndOrder) {
    expectRawValues(image3DFormat::allCases(), image3DFormat::rawValue, image3DFormat::fromRawValue,
                    {"SpatialPhoto", "hsbs", "fsbs", "hou", "fou", "mono"});
    expectRawValues(imageCompressFormat::allCases(), imageCompressFormat::rawValue, imageCompressFormat::fromRawValue,
                    {"Unknown", "HEIC", "JPG", "PNG"});
    expectRawValues(projectionType::allCases(), projectionType::rawValue, projectionType::fromRawValue,
                    {"flat", "immersive180", "immersive360"});
    expectRawValues(video3DFormat::allCases(), video3DFormat::rawValue, video3DFormat::fromRawValue,
                    {"mvhevc", "hsbs", "fsbs", "hou", "fou", "mono"});
    expectRawValues(videoTranscodingRatio::allCases(), videoTranscodingRatio::rawValue,
                    videoTranscodingRatio::fromRawValue, {"ratio_1_1", "ratio_4_3", "ratio_16_9"});
    expectRawValues(resolutionType::allCases(), resolutionType::rawValue, resolutionType::fromRawValue,
                    {"res_original", "res_4K", "res_1080p", "res_720p"});
    expectRawValues(videoFPSType::allCases(), videoFPSType::rawValue, videoFPSType::fromRawValue,
                    {"fps_24", "fps_30", "fps_60"});
    expectRawValues(videoCodec::allCases(), videoCodec::rawValue, videoCodec::fromRawValue, {"h265", "h264"});
    expectRawValues(videoBitrateType::allCases(), videoBitrateType::rawValue, videoBitrateType::fromRawValue,
                    {"best", "high", "medium", "low"});
    expectRawValues(videoFileType::allCases(), videoFileType::rawValue, videoFileType::fromRawValue, {"MOV", "MP4"});
    // Near misses.
    EXPECT_FALSE(image3DFormat::fromRawValue(u"spatialPhoto"));
    // Here letter case is the only difference from the valid "fsbs", so this catches a
    // case-insensitive lookup, which the space added in expectRawValues would hide.
    EXPECT_FALSE(image3DFormat::fromRawValue(u"FSBS"));
    EXPECT_FALSE(imageCompressFormat::fromRawValue(u"jpg"));
    EXPECT_FALSE(imageCompressFormat::fromRawValue(u"unknown"));
    // A valid text without its last letter, which a prefix match would wrongly accept. The next
    // line does the same for a trailing space, which trimming would let through.
    EXPECT_FALSE(resolutionType::fromRawValue(u"res_1080"));
    EXPECT_FALSE(resolutionType::fromRawValue(u"res_1080p "));
}

TEST(MediaVocabularyTest, PhotoLayoutsAndFormats) {
    // Both ends of the range 1 to 2 belong to mono. Only values above 2 give fsbs, and only values
    // below 1 give fou.
    EXPECT_EQ(image3DFormat::from(2.0f), Image3DFormat::mono);
    EXPECT_EQ(image3DFormat::from(1.0f), Image3DFormat::mono);
    // nextafter yields the smallest float above 2, so the limit is checked to the last bit and a
    // tolerance in the comparison would show up.
    EXPECT_EQ(image3DFormat::from(std::nextafter(2.0f, 3.0f)), Image3DFormat::fsbs);
    EXPECT_EQ(image3DFormat::from(0.99999f), Image3DFormat::fou);
    EXPECT_EQ(image3DFormat::from(0.75f), Image3DFormat::fou);
    EXPECT_EQ(image3DFormat::from(1.5f), Image3DFormat::mono);
    // Ordered comparisons with NaN are false, so a value that is neither above 2 nor below 1 has
    // to end in the mono fallback.
    EXPECT_EQ(image3DFormat::from(std::numeric_limits<float>::quiet_NaN()), Image3DFormat::mono);
    // These codes follow the order of allCases: SpatialPhoto 0, hsbs 1, fsbs 2, hou 3, fou 4, mono
    // 0. Both ends share 0, so a code alone does not identify a format. The 6 in the loop has to
    // change together with the number of cases.
    const int codes[] = {0, 1, 2, 3, 4, 0};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(image3DFormat::hsbsCode(image3DFormat::allCases()[i]), codes[i]);
    EXPECT_EQ(image3DFormat::longName(Image3DFormat::SpatialPhoto), "Apple's Spatial Photo Format");
    EXPECT_EQ(image3DFormat::shortName(Image3DFormat::mono), "2D");
    EXPECT_EQ(image3DFormat::longName(Image3DFormat::mono), "2D");
    EXPECT_EQ(image3DFormat::shortName(Image3DFormat::fou), "3D FOU");
    // The unknown format has no file extension, yet its type identifier on the next line is that
    // of HEIC. Callers can't use one to tell whether the other is set.
    EXPECT_EQ(imageCompressFormat::fileExtension(ImageCompressFormat::unknown), "");
    EXPECT_EQ(imageCompressFormat::utType(ImageCompressFormat::unknown), "public.heic");
    EXPECT_EQ(imageCompressFormat::utType(ImageCompressFormat::jpg), "public.jpeg");
    EXPECT_EQ(imageCompressFormat::fileExtension(ImageCompressFormat::png), "png");
    EXPECT_EQ(imageCompressFormat::displayName(ImageCompressFormat::unknown), "Unknown");
    EXPECT_EQ(imageCompressFormat::displayName(ImageCompressFormat::heic), "HEIC");
}

TEST(MediaVocabularyTest, VideoLayoutsAndLevels) {
    // The limits 1 and 2 are inclusive as for photos, but a value between them gives hsbs here and
    // not mono.
    EXPECT_EQ(video3DFormat::packedFormat(2.0), Video3DFormat::hsbs);
    EXPECT_EQ(video3DFormat::packedFormat(1.0), Video3DFormat::hsbs);
    EXPECT_EQ(video3DFormat::packedFormat(2.0001), Video3DFormat::fsbs);
    EXPECT_EQ(video3DFormat::packedFormat(0.9999), Video3DFormat::fou);
    // NaN takes the same result as the middle range, so an undefined ratio is treated as half
    // side-by-side here, while sideBySideOrMono below answers mono.
    EXPECT_EQ(video3DFormat::packedFormat(std::nan("")), Video3DFormat::hsbs);
    // This function has its own limit: 2.4 itself is still mono and 2.41 is already fsbs, whereas
    // packedFormat would call both of them fsbs.
    EXPECT_EQ(video3DFormat::sideBySideOrMono(2.4), Video3DFormat::mono);
    EXPECT_EQ(video3DFormat::sideBySideOrMono(2.41), Video3DFormat::fsbs);
    EXPECT_EQ(video3DFormat::sideBySideOrMono(std::nan("")), Video3DFormat::mono);
    EXPECT_EQ(video3DFormat::layoutCode(Video3DFormat::mvhevc), 0);
    EXPECT_EQ(video3DFormat::layoutCode(Video3DFormat::mono), 0);
    EXPECT_EQ(video3DFormat::layoutCode(Video3DFormat::fou), 4);
    EXPECT_TRUE(video3DFormat::isSideBySide(Video3DFormat::hsbs));
    EXPECT_TRUE(video3DFormat::isOverUnder(Video3DFormat::fou));
    EXPECT_FALSE(video3DFormat::isSideBySide(Video3DFormat::mvhevc));
    EXPECT_EQ(video3DFormat::longName(Video3DFormat::mono), "Mono");
    EXPECT_EQ(video3DFormat::shortName(Video3DFormat::mono), "2D");
    EXPECT_EQ(video3DFormat::shortName(Video3DFormat::mvhevc), "MV-HEVC");
    // The original resolution reports 0 by 0, so code that divides by these dimensions or scales
    // to them has to handle this case first.
    EXPECT_EQ(resolutionType::dimensions(ResolutionType::res_original), (ResolutionDimensions{0, 0}));
    EXPECT_EQ(resolutionType::dimensions(ResolutionType::res_4K), (ResolutionDimensions{3840, 2160}));
    EXPECT_EQ(resolutionType::shortSide(ResolutionType::res_720p), 720);
    EXPECT_EQ(resolutionType::displayName(ResolutionType::res_4K), "4K");
    EXPECT_EQ(videoFPSType::frameRate(VideoFPSType::fps_24), 24);
    EXPECT_EQ(videoFPSType::displayName(VideoFPSType::fps_60), "60 FPS");
    EXPECT_EQ(videoCodec::displayName(VideoCodec::h265), "H.265");
    EXPECT_EQ(videoCodec::avVideoCodecType(VideoCodec::h264), "avc1");
    // 0.8 has no exact binary form, so the comparison allows a few units in the last place.
    EXPECT_FLOAT_EQ(videoBitrateType::bitrateFactor(VideoBitrateType::high), 0.8f);
    EXPECT_FLOAT_EQ(videoBitrateType::bitrateFactor(VideoBitrateType::low), 0.25f);
    EXPECT_EQ(videoBitrateType::detailText(VideoBitrateType::medium), "Medium bitrate desc");
    // The ratio is height over width, the reverse of the order in the name: 9 / 16 = 0.5625. That
    // value is exact in binary, so plain equality works.
    EXPECT_EQ(videoTranscodingRatio::heightToWidthRatio(VideoTranscodingRatio::ratio_16_9), 0.5625);
    EXPECT_EQ(videoTranscodingRatio::displayName(VideoTranscodingRatio::ratio_4_3), "4:3");
    EXPECT_EQ(projectionType::displayName(ProjectionType::immersive180), "Immersive 180°");
}

}  // namespace
}  // namespace lumo
