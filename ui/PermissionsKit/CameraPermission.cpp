/*
 * Reads the camera state from the shared platform at each call and hands requests on to it.
 */
#include "PermissionsKit/CameraPermission.h"

#include "system/MainThread.h"
#include "PermissionsKit/PermissionPlatform.h"
#include "PermissionsKit/PermissionStatusMapping.h"

namespace lumo {

Permission::Status CameraPermission::status() const {
    return PermissionStatusMapping::camera(PermissionPlatform::shared().cameraAuthorizationStatus());
}

void CameraPermission::request(std::function<void()> completion) {
    PermissionPlatform::shared().requestCameraAccess([completion = std::move(completion)](bool) mutable {
        // A platform may answer on any thread, hence the post.
        MainThread::post(std::move(completion));
    });
}

}  // namespace lumo
