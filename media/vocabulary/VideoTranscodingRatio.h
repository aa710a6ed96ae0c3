#pragma once

#include "vocabulary/DecodingError.h"

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <variant>

namespace lumo {

// A picture ratio.
enum class VideoTranscodingRatio { ratio_1_1, ratio_4_3, ratio_16_9 };

namespace videoTranscodingRatio {

// "ratio_1_1", "ratio_4_3", "ratio_16_9".
QString rawValue(VideoTranscodingRatio value);
std::optional<VideoTranscodingRatio> fromRawValue(QStringView text);
// Stored as the raw text alone (a JSON string); anything but a string is a
// type mismatch, a string no case has is corrupted data.
QJsonValue encode(VideoTranscodingRatio value);
std::variant<VideoTranscodingRatio, DecodingError> decode(const QJsonValue& value);
const std::array<VideoTranscodingRatio, 3>& allCases();
QString displayName(VideoTranscodingRatio ratio);
double heightToWidthRatio(VideoTranscodingRatio ratio);

}  // namespace videoTranscodingRatio
}  // namespace lumo
