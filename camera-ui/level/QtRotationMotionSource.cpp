#include "level/QtRotationMotionSource.h"

#include <QRotationSensor>

#include <numbers>

namespace lumo {
namespace {

QList<QByteArray> realBackends() {
    QList<QByteArray> backends = QSensor::sensorsForType(QRotationSensor::sensorType);
    backends.removeIf([](const QByteArray& identifier) { return identifier.startsWith("dummy."); });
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
    m_sensor = std::make_unique<QRotationSensor>();
    m_sensor->setIdentifier(backends.first());
    if (interval.count() > 0)
        m_sensor->setDataRate(static_cast<int>(1000 / interval.count()));
    QObject::connect(m_sensor.get(), &QSensor::readingChanged, m_sensor.get(), [this] {
        const QRotationReading* reading = m_sensor->reading();
        if (!reading) {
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
