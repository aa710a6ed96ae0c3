#pragma once

#include "vocabulary/DecodingError.h"

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <variant>

namespace lumo {

// How a video's picture is projected.
enum class ProjectionType { flat, immersive180, immersive360 };

namespace projectionType {

// "flat", "immersive180", "immersive360".
QString rawValue(ProjectionType value);
std::optional<ProjectionType> fromRawValue(QStringView text);
// Stored as the raw text alone (a JSON string); anything but a string is a
// type mismatch, a string no case has is corrupted data.
QJsonValue encode(ProjectionType value);
std::variant<ProjectionType, DecodingError> decode(const QJsonValue& value);
const std::array<ProjectionType, 3>& allCases();
QString displayName(ProjectionType type);

}  // namespace projectionType
}  // namespace lumo
