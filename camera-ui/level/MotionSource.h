#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace lumo {

// One reading of the device's attitude.
struct MotionSample {
    double pitch = 0;  // radians
};

// Where the level line reads the device's tilt from. Samples arrive on the
// GUI thread, roughly at the interval asked for; a failed reading carries an
// error text and no sample.
class MotionSource {
public:
    using Handler = std::function<void(std::optional<MotionSample> sample, std::optional<QString> error)>;

    virtual ~MotionSource() = default;

    virtual bool isDeviceMotionAvailable() const = 0;
    virtual void startDeviceMotionUpdates(std::chrono::milliseconds interval, Handler handler) = 0;
    virtual void stopDeviceMotionUpdates() = 0;
};

}  // namespace lumo
