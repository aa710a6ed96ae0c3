#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace lumo {

// How a video's picture is projected.
enum class ProjectionType { flat, immersive180, immersive360 };

namespace projectionType {

// "flat", "immersive180", "immersive360".
QString rawValue(ProjectionType value);
std::optional<ProjectionType> fromRawValue(QStringView text);
const std::array<ProjectionType, 3>& allCases();
QString displayName(ProjectionType type);

}  // namespace projectionType
}  // namespace lumo
