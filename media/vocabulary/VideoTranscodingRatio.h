#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace lumo {

// A picture ratio.
enum class VideoTranscodingRatio { ratio_1_1, ratio_4_3, ratio_16_9 };

namespace videoTranscodingRatio {

// "ratio_1_1", "ratio_4_3", "ratio_16_9".
QString rawValue(VideoTranscodingRatio value);
std::optional<VideoTranscodingRatio> fromRawValue(QStringView text);
const std::array<VideoTranscodingRatio, 3>& allCases();
QString displayName(VideoTranscodingRatio ratio);
double heightToWidthRatio(VideoTranscodingRatio ratio);

}  // namespace videoTranscodingRatio
}  // namespace lumo
