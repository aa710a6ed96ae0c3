/*
 * Checks the adapter that lets the photo library ask the permission kit for access. A fake
 * platform holds one integer state that the test sets, and the adapter has to turn it into the
 * library's status for either access level. A request goes the other way, through the platform,
 * and its answer comes back as a library status.
 */
#include "library/PermissionKitAuthorization.h"
#include "PermissionsKit/PermissionPlatform.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// A platform whose photo-library state the test sets; requests grant a
// state not yet determined.
class StatePlatform final : public PermissionPlatform {
public:
    int photoState = notDeterminedState;
    int requests = 0;
    int cameraAuthorizationStatus() const override { return notDeterminedState; }
    void requestCameraAccess(std::function<void(bool)> handler) override { handler(false); }
    int photoLibraryAuthorizationStatus() const override { return photoState; }
    void requestPhotoLibraryAuthorization(std::function<void(int)> handler) override {
        // The handler runs before the call returns, so the test can read the answer at once. A
        // state already decided is reported unchanged: a denied one stays denied.
        ++requests;
        if (photoState == notDeterminedState)
            photoState = authorizedState;
        handler(photoState);
    }
    int recordPermission() const override { return recordPermissionDenied; }
    void requestRecordPermission(std::function<void(bool)> handler) override { handler(false); }
    bool canOpenSettingsPage() const override { return false; }
    void openSettingsPage() override {}
};

TEST(PermissionKitAuthorizationTest, TheKitsStatesAreTheLibrarysStatuses) {
    auto platform = std::make_shared<StatePlatform>();
    // The installed platform is process-wide, so it goes in before the adapter is used and is
    // taken out again at the end of the test.
    PermissionPlatform::install(platform);
    PermissionKitAuthorization authorization;
    // The numbers 0 to 4 must match one to one, since the check compares the plain integer values
    // of both sides.
    for (int state = 0; state <= 4; ++state) {
        platform->photoState = state;
        EXPECT_EQ(int(authorization.status(PhotoAccessLevel::addOnly)), state);
        EXPECT_EQ(int(authorization.status(PhotoAccessLevel::readWrite)), state);
    }
    // A number outside 0 to 4 reads as denied, so an unknown state never grants access.
    platform->photoState = 9;
    EXPECT_EQ(authorization.status(PhotoAccessLevel::addOnly), PhotoAuthorizationStatus::denied);

    platform->photoState = PermissionPlatform::notDeterminedState;
    // Starts empty, so a handler that was never called cannot pass for an answer.
    std::optional<PhotoAuthorizationStatus> answered;
    authorization.request(PhotoAccessLevel::addOnly, [&](PhotoAuthorizationStatus status) { answered = status; });
    EXPECT_EQ(answered, PhotoAuthorizationStatus::authorized);
    EXPECT_EQ(platform->requests, 1);
    PermissionPlatform::install(nullptr);
}

}  // namespace
}  // namespace lumo
