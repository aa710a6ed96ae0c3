#pragma once

#include "orientation/AccelerometerSource.h"

#include <memory>

class QAccelerometer;

namespace lumo {

// The machine's accelerometer through Qt Sensors (on Linux, for instance,
// iio-sensor-proxy). Qt reports m/s² with the axis that points up reading
// about +9.8; our samples are in g with that axis reading −1, so each
// component is divided by standard gravity and negated.
//
// Qt's dummy backend, which reports a fixed reading whatever the machine
// does, does not count as an accelerometer.
class QtAccelerometerSource : public AccelerometerSource {
public:
    static constexpr double kStandardGravity = 9.80665;

    QtAccelerometerSource();
    ~QtAccelerometerSource() override;

    bool isAccelerometerAvailable() const override;
    void startAccelerometerUpdates() override;
    void stopAccelerometerUpdates() override;
    std::optional<AccelerometerData> latestSample() const override;

    // A Qt reading (m/s², gravity included) as our sample.
    static AccelerometerData fromQtReading(double x, double y, double z);

private:
    std::unique_ptr<QAccelerometer> m_sensor;
};

}  // namespace lumo
