/*
 * Keeps a volume and reports its changes synchronously, inside the call that made them.
 */
#include "capture/support/FakeVolumeSource.h"

namespace lumo {

void FakeVolumeSource::setOutputVolume(float volume) {
    m_setVolumes.push_back(volume);
    if (volume != m_volume)
        change(volume, m_volume);
}

void FakeVolumeSource::change(float newVolume, float oldVolume) {
    m_volume = newVolume;
    if (m_observer) {
        // A copy, so the observer may call stopObserving() while it runs.
        const Observer observer = m_observer;
        observer(newVolume, oldVolume);
    }
}

}  // namespace lumo
