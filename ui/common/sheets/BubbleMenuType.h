#pragma once

#include <cstdint>

namespace lumo {

// The situations an editing timeline's bubble menu is shown in.
enum class BubbleMenuType : uint8_t {
    none = 0,
    addAudio,
    drag,
    select,
    paste,
    pasteInsert,
};

}  // namespace lumo
