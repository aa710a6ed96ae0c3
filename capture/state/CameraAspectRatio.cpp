/*
 * Converts frame shapes to and from their texts through one table.
 */
#include "state/CameraAspectRatio.h"

#include "vocabulary/RawValueTable.h"

namespace lumo::cameraAspectRatio {
namespace {

// Settings records store these texts, so a renamed one makes older records fall back. The count 3
// also stands in allCases()'s return type.
constexpr RawValueTable<CameraAspectRatio, 3> kTable({{
    {CameraAspectRatio::ratio_16_9, "ratio_16_9"},
    {CameraAspectRatio::ratio_4_3, "ratio_4_3"},
    {CameraAspectRatio::ratio_1_1, "ratio_1_1"},
}});

}  // namespace

QString rawValue(CameraAspectRatio value) { return kTable.rawValue(value); }
std::optional<CameraAspectRatio> fromRawValue(QStringView text) { return kTable.fromRawValue(text); }

const std::array<CameraAspectRatio, 3>& allCases() {
    static const auto cases = kTable.allCases();
    return cases;
}

}  // namespace lumo::cameraAspectRatio
