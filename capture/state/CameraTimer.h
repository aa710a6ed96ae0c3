#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace lumo {

// The shutter countdown.
enum class CameraTimer { off, threeSeconds, tenSeconds };

namespace cameraTimer {

// "off", "threeSeconds", "tenSeconds".
QString rawValue(CameraTimer value);
std::optional<CameraTimer> fromRawValue(QStringView text);
const std::array<CameraTimer, 3>& allCases();

}  // namespace cameraTimer
}  // namespace lumo
