#include "volume/KeyVolumeSource.h"

#include <algorithm>

namespace lumo {

KeyVolumeSource::KeyVolumeSource(float initialVolume)
    : m_volume(std::clamp(initialVolume, 0.0f, 1.0f)),
      m_keys([this](int direction) { changeVolume(std::clamp(m_volume + direction * kStep, 0.0f, 1.0f)); }) {}

void KeyVolumeSource::setOutputVolume(float volume) {
    changeVolume(std::clamp(volume, 0.0f, 1.0f));
}

void KeyVolumeSource::startObserving(Observer observer) {
    m_observer = std::move(observer);
    m_keys.install();
}

void KeyVolumeSource::stopObserving() {
    m_observer = nullptr;
    m_keys.uninstall();
}

void KeyVolumeSource::changeVolume(float volume) {
    const float old = m_volume;
    m_volume = volume;
    // Like the system's volume, an unchanged value is not reported: a press
    // at either end of the scale goes unseen.
    if (volume != old && m_observer) {
        const Observer observer = m_observer;
        observer(volume, old);
    }
}

}  // namespace lumo
