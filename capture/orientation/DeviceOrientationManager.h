#pragma once

#include "metrics/DeviceOrientation.h"
#include "orientation/AccelerometerData.h"
#include "timing/Clock.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace lumo {

class AccelerometerSource;
class DeviceOrientationSource;

// The orientation the camera screen turns its controls by. The interface
// stays in portrait; this follows the device itself: on a phone from the
// accelerometer, polled every 0.1 s on the GUI thread; on a tablet from the
// platform's orientation notifications, taken as they come.
//
// The two paths label the landscape poses the other way round: the
// accelerometer calls the pose with x ≥ +0.75 g `landscapeLeft`, the tablet's
// notifications call it `landscapeRight`. Consumers read the landscape
// values by device kind.
//
// Lives on the GUI thread; nothing is locked.
class DeviceOrientationManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(int currentOrientation READ currentOrientationValue NOTIFY currentOrientationChanged)
    Q_PROPERTY(bool isMonitoring READ isMonitoring NOTIFY isMonitoringChanged)
public:
    static constexpr std::chrono::milliseconds kAccelerometerUpdateInterval{100};
    static constexpr double kThreshold = 0.75;
    // The phone's pose on a machine without an accelerometer.
    static constexpr DeviceOrientation kWithoutMotionSensor = DeviceOrientation::landscapeRight;

    // Sources and clock are shared with their creator; the tablet source may
    // be null on a machine that is never a tablet.
    DeviceOrientationManager(std::shared_ptr<AccelerometerSource> accelerometer,
                             std::shared_ptr<DeviceOrientationSource> tabletSource, std::shared_ptr<Clock> clock,
                             QObject* parent = nullptr);
    ~DeviceOrientationManager() override;

    // The process's manager, made on first use on the GUI thread and kept:
    // the machine's accelerometer through Qt Sensors (with
    // LUMO_SYNTHETIC_MOTION set, a synthetic one moved by keyboard instead);
    // the primary screen's orientation on a tablet.
    static DeviceOrientationManager& shared();

    // The pose a sample shows, x tested before y, thresholds inclusive;
    // nothing while the device lies flat or between poses (or for a sample
    // that is not a number).
    static std::optional<DeviceOrientation> classify(const AccelerometerData& sample);

    DeviceOrientation currentOrientation() const { return m_currentOrientation; }
    DeviceOrientation lastReportedOrientation() const { return m_lastReportedOrientation; }
    bool isMonitoring() const { return m_isMonitoring; }
    // Whether the tablet path's notification observer is installed.
    bool isObservingNotifications() const { return m_isObservingNotifications; }

    // Begins following the device (phone or tablet by the interface idiom at
    // this call). A second call while following does nothing. A phone
    // without an accelerometer is taken as held in kWithoutMotionSensor.
    Q_INVOKABLE void startMonitoring();
    // Stops following and sets both orientations to `portrait`.
    Q_INVOKABLE void stopMonitoring();
    // One accelerometer sample; ignored unless monitoring.
    void updateOrientation(const AccelerometerData& sample);

signals:
    // Each emitted only when the value changes, with the new value.
    void currentOrientationChanged(lumo::DeviceOrientation orientation);
    void lastReportedOrientationChanged(lumo::DeviceOrientation orientation);
    void isMonitoringChanged(bool isMonitoring);

private:
    int currentOrientationValue() const { return static_cast<int>(m_currentOrientation); }
    void setCurrentOrientation(DeviceOrientation orientation);
    void setLastReportedOrientation(DeviceOrientation orientation);
    void setMonitoring(bool monitoring);
    void startFollowingNotifications();
    void pollAccelerometer();

    std::shared_ptr<AccelerometerSource> m_accelerometer;
    std::shared_ptr<DeviceOrientationSource> m_tabletSource;
    std::shared_ptr<Clock> m_clock;

    DeviceOrientation m_currentOrientation = DeviceOrientation::unknown;
    DeviceOrientation m_lastReportedOrientation = DeviceOrientation::portrait;
    bool m_isObservingNotifications = false;
    bool m_isMonitoring = false;
    Clock::TimerId m_pollTimer = Clock::kNoTimer;
};

}  // namespace lumo
