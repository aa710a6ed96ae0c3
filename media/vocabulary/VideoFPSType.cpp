/*
 * Maps frame-rate classes to stored names through the table and to whole numbers through
 * frameRate, from which the label is then built.
 */
#include "vocabulary/VideoFPSType.h"

#include "vocabulary/RawValueTable.h"

namespace lumo::videoFPSType {
namespace {

constexpr RawValueTable<VideoFPSType, 3> kTable({{
    {VideoFPSType::fps_24, "fps_24"},
    {VideoFPSType::fps_30, "fps_30"},
    {VideoFPSType::fps_60, "fps_60"},
}});

}  // namespace

QString rawValue(VideoFPSType value) { return kTable.rawValue(value); }
std::optional<VideoFPSType> fromRawValue(QStringView text) { return kTable.fromRawValue(text); }
QJsonValue encode(VideoFPSType value) { return kTable.encode(value); }
std::variant<VideoFPSType, DecodingError> decode(const QJsonValue& value) { return kTable.decode(value, "VideoFPSType"); }

const std::array<VideoFPSType, 3>& allCases() {
    static const auto cases = kTable.allCases();
    return cases;
}

int frameRate(VideoFPSType type) {
    switch (type) {
    case VideoFPSType::fps_24: return 24;
    case VideoFPSType::fps_30: return 30;
    case VideoFPSType::fps_60: return 60;
    }
    // Reached only by a value outside the enum, which is treated as 30 frames per second.
    return 30;
}

// fps_24 becomes "24 FPS"; deriving the text from frameRate keeps label and number in step.
QString displayName(VideoFPSType type) { return QStringLiteral("%1 FPS").arg(frameRate(type)); }

}  // namespace lumo::videoFPSType
