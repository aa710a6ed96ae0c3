#pragma once

#include <cstdint>

namespace lumo {

// The clip action a bubble-menu entry stands for (an identifier: the menu's
// owner gives it a meaning).
enum class BubbleMenuAction : uint8_t {
    none = 0,
    insert,
    cover,
    cut,
    copy,
    paste,
    delete_,
    pasteAndInsert,
    pasteAndCover,
    moveAndInsert,
    moveAndCover,
    move,
};

}  // namespace lumo
