#pragma once

#include "volume/VolumeKeyFilter.h"
#include "volume/VolumeSource.h"

namespace lumo {

// The volume keys as a volume, where no sound server's volume can be
// observed: while observed, each press (VolumeKeyFilter) is one step of 1/16
// up or down, clamped to 0 and 1, reported as a volume change.
//
// The value is the application's own, starting at `initialVolume`; nothing
// audible changes.
class KeyVolumeSource : public VolumeSource {
public:
    static constexpr float kStep = 1.0f / 16.0f;

    explicit KeyVolumeSource(float initialVolume = 0.5f);

    float outputVolume() const override { return m_volume; }
    bool canSetOutputVolume() const override { return true; }
    void setOutputVolume(float volume) override;
    void startObserving(Observer observer) override;
    void stopObserving() override;

private:
    void changeVolume(float volume);

    float m_volume = 0.5f;
    Observer m_observer;
    VolumeKeyFilter m_keys;
};

}  // namespace lumo
