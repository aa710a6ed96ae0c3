/*
 * Translates the platform's integer answers into Permission::Status, with one stateless switch per
 * kind. Every value a switch does not name falls to denied, so an unexpected answer never counts
 * as a grant.
 */
#include "PermissionsKit/PermissionStatusMapping.h"

#include "PermissionsKit/PermissionPlatform.h"

namespace lumo {

using Status = Permission::Status;

Status PermissionStatusMapping::photoLibrary(int authorizationState) {
    switch (authorizationState) {
    case PermissionPlatform::notDeterminedState: return Status::notDetermined;
    // Limited access counts as a grant only here; camera has no case for it and reads it as
    // denied.
    case PermissionPlatform::authorizedState:
    case PermissionPlatform::limitedState: return Status::authorized;
    default: return Status::denied;
    }
}

Status PermissionStatusMapping::camera(int authorizationState) {
    switch (authorizationState) {
    case PermissionPlatform::notDeterminedState: return Status::notDetermined;
    case PermissionPlatform::authorizedState: return Status::authorized;
    default: return Status::denied;
    }
}

// Switches on the recordPermission constants, not the authorization states the other two take.
Status PermissionStatusMapping::microphone(int recordPermission) {
    switch (recordPermission) {
    case PermissionPlatform::recordPermissionUndetermined: return Status::notDetermined;
    case PermissionPlatform::recordPermissionGranted: return Status::authorized;
    default: return Status::denied;
    }
}

}  // namespace lumo
