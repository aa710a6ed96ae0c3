#pragma once

#include "vocabulary/DecodingError.h"

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <variant>

namespace lumo {

// A frame-rate class.
enum class VideoFPSType { fps_24, fps_30, fps_60 };

namespace videoFPSType {

// "fps_24", "fps_30", "fps_60".
QString rawValue(VideoFPSType value);
std::optional<VideoFPSType> fromRawValue(QStringView text);
// Stored as the raw text alone (a JSON string); anything but a string is a
// type mismatch, a string no case has is corrupted data.
QJsonValue encode(VideoFPSType value);
std::variant<VideoFPSType, DecodingError> decode(const QJsonValue& value);
const std::array<VideoFPSType, 3>& allCases();
int frameRate(VideoFPSType type);
QString displayName(VideoFPSType type);

}  // namespace videoFPSType
}  // namespace lumo
