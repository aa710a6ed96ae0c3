#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace lumo {

// A frame-rate class.
enum class VideoFPSType { fps_24, fps_30, fps_60 };

namespace videoFPSType {

// "fps_24", "fps_30", "fps_60".
QString rawValue(VideoFPSType value);
std::optional<VideoFPSType> fromRawValue(QStringView text);
const std::array<VideoFPSType, 3>& allCases();
int frameRate(VideoFPSType type);
QString displayName(VideoFPSType type);

}  // namespace videoFPSType
}  // namespace lumo
