#pragma once

#include <string>

namespace lumo {

// The kinds of back camera a capture backend can offer: three physical
// cameras and the two virtual devices that join a pair of them.
enum class CaptureDeviceType {
    builtInWideAngleCamera,
    builtInUltraWideCamera,
    builtInTelephotoCamera,
    builtInDualCamera,      // wide + telephoto
    builtInDualWideCamera,  // ultra-wide + wide
};

// The colour spaces a format can deliver.
enum class CaptureColorSpace { sRGB, HLG_BT2020 };

// How a virtual device chooses its primary camera, by the platform's numbers.
enum class PrimaryConstituentDeviceSwitchingBehavior { unsupported = 0, automatic = 1, restricted = 2, locked = 3 };

enum class FocusMode { locked = 0, autoFocus = 1, continuousAutoFocus = 2 };
enum class ExposureMode { locked = 0, autoExpose = 1, continuousAutoExposure = 2, custom = 3 };

namespace captureDevice {
std::string name(CaptureDeviceType type);
bool isVirtual(CaptureDeviceType type);
}  // namespace captureDevice

}  // namespace lumo
