/*
 * Builds the ordered list of controls for one context, first working out the conditions both
 * arrangements share.
 */
#include "settings/SettingsBarControl.h"

namespace lumo {

std::vector<SettingsBarControl> SettingsBarContext::visibleControls() const {
    using C = SettingsBarControl;
    const bool photo = mode == CameraMode::photo;
    const bool frameRate = supports60FPS && mode == CameraMode::video;
    // Depends on the device idiom, not the arrangement, so a pad has no HDR control even with the
    // phone layout.
    const bool hdr = !padIdiom && !isAwkwardMode && !isIPhoneXSSeries && !photo;
    std::vector<C> controls;
    // The default context gives back, stabilization, resolution, frameRate, hdr, toggle2D3D. The
    // tablet order below puts toggle2D3D second and has no stabilization.
    if (!iPadArrangement) {
        controls.push_back(C::back);
        if (photo)
            controls.push_back(C::timer);
        if (stabilizationPreferred && !photo)
            controls.push_back(C::stabilization);
        if (!photo)
            controls.push_back(C::resolution);
        if (frameRate)
            controls.push_back(C::frameRate);
        if (hdr)
            controls.push_back(C::hdr);
        controls.push_back(C::toggle2D3D);
        return controls;
    }
    controls.push_back(C::back);
    controls.push_back(C::toggle2D3D);
    if (photo)
        controls.push_back(C::timer);
    if (!photo)
        controls.push_back(C::resolution);
    if (frameRate)
        controls.push_back(C::frameRate);
    if (hdr)
        controls.push_back(C::hdr);
    return controls;
}

}  // namespace lumo
