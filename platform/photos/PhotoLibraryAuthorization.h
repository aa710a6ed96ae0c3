#pragma once

#include <functional>

namespace lumo {

// The user's decision about the library, by the platform's numbers.
enum class PhotoAuthorizationStatus : int { notDetermined = 0, restricted = 1, denied = 2, authorized = 3, limited = 4 };

// Adding only, or reading and writing, by the platform's numbers.
enum class PhotoAccessLevel : int { Unset = 0, addOnly = 1, readWrite = 2 };

// Who decides whether the library may be used. The application installs the
// permission kit's answer; a library made without one is open to its process
// (tools, tests).
class PhotoLibraryAuthorization {
public:
    virtual ~PhotoLibraryAuthorization() = default;
    virtual PhotoAuthorizationStatus status(PhotoAccessLevel level) const = 0;
    // Asks the user when the status is not determined; `handler` gets the
    // status afterwards, on a thread of the provider's choosing, exactly once.
    virtual void request(PhotoAccessLevel level, std::function<void(PhotoAuthorizationStatus)> handler) = 0;
};

}  // namespace lumo
