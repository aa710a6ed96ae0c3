#pragma once

#include <functional>

namespace lumo {

// The system's output volume (0 to 1) as the volume-button shutter sees it:
// read, set, and observed. Every change, whoever made it, reaches the
// observer with the new and the old value, on the GUI thread.
class VolumeSource {
public:
    using Observer = std::function<void(float newVolume, float oldVolume)>;

    virtual ~VolumeSource() = default;

    virtual float outputVolume() const = 0;
    // False where the volume cannot be put back; setOutputVolume() is then
    // not called.
    virtual bool canSetOutputVolume() const = 0;
    virtual void setOutputVolume(float volume) = 0;
    // One observer at a time; a second call replaces the first.
    virtual void startObserving(Observer observer) = 0;
    virtual void stopObserving() = 0;
};

}  // namespace lumo
