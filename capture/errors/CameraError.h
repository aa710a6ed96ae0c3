#pragma once

#include <QString>

#include <string>
#include <system_error>

namespace lumo {

// The ways setting up or driving the cameras can fail. The value is the
// error's code; the description is a fixed Chinese text.
enum class CameraError {
    multiCameraNotSupported = 0,
    authorizationDenied = 1,
    deviceNotAvailable = 2,
    inputInitializationFailed = 3,
    outputInitializationFailed = 4,
    captureSessionConfigurationFailed = 5,
    captureSessionRuntimeError = 6,
    invalidOperation = 7,
    mediaServicesUnavailable = 8,
    fileOutputFailure = 9,
    focusLockFailed = 10,
    exposureLockFailed = 11,
    whiteBalanceAdjustmentFailed = 12,
    lensPositionAdjustmentFailed = 13,
    zoomRangeExceeded = 14,
    capturePhotoFailed = 15,
    unknown = 16,
};

inline constexpr int kCameraErrorCount = 17;

// The error category of CameraError: name "CameraError", message() the
// fixed description of the code ("未知错误。" for a code outside the type).
const std::error_category& cameraErrorCategory();

std::error_code make_error_code(CameraError error);

namespace cameraError {

// The description shown for the error: the fixed text of its case.
QString errorDescription(CameraError error);
// The case name, e.g. "multiCameraNotSupported" (what a log line prints).
QString caseName(CameraError error);

}  // namespace cameraError
}  // namespace lumo

template <>
struct std::is_error_code_enum<lumo::CameraError> : std::true_type {};
