/*
 * Describes stereo layouts: their stored names, their short and long labels, their grouping by
 * packing direction, and a guess at the layout from a frame's shape. Stored names go through the
 * table, and the remaining functions work directly on the enum or on an aspect ratio. The two
 * guessing functions use different thresholds, so they are not interchangeable.
 */
#include "vocabulary/Video3DFormat.h"

#include "vocabulary/Localized.h"
#include "vocabulary/RawValueTable.h"

namespace lumo::video3DFormat {
namespace {

constexpr RawValueTable<Video3DFormat, 6> kTable({{
    {Video3DFormat::mvhevc, "mvhevc"},
    {Video3DFormat::hsbs, "hsbs"},
    {Video3DFormat::fsbs, "fsbs"},
    {Video3DFormat::hou, "hou"},
    {Video3DFormat::fou, "fou"},
    {Video3DFormat::mono, "mono"},
}});

}  // namespace

QString rawValue(Video3DFormat value) { return kTable.rawValue(value); }
std::optional<Video3DFormat> fromRawValue(QStringView text) { return kTable.fromRawValue(text); }
QJsonValue encode(Video3DFormat value) { return kTable.encode(value); }
std::variant<Video3DFormat, DecodingError> decode(const QJsonValue& value) { return kTable.decode(value, "Video3DFormat"); }

const std::array<Video3DFormat, 6>& allCases() {
    static const auto cases = kTable.allCases();
    return cases;
}

QString shortName(Video3DFormat format) {
    switch (format) {
    case Video3DFormat::mvhevc: return QStringLiteral("MV-HEVC");
    case Video3DFormat::hsbs: return QStringLiteral("3D HSBS");
    case Video3DFormat::fsbs: return QStringLiteral("3D FSBS");
    case Video3DFormat::hou: return QStringLiteral("3D HOU");
    case Video3DFormat::fou: return QStringLiteral("3D FOU");
    case Video3DFormat::mono: return QStringLiteral("2D");
    }
    return {};
}

// Everything but "Mono" goes through the string table.
QString longName(Video3DFormat format) {
    switch (format) {
    case Video3DFormat::mvhevc: return localized("Apple's Spatial Video Format");
    case Video3DFormat::hsbs: return localized("Half Side-by-Side");
    case Video3DFormat::fsbs: return localized("Full Side-by-Side");
    case Video3DFormat::hou: return localized("Half Over-Under");
    case Video3DFormat::fou: return localized("Full Over-Under");
    case Video3DFormat::mono: return QStringLiteral("Mono");
    }
    return {};
}

bool isSideBySide(Video3DFormat format) { return format == Video3DFormat::hsbs || format == Video3DFormat::fsbs; }
bool isOverUnder(Video3DFormat format) { return format == Video3DFormat::hou || format == Video3DFormat::fou; }

// The codes are spelled out because the enum positions do not fit: mono is the sixth case, yet it
// shares code 0 with mvhevc.
int layoutCode(Video3DFormat format) {
    switch (format) {
    case Video3DFormat::hsbs: return 1;
    case Video3DFormat::fsbs: return 2;
    case Video3DFormat::hou: return 3;
    case Video3DFormat::fou: return 4;
    case Video3DFormat::mvhevc:
    case Video3DFormat::mono: return 0;
    }
    return 0;
}

// Takes for granted that the frame is packed, so mono is never returned. 3840 x 1080 (3.56) gives
// fsbs, 1920 x 2160 (0.89) gives fou and 1920 x 1080 (1.78) gives hsbs. Exactly 2 or 1 also gives
// hsbs, as both comparisons are strict.
Video3DFormat packedFormat(double aspectRatio) {
    if (aspectRatio > 2)
        return Video3DFormat::fsbs;
    if (aspectRatio < 1)
        return Video3DFormat::fou;
    return Video3DFormat::hsbs;
}

// The higher limit keeps wide 2D pictures out: 2.39 stays mono here, while packedFormat would call
// it fsbs.
Video3DFormat sideBySideOrMono(double aspectRatio) {
    return aspectRatio > 2.4 ? Video3DFormat::fsbs : Video3DFormat::mono;
}

}  // namespace lumo::video3DFormat
