#pragma once

#include "state/CameraMode.h"

#include <vector>

namespace lumo {

// The controls of the camera settings bar, as they can appear.
enum class SettingsBarControl { back, timer, stabilization, resolution, frameRate, hdr, toggle2D3D };

// What decides which controls the bar holds.
struct SettingsBarContext {
    CameraMode mode = CameraMode::video;
    bool iPadArrangement = false;   // the column of the tablet
    bool padIdiom = false;          // the running device presents the pad idiom
    bool isAwkwardMode = false;     // stereo with the diagonal pair
    bool isIPhoneXSSeries = false;  // settings group shown but disabled
    bool supports60FPS = true;
    bool stabilizationPreferred = true;  // preferred stabilisation mode is not off

    // The controls present, in their order along the bar (phone: leading to
    // trailing; tablet: top to bottom).
    std::vector<SettingsBarControl> visibleControls() const;
    // Whether the group of resolution, frame rate, HDR (and stabilisation on
    // the phone) takes taps.
    bool settingsGroupEnabled() const { return !isIPhoneXSSeries; }
};

}  // namespace lumo
