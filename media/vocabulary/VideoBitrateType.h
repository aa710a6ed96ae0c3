#pragma once

#include "vocabulary/DecodingError.h"

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <variant>

namespace lumo {

// The bitrate level of a conversion output, relative to the source's bitrate.
enum class VideoBitrateType { best, high, medium, low };

namespace videoBitrateType {

// "best", "high", "medium", "low".
QString rawValue(VideoBitrateType value);
std::optional<VideoBitrateType> fromRawValue(QStringView text);
// Stored as the raw text alone (a JSON string); anything but a string is a
// type mismatch, a string no case has is corrupted data.
QJsonValue encode(VideoBitrateType value);
std::variant<VideoBitrateType, DecodingError> decode(const QJsonValue& value);
const std::array<VideoBitrateType, 4>& allCases();
QString displayName(VideoBitrateType type);
QString detailText(VideoBitrateType type);
// What the source's bitrate is multiplied by.
float bitrateFactor(VideoBitrateType type);

}  // namespace videoBitrateType
}  // namespace lumo
