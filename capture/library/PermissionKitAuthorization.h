#pragma once

#include "photos/PhotoLibraryAuthorization.h"

namespace lumo {

// The photo library's authorisation as the permission kit keeps it
// (PermissionPlatform's photo-library state, 0 to 4, for both access
// levels). Requests reach the platform on the GUI thread.
class PermissionKitAuthorization final : public PhotoLibraryAuthorization {
public:
    PhotoAuthorizationStatus status(PhotoAccessLevel level) const override;
    void request(PhotoAccessLevel level, std::function<void(PhotoAuthorizationStatus)> handler) override;
};

}  // namespace lumo
