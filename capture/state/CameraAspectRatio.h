#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace lumo {

// The frame shape of a capture.
enum class CameraAspectRatio { ratio_16_9, ratio_4_3, ratio_1_1 };

namespace cameraAspectRatio {

// "ratio_16_9", "ratio_4_3", "ratio_1_1".
QString rawValue(CameraAspectRatio value);
std::optional<CameraAspectRatio> fromRawValue(QStringView text);
const std::array<CameraAspectRatio, 3>& allCases();

}  // namespace cameraAspectRatio
}  // namespace lumo
