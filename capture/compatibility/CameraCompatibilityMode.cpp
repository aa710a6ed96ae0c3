/*
 * Converts the stereo pair mode to and from its stored text, and finds its label through a
 * string-table key. One table holds the mode and text pairs, so both directions and the list of
 * cases stay in step.
 */
#include "compatibility/CameraCompatibilityMode.h"

#include "vocabulary/Localized.h"
#include "vocabulary/RawValueTable.h"

namespace lumo::cameraCompatibilityMode {
namespace {

constexpr RawValueTable<CameraCompatibilityMode, 4> kTable({{
    {CameraCompatibilityMode::none, "none"},
    {CameraCompatibilityMode::perfect, "perfect"},
    {CameraCompatibilityMode::telescope, "telescope"},
    {CameraCompatibilityMode::awkward, "awkward"},
}});

}  // namespace

QString rawValue(CameraCompatibilityMode mode) { return kTable.rawValue(mode); }
std::optional<CameraCompatibilityMode> fromRawValue(QStringView text) { return kTable.fromRawValue(text); }

// Built on the first call and kept for the program's life, so the returned reference stays valid.
const std::array<CameraCompatibilityMode, 4>& allCases() {
    static const auto cases = kTable.allCases();
    return cases;
}

const char* localizationKey(CameraCompatibilityMode mode) {
    switch (mode) {
    case CameraCompatibilityMode::none: return "Not Available";
    case CameraCompatibilityMode::perfect: return "Perfect Supported";
    case CameraCompatibilityMode::telescope: return "Telescope Mode";
    case CameraCompatibilityMode::awkward: return "Lean Mode";
    }
    // Reached only by a value cast from outside the enum.
    return "";
}

QString localizedName(CameraCompatibilityMode mode) {
    return localized(localizationKey(mode));
}

}  // namespace lumo::cameraCompatibilityMode
