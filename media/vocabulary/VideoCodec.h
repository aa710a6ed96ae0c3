#pragma once

#include "vocabulary/DecodingError.h"

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <variant>

namespace lumo {

// The video codec of a movie.
enum class VideoCodec { h265, h264 };

namespace videoCodec {

// "h265", "h264".
QString rawValue(VideoCodec value);
std::optional<VideoCodec> fromRawValue(QStringView text);
// Stored as the raw text alone (a JSON string); anything but a string is a
// type mismatch, a string no case has is corrupted data.
QJsonValue encode(VideoCodec value);
std::variant<VideoCodec, DecodingError> decode(const QJsonValue& value);
const std::array<VideoCodec, 2>& allCases();
QString displayName(VideoCodec codec);
// The writer's codec type: "hvc1" (HEVC) or "avc1" (H.264).
QString avVideoCodecType(VideoCodec codec);

}  // namespace videoCodec
}  // namespace lumo
