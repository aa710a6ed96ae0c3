#pragma once

#include "sheets/LumoActionButtonItem.h"

#include <QColor>
#include <QFont>

#include <map>
#include <optional>

namespace lumo {

// The style of one button type.
struct LumoActionButtonItemStyleParam {
    QColor color;
    QFont font;
};

// The style of an action sheet. Every field left out gets its default:
// title "lumo_color_fill_3" in the regular preset 16; card and cancel buttons
// "lumo_color_bg_2"; dividers "lumo_color_bg_1"; buttons in the semibold
// preset 18, normal and cancel "lumo_color_fill_1", destructive
// "lumo_color_red" (named colours of the common library's bundle). Button
// styles given by the caller replace the whole default table: a type missing
// from it has no font or colour of its own.
struct LumoActionSheetStyleParam {
    using ButtonStyles = std::map<LumoActionButtonItemType, LumoActionButtonItemStyleParam>;

    // Presets are scaled for a screen `screenHeight` points high.
    LumoActionSheetStyleParam(std::optional<QColor> titleColor, std::optional<QFont> titleFont, std::optional<QColor> bgColor,
                              std::optional<QColor> dividerColor, std::optional<ButtonStyles> buttonStyles,
                              double screenHeight);
    // All defaults.
    static LumoActionSheetStyleParam defaults(double screenHeight);
    static ButtonStyles defaultButtonStyles(double screenHeight);

    std::optional<LumoActionButtonItemStyleParam> styleFor(LumoActionButtonItemType type) const;

    QColor titleColor;
    QFont titleFont;
    QColor bgColor;
    QColor dividerColor;
    ButtonStyles buttonStyles;
};

}  // namespace lumo
