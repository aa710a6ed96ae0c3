/*
 * Checks how the video vocabularies behave as stored settings: a case is encoded to a JSON string,
 * written out as a document, parsed and decoded again. Decoding yields a variant holding either
 * the enum value or a DecodingError, and the shared template checks both outcomes for the
 * vocabularies handed to it. Smaller tests cover near-miss texts and a table of the layouts'
 * names, flags and codes. The tests keep no common state and need no particular order.
 */
#include "vocabulary/ProjectionType.h"
#include "vocabulary/ResolutionType.h"
#include "vocabulary/Video3DFormat.h"
#include "vocabulary/VideoBitrateType.h"
#include "vocabulary/VideoCodec.h"
#include "vocabulary/VideoFPSType.h"
#include "vocabulary/VideoFileType.h"
#include "vocabulary/VideoTranscodingRatio.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace lumo;

namespace {

TEST(VideoVocabularyTest, TextsThatAreNoRawValueDecodeToNothing) {
    EXPECT_FALSE(resolutionType::fromRawValue(u"res_1080").has_value());
    // Only the case of the last letter differs from the valid "res_4K".
    EXPECT_FALSE(resolutionType::fromRawValue(u"res_4k").has_value());
    EXPECT_FALSE(videoCodec::fromRawValue(u"h265 ").has_value());
    EXPECT_FALSE(videoCodec::fromRawValue(u" h265").has_value());
    // This is the short display name of mvhevc, as the layout table below shows, and not its raw
    // text. Text meant for display must not decode.
    EXPECT_FALSE(video3DFormat::fromRawValue(u"MV-HEVC").has_value());
    EXPECT_FALSE(video3DFormat::fromRawValue(u"").has_value());
    EXPECT_FALSE(videoFileType::fromRawValue(u"mov").has_value());
    // The counterpart to the refusals: without one accepted text, a fromRawValue that refuses
    // whatever it gets would pass this test.
    EXPECT_TRUE(resolutionType::fromRawValue(u"res_1080p").has_value());
}

// Each vocabulary is stored as its raw text and read back from it; a text no
// case has is corrupted data, a value of another shape a type mismatch, and
// no default stands in for either.
template <typename Enum, typename AllCases, typename Encode, typename Decode, typename RawValue>
void expectStoredAsRawText(const char* type, AllCases allCases, Encode encode, Decode decode, RawValue rawValue) {
    // The template's failure lines are the same for the eight vocabularies, so the trace names the
    // one being checked.
    SCOPED_TRACE(type);
    // With no cases the loop would pass without checking anything, and front() further down would
    // be undefined.
    ASSERT_FALSE(allCases().empty());
    for (const Enum value : allCases()) {
        const QJsonValue stored = encode(value);
        // toString gives an empty string for a value that isn't a string, so the type is settled
        // before the text is compared.
        ASSERT_TRUE(stored.isString());
        EXPECT_EQ(stored.toString(), rawValue(value));
        // Through a JSON document and back, as the settings record keeps it.
        const QByteArray text = QJsonDocument(QJsonObject{{QStringLiteral("v"), stored}}).toJson();
        // The value travels under the key "v" because a QJsonDocument holds an object or an array
        // at its top level, not a bare string.
        const auto decoded = decode(QJsonDocument::fromJson(text).object().value(QStringLiteral("v")));
        // std::get throws when the variant holds the other alternative. Stopping here gives a
        // readable failure instead of an exception.
        ASSERT_TRUE(std::holds_alternative<Enum>(decoded));
        EXPECT_EQ(std::get<Enum>(decoded), value);
    }
    // One refused input with the kind of error it must cause: DataCorrupted for a string that
    // matches no case, TypeMismatch for a value that isn't a string.
    struct Bad {
        QJsonValue value;
        DecodingError::Kind kind;
    };
    const QString first = rawValue(allCases().front());
    // The added "x" spoils texts that are upper case already: "MOV" becomes "MOVx", where toUpper
    // alone would leave a valid text. A null QString still makes a JSON string, an empty one, so
    // it counts as corrupted and not as a mismatch. The array holds a valid text but must be
    // refused for its shape, not unwrapped.
    for (const Bad& bad : {Bad{QJsonValue(first.toUpper() + QStringLiteral("x")), DecodingError::Kind::DataCorrupted},
                           Bad{QJsonValue(first + QLatin1Char(' ')), DecodingError::Kind::DataCorrupted},
                           Bad{QJsonValue(QString()), DecodingError::Kind::DataCorrupted},
                           Bad{QJsonValue(3), DecodingError::Kind::TypeMismatch},
                           Bad{QJsonValue(QJsonValue::Null), DecodingError::Kind::TypeMismatch},
                           Bad{QJsonValue(QJsonArray{first}), DecodingError::Kind::TypeMismatch}}) {
        // The bad value is wrapped in an array only to print it as JSON in the failure trace.
        SCOPED_TRACE(QJsonDocument(QJsonArray{bad.value}).toJson(QJsonDocument::Compact).toStdString());
        const auto decoded = decode(bad.value);
        ASSERT_TRUE(std::holds_alternative<DecodingError>(decoded));
        EXPECT_EQ(std::get<DecodingError>(decoded).kind, bad.kind);
        // The error has to name the vocabulary it came from, so the type argument must match the
        // name that decode reports and is not just a label.
        EXPECT_EQ(std::get<DecodingError>(decoded).type, QLatin1String(type));
    }
}

TEST(VideoVocabularyTest, EveryVocabularyIsStoredAsItsRawTextAndRefusesOtherValues) {
    // Enum appears in none of the function parameters, so it can't be deduced and is spelled out.
    // It comes first in the template list so that the other types can still be deduced.
    expectStoredAsRawText<Video3DFormat>("Video3DFormat", video3DFormat::allCases, video3DFormat::encode,
                                         video3DFormat::decode, video3DFormat::rawValue);
    expectStoredAsRawText<ProjectionType>("ProjectionType", projectionType::allCases, projectionType::encode,
                                          projectionType::decode, projectionType::rawValue);
    expectStoredAsRawText<VideoTranscodingRatio>("VideoTranscodingRatio", videoTranscodingRatio::allCases,
                                                 videoTranscodingRatio::encode, videoTranscodingRatio::decode,
                                                 videoTranscodingRatio::rawValue);
    expectStoredAsRawText<ResolutionType>("ResolutionType", resolutionType::allCases, resolutionType::encode,
                                          resolutionType::decode, resolutionType::rawValue);
    expectStoredAsRawText<VideoFPSType>("VideoFPSType", videoFPSType::allCases, videoFPSType::encode,
                                        videoFPSType::decode, videoFPSType::rawValue);
    expectStoredAsRawText<VideoCodec>("VideoCodec", videoCodec::allCases, videoCodec::encode, videoCodec::decode,
                                      videoCodec::rawValue);
    expectStoredAsRawText<VideoBitrateType>("VideoBitrateType", videoBitrateType::allCases, videoBitrateType::encode,
                                            videoBitrateType::decode, videoBitrateType::rawValue);
    expectStoredAsRawText<VideoFileType>("VideoFileType", videoFileType::allCases, videoFileType::encode,
                                         videoFileType::decode, videoFileType::rawValue);
}

// Every layout in one table.
TEST(VideoVocabularyTest, LayoutNamesAndCodes) {
    // No row has both flags set, and mvhevc and mono have neither. Those two also share code 0, so
    // code 0 means only that the layout is not a packed one, while 1 to 4 tell the packed layouts
    // apart.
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
    // For mono the long name differs from the short one, "Mono" against "2D", so the two functions
    // can't be swapped.
    EXPECT_EQ(video3DFormat::longName(Video3DFormat::mono), QStringLiteral("Mono"));
    EXPECT_EQ(video3DFormat::longName(Video3DFormat::hsbs), QStringLiteral("Half Side-by-Side"));
}

}  // namespace
