/*
 * Converts the two frame resolutions to and from text, with lookups and the case list fed by one
 * constexpr table.
 */
#include "state/CameraResolution.h"

#include "vocabulary/RawValueTable.h"

namespace lumo::cameraResolution {
namespace {

constexpr RawValueTable<CameraResolution, 2> kTable({{
    {CameraResolution::res_1080, "res_1080"},
    {CameraResolution::res_4K, "res_4K"},
}});

}  // namespace

QString rawValue(CameraResolution value) { return kTable.rawValue(value); }
std::optional<CameraResolution> fromRawValue(QStringView text) { return kTable.fromRawValue(text); }

const std::array<CameraResolution, 2>& allCases() {
    // Built on the first call, then shared by every later caller.
    static const auto cases = kTable.allCases();
    return cases;
}

}  // namespace lumo::cameraResolution
