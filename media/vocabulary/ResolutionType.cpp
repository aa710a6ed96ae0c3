/*
 * Holds the stored names, labels and pixel sizes of the output resolutions. Raw text and JSON
 * conversions go through the table, while labels and sizes come from switches over the same enum,
 * so a new case has to be added in each place.
 */
#include "vocabulary/ResolutionType.h"

#include "vocabulary/Localized.h"
#include "vocabulary/RawValueTable.h"

namespace lumo::resolutionType {
namespace {

constexpr RawValueTable<ResolutionType, 4> kTable({{
    {ResolutionType::res_original, "res_original"},
    {ResolutionType::res_4K, "res_4K"},
    {ResolutionType::res_1080p, "res_1080p"},
    {ResolutionType::res_720p, "res_720p"},
}});

}  // namespace

QString rawValue(ResolutionType value) { return kTable.rawValue(value); }
std::optional<ResolutionType> fromRawValue(QStringView text) { return kTable.fromRawValue(text); }
QJsonValue encode(ResolutionType value) { return kTable.encode(value); }
std::variant<ResolutionType, DecodingError> decode(const QJsonValue& value) { return kTable.decode(value, "ResolutionType"); }

const std::array<ResolutionType, 4>& allCases() {
    static const auto cases = kTable.allCases();
    return cases;
}

QString displayName(ResolutionType type) {
    switch (type) {
    case ResolutionType::res_original: return localized("Original");
    // Only "Original" is a word that needs translating; the other labels read the same in any
    // language.
    case ResolutionType::res_4K: return QStringLiteral("4K");
    case ResolutionType::res_1080p: return QStringLiteral("1080p");
    case ResolutionType::res_720p: return QStringLiteral("720p");
    }
    return {};
}

ResolutionDimensions dimensions(ResolutionType type) {
    switch (type) {
    // Zero marks "no fixed size", so callers must test for it before dividing by or scaling to
    // these values.
    case ResolutionType::res_original: return {0, 0};
    case ResolutionType::res_4K: return {3840, 2160};
    case ResolutionType::res_1080p: return {1920, 1080};
    case ResolutionType::res_720p: return {1280, 720};
    }
    return {};
}

// The fixed sizes are all landscape, so height is the short side: 3840 x 2160 gives 2160.
double shortSide(ResolutionType type) { return dimensions(type).height; }

}  // namespace lumo::resolutionType
