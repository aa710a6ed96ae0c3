#include "CameraPermission.h"

#include "MainThread.h"
#include "PermissionPlatform.h"
#include "PermissionStatusMapping.h"

namespace lumo {

Permission::Status CameraPermission::status() const {
    return PermissionStatusMapping::camera(PermissionPlatform::shared().cameraAuthorizationStatus());
}

void CameraPermission::request(std::function<void()> completion) {
    PermissionPlatform::shared().requestCameraAccess([completion = std::move(completion)](bool) mutable {
        MainThread::post(std::move(completion));
    });
}

}  // namespace lumo
