/*
 * Turns hexadecimal text, asset names and meter levels into QColor values. Text passes through
 * HexScanner and is split into channels, and the meter's own colours take that same path. One stop
 * table feeds the gradient and both lists, while single levels are matched against separate
 * thresholds.
 */
#include "theme/ThemeColor.h"

#include "theme/HexScanner.h"
#include "controls/LumoUICommon.h"

#include <array>

namespace lumo {
namespace {

struct LevelStop {
    qreal position;
    const char* hex;
};

// Positions differ from levelColor()'s thresholds: at 0.8 the gradient is yellow-green, but
// levelColor() already gives yellow.
constexpr std::array kLevelStops{
    LevelStop{0.0, ThemeColor::kGreenHex},
    LevelStop{0.8, ThemeColor::kYellowGreenHex},
    LevelStop{0.9, ThemeColor::kYellowHex},
    LevelStop{1.0, ThemeColor::kRedHex},
};

QColor hexColor(const char* hex) {
    return ThemeColor::fromHex(QString::fromLatin1(hex));
}

}  // namespace

QColor ThemeColor::theme(const QString& name) {
    return LumoUICommon::color(name);
}

QList<ThemeColor::Asset> ThemeColor::assets() {
// Stringizes each accessor, so the list follows the palette macro; its pointers refer to literals
// and stay valid.
#define LUMO_THEME_ASSET(accessor, asset) Asset{#accessor, asset},
    return {LUMO_THEME_COLORS(LUMO_THEME_ASSET)};
#undef LUMO_THEME_ASSET
}

QColor ThemeColor::fromHex(const QString& hex) {
    return fromHex(QStringView(hex));
}

QColor ThemeColor::fromHex(QStringView hex) {
    const uint64_t value = HexScanner::scanUInt64(hex);
    // "fff" is 0x000fff, giving 0, 15, 255 rather than white; an overflowing run has every bit set
    // and gives white.
    const int red = static_cast<int>((value >> 16) & 0xFF);
    const int green = static_cast<int>((value >> 8) & 0xFF);
    const int blue = static_cast<int>(value & 0xFF);
    return QColor(red, green, blue, 255);
}

QColor ThemeColor::levelColor(float level) {
    // A NaN level fails every comparison and falls through to green.
    if (level >= kRedLevel)
        return hexColor(kRedHex);
    if (level >= kYellowLevel)
        return hexColor(kYellowHex);
    if (level >= kYellowGreenLevel)
        return hexColor(kYellowGreenHex);
    return hexColor(kGreenHex);
}

QGradientStops ThemeColor::levelGradientStops() {
    QGradientStops stops;
    for (const LevelStop& stop : kLevelStops)
        stops.append({stop.position, hexColor(stop.hex)});
    return stops;
}

QLinearGradient ThemeColor::levelGradient(QPointF startPoint, QPointF endPoint) {
    QLinearGradient gradient(startPoint, endPoint);
    // Makes the unit points relative to the filled object's bounds instead of logical coordinates.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setStops(levelGradientStops());
    return gradient;
}

QVariantList ThemeColor::levelGradientColors() {
    QVariantList colors;
    for (const LevelStop& stop : kLevelStops)
        colors.append(QVariant::fromValue(hexColor(stop.hex)));
    return colors;
}

QList<qreal> ThemeColor::levelGradientPositions() {
    QList<qreal> positions;
    // Same table order as levelGradientColors(), so equal indexes pair up.
    for (const LevelStop& stop : kLevelStops)
        positions.append(stop.position);
    return positions;
}

}  // namespace lumo
