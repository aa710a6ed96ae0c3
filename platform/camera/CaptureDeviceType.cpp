/*
 * Gives a camera kind its enumerator's spelling as text and tells the two joined devices from the
 * physical cameras.
 */
#include "camera/CaptureDeviceType.h"

namespace lumo::captureDevice {

std::string name(CaptureDeviceType type) {
    switch (type) {
    case CaptureDeviceType::builtInWideAngleCamera: return "builtInWideAngleCamera";
    case CaptureDeviceType::builtInUltraWideCamera: return "builtInUltraWideCamera";
    case CaptureDeviceType::builtInTelephotoCamera: return "builtInTelephotoCamera";
    case CaptureDeviceType::builtInDualCamera: return "builtInDualCamera";
    case CaptureDeviceType::builtInDualWideCamera: return "builtInDualWideCamera";
    }
    // Reached by a value cast from outside the enumerators. With no default case, compilers can
    // warn when a new enumerator is not handled above.
    return "unknown";
}

bool isVirtual(CaptureDeviceType type) {
    return type == CaptureDeviceType::builtInDualCamera || type == CaptureDeviceType::builtInDualWideCamera;
}

}  // namespace lumo::captureDevice
