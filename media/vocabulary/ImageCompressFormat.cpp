/*
 * Maps photo file formats to stored texts, labels, file extensions and the type identifiers used
 * for writing. Raw texts come from one table, which encode and decode reach through rawValue and
 * fromRawValue, so JSON holds exactly those texts.
 */
#include "vocabulary/ImageCompressFormat.h"

#include "vocabulary/Localized.h"
#include "vocabulary/RawValueTable.h"

namespace lumo::imageCompressFormat {
namespace {

// "Unknown" is a stored text like the others, so decoding it succeeds and yields the unknown case,
// not an error.
constexpr RawValueTable<ImageCompressFormat, 4> kTable({{
    {ImageCompressFormat::unknown, "Unknown"},
    {ImageCompressFormat::heic, "HEIC"},
    {ImageCompressFormat::jpg, "JPG"},
    {ImageCompressFormat::png, "PNG"},
}});

}  // namespace

QString rawValue(ImageCompressFormat format) { return kTable.rawValue(format); }
std::optional<ImageCompressFormat> fromRawValue(QStringView text) { return kTable.fromRawValue(text); }

QJsonValue encode(ImageCompressFormat value) { return QJsonValue(rawValue(value)); }

std::variant<ImageCompressFormat, DecodingError> decode(const QJsonValue& value) {
    // Checked first because toString gives an empty string for a value that is not one, which
    // would report a number as corrupted data instead of a type mismatch. The coding path stays
    // empty in both errors, as this function does not know where the value was stored.
    if (!value.isString())
        return DecodingError{DecodingError::Kind::TypeMismatch, QStringLiteral("ImageCompressFormat"), {},
                             QStringLiteral("Expected to decode a string.")};
    if (const auto found = fromRawValue(value.toString()))
        return *found;
    return DecodingError{DecodingError::Kind::DataCorrupted, QStringLiteral("ImageCompressFormat"), {},
                         QStringLiteral("Cannot initialize ImageCompressFormat from invalid String value ") + value.toString()};
}

const std::array<ImageCompressFormat, 4>& allCases() {
    static const auto cases = kTable.allCases();
    return cases;
}

QString displayName(ImageCompressFormat format) {
    // Only this label is translated; the other formats show their raw text in every language.
    if (format == ImageCompressFormat::unknown)
        return localized("Unknown");
    return kTable.rawValue(format);
}

QString fileExtension(ImageCompressFormat format) {
    switch (format) {
    case ImageCompressFormat::unknown: return {};
    case ImageCompressFormat::heic: return QStringLiteral("heic");
    case ImageCompressFormat::jpg: return QStringLiteral("jpg");
    case ImageCompressFormat::png: return QStringLiteral("png");
    }
    return {};
}

QString utType(ImageCompressFormat format) {
    switch (format) {
    // The identifier spells out "jpeg", so it cannot be built from the "jpg" extension.
    case ImageCompressFormat::jpg: return QStringLiteral("public.jpeg");
    case ImageCompressFormat::png: return QStringLiteral("public.png");
    case ImageCompressFormat::unknown:
    case ImageCompressFormat::heic: return QStringLiteral("public.heic");
    }
    // A value outside the enum gets the same HEIC fallback as unknown, so the result is never
    // empty.
    return QStringLiteral("public.heic");
}

}  // namespace lumo::imageCompressFormat
