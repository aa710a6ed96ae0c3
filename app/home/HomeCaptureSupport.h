#pragma once

#include "compatibility/CameraCompatibilityMode.h"
#include "device/DeviceModel.h"

#include <QString>

#include <vector>

namespace lumo {

// Whether this device can record stereo, and how the home screen's header
// says so. Capture is supported when the device has at least one camera
// pair mode and can run two cameras at once; the "COMPATIBILITY MODE" marker
// shows when it is supported through pairs that are all other than perfect.
class HomeCaptureSupport {
public:
    HomeCaptureSupport(std::vector<CameraCompatibilityMode> availableModes, bool multiCamSupported);

    // The running device: its camera pair modes and the capture cameras.
    static HomeCaptureSupport current();
    // Whether the cameras a capture session would use can run together: the
    // synthetic stereo camera always can; real cameras when two are found.
    static bool multiCamSupportedByDefault();

    bool isSupported() const;
    bool showsCompatibilityMode() const;
    bool showsNotSupportedButton() const { return !isSupported(); }

    // The models named in the "Supported Devices" alert: `models` in order,
    // keeping only the first model of each marketing name.
    static std::vector<DeviceModel> deviceList(const std::vector<DeviceModel>& models);
    // The alert's message: `description`, a line break, then the marketing
    // names of `deviceList` joined by "," with no space.
    static QString supportedDevicesMessage(const QString& description, const std::vector<DeviceModel>& deviceList);

private:
    std::vector<CameraCompatibilityMode> m_availableModes;
    bool m_multiCamSupported = false;
};

}  // namespace lumo
