/*
 * Converts frame rates to and from their texts through one table.
 */
#include "state/CameraFPS.h"

#include "vocabulary/RawValueTable.h"

namespace lumo::cameraFPS {
namespace {

constexpr RawValueTable<CameraFPS, 2> kTable({{
    {CameraFPS::fps_30, "fps_30"},
    {CameraFPS::fps_60, "fps_60"},
}});

}  // namespace

QString rawValue(CameraFPS value) { return kTable.rawValue(value); }
std::optional<CameraFPS> fromRawValue(QStringView text) { return kTable.fromRawValue(text); }

const std::array<CameraFPS, 2>& allCases() {
    // Static, so the returned reference outlives the call; the table is read once.
    static const auto cases = kTable.allCases();
    return cases;
}

}  // namespace lumo::cameraFPS
