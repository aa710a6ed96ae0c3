/*
 * Answers photo library authorisation queries from the permission platform, turning its integer
 * states into the library's enum. The access level is ignored.
 */
#include "library/PermissionKitAuthorization.h"

#include "PermissionsKit/PermissionPlatform.h"
#include "system/MainThread.h"

#include <QCoreApplication>

namespace lumo {
namespace {

// A state outside the enum's range counts as denied, so an unknown number never grants access.
PhotoAuthorizationStatus fromState(int state) {
    if (state < 0 || state > int(PhotoAuthorizationStatus::limited))
        return PhotoAuthorizationStatus::denied;
    return static_cast<PhotoAuthorizationStatus>(state);
}

}  // namespace

PhotoAuthorizationStatus PermissionKitAuthorization::status(PhotoAccessLevel) const {
    return fromState(PermissionPlatform::shared().photoLibraryAuthorizationStatus());
}

void PermissionKitAuthorization::request(PhotoAccessLevel, std::function<void(PhotoAuthorizationStatus)> handler) {
    auto ask = [handler = std::move(handler)] {
        PermissionPlatform::shared().requestPhotoLibraryAuthorization([handler](int state) {
            if (handler)
                handler(fromState(state));
        });
    };
    // Without an application object there is no event loop to post to, so the request is made
    // directly.
    if (!QCoreApplication::instance() || MainThread::isCurrent())
        ask();
    else
        MainThread::post(std::move(ask));
}

}  // namespace lumo
