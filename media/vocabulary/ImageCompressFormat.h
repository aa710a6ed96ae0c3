#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace lumo {

// The file format a converted photo is written in.
enum class ImageCompressFormat { unknown, heic, jpg, png };

namespace imageCompressFormat {

// "Unknown", "HEIC", "JPG", "PNG".
QString rawValue(ImageCompressFormat format);
std::optional<ImageCompressFormat> fromRawValue(QStringView text);
const std::array<ImageCompressFormat, 4>& allCases();

QString displayName(ImageCompressFormat format);
// Lower case, no dot; empty for unknown.
QString fileExtension(ImageCompressFormat format);
// The uniform type the image writer is given; unknown is written as HEIC.
QString utType(ImageCompressFormat format);

}  // namespace imageCompressFormat
}  // namespace lumo
