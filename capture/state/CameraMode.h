#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace lumo {

// What the shutter makes: a photo, a movie or a time-lapse movie.
enum class CameraMode { photo, video, timelapse };

namespace cameraMode {

// "photo", "video", "timelapse".
QString rawValue(CameraMode value);
std::optional<CameraMode> fromRawValue(QStringView text);
const std::array<CameraMode, 3>& allCases();

}  // namespace cameraMode
}  // namespace lumo
