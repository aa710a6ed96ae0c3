#pragma once

#include "media/Error.h"

namespace lumo {

// The save's one error of its own: the library refused add access.
enum class PhotoLibraryAuthorizationError { notAuthorized };

namespace photoLibraryAuthorizationError {

inline constexpr const char* kDomain = "PhotoLibraryAuthorizationError";

// The error value of `notAuthorized`.
inline Error make() { return Error{ErrorKind::Unsupported, kDomain, 0, "notAuthorized"}; }
inline bool isNotAuthorized(const Error& error) { return error.domain == kDomain && error.code == 0; }

}  // namespace photoLibraryAuthorizationError
}  // namespace lumo
