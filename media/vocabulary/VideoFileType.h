#pragma once

#include "vocabulary/DecodingError.h"

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <variant>

namespace lumo {

// The container of a conversion output; the raw text is also its file extension.
enum class VideoFileType { MOV, MP4 };

namespace videoFileType {

// "MOV", "MP4".
QString rawValue(VideoFileType value);
std::optional<VideoFileType> fromRawValue(QStringView text);
// Stored as the raw text alone (a JSON string); anything but a string is a
// type mismatch, a string no case has is corrupted data.
QJsonValue encode(VideoFileType value);
std::variant<VideoFileType, DecodingError> decode(const QJsonValue& value);
const std::array<VideoFileType, 2>& allCases();

}  // namespace videoFileType
}  // namespace lumo
