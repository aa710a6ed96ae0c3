#pragma once

#include "metrics/DeviceOrientation.h"

#include <functional>

namespace lumo {

// The platform's device-orientation notifications, which a tablet follows as
// they come. At most one observer at a time.
class DeviceOrientationSource {
public:
    using Observer = std::function<void()>;

    virtual ~DeviceOrientationSource() = default;

    // The device's orientation as the platform reports it, any value.
    virtual DeviceOrientation orientation() const = 0;
    // Calls `observer` after each orientation change, until removeObserver().
    virtual void setObserver(Observer observer) = 0;
    virtual void removeObserver() = 0;
};

}  // namespace lumo
