// The home actions' decisions over permission states, and where the
// permission overlay's completion leads.

#include "home/HomeActionDecision.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

using S = Permission::Status;
using O = HomeOutcome;

// Availability is decided first: without it, the alert is the same whether all permissions are
// granted or all undecided. Next, one undecided permission outweighs a refused one, so camera
// refused with microphone undecided still leads to the request form. A refusal sends the user to
// the settings once nothing is undecided, and an unsupported library counts as a refusal.
TEST(HomeActionDecision, CaptureOverCameraMicrophoneAndLibrary) {
    const struct {
        const char* name;
        bool available;
        std::vector<S> statuses;  // camera, microphone, photo library
        HomeOutcome expected;
    } table[] = {
        {"unavailable, all granted", false, {S::authorized, S::authorized, S::authorized}, O::showNotSupportAlert},
        {"unavailable, all undecided", false, {S::notDetermined, S::notDetermined, S::notDetermined},
         O::showNotSupportAlert},
        {"all granted", true, {S::authorized, S::authorized, S::authorized}, O::pushCamera},
        {"microphone undecided", true, {S::authorized, S::notDetermined, S::authorized}, O::showPermissionAlert},
        {"camera refused, microphone undecided", true, {S::denied, S::notDetermined, S::authorized},
         O::showPermissionAlert},
        {"camera refused", true, {S::denied, S::authorized, S::authorized}, O::showGotoSettingsAlert},
        {"library unsupported", true, {S::authorized, S::authorized, S::notSupported}, O::showGotoSettingsAlert},
    };
    // The row's name goes into the failure message, because the statuses alone would not tell
    // which case broke.
    for (const auto& row : table)
        EXPECT_EQ(HomeActionDecision::capture(row.available, row.statuses), row.expected) << row.name;
}

// One permission decides here, with the same split as for capture: undecided asks, refused or
// unsupported points to the settings.
TEST(HomeActionDecision, LibraryPick) {
    const struct {
        S library;
        HomeOutcome expected;
    } table[] = {
        {S::authorized, O::showPhotosPicker},  // also a library limited to selected items
        {S::notDetermined, O::showPermissionAlert},
        {S::denied, O::showGotoSettingsAlert},
        {S::notSupported, O::showGotoSettingsAlert},
    };
    for (const auto& row : table)
        EXPECT_EQ(HomeActionDecision::libraryPick({row.library}), row.expected) << Permission::description(row.library).toStdString();
    // An empty list holds nothing undecided and nothing refused, so it ends like a fully granted
    // one.
    EXPECT_EQ(HomeActionDecision::libraryPick({}), O::showPhotosPicker);
}

// The two requesters differ on refusal: capture stops, while a library pick still goes to the
// picker. Without a requester the answer is nothing, even when the permissions were granted.
TEST(HomeActionDecision, OverlayCompletionGoesOnWithTheActionThatRaisedIt) {
    const struct {
        OverlayRequester requester;
        bool granted;
        HomeOutcome expected;
    } table[] = {
        {OverlayRequester::capture, true, O::pushCamera},
        // Refusing the camera's permissions opens nothing, not the picker.
        {OverlayRequester::capture, false, O::nothing},
        {OverlayRequester::libraryPick, true, O::showPhotosPicker},
        {OverlayRequester::libraryPick, false, O::showPhotosPicker},
        {OverlayRequester::Unset, true, O::nothing},
        {OverlayRequester::Unset, false, O::nothing},
    };
    for (const auto& row : table)
        EXPECT_EQ(HomeActionDecision::overlayCompleted(row.requester, row.granted), row.expected)
            << static_cast<int>(row.requester) << " granted " << row.granted;
}

}  // namespace
}  // namespace lumo
