#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace lumo {

// The kind of an action sheet button: its style, and where it sits (cancel
// buttons below the card, the others inside it).
enum class LumoActionButtonItemType {
    Unset = 0,
    destructive,
    cancel,
    normal,
};

// "destructive", "cancel", "normal" (QML names the types by these codes);
// empty for Unset.
QString actionButtonItemTypeCode(LumoActionButtonItemType type);
LumoActionButtonItemType actionButtonItemTypeFromCode(const QString& code);

// One action of an action sheet. The sheet draws every label in the style of
// the item's type; `font` and `textColor` are kept with the item only.
struct LumoActionButtonItem {
    LumoActionButtonItem(std::optional<QString> title, std::optional<QFont> font, std::optional<QColor> textColor,
                         LumoActionButtonItemType type, std::function<void()> action);

    QUuid id;  // new and random for every item
    std::optional<QString> title;
    std::optional<QFont> font;
    std::optional<QColor> textColor;
    LumoActionButtonItemType type = LumoActionButtonItemType::Unset;
    std::function<void()> action;
};

}  // namespace lumo
