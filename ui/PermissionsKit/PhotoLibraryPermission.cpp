/*
 * Reads and requests photo library access through the shared PermissionPlatform and leaves the
 * meaning of its answer to PermissionStatusMapping.
 */
#include "PermissionsKit/PhotoLibraryPermission.h"

#include "system/MainThread.h"
#include "PermissionsKit/PermissionPlatform.h"
#include "PermissionsKit/PermissionStatusMapping.h"

namespace lumo {

Permission::Status PhotoLibraryPermission::status() const {
    return PermissionStatusMapping::photoLibrary(PermissionPlatform::shared().photoLibraryAuthorizationStatus());
}

void PhotoLibraryPermission::request(std::function<void()> completion) {
    // The answer itself is dropped, so callers read status() afterwards. The lambda is mutable to
    // let the completion be moved out.
    PermissionPlatform::shared().requestPhotoLibraryAuthorization([completion = std::move(completion)](int) mutable {
        MainThread::post(std::move(completion));
    });
}

}  // namespace lumo
