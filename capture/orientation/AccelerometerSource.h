#pragma once

#include "orientation/AccelerometerData.h"

#include <optional>

namespace lumo {

// Where the orientation manager reads the accelerometer from. The manager
// polls latestSample() on its own clock; a source only keeps the newest one.
class AccelerometerSource {
public:
    virtual ~AccelerometerSource() = default;

    virtual bool isAccelerometerAvailable() const = 0;
    virtual void startAccelerometerUpdates() = 0;
    virtual void stopAccelerometerUpdates() = 0;
    // The newest sample since the updates started; nothing before the first.
    virtual std::optional<AccelerometerData> latestSample() const = 0;
};

}  // namespace lumo
