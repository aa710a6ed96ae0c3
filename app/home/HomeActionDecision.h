#pragma once

#include "PermissionsKit/Permission.h"

#include <vector>

namespace lumo {

// What a home action leads to: an alert, the permission overlay in one of
// its two forms, a picker or a page.
enum class HomeOutcome {
    Unset = 0,
    nothing,
    showNotSupportAlert,    // the "Supported Devices" alert
    showPermissionAlert,    // the overlay asks for what is undecided
    showGotoSettingsAlert,  // the overlay sends the user to the settings
    showPhotosPicker,
    pushCamera,
};

// Which action raised the permission overlay, so its completion goes on
// with that action and no other.
enum class OverlayRequester {
    Unset = 0,
    capture,
    libraryPick,
};

// The home actions' decisions over the statuses of the permissions they
// need, read at the moment of the tap.
class HomeActionDecision {
public:
    HomeActionDecision() = delete;

    // Every listed permission granted (true for an empty list); a photo
    // library limited to selected items counts as granted.
    static bool allAuthorized(const std::vector<Permission::Status>& statuses);
    // At least one listed permission not asked for yet.
    static bool anyNotDetermined(const std::vector<Permission::Status>& statuses);

    // Spatial capture: unavailable capture raises the alert whatever the
    // permissions; then everything granted opens the camera, anything
    // undecided asks, and a refusal sends to the settings.
    static HomeOutcome capture(bool captureAvailable, const std::vector<Permission::Status>& statuses);
    // A pick from the photo library or the spatial album.
    static HomeOutcome libraryPick(const std::vector<Permission::Status>& statuses);
    // The overlay finished its requests with `granted` (every listed
    // permission authorised). A capture goes on to the camera only when
    // granted; a library pick always opens the picker, which deals with
    // missing access itself.
    static HomeOutcome overlayCompleted(OverlayRequester requester, bool granted);
};

}  // namespace lumo
