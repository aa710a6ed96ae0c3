#pragma once

#include "compatibility/CameraCompatibilityMode.h"
#include "device/DeviceModel.h"

#include <optional>
#include <vector>

namespace lumo {

// What the running device's camera pairs allow, from its model (foundation's
// Device: the machine identifier, which the application can force). Every
// rule reads the model afresh; an identifier the device table lacks (a
// desktop, a newer phone) is an unrecognised device, for which each rule has
// an answer: perfect pair, algorithm 1, 60 FPS offered. The table's host
// entries ("i386", "x86_64", "arm64") are what a desktop reports as its
// machine: they name no camera pair, so they count as unrecognised too.
class CameraCompatibility {
public:
    CameraCompatibility() = delete;

    // The running device's model as the rules see it; nothing when unrecognised.
    static std::optional<DeviceModel> deviceModel();

    static const std::vector<DeviceModel>& perfectDeviceModels();
    static const std::vector<DeviceModel>& telescopeDeviceModels();
    static const std::vector<DeviceModel>& awkwardDeviceModels();

    // Possibly empty: the device cannot record stereo.
    static std::vector<CameraCompatibilityMode> availableModes();
    static bool isIPhoneXSSeries();
    static int defaultFrameRate();
    static bool supports1080p60FPS();
    // The engine's algorithm code, 0 to 3.
    static int stereoAlgorithm();
    static double lensAngleDegree();
    static bool hasInvertedDiagonalPair();
    static double videoRotationAngle();
};

}  // namespace lumo
