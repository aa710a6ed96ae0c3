/*
 * Converts the countdown choices to and from text; lookups and the case list draw on the same
 * constexpr rows.
 */
#include "state/CameraTimer.h"

#include "vocabulary/RawValueTable.h"

namespace lumo::cameraTimer {
namespace {

constexpr RawValueTable<CameraTimer, 3> kTable({{
    {CameraTimer::off, "off"},
    {CameraTimer::threeSeconds, "threeSeconds"},
    {CameraTimer::tenSeconds, "tenSeconds"},
}});

}  // namespace

QString rawValue(CameraTimer value) { return kTable.rawValue(value); }
std::optional<CameraTimer> fromRawValue(QStringView text) { return kTable.fromRawValue(text); }

const std::array<CameraTimer, 3>& allCases() {
    // The reference handed out needs storage that outlives the call.
    static const auto cases = kTable.allCases();
    return cases;
}

}  // namespace lumo::cameraTimer
