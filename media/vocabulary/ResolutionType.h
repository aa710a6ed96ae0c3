#pragma once

#include "vocabulary/DecodingError.h"

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <variant>

namespace lumo {

// The output resolution of a conversion; res_original keeps the source's size.
enum class ResolutionType { res_original, res_4K, res_1080p, res_720p };

// A frame size in pixels.
struct ResolutionDimensions {
    int width = 0;
    int height = 0;
    bool operator==(const ResolutionDimensions&) const = default;
};

namespace resolutionType {

// "res_original", "res_4K", "res_1080p", "res_720p".
QString rawValue(ResolutionType value);
std::optional<ResolutionType> fromRawValue(QStringView text);
// Stored as the raw text alone (a JSON string); anything but a string is a
// type mismatch, a string no case has is corrupted data.
QJsonValue encode(ResolutionType value);
std::variant<ResolutionType, DecodingError> decode(const QJsonValue& value);
const std::array<ResolutionType, 4>& allCases();
QString displayName(ResolutionType type);
// Width x height; 0 x 0 for res_original.
ResolutionDimensions dimensions(ResolutionType type);
// The short side a picture is fitted to; 0 for res_original (never scaled).
double shortSide(ResolutionType type);

}  // namespace resolutionType
}  // namespace lumo
