/*
 * Maps permission statuses and the overlay's result to the next step of a home action. The
 * functions keep no state, so the caller supplies fresh statuses and carries out the returned
 * outcome.
 */
#include "home/HomeActionDecision.h"

#include <algorithm>

namespace lumo {

bool HomeActionDecision::allAuthorized(const std::vector<Permission::Status>& statuses) {
    return std::all_of(statuses.begin(), statuses.end(),
                       [](Permission::Status status) { return status == Permission::Status::authorized; });
}

bool HomeActionDecision::anyNotDetermined(const std::vector<Permission::Status>& statuses) {
    return std::any_of(statuses.begin(), statuses.end(),
                       [](Permission::Status status) { return status == Permission::Status::notDetermined; });
}

HomeOutcome HomeActionDecision::capture(bool captureAvailable, const std::vector<Permission::Status>& statuses) {
    if (!captureAvailable)
        return HomeOutcome::showNotSupportAlert;
    if (allAuthorized(statuses))
        return HomeOutcome::pushCamera;
    // Reached only when something is not granted. One undecided status outweighs a refusal:
    // denied, notDetermined, authorized gives showPermissionAlert, while denied, authorized,
    // authorized falls through to the settings alert.
    if (anyNotDetermined(statuses))
        return HomeOutcome::showPermissionAlert;
    return HomeOutcome::showGotoSettingsAlert;
}

HomeOutcome HomeActionDecision::libraryPick(const std::vector<Permission::Status>& statuses) {
    if (allAuthorized(statuses))
        return HomeOutcome::showPhotosPicker;
    if (anyNotDetermined(statuses))
        return HomeOutcome::showPermissionAlert;
    return HomeOutcome::showGotoSettingsAlert;
}

// The requester decides what `granted` means: false stops a capture but leaves a library pick
// unaffected. With Unset, as after the overlay was closed, the result is nothing.
HomeOutcome HomeActionDecision::overlayCompleted(OverlayRequester requester, bool granted) {
    switch (requester) {
    case OverlayRequester::capture: return granted ? HomeOutcome::pushCamera : HomeOutcome::nothing;
    case OverlayRequester::libraryPick: return HomeOutcome::showPhotosPicker;
    case OverlayRequester::Unset: break;
    }
    return HomeOutcome::nothing;
}

}  // namespace lumo
