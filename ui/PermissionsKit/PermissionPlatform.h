#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace lumo {

// The system side of permissions: authorisation states and requests for the
// camera, the photo library and the microphone, and the application's
// settings page. The concrete permissions map its answers to
// Permission::Status (PermissionStatusMapping).
//
// LinuxPermissionPlatform is the process's platform unless install() put
// another in place (tests install fakes). Used on the GUI thread; request
// handlers may be called on any thread.
class PermissionPlatform : public QObject {
    Q_OBJECT
public:
    // Authorisation states of the camera and the photo library.
    enum AuthorizationState {
        notDeterminedState = 0,
        restrictedState = 1,
        deniedState = 2,
        authorizedState = 3,
        limitedState = 4,  // photo library only
    };
    // The microphone's record permission (four-character codes).
    enum RecordPermission {
        recordPermissionUndetermined = 0x756e6474,  // 'undt'
        recordPermissionDenied = 0x64656e79,        // 'deny'
        recordPermissionGranted = 0x67726e74,       // 'grnt'
    };

    using QObject::QObject;

    static PermissionPlatform& shared();
    static void install(std::shared_ptr<PermissionPlatform> platform);

    virtual int cameraAuthorizationStatus() const = 0;
    virtual void requestCameraAccess(std::function<void(bool granted)> handler) = 0;
    virtual int photoLibraryAuthorizationStatus() const = 0;
    virtual void requestPhotoLibraryAuthorization(std::function<void(int state)> handler) = 0;
    virtual int recordPermission() const = 0;
    virtual void requestRecordPermission(std::function<void(bool granted)> handler) = 0;

    virtual bool canOpenSettingsPage() const = 0;
    virtual void openSettingsPage() = 0;

signals:
    // A state may have changed (a grant stored, a device plugged in): screens
    // read the statuses again.
    void statusesChanged();
};

}  // namespace lumo
