#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace lumo {

// Which pair of back cameras records stereo: wide and ultra-wide as they
// are (perfect), wide and telephoto (telescope), or a diagonal wide and
// ultra-wide pair that is rotated and cropped (awkward, "Lean Mode").
enum class CameraCompatibilityMode { none, perfect, telescope, awkward };

namespace cameraCompatibilityMode {

// "none", "perfect", "telescope", "awkward".
QString rawValue(CameraCompatibilityMode mode);
std::optional<CameraCompatibilityMode> fromRawValue(QStringView text);
const std::array<CameraCompatibilityMode, 4>& allCases();
// The label, looked up by "Not Available", "Perfect Supported", "Telescope
// Mode" or "Lean Mode" in the application's string table.
QString localizedName(CameraCompatibilityMode mode);
// The string-table key of the label.
const char* localizationKey(CameraCompatibilityMode mode);

}  // namespace cameraCompatibilityMode
}  // namespace lumo
