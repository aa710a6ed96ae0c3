/*
 * Converts container types to and from their stored names, with the shared table doing all the
 * work.
 */
#include "vocabulary/VideoFileType.h"

#include "vocabulary/RawValueTable.h"

namespace lumo::videoFileType {
namespace {

// The match is case-sensitive: "MOV" is found, while "mov" makes decode report corrupted data.
constexpr RawValueTable<VideoFileType, 2> kTable({{
    {VideoFileType::MOV, "MOV"},
    {VideoFileType::MP4, "MP4"},
}});

}  // namespace

QString rawValue(VideoFileType value) { return kTable.rawValue(value); }
std::optional<VideoFileType> fromRawValue(QStringView text) { return kTable.fromRawValue(text); }
QJsonValue encode(VideoFileType value) { return kTable.encode(value); }
std::variant<VideoFileType, DecodingError> decode(const QJsonValue& value) { return kTable.decode(value, "VideoFileType"); }

const std::array<VideoFileType, 2>& allCases() {
    static const auto cases = kTable.allCases();
    return cases;
}

}  // namespace lumo::videoFileType
