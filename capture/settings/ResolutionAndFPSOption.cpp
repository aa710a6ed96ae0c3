/*
 * Translates recording options to their texts and back through one constant table, which also
 * supplies the list of cases.
 */
#include "settings/ResolutionAndFPSOption.h"

#include "vocabulary/RawValueTable.h"

namespace lumo::resolutionAndFPSOption {
namespace {

constexpr RawValueTable<ResolutionAndFPSOption, 3> kTable({{
    {ResolutionAndFPSOption::res4K_30FPS, "4K, 30 FPS"},
    {ResolutionAndFPSOption::res1080p_30FPS, "1080p, 30 FPS"},
    {ResolutionAndFPSOption::res1080p_60FPS, "1080p, 60 FPS"},
}});

}  // namespace

QString rawValue(ResolutionAndFPSOption value) { return kTable.rawValue(value); }
std::optional<ResolutionAndFPSOption> fromRawValue(QStringView text) { return kTable.fromRawValue(text); }

const std::array<ResolutionAndFPSOption, 3>& allCases() {
    // Built at the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const auto cases = kTable.allCases();
    return cases;
}

}  // namespace lumo::resolutionAndFPSOption
