#pragma once

#include "sheets/BubbleMenuAction.h"

#include <QHashFunctions>
#include <QString>

namespace lumo {

// One bubble-menu entry: the button's caption, the clip action it stands for
// and a name its owner may use (the menu never reads it). Equal when all
// three fields are.
struct BubbleMenuModel {
    QString title;
    BubbleMenuAction actionType = BubbleMenuAction::none;
    QString eventName;

    bool operator==(const BubbleMenuModel&) const = default;
};

// Combines title, action and event name, in that order.
size_t qHash(const BubbleMenuModel& model, size_t seed = 0) noexcept;

}  // namespace lumo
