#pragma once

#include "vocabulary/DecodingError.h"

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <variant>

namespace lumo {

// The stereo layout of a movie: two-view HEVC, a packing of both eyes in one
// frame (half or full, side by side or over-under), or a single 2D view.
enum class Video3DFormat { mvhevc, hsbs, fsbs, hou, fou, mono };

namespace video3DFormat {

// "mvhevc", "hsbs", "fsbs", "hou", "fou", "mono".
QString rawValue(Video3DFormat value);
std::optional<Video3DFormat> fromRawValue(QStringView text);
// Stored as the raw text alone (a JSON string); anything but a string is a
// type mismatch, a string no case has is corrupted data.
QJsonValue encode(Video3DFormat value);
std::variant<Video3DFormat, DecodingError> decode(const QJsonValue& value);
const std::array<Video3DFormat, 6>& allCases();
QString shortName(Video3DFormat format);
QString longName(Video3DFormat format);
bool isSideBySide(Video3DFormat format);
bool isOverUnder(Video3DFormat format);
// The engine's layout code: 0 two-view or 2D, 1 to 4 for the packings.
int layoutCode(Video3DFormat format);
// Above 2 full side-by-side, below 1 full over-under, else (NaN included) half side-by-side.
Video3DFormat packedFormat(double aspectRatio);
// Above 2.4 full side-by-side, else (NaN included) 2D.
Video3DFormat sideBySideOrMono(double aspectRatio);

}  // namespace video3DFormat
}  // namespace lumo
