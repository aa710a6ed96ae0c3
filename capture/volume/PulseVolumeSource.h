#pragma once

#include "volume/VolumeKeyFilter.h"
#include "volume/VolumeSource.h"

#include <QObject>

#include <memory>

namespace lumo {

class PulseSinkVolume;

// The sound server's output volume (PulseSinkVolume) as the shutter's
// volume: every change of the default output's volume, whether the desktop
// made it for a volume key or anyone else, is reported on the GUI thread;
// putting the volume back sets the server's volume. Volume keys that reach
// the application move the server's volume by 1/16 a press, so they take
// the same road.
class PulseVolumeSource : public QObject, public VolumeSource {
    Q_OBJECT
public:
    static constexpr float kStep = 1.0f / 16.0f;

    // A source over the session's sound server; nothing when none answers.
    static std::shared_ptr<PulseVolumeSource> connect();

    explicit PulseVolumeSource(std::unique_ptr<PulseSinkVolume> sink, QObject* parent = nullptr);
    ~PulseVolumeSource() override;

    float outputVolume() const override;
    bool canSetOutputVolume() const override { return true; }
    void setOutputVolume(float volume) override;
    void startObserving(Observer observer) override;
    void stopObserving() override;

private:
    std::unique_ptr<PulseSinkVolume> m_sink;
    Observer m_observer;
    VolumeKeyFilter m_keys;
};

}  // namespace lumo
