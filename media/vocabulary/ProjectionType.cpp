/*
 * Maps projection types to stored raw texts through a RawValueTable, and to translated labels
 * through a switch. The table alone decides what decode accepts, so a label can change without
 * affecting stored data.
 */
#include "vocabulary/ProjectionType.h"

#include "vocabulary/Localized.h"
#include "vocabulary/RawValueTable.h"

namespace lumo::projectionType {
namespace {

constexpr RawValueTable<ProjectionType, 3> kTable({{
    {ProjectionType::flat, "flat"},
    {ProjectionType::immersive180, "immersive180"},
    {ProjectionType::immersive360, "immersive360"},
}});

}  // namespace

QString rawValue(ProjectionType value) { return kTable.rawValue(value); }
std::optional<ProjectionType> fromRawValue(QStringView text) { return kTable.fromRawValue(text); }
QJsonValue encode(ProjectionType value) { return kTable.encode(value); }
std::variant<ProjectionType, DecodingError> decode(const QJsonValue& value) { return kTable.decode(value, "ProjectionType"); }

const std::array<ProjectionType, 3>& allCases() {
    // Copied out of the table once, so the returned reference outlives the call.
    static const auto cases = kTable.allCases();
    return cases;
}

QString displayName(ProjectionType type) {
    switch (type) {
    case ProjectionType::flat: return localized("Regular");
    // The degree sign is part of the lookup key, so the string table entry has to contain it too.
    case ProjectionType::immersive180: return localized("Immersive 180°");
    case ProjectionType::immersive360: return localized("Immersive 360°");
    }
    return {};
}

}  // namespace lumo::projectionType
