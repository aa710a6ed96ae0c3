/*
 * Turns accelerometer samples or tablet notices into one current orientation and signals when it
 * changes. startMonitoring() takes one of three paths: following notices on a pad, a fixed pose
 * when there is no sensor, or a repeating timer that polls the sensor. Polled samples go through
 * classify() and are compared with the last reported pose, so a repeated or unclear pose emits
 * nothing. m_isMonitoring is true on the polling path only. stopMonitoring() ends both kinds of
 * following and returns to portrait.
 */
#include "orientation/DeviceOrientationManager.h"

#include "metrics/DeviceKind.h"
#include "orientation/AccelerometerSource.h"
#include "orientation/DeviceOrientationSource.h"
#include "orientation/QtAccelerometerSource.h"
#include "orientation/ScreenOrientationSource.h"
#include "orientation/SyntheticAccelerometerSource.h"
#include "orientation/SyntheticMotionShortcuts.h"
#include "orientation/SyntheticOrientationSource.h"
#include "text/ConsoleLine.h"
#include "timing/EventLoopClock.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cmath>

namespace lumo {

DeviceOrientationManager::DeviceOrientationManager(std::shared_ptr<AccelerometerSource> accelerometer,
                                                   std::shared_ptr<DeviceOrientationSource> tabletSource,
                                                   std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent),
      m_accelerometer(std::move(accelerometer)),
      m_tabletSource(std::move(tabletSource)),
      m_clock(std::move(clock)) {}

DeviceOrientationManager::~DeviceOrientationManager() {
    // The timer's callback captures this, so it must not fire once the manager is gone. The
    // sources are shared and may live longer, hence the detaching below.
    m_clock->cancel(m_pollTimer);
    if (m_isObservingNotifications && m_tabletSource)
        m_tabletSource->removeObserver();
    if (m_isMonitoring)
        m_accelerometer->stopAccelerometerUpdates();
}

DeviceOrientationManager& DeviceOrientationManager::shared() {
    // The lambda runs once, on the first call, so the sources chosen then stay in use and a later
    // change to the environment variable has no effect.
    static DeviceOrientationManager* manager = [] {
        std::shared_ptr<AccelerometerSource> accelerometer;
        auto qtSource = std::make_shared<QtAccelerometerSource>();
        // Only the presence of the variable counts: an empty value or 0 turns the synthetic
        // sources on too.
        const bool synthetic = qEnvironmentVariableIsSet("LUMO_SYNTHETIC_MOTION");
        std::shared_ptr<SyntheticAccelerometerSource> syntheticAccelerometer;
        std::shared_ptr<DeviceOrientationSource> tabletSource;
        if (synthetic) {
            syntheticAccelerometer = std::make_shared<SyntheticAccelerometerSource>();
            auto syntheticTablet = std::make_shared<SyntheticOrientationSource>();
            accelerometer = syntheticAccelerometer;
            tabletSource = syntheticTablet;
            // The cast gives null when there is no application yet or it is not a GUI one, and the
            // shortcuts are then left out. The application must exist before the first call for
            // them to be installed.
            if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
                auto* shortcuts = new SyntheticMotionShortcuts(syntheticAccelerometer, syntheticTablet, application);
                application->installEventFilter(shortcuts);
            }
        } else {
            accelerometer = qtSource;
            tabletSource = std::make_shared<ScreenOrientationSource>();
        }
        // Kept until the process ends.
        return new DeviceOrientationManager(accelerometer, tabletSource, std::make_shared<EventLoopClock>());
    }();
    return *manager;
}

// x is tested before y, so a sample that reaches the threshold on both axes is landscape. z is not
// read: a device lying flat, with x and y inside the threshold, matches nothing and the caller
// keeps the former pose.
std::optional<DeviceOrientation> DeviceOrientationManager::classify(const AccelerometerData& sample) {
    // A component that is not a number fails every comparison and so falls
    // through to "no pose".
    if (sample.x >= kThreshold)
        return DeviceOrientation::landscapeLeft;
    if (sample.x <= -kThreshold)
        return DeviceOrientation::landscapeRight;
    if (sample.y <= -kThreshold)
        return DeviceOrientation::portrait;
    if (sample.y >= kThreshold)
        return DeviceOrientation::portraitUpsideDown;
    return std::nullopt;
}

