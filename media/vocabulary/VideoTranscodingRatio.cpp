/*
 * Maps picture ratios to stored names through the table, and to "w:h" labels and numeric factors
 * through switches. The label and the factor are written separately, so a new ratio needs both.
 */
#include "vocabulary/VideoTranscodingRatio.h"

#include "vocabulary/RawValueTable.h"

namespace lumo::videoTranscodingRatio {
namespace {

constexpr RawValueTable<VideoTranscodingRatio, 3> kTable({{
    {VideoTranscodingRatio::ratio_1_1, "ratio_1_1"},
    {VideoTranscodingRatio::ratio_4_3, "ratio_4_3"},
    {VideoTranscodingRatio::ratio_16_9, "ratio_16_9"},
}});

}  // namespace

QString rawValue(VideoTranscodingRatio value) { return kTable.rawValue(value); }
std::optional<VideoTranscodingRatio> fromRawValue(QStringView text) { return kTable.fromRawValue(text); }
QJsonValue encode(VideoTranscodingRatio value) { return kTable.encode(value); }
std::variant<VideoTranscodingRatio, DecodingError> decode(const QJsonValue& value) { return kTable.decode(value, "VideoTranscodingRatio"); }

const std::array<VideoTranscodingRatio, 3>& allCases() {
    static const auto cases = kTable.allCases();
    return cases;
}

QString displayName(VideoTranscodingRatio ratio) {
    switch (ratio) {
    case VideoTranscodingRatio::ratio_1_1: return QStringLiteral("1:1");
    case VideoTranscodingRatio::ratio_4_3: return QStringLiteral("4:3");
    case VideoTranscodingRatio::ratio_16_9: return QStringLiteral("16:9");
    }
    return {};
}

// This is height over width, the inverse of the usual aspect ratio, so multiplying a width by it
// gives the height: 1920 * 0.5625 = 1080 for 16:9.
double heightToWidthRatio(VideoTranscodingRatio ratio) {
    switch (ratio) {
    case VideoTranscodingRatio::ratio_1_1: return 1.0;
    case VideoTranscodingRatio::ratio_4_3: return 0.75;
    case VideoTranscodingRatio::ratio_16_9: return 0.5625;
    }
    // A value outside the enum counts as square.
    return 1.0;
}

}  // namespace lumo::videoTranscodingRatio
