#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace lumo {

// The capture frame rate.
enum class CameraFPS { fps_30, fps_60 };

namespace cameraFPS {

// "fps_30", "fps_60".
QString rawValue(CameraFPS value);
std::optional<CameraFPS> fromRawValue(QStringView text);
const std::array<CameraFPS, 2>& allCases();

}  // namespace cameraFPS
}  // namespace lumo
