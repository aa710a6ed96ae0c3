/*
 * Keeps the handler from the last start and calls it only from deliver() and deliverError(), which
 * do nothing before a start or after a stop.
 */
#include "level/SyntheticMotionSource.h"

#include <numbers>

namespace lumo {

void SyntheticMotionSource::startDeviceMotionUpdates(std::chrono::milliseconds interval, Handler handler) {
    m_interval = interval;
    m_handler = std::move(handler);
    ++m_startCount;
}

void SyntheticMotionSource::stopDeviceMotionUpdates() {
    m_handler = nullptr;
}

void SyntheticMotionSource::deliver(double pitchDegrees) {
    // Takes degrees but sends radians, as MotionSample requires: 90 goes out as about 1.571.
    if (m_handler)
        m_handler(MotionSample{pitchDegrees * std::numbers::pi / 180.0}, std::nullopt);
}

void SyntheticMotionSource::deliverError(const QString& error) {
    if (m_handler)
        m_handler(std::nullopt, error);
}

}  // namespace lumo
