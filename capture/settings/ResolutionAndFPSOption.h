#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace lumo {

// The recording size and frame rate offered together; the raw text is also
// the label people see.
enum class ResolutionAndFPSOption { res4K_30FPS, res1080p_30FPS, res1080p_60FPS };

namespace resolutionAndFPSOption {

// "4K, 30 FPS", "1080p, 30 FPS", "1080p, 60 FPS".
QString rawValue(ResolutionAndFPSOption value);
std::optional<ResolutionAndFPSOption> fromRawValue(QStringView text);
const std::array<ResolutionAndFPSOption, 3>& allCases();

}  // namespace resolutionAndFPSOption
}  // namespace lumo
