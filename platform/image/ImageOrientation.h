#pragma once

#include <optional>
#include <vector>

namespace lumo {

// Exif orientations (1 to 8: how the stored picture is turned or mirrored
// for display) and the HEIF transform properties that express them: an
// anti-clockwise rotation ('irot') followed by a mirror ('imir').
class ImageOrientation {
public:
    enum class Mirror {
        Unset = 0,
        LeftRight,  // left and right change places
        TopBottom,  // top and bottom change places
    };

    // One transform property, in the order an item lists them.
    struct Step {
        int quarterTurnsAntiClockwise = 0;  // a rotation, or
        Mirror mirror = Mirror::Unset;      // a mirror when set
    };

    struct HeifTransform {
        int quarterTurnsAntiClockwise = 0;
        Mirror mirror = Mirror::Unset;
    };

    static bool isValid(int orientation) { return orientation >= 1 && orientation <= 8; }
    // The rotation and mirror for an orientation (nothing for 1 or an invalid one).
    static HeifTransform heifTransform(int orientation);
    // The orientation that a list of transform steps amounts to.
    static int fromSteps(const std::vector<Step>& steps);
    // The orientation that undoes `orientation`.
    static int inverse(int orientation);
    // Whether the orientation exchanges width and height.
    static bool swapsDimensions(int orientation) { return orientation >= 5 && orientation <= 8; }
};

}  // namespace lumo
