/*
 * Keeps the process's platform object, creating the Linux one on first use if none is installed.
 */
#include "PermissionsKit/PermissionPlatform.h"

#include "PermissionsKit/LinuxPermissionPlatform.h"

namespace lumo {
namespace {

std::shared_ptr<PermissionPlatform>& installed() {
    static std::shared_ptr<PermissionPlatform> platform;
    return platform;
}

}  // namespace

PermissionPlatform& PermissionPlatform::shared() {
    std::shared_ptr<PermissionPlatform>& platform = installed();
    if (!platform)
        platform = std::make_shared<LinuxPermissionPlatform>();
    return *platform;
}

// Install before objects connect to shared(), since their connections do not move to the new
// platform.
void PermissionPlatform::install(std::shared_ptr<PermissionPlatform> platform) {
    installed() = std::move(platform);
}

}  // namespace lumo
