/*
 * Stands in for the permission platform with states a test can set. Each request is counted and
 * logged at once, then its reply goes through answer(), which runs it now or keeps it in m_pending
 * for answerPending(). A reply reads the state when it runs, so a test can change its mind while a
 * request is held. ScopedFakePlatform installs such a platform for as long as the scope lasts.
 */
#include "ui/support/FakePermissionPlatform.h"

namespace lumo::test {

void FakePermissionPlatform::answer(std::function<void()> reply) {
    if (holdRequests)
        m_pending.push_back(std::move(reply));
    else
        reply();
}

void FakePermissionPlatform::requestCameraAccess(std::function<void(bool granted)> handler) {
    ++cameraRequests;
    requestOrder.push_back(QStringLiteral("camera"));
    answer([this, handler = std::move(handler)] {
        if (grantOnRequest && cameraState == notDeterminedState)
            cameraState = authorizedState;
        handler(cameraState == authorizedState);
    });
}

void FakePermissionPlatform::requestPhotoLibraryAuthorization(std::function<void(int state)> handler) {
    ++photoLibraryRequests;
    requestOrder.push_back(QStringLiteral("photoLibrary"));
    answer([this, handler = std::move(handler)] {
        if (grantOnRequest && photoLibraryState == notDeterminedState)
            photoLibraryState = authorizedState;
        // Passes on the raw state, where the camera and microphone replies reduce theirs to
        // granted or not.
        handler(photoLibraryState);
    });
}

void FakePermissionPlatform::requestRecordPermission(std::function<void(bool granted)> handler) {
    ++microphoneRequests;
    requestOrder.push_back(QStringLiteral("microphone"));
    answer([this, handler = std::move(handler)] {
        if (grantOnRequest && recordState == recordPermissionUndetermined)
            recordState = recordPermissionGranted;
        handler(recordState == recordPermissionGranted);
    });
}

int FakePermissionPlatform::answerPending() {
    // Takes the queue out before running it: a handler that makes another held request then adds
    // to m_pending, not to the vector being walked. That new request waits for the next call and
    // is not in the returned count.
    std::vector<std::function<void()>> pending = std::move(m_pending);
    m_pending.clear();
    for (std::function<void()>& reply : pending)
        reply();
    return static_cast<int>(pending.size());
}

ScopedFakePlatform::ScopedFakePlatform() : m_platform(std::make_shared<FakePermissionPlatform>()) {
    PermissionPlatform::install(m_platform);
}

ScopedFakePlatform::~ScopedFakePlatform() {
    PermissionPlatform::install(nullptr);
}

}  // namespace lumo::test
