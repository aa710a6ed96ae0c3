/*
 * Fills in the colours, fonts and button styles of an action sheet wherever the caller gave none.
 * Default fonts depend on the screen height, so a style built for one height keeps its fonts when
 * the height changes.
 */
#include "sheets/LumoActionSheetStyleParam.h"

#include "theme/FontDefine.h"
#include "controls/LumoUICommon.h"

namespace lumo {
namespace {

constexpr double kTitleFontSize = 16;
constexpr double kButtonFontSize = 18;

}  // namespace

// Each absent argument is replaced on its own, but the button styles count as one: a given map is
// taken whole, and types missing from it are not filled from the defaults.
LumoActionSheetStyleParam::LumoActionSheetStyleParam(std::optional<QColor> titleColor, std::optional<QFont> titleFont,
                                                     std::optional<QColor> bgColor, std::optional<QColor> dividerColor,
                                                     std::optional<ButtonStyles> buttonStyles, double screenHeight)
    : titleColor(titleColor.value_or(LumoUICommon::color(QStringLiteral("lumo_color_fill_3")))),
      titleFont(titleFont.value_or(FontDefine::regularPreset(kTitleFontSize, screenHeight))),
      bgColor(bgColor.value_or(LumoUICommon::color(QStringLiteral("lumo_color_bg_2")))),
      dividerColor(dividerColor.value_or(LumoUICommon::color(QStringLiteral("lumo_color_bg_1")))),
      buttonStyles(buttonStyles ? std::move(*buttonStyles) : defaultButtonStyles(screenHeight)) {}

LumoActionSheetStyleParam LumoActionSheetStyleParam::defaults(double screenHeight) {
    return LumoActionSheetStyleParam(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, screenHeight);
}

// The three types share one font and differ at most in colour; Unset has no entry.
LumoActionSheetStyleParam::ButtonStyles LumoActionSheetStyleParam::defaultButtonStyles(double screenHeight) {
    const QFont font = FontDefine::semiboldPreset(kButtonFontSize, screenHeight);
    return {
        {LumoActionButtonItemType::normal, {LumoUICommon::color(QStringLiteral("lumo_color_fill_1")), font}},
        {LumoActionButtonItemType::destructive, {LumoUICommon::color(QStringLiteral("lumo_color_red")), font}},
        {LumoActionButtonItemType::cancel, {LumoUICommon::color(QStringLiteral("lumo_color_fill_1")), font}},
    };
}

// Returns a copy, or nothing for a type without an entry, which the caller has to check.
std::optional<LumoActionButtonItemStyleParam> LumoActionSheetStyleParam::styleFor(LumoActionButtonItemType type) const {
    const auto it = buttonStyles.find(type);
    if (it == buttonStyles.end())
        return std::nullopt;
    return it->second;
}

}  // namespace lumo