void DeviceOrientationManager::startMonitoring() {
    if (m_isMonitoring)
        return;
    // On a pad the accelerometer is not started and m_isMonitoring stays false; repeated starts
    // are caught by m_isObservingNotifications instead.
    if (DeviceKind::userInterfaceIdiom() == UserInterfaceIdiom::pad) {
        startFollowingNotifications();
        return;
    }
    if (!m_accelerometer->isAccelerometerAvailable()) {
        consoleLine(QStringLiteral("Accelerometer is not available"));
        // A machine without a motion sensor is a desktop rig holding its two
        // cameras side by side: upright landscape, the pose that records
        // without turning the picture.
        setLastReportedOrientation(kWithoutMotionSensor);
        setCurrentOrientation(kWithoutMotionSensor);
        return;
    }
    // Set before polling begins because updateOrientation() drops samples while the flag is false.
    setMonitoring(true);
    m_accelerometer->startAccelerometerUpdates();
    m_pollTimer = m_clock->scheduleRepeating(kAccelerometerUpdateInterval, [this] { pollAccelerometer(); });
}

void DeviceOrientationManager::startFollowingNotifications() {
    // One registration at a time: the camera screen starts on every
    // appearance and every return to the foreground.
    if (m_isObservingNotifications || !m_tabletSource)
        return;
    m_isObservingNotifications = true;
    // A notice already names a pose, so it goes straight to the current orientation and leaves
    // m_lastReportedOrientation alone. The callback captures this, so the observer has to be
    // removed before the manager goes.
    m_tabletSource->setObserver([this] { setCurrentOrientation(m_tabletSource->orientation()); });
}

void DeviceOrientationManager::pollAccelerometer() {
    // A delivery without a sample is skipped.
    if (const std::optional<AccelerometerData> sample = m_accelerometer->latestSample())
        updateOrientation(*sample);
}

void DeviceOrientationManager::stopMonitoring() {
    // There is no early return when m_isMonitoring is false, since a pad in that state still has
    // an observer to remove.
    setMonitoring(false);
    m_clock->cancel(m_pollTimer);
    // Cleared so that a later cancel, here or in the destructor, does not name a timer that has
    // ended.
    m_pollTimer = Clock::kNoTimer;
    m_accelerometer->stopAccelerometerUpdates();
    // The notification observer goes too, so that nothing moves the
    // orientation after a stop.
    if (m_isObservingNotifications) {
        m_isObservingNotifications = false;
        if (m_tabletSource)
            m_tabletSource->removeObserver();
    }
    // Both values go back together, so after a restart a first portrait sample is no news while a
    // landscape one is reported.
    setCurrentOrientation(DeviceOrientation::portrait);
    setLastReportedOrientation(DeviceOrientation::portrait);
}

void DeviceOrientationManager::updateOrientation(const AccelerometerData& sample) {
    if (!m_isMonitoring)
        return;
    // With portrait last reported, another portrait sample or an unclear one stops here; a sample
    // with x at the threshold gives landscapeLeft and goes on to both setters.
    const std::optional<DeviceOrientation> orientation = classify(sample);
    if (!orientation || *orientation == m_lastReportedOrientation)
        return;
    // Set first, so that a slot on currentOrientationChanged already finds the two values in
    // agreement.
    setLastReportedOrientation(*orientation);
    setCurrentOrientation(*orientation);
}

void DeviceOrientationManager::setCurrentOrientation(DeviceOrientation orientation) {
    if (m_currentOrientation == orientation)
        return;
    // Stored before the signal, so a directly connected slot reads the new value, and one that
    // sets the same value again returns above instead of looping. The two setters below keep the
    // same order.
    m_currentOrientation = orientation;
    emit currentOrientationChanged(orientation);
}

void DeviceOrientationManager::setLastReportedOrientation(DeviceOrientation orientation) {
    if (m_lastReportedOrientation == orientation)
        return;
    m_lastReportedOrientation = orientation;
    emit lastReportedOrientationChanged(orientation);
}

void DeviceOrientationManager::setMonitoring(bool monitoring) {
    if (m_isMonitoring == monitoring)
        return;
    m_isMonitoring = monitoring;
    emit isMonitoringChanged(monitoring);
}

}  // namespace lumo
