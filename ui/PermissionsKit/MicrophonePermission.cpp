/*
 * Translates the platform's record permission code into a status at each call.
 */
#include "PermissionsKit/MicrophonePermission.h"

#include "system/MainThread.h"
#include "PermissionsKit/PermissionPlatform.h"
#include "PermissionsKit/PermissionStatusMapping.h"

namespace lumo {

Permission::Status MicrophonePermission::status() const {
    return PermissionStatusMapping::microphone(PermissionPlatform::shared().recordPermission());
}

void MicrophonePermission::request(std::function<void()> completion) {
    // The lambda is mutable so that completion can be moved out, which makes the handler good for
    // one call.
    PermissionPlatform::shared().requestRecordPermission([completion = std::move(completion)](bool) mutable {
        MainThread::post(std::move(completion));
    });
}

}  // namespace lumo
