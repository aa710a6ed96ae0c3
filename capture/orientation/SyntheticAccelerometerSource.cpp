/*
 * Starts out holding the portrait sample and hands out the stored sample only between start and
 * stop.
 */
#include "orientation/SyntheticAccelerometerSource.h"

namespace lumo {

SyntheticAccelerometerSource::SyntheticAccelerometerSource(bool available)
    : m_available(available), m_sample(kPortrait) {}

std::optional<AccelerometerData> SyntheticAccelerometerSource::latestSample() const {
    if (!m_running)
        return std::nullopt;
    return m_sample;
}

}  // namespace lumo
