#pragma once

namespace lumo {

// A video stabilisation mode, by the platform's numbers.
enum class VideoStabilizationMode : int {
    automatic = -1,
    off = 0,
    standard = 1,
    cinematic = 2,
    cinematicExtended = 3,
    previewOptimized = 4,
};

}  // namespace lumo
