#pragma once

#include <QColor>
#include <QFont>

#include <optional>
#include <span>
#include <string_view>

namespace lumo {

enum class DesignFontWeight {
    Unset = 0,
    Regular,
    Medium,
    Semibold,
    Bold,
};

struct DesignColorToken {
    const char* name = nullptr;
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 0;

    QColor color() const { return QColor::fromRgbF(float(red), float(green), float(blue), float(opacity)); }
};

struct DesignFontToken {
    const char* name = nullptr;
    int pointSize = 0;
    DesignFontWeight weight = DesignFontWeight::Unset;

    // The system face at pointSize (as a pixel size: one design point is one
    // device-independent pixel) and the token's weight.
    QFont font() const;
};

// The design system's fixed tokens as tables (DesignColorTable.h,
// DesignFontTable.h). The tokens do not follow the light or dark appearance:
// where a colour has both variants, both are tokens and the caller picks.
class DesignTokens {
public:
    static std::span<const DesignColorToken> colors();
    static std::span<const DesignFontToken> fonts();
    static std::optional<QColor> color(std::string_view name);
    static std::optional<QFont> font(std::string_view name);
    static QFont::Weight qtWeight(DesignFontWeight weight);
};

}  // namespace lumo
