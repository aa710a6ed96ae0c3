/*
 * Maps the two codecs to stored names, labels and four-character codec types, using the table for
 * names and a two-way test for the rest.
 */
#include "vocabulary/VideoCodec.h"

#include "vocabulary/RawValueTable.h"

namespace lumo::videoCodec {
namespace {

constexpr RawValueTable<VideoCodec, 2> kTable({{
    {VideoCodec::h265, "h265"},
    {VideoCodec::h264, "h264"},
}});

}  // namespace

QString rawValue(VideoCodec value) { return kTable.rawValue(value); }
std::optional<VideoCodec> fromRawValue(QStringView text) { return kTable.fromRawValue(text); }
QJsonValue encode(VideoCodec value) { return kTable.encode(value); }
std::variant<VideoCodec, DecodingError> decode(const QJsonValue& value) { return kTable.decode(value, "VideoCodec"); }

const std::array<VideoCodec, 2>& allCases() {
    static const auto cases = kTable.allCases();
    return cases;
}

// Whatever is not h265 is labelled H.264, so a third codec would need its own branch here and in
// avVideoCodecType.
QString displayName(VideoCodec codec) {
    return codec == VideoCodec::h265 ? QStringLiteral("H.265") : QStringLiteral("H.264");
}

QString avVideoCodecType(VideoCodec codec) {
    return codec == VideoCodec::h265 ? QStringLiteral("hvc1") : QStringLiteral("avc1");
}

}  // namespace lumo::videoCodec
