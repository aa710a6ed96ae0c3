/*
 * Maps photo layouts to stored texts, display names and engine codes, and suggests a layout from a
 * picture's shape. One table serves the raw text, JSON and case-list functions, while names and
 * codes come from separate switches, so a new case has to be added to each of them.
 */
#include "vocabulary/Image3DFormat.h"

#include "vocabulary/Localized.h"
#include "vocabulary/RawValueTable.h"

namespace lumo::image3DFormat {
namespace {

// The texts are what encode stores, so changing one leaves values saved under the old text
// unreadable. The 6 also appears in the return type of allCases and must change with it.
constexpr RawValueTable<Image3DFormat, 6> kTable({{
    {Image3DFormat::SpatialPhoto, "SpatialPhoto"},
    {Image3DFormat::hsbs, "hsbs"},
    {Image3DFormat::fsbs, "fsbs"},
    {Image3DFormat::hou, "hou"},
    {Image3DFormat::fou, "fou"},
    {Image3DFormat::mono, "mono"},
}});

}  // namespace

QString rawValue(Image3DFormat format) { return kTable.rawValue(format); }
std::optional<Image3DFormat> fromRawValue(QStringView text) { return kTable.fromRawValue(text); }

QJsonValue encode(Image3DFormat value) { return kTable.encode(value); }
std::variant<Image3DFormat, DecodingError> decode(const QJsonValue& value) {
    return kTable.decode(value, "Image3DFormat");
}

const std::array<Image3DFormat, 6>& allCases() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const auto cases = kTable.allCases();
    return cases;
}

QString shortName(Image3DFormat format) {
    switch (format) {
    case Image3DFormat::SpatialPhoto: return localized("Spatial Photo");
    case Image3DFormat::hsbs: return QStringLiteral("3D HSBS");
    case Image3DFormat::fsbs: return QStringLiteral("3D FSBS");
    case Image3DFormat::hou: return QStringLiteral("3D HOU");
    case Image3DFormat::fou: return QStringLiteral("3D FOU");
    case Image3DFormat::mono: return QStringLiteral("2D");
    }
    // Reached only by a value outside the enum, such as one cast from an integer.
    return {};
}

QString longName(Image3DFormat format) {
    switch (format) {
    case Image3DFormat::SpatialPhoto: return localized("Apple's Spatial Photo Format");
    case Image3DFormat::hsbs: return localized("Half Side-by-Side");
    case Image3DFormat::fsbs: return localized("Full Side-by-Side");
    case Image3DFormat::hou: return localized("Half Over-Under");
    case Image3DFormat::fou: return localized("Full Over-Under");
    case Image3DFormat::mono: return QStringLiteral("2D");
    }
    return {};
}

int hsbsCode(Image3DFormat format) {
    switch (format) {
    case Image3DFormat::hsbs: return 1;
    case Image3DFormat::fsbs: return 2;
    case Image3DFormat::hou: return 3;
    case Image3DFormat::fou: return 4;
    case Image3DFormat::SpatialPhoto:
    case Image3DFormat::mono: return 0;
    }
    return 0;
}

Image3DFormat from(float aspectRatio) {
    // Two full 16:9 views side by side give 32:9, about 3.56; stacked they give 16:18, about 0.89.
    // A single one, about 1.78, falls through to mono, as do exactly 2 and exactly 1. Half-size
    // packings are never suggested, since squeezing both views into one frame keeps the shape of a
    // single view.
    if (aspectRatio > 2.0f)
        return Image3DFormat::fsbs;
    if (aspectRatio < 1.0f)
        return Image3DFormat::fou;
    return Image3DFormat::mono;
}

}  // namespace lumo::image3DFormat
