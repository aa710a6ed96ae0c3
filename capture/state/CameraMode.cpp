/*
 * Converts capture modes to and from text; both directions and the case list read one constexpr
 * table.
 */
#include "state/CameraMode.h"

#include "vocabulary/RawValueTable.h"

namespace lumo::cameraMode {
namespace {

constexpr RawValueTable<CameraMode, 3> kTable({{
    {CameraMode::photo, "photo"},
    {CameraMode::video, "video"},
    {CameraMode::timelapse, "timelapse"},
}});

}  // namespace

QString rawValue(CameraMode value) { return kTable.rawValue(value); }
std::optional<CameraMode> fromRawValue(QStringView text) { return kTable.fromRawValue(text); }

const std::array<CameraMode, 3>& allCases() {
    // Static, so the returned reference stays valid after the call.
    static const auto cases = kTable.allCases();
    return cases;
}

}  // namespace lumo::cameraMode
