#include "MicrophonePermission.h"

#include "MainThread.h"
#include "PermissionPlatform.h"
#include "PermissionStatusMapping.h"

namespace lumo {

Permission::Status MicrophonePermission::status() const {
    return PermissionStatusMapping::microphone(PermissionPlatform::shared().recordPermission());
}

void MicrophonePermission::request(std::function<void()> completion) {
    PermissionPlatform::shared().requestRecordPermission([completion = std::move(completion)](bool) mutable {
        MainThread::post(std::move(completion));
    });
}

}  // namespace lumo
