#pragma once

#include "PermissionsKit/Permission.h"

namespace lumo {

// How each kind reads the platform's answer (PermissionPlatform states):
//
//   answer                          photo library   camera          microphone
//   not determined / undetermined   notDetermined   notDetermined   notDetermined
//   restricted (1)                  denied          denied          -
//   denied (2) / denied             denied          denied          denied
//   authorized (3) / granted        authorized      authorized      authorized
//   limited (4)                     authorized      -               -
//   anything else                   denied          denied          denied
//
// No kind reports notSupported.
class PermissionStatusMapping {
public:
    static Permission::Status photoLibrary(int authorizationState);
    static Permission::Status camera(int authorizationState);
    static Permission::Status microphone(int recordPermission);
};

}  // namespace lumo
