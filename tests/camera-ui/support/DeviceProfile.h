#pragma once

#include "device/Device.h"
#include "metrics/DeviceKind.h"

#include <QString>

namespace lumo::test {

// Runs a test as a given device: its machine identifier (a tablet's gives the
// pad idiom); the desktop's own profile comes back when it goes.
class DeviceProfile {
public:
    explicit DeviceProfile(const char* identifier) {
        DeviceKind::setUserInterfaceIdiomOverride(std::nullopt);
        Device::setMachineIdentifierOverride(QString::fromLatin1(identifier));
    }
    ~DeviceProfile() {
        Device::setMachineIdentifierOverride(std::nullopt);
        DeviceKind::setUserInterfaceIdiomOverride(std::nullopt);
    }
    DeviceProfile(const DeviceProfile&) = delete;
    DeviceProfile& operator=(const DeviceProfile&) = delete;
};

}  // namespace lumo::test
