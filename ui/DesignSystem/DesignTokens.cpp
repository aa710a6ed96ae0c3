/*
 * Turns the colour and font tables into constant arrays and looks tokens up in them by name,
 * building the QColor or QFont only when one is asked for.
 */
#include "DesignSystem/DesignTokens.h"

#include "DesignSystem/DesignColorTable.h"
#include "DesignSystem/DesignFontTable.h"
#include "theme/FontDefine.h"

#include <array>

namespace lumo {
namespace {

// Splits the hex value into bytes and scales them to 0..1: 0xFF9500 gives red 255/255 = 1, green
// 149/255 = about 0.584 and blue 0. The trailing comma separates the array entries.
#define LUMO_HEX_TOKEN(name, hex, opacity) \
    DesignColorToken{#name, ((hex) >> 16 & 0xFF) / 255.0, ((hex) >> 8 & 0xFF) / 255.0, ((hex) & 0xFF) / 255.0, (opacity)},
#define LUMO_FRACTION_TOKEN(name, red, green, blue, opacity) DesignColorToken{#name, (red), (green), (blue), (opacity)},
// The array's size is deduced from the rows, so adding a token to the table needs no change here.
constexpr std::array kColors{LUMO_DESIGN_COLORS(LUMO_HEX_TOKEN, LUMO_FRACTION_TOKEN)};
#undef LUMO_HEX_TOKEN
#undef LUMO_FRACTION_TOKEN

#define LUMO_FONT_TOKEN(name, size, weight) DesignFontToken{#name, (size), DesignFontWeight::weight},
constexpr std::array kFonts{LUMO_DESIGN_FONTS(LUMO_FONT_TOKEN)};
#undef LUMO_FONT_TOKEN

}  // namespace

QFont DesignFontToken::font() const {
    QFont font(FontDefine::systemFamily());
    font.setPixelSize(pointSize);
    font.setWeight(DesignTokens::qtWeight(weight));
    return font;
}

std::span<const DesignColorToken> DesignTokens::colors() {
    return kColors;
}

std::span<const DesignFontToken> DesignTokens::fonts() {
    return kFonts;
}

std::optional<QColor> DesignTokens::color(std::string_view name) {
    for (const DesignColorToken& token : kColors) {
        // A string_view comparison, so the text is compared and not the pointers, and case
        // matters.
        if (name == token.name)
            return token.color();
    }
    return std::nullopt;
}

std::optional<QFont> DesignTokens::font(std::string_view name) {
    for (const DesignFontToken& token : kFonts) {
        if (name == token.name)
            return token.font();
    }
    return std::nullopt;
}

QFont::Weight DesignTokens::qtWeight(DesignFontWeight weight) {
    switch (weight) {
    case DesignFontWeight::Medium: return QFont::Medium;
    case DesignFontWeight::Semibold: return QFont::DemiBold;
    case DesignFontWeight::Bold: return QFont::Bold;
    // Unset shares the result of Regular, so a token without a weight still gives a usable font.
    case DesignFontWeight::Regular:
    case DesignFontWeight::Unset: break;
    }
    return QFont::Normal;
}

}  // namespace lumo
