#pragma once

#include "PermissionsKit/PermissionPlatform.h"

#include <QString>

#include <functional>
#include <vector>

namespace lumo::test {

// A permission platform whose answers the test sets. Requests are answered
// at once with the current state, or held until answerPending() when
// `holdRequests` is set; `grantOnRequest` turns a not-determined state into
// authorized when the request is answered.
class FakePermissionPlatform : public PermissionPlatform {
    Q_OBJECT
public:
    int cameraState = notDeterminedState;
    int photoLibraryState = notDeterminedState;
    int recordState = recordPermissionUndetermined;
    bool grantOnRequest = false;
    bool holdRequests = false;
    bool settingsPageAvailable = true;

    int cameraRequests = 0;
    int photoLibraryRequests = 0;
    int microphoneRequests = 0;
    int settingsPageOpenings = 0;
    std::vector<QString> requestOrder;

    int cameraAuthorizationStatus() const override { return cameraState; }
    void requestCameraAccess(std::function<void(bool granted)> handler) override;
    int photoLibraryAuthorizationStatus() const override { return photoLibraryState; }
    void requestPhotoLibraryAuthorization(std::function<void(int state)> handler) override;
    int recordPermission() const override { return recordState; }
    void requestRecordPermission(std::function<void(bool granted)> handler) override;
    bool canOpenSettingsPage() const override { return settingsPageAvailable; }
    void openSettingsPage() override { ++settingsPageOpenings; }

    // Answers the requests held so far, oldest first; returns how many.
    int answerPending();
    std::size_t pendingCount() const { return m_pending.size(); }
    // Tells screens the states changed.
    void announceChange() { emit statusesChanged(); }

private:
    void answer(std::function<void()> reply);

    std::vector<std::function<void()>> m_pending;
};

// Installs a fake platform for one scope and puts the default back after.
class ScopedFakePlatform {
public:
    ScopedFakePlatform();
    ~ScopedFakePlatform();
    FakePermissionPlatform& operator*() { return *m_platform; }
    FakePermissionPlatform* operator->() { return m_platform.get(); }

private:
    std::shared_ptr<FakePermissionPlatform> m_platform;
};

}  // namespace lumo::test
