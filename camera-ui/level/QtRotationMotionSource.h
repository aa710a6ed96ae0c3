#pragma once

#include "level/MotionSource.h"

#include <memory>

class QRotationSensor;

namespace lumo {

// The device's pitch from Qt Sensors' rotation sensor (its x angle). A
// machine with no rotation backend reading real hardware reports device
// motion as unavailable: the dummy backends do not count, nor the generic
// rotation when the accelerometer under it is the dummy one.
class QtRotationMotionSource : public MotionSource {
public:
    QtRotationMotionSource();
    ~QtRotationMotionSource() override;

    bool isDeviceMotionAvailable() const override;
    void startDeviceMotionUpdates(std::chrono::milliseconds interval, Handler handler) override;
    void stopDeviceMotionUpdates() override;

private:
    std::unique_ptr<QRotationSensor> m_sensor;
    Handler m_handler;
};

}  // namespace lumo
