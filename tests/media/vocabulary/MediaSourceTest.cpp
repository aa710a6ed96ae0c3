/*
 * Tests how the media source, photo layout and compression enums are written to JSON and read
 * back. A media source is an object with one member, named after the case and holding an empty
 * object, whereas the other two are plain strings. Decoding returns a variant of the value or a
 * DecodingError, so the tests check which alternative is held before taking it out.
 */
#include "vocabulary/Image3DFormat.h"
#include "vocabulary/ImageCompressFormat.h"
#include "vocabulary/MediaSource.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace lumo {
namespace {

// Text that is no JSON object ends up as an array, and an empty one if it did not parse at all, so
// a typo in a row would show up as a decode failure.
QJsonValue parse(const char* json) {
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// One JSON text with its outcome. For a failing row without a message, the test still demands that
// the description is not the one about the number of keys.
struct DecodeRow {
    const char* json;
    std::optional<MediaSource> expected;  // nothing: the decode fails
    const char* message;                  // the failure's description, when it has to be this one
};

// Only known names are counted, and they are case-sensitive: "other" beside photoLibrary does no
// harm, while "PhotoLibrary" alone counts as no key and fails like an empty object. {"fileApp":3}
// passes the count and fails later, at the member's contents.
TEST(MediaSourceTest, KeyedJsonDecodes) {
    const DecodeRow rows[] = {
        {R"({"cloudStorage":{}})", MediaSource::cloudStorage, nullptr},
        {R"({"fileApp":{"x":1}})", MediaSource::fileApp, nullptr},  // the nested contents are not read
        {R"({"photoLibrary":{},"other":1})", MediaSource::photoLibrary, nullptr},  // unknown members not counted
        {R"({})", std::nullopt, "Invalid number of keys found, expected one."},
        {R"({"photoLibrary":{},"fileApp":{}})", std::nullopt, "Invalid number of keys found, expected one."},
        {R"({"PhotoLibrary":{}})", std::nullopt, "Invalid number of keys found, expected one."},
        {R"({"fileApp":3})", std::nullopt, nullptr},
        {R"([{"fileApp":{}}])", std::nullopt, nullptr},
    };
    for (const DecodeRow& row : rows) {
        SCOPED_TRACE(row.json);
        const auto decoded = mediaSource::decode(parse(row.json));
        if (row.expected) {
            ASSERT_TRUE(std::holds_alternative<MediaSource>(decoded));
            EXPECT_EQ(std::get<MediaSource>(decoded), *row.expected);
            // The checks below are for failing rows.
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<DecodingError>(decoded));
        const DecodingError& error = std::get<DecodingError>(decoded);
        EXPECT_EQ(error.kind, DecodingError::Kind::TypeMismatch);
        EXPECT_EQ(error.type, "MediaSource");
        if (row.message)
            EXPECT_EQ(error.debugDescription, row.message);
        else
            EXPECT_NE(error.debugDescription, "Invalid number of keys found, expected one.");
    }
    // A member holding no object fails at that member.
    EXPECT_EQ(std::get<DecodingError>(mediaSource::decode(parse(R"({"fileApp":3})"))).codingPath,
              QStringList{QStringLiteral("fileApp")});
}

// The keys are paired with allCases() by position, so both lists must keep the same order. The
// size check guards the indexing and fails when a case is added without its key here.
TEST(MediaSourceTest, EveryCaseRoundTripsAsOneMemberHoldingAnEmptyObject) {
    const char* keys[] = {"photoLibrary", "fileApp", "localSMB", "localDLNA", "cloudStorage", "onlineVideos"};
    ASSERT_EQ(mediaSource::allCases().size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        const MediaSource source = mediaSource::allCases()[i];
        SCOPED_TRACE(keys[i]);
        const QByteArray json = QJsonDocument(mediaSource::encode(source)).toJson(QJsonDocument::Compact);
        // Compact output has no spaces, so the first case must read exactly {"photoLibrary":{}}.
        EXPECT_EQ(json, QByteArray("{\"") + keys[i] + "\":{}}");
        const auto decoded = mediaSource::decode(parse(json.constData()));
        ASSERT_TRUE(std::holds_alternative<MediaSource>(decoded));
        EXPECT_EQ(std::get<MediaSource>(decoded), source);
    }
}

// localizedName and name are separate texts and may differ for one case, as with "SMB" and "Local
// SMB". The two local network sources share an icon.
TEST(MediaSourceTest, Labels) {
    EXPECT_EQ(mediaSource::localizedName(MediaSource::onlineVideos), "Video URLs");
    EXPECT_EQ(mediaSource::name(MediaSource::onlineVideos), "Online Videos");
    EXPECT_EQ(mediaSource::localizedName(MediaSource::localSMB), "SMB");
    EXPECT_EQ(mediaSource::name(MediaSource::localSMB), "Local SMB");
    EXPECT_EQ(mediaSource::systemImageName(MediaSource::localSMB), "server.rack");
    EXPECT_EQ(mediaSource::systemImageName(MediaSource::localDLNA), "server.rack");
    EXPECT_EQ(mediaSource::systemImageName(MediaSource::photoLibrary), "photo");
    EXPECT_EQ(mediaSource::localizedName(MediaSource::cloudStorage), "Cloud Storage");
}

// The raw text is matched with its case, so "spatialPhoto" is a string of unknown content and
// gives DataCorrupted. A number is the wrong JSON type and gives TypeMismatch.
TEST(MediaSourceTest, PhotoLayoutAndCompressionAreStoredAsTheirRawText) {
    EXPECT_EQ(image3DFormat::encode(Image3DFormat::SpatialPhoto), QJsonValue(QStringLiteral("SpatialPhoto")));
    const auto spatial = image3DFormat::decode(QJsonValue(QStringLiteral("SpatialPhoto")));
    ASSERT_TRUE(std::holds_alternative<Image3DFormat>(spatial));
    EXPECT_EQ(std::get<Image3DFormat>(spatial), Image3DFormat::SpatialPhoto);
    const auto lowered = image3DFormat::decode(QJsonValue(QStringLiteral("spatialPhoto")));
    ASSERT_TRUE(std::holds_alternative<DecodingError>(lowered));
    EXPECT_EQ(std::get<DecodingError>(lowered).kind, DecodingError::Kind::DataCorrupted);
    const auto number = imageCompressFormat::decode(QJsonValue(2));
    ASSERT_TRUE(std::holds_alternative<DecodingError>(number));
    EXPECT_EQ(std::get<DecodingError>(number).kind, DecodingError::Kind::TypeMismatch);
    for (ImageCompressFormat format : imageCompressFormat::allCases()) {
        const auto back = imageCompressFormat::decode(imageCompressFormat::encode(format));
        ASSERT_TRUE(std::holds_alternative<ImageCompressFormat>(back));
        EXPECT_EQ(std::get<ImageCompressFormat>(back), format);
    }
}

}  // namespace
}  // namespace lumo
