/*
 * Converts button types to their text codes and back, and builds action sheet items.
 */
#include "sheets/LumoActionButtonItem.h"

namespace lumo {

QString actionButtonItemTypeCode(LumoActionButtonItemType type) {
    switch (type) {
    case LumoActionButtonItemType::destructive: return QStringLiteral("destructive");
    case LumoActionButtonItemType::cancel: return QStringLiteral("cancel");
    case LumoActionButtonItemType::normal: return QStringLiteral("normal");
    case LumoActionButtonItemType::Unset: break;
    }
    return {};
}

LumoActionButtonItemType actionButtonItemTypeFromCode(const QString& code) {
    // Searches through the forward mapping, so the codes are spelled in one place only. Unset is
    // not among the candidates; an empty or unknown code falls through to it.
    for (LumoActionButtonItemType type : {LumoActionButtonItemType::destructive, LumoActionButtonItemType::cancel,
                                          LumoActionButtonItemType::normal}) {
        if (code == actionButtonItemTypeCode(type))
            return type;
    }
    return LumoActionButtonItemType::Unset;
}

// Only this constructor draws an id, so a copy of an item keeps the id of its source and can still
// be found by it.
LumoActionButtonItem::LumoActionButtonItem(std::optional<QString> title, std::optional<QFont> font,
                                           std::optional<QColor> textColor, LumoActionButtonItemType type,
                                           std::function<void()> action)
    : id(QUuid::createUuid()),
      title(std::move(title)),
      font(std::move(font)),
      textColor(std::move(textColor)),
      type(type),
      action(std::move(action)) {}

}  // namespace lumo
