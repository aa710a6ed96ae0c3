#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace lumo {

// The size of captured frames: 1080p or 4K.
enum class CameraResolution { res_1080, res_4K };

namespace cameraResolution {

// "res_1080", "res_4K".
QString rawValue(CameraResolution value);
std::optional<CameraResolution> fromRawValue(QStringView text);
const std::array<CameraResolution, 2>& allCases();

}  // namespace cameraResolution
}  // namespace lumo
