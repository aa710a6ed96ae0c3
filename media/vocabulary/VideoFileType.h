#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace lumo {

// The container of a conversion output; the raw text is also its file extension.
enum class VideoFileType { MOV, MP4 };

namespace videoFileType {

// "MOV", "MP4".
QString rawValue(VideoFileType value);
std::optional<VideoFileType> fromRawValue(QStringView text);
const std::array<VideoFileType, 2>& allCases();

}  // namespace videoFileType
}  // namespace lumo
