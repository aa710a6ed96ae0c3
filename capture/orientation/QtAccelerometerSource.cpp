/*
 * Reads the accelerometer by polling: the sensor object is made on the first start that finds a
 * real backend, kept across stops, and asked for its latest reading on demand.
 */
#include "orientation/QtAccelerometerSource.h"

#include <QAccelerometer>

namespace lumo {
namespace {

// The backend identifiers Qt Sensors knows for the accelerometer, without
// the dummy one.
QList<QByteArray> realBackends() {
    QList<QByteArray> backends = QSensor::sensorsForType(QAccelerometer::sensorType);
    backends.removeIf([](const QByteArray& identifier) { return identifier.startsWith("dummy."); });
    return backends;
}

}  // namespace

QtAccelerometerSource::QtAccelerometerSource() = default;

QtAccelerometerSource::~QtAccelerometerSource() = default;

bool QtAccelerometerSource::isAccelerometerAvailable() const {
    return !realBackends().isEmpty();
}

void QtAccelerometerSource::startAccelerometerUpdates() {
    if (!m_sensor) {
        const QList<QByteArray> backends = realBackends();
        // With no backend m_sensor stays null, so stopping does nothing and latestSample() gives
        // nothing; a later start looks again.
        if (backends.isEmpty())
            return;
        m_sensor = std::make_unique<QAccelerometer>();
        // The identifier selects the backend, so it has to be set before start() connects to one.
        m_sensor->setIdentifier(backends.first());
        // Combined keeps gravity in the reading, which the pose is worked out from.
        m_sensor->setAccelerationMode(QAccelerometer::Combined);
    }
    m_sensor->start();
}

void QtAccelerometerSource::stopAccelerometerUpdates() {
    if (m_sensor)
        m_sensor->stop();
}

std::optional<AccelerometerData> QtAccelerometerSource::latestSample() const {
    if (!m_sensor || !m_sensor->isActive())
        return std::nullopt;
    const QAccelerometerReading* reading = m_sensor->reading();
    // A zero timestamp means that no reading has arrived yet; its zeros are not a sample.
    if (!reading || reading->timestamp() == 0)
        return std::nullopt;
    return fromQtReading(reading->x(), reading->y(), reading->z());
}

AccelerometerData QtAccelerometerSource::fromQtReading(double x, double y, double z) {
    // A device held upright reads y = +9.80665, which becomes −1 g, the same as the synthetic
    // kPortrait.
    return AccelerometerData{-x / kStandardGravity, -y / kStandardGravity, -z / kStandardGravity};
}

}  // namespace lumo
