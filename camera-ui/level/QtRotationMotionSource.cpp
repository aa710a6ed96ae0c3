/*
 * Passes the x angle of Qt's rotation sensor to a handler as pitch. The availability check and the
 * start both ask realBackends() afresh, so they apply the same test for usable hardware. A start
 * creates a sensor on the first backend left and connects its signals to m_handler; stopping
 * destroys the sensor and clears the handler, and the destructor does the same.
 */
#include "level/QtRotationMotionSource.h"

#include <QAccelerometer>
#include <QRotationSensor>

#include <algorithm>

#include <numbers>

namespace lumo {
namespace {

bool isDummy(const QByteArray& identifier) {
    return identifier.startsWith("dummy.");
}

// The rotation backends that read real hardware: not the dummy ones, and the
// generic one (derived from the accelerometer) only over a real accelerometer.
QList<QByteArray> realBackends() {
    const QList<QByteArray> accelerometers = QSensor::sensorsForType(QAccelerometer::sensorType);
    // any_of is false for an empty list, so having no accelerometer at all also rules out the
    // "generic." backends.
    const bool realAccelerometer =
        std::any_of(accelerometers.begin(), accelerometers.end(), [](const QByteArray& id) { return !isDummy(id); });
    QList<QByteArray> backends = QSensor::sensorsForType(QRotationSensor::sensorType);
    backends.removeIf([realAccelerometer](const QByteArray& identifier) {
        return isDummy(identifier) || (identifier.startsWith("generic.") && !realAccelerometer);
    });
    return backends;
}

}  // namespace

QtRotationMotionSource::QtRotationMotionSource() = default;

QtRotationMotionSource::~QtRotationMotionSource() {
    stopDeviceMotionUpdates();
}

bool QtRotationMotionSource::isDeviceMotionAvailable() const {
    return !realBackends().isEmpty();
}

void QtRotationMotionSource::startDeviceMotionUpdates(std::chrono::milliseconds interval, Handler handler) {
    const QList<QByteArray> backends = realBackends();
    if (backends.isEmpty())
        return;
    m_handler = std::move(handler);
    // Assigning a new sensor destroys any earlier one, so a repeated start replaces the running
    // sensor.
    m_sensor = std::make_unique<QRotationSensor>();
    // Has to be set before start(), which connects to the backend; otherwise Qt would pick its
    // default one.
    m_sensor->setIdentifier(backends.first());
    // Converts milliseconds to a rate in hertz by integer division: 33 ms gives 30, and anything
    // above 1000 ms gives 0. The check avoids dividing by zero.
    if (interval.count() > 0)
        m_sensor->setDataRate(static_cast<int>(1000 / interval.count()));
    // The sensor is both sender and context, so these connections end when it is destroyed.
    QObject::connect(m_sensor.get(), &QSensor::readingChanged, m_sensor.get(), [this] {
        const QRotationReading* reading = m_sensor->reading();
        if (!reading) {
            // Neither a sample nor an error: LevelLineModel::handle() ignores such a call.
            if (m_handler)
                m_handler(std::nullopt, std::nullopt);
            return;
        }
        if (m_handler)
            m_handler(MotionSample{reading->x() * std::numbers::pi / 180.0}, std::nullopt);
    });
    QObject::connect(m_sensor.get(), &QSensor::sensorError, m_sensor.get(), [this](int error) {
        if (m_handler)
            m_handler(std::nullopt, QStringLiteral("rotation sensor error %1").arg(error));
    });
    // This error reaches the handler before the start call returns, so the handler must be ready
    // to run by then.
    if (!m_sensor->start() && m_handler)
        m_handler(std::nullopt, QStringLiteral("the rotation sensor did not start"));
}

void QtRotationMotionSource::stopDeviceMotionUpdates() {
    if (m_sensor)
        m_sensor->stop();
    m_sensor.reset();
    m_handler = nullptr;
}

}  // namespace lumo
