#pragma once

#include "vocabulary/DecodingError.h"

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <variant>

namespace lumo {

// The file format a converted photo is written in.
enum class ImageCompressFormat { unknown, heic, jpg, png };

namespace imageCompressFormat {

// "Unknown", "HEIC", "JPG", "PNG".
QString rawValue(ImageCompressFormat format);
std::optional<ImageCompressFormat> fromRawValue(QStringView text);
// Stored as the raw text alone (a JSON string); anything but a string is a
// type mismatch, a string no case has is corrupted data.
QJsonValue encode(ImageCompressFormat value);
std::variant<ImageCompressFormat, DecodingError> decode(const QJsonValue& value);

const std::array<ImageCompressFormat, 4>& allCases();

QString displayName(ImageCompressFormat format);
// Lower case, no dot; empty for unknown.
QString fileExtension(ImageCompressFormat format);
// The uniform type the image writer is given; unknown is written as HEIC.
QString utType(ImageCompressFormat format);

}  // namespace imageCompressFormat
}  // namespace lumo
