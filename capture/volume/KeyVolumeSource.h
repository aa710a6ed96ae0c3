#pragma once

#include "volume/VolumeSource.h"

#include <QObject>

namespace lumo {

// The volume keys as a volume: while observed, an application-wide event
// filter on the GUI thread takes each press of Key_VolumeUp or Key_VolumeDown
// (auto-repeats included) as one step of 1/16 up or down, clamped to 0 and 1,
// and reports it as a volume change. The keys are consumed while observed.
//
// Nothing here touches the sound server's volume: the value is the
// application's own, starting at `initialVolume`. A desktop that grabs the
// volume keys for itself never lets them reach the application.
class KeyVolumeSource : public QObject, public VolumeSource {
    Q_OBJECT
public:
    static constexpr float kStep = 1.0f / 16.0f;

    explicit KeyVolumeSource(float initialVolume = 0.5f, QObject* parent = nullptr);
    ~KeyVolumeSource() override;

    float outputVolume() const override { return m_volume; }
    bool canSetOutputVolume() const override { return true; }
    void setOutputVolume(float volume) override;
    void startObserving(Observer observer) override;
    void stopObserving() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void changeVolume(float volume);

    float m_volume = 0.5f;
    Observer m_observer;
    bool m_filterInstalled = false;
};

}  // namespace lumo
