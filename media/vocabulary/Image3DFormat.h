#pragma once

#include "vocabulary/DecodingError.h"

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <variant>

namespace lumo {

// How the two eye views of a photo are arranged: a stereo HEIC pair, packed
// side by side or over-under at full or half size, or a single 2D view.
enum class Image3DFormat { SpatialPhoto, hsbs, fsbs, hou, fou, mono };

namespace image3DFormat {

// "SpatialPhoto", "hsbs", "fsbs", "hou", "fou", "mono".
QString rawValue(Image3DFormat format);
std::optional<Image3DFormat> fromRawValue(QStringView text);
// Stored as the raw text alone (a JSON string); anything but a string is a
// type mismatch, a string no case has is corrupted data.
QJsonValue encode(Image3DFormat value);
std::variant<Image3DFormat, DecodingError> decode(const QJsonValue& value);

const std::array<Image3DFormat, 6>& allCases();

QString shortName(Image3DFormat format);
QString longName(Image3DFormat format);
// The engine's layout code: 0 for SpatialPhoto and mono, 1 to 4 for the packings.
int hsbsCode(Image3DFormat format);
// The packed layout a picture's width-to-height ratio suggests: above 2 full
// side-by-side, below 1 full over-under, else (NaN included) 2D.
Image3DFormat from(float aspectRatio);

}  // namespace image3DFormat
}  // namespace lumo
