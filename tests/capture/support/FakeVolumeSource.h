#pragma once

#include "volume/VolumeSource.h"

#include <vector>

namespace lumo {

// The system volume as a number: setting it reports the change to the
// observer, as the system does; press() stands for a button press that
// moved the volume to `volume`.
class FakeVolumeSource : public VolumeSource {
public:
    explicit FakeVolumeSource(float volume) : m_volume(volume) {}

    float outputVolume() const override { return m_volume; }
    bool canSetOutputVolume() const override { return m_canSet; }
    void setOutputVolume(float volume) override;
    void startObserving(Observer observer) override { m_observer = std::move(observer); }
    void stopObserving() override { m_observer = nullptr; }

    void press(float volume) { change(volume, m_volume); }
    // A change notification with any values (the volume becomes `newVolume`).
    void change(float newVolume, float oldVolume);
    void setCanSetOutputVolume(bool canSet) { m_canSet = canSet; }
    bool isObserved() const { return static_cast<bool>(m_observer); }
    // Every value the handler set, in order.
    const std::vector<float>& setVolumes() const { return m_setVolumes; }

private:
    float m_volume;
    bool m_canSet = true;
    Observer m_observer;
    std::vector<float> m_setVolumes;
};

}  // namespace lumo
