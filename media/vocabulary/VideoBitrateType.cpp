/*
 * Gives each bitrate level a stored name, a translated label, a translated description and a
 * multiplier. Names are converted through the shared table; the other three come from switches
 * that need a new line whenever a level is added.
 */
#include "vocabulary/VideoBitrateType.h"

#include "vocabulary/Localized.h"
#include "vocabulary/RawValueTable.h"

namespace lumo::videoBitrateType {
namespace {

constexpr RawValueTable<VideoBitrateType, 4> kTable({{
    {VideoBitrateType::best, "best"},
    {VideoBitrateType::high, "high"},
    {VideoBitrateType::medium, "medium"},
    {VideoBitrateType::low, "low"},
}});

}  // namespace

QString rawValue(VideoBitrateType value) { return kTable.rawValue(value); }
std::optional<VideoBitrateType> fromRawValue(QStringView text) { return kTable.fromRawValue(text); }
QJsonValue encode(VideoBitrateType value) { return kTable.encode(value); }
std::variant<VideoBitrateType, DecodingError> decode(const QJsonValue& value) { return kTable.decode(value, "VideoBitrateType"); }

const std::array<VideoBitrateType, 4>& allCases() {
    static const auto cases = kTable.allCases();
    return cases;
}

QString displayName(VideoBitrateType type) {
    switch (type) {
    case VideoBitrateType::best: return localized("Best");
    case VideoBitrateType::high: return localized("High");
    case VideoBitrateType::medium: return localized("Medium");
    case VideoBitrateType::low: return localized("Low");
    }
    return {};
}

// These arguments are lookup keys, not finished sentences. A key without an entry in the string
// table comes back unchanged, so the user would see "Best bitrate desc" itself.
QString detailText(VideoBitrateType type) {
    switch (type) {
    case VideoBitrateType::best: return localized("Best bitrate desc");
    case VideoBitrateType::high: return localized("High bitrate desc");
    case VideoBitrateType::medium: return localized("Medium bitrate desc");
    case VideoBitrateType::low: return localized("Low bitrate desc");
    }
    return {};
}

// With a source of 10 Mbit/s, high gives 8, medium 5 and low 2.5, while best keeps 10.
float bitrateFactor(VideoBitrateType type) {
    switch (type) {
    case VideoBitrateType::best: return 1.0f;
    case VideoBitrateType::high: return 0.8f;
    case VideoBitrateType::medium: return 0.5f;
    case VideoBitrateType::low: return 0.25f;
    }
    // A value outside the enum leaves the source's bitrate as it is.
    return 1.0f;
}

}  // namespace lumo::videoBitrateType
