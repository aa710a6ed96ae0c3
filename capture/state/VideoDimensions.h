#pragma once

#include <cstdint>

namespace lumo {

// A frame size in pixels.
struct VideoDimensions {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const VideoDimensions&) const = default;
};

}  // namespace lumo
