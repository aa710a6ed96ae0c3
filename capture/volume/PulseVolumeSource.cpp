#include "volume/PulseVolumeSource.h"

#include "sound/PulseSinkVolume.h"

#include <algorithm>

namespace lumo {

std::shared_ptr<PulseVolumeSource> PulseVolumeSource::connect() {
    std::unique_ptr<PulseSinkVolume> sink = PulseSinkVolume::connect();
    if (!sink)
        return nullptr;
    return std::make_shared<PulseVolumeSource>(std::move(sink));
}

PulseVolumeSource::PulseVolumeSource(std::unique_ptr<PulseSinkVolume> sink, QObject* parent)
    : QObject(parent), m_sink(std::move(sink)), m_keys([this](int direction) {
          m_sink->setVolume(std::clamp(m_sink->volume() + direction * kStep, 0.0f, 1.0f));
      }) {
    // From the libpulse thread to ours; a change still queued when this
    // object goes is dropped with it.
    m_sink->setChangeHandler([this](float newVolume, float oldVolume) {
        QMetaObject::invokeMethod(
            this,
            [this, newVolume, oldVolume] {
                if (m_observer) {
                    const Observer observer = m_observer;
                    observer(newVolume, oldVolume);
                }
            },
            Qt::QueuedConnection);
    });
}

PulseVolumeSource::~PulseVolumeSource() {
    // Stops the libpulse thread, so that no change reaches this object
    // while it goes.
    m_sink.reset();
}

float PulseVolumeSource::outputVolume() const {
    return m_sink->volume();
}

void PulseVolumeSource::setOutputVolume(float volume) {
    m_sink->setVolume(volume);
}

void PulseVolumeSource::startObserving(Observer observer) {
    m_observer = std::move(observer);
    m_keys.install();
}

void PulseVolumeSource::stopObserving() {
    m_observer = nullptr;
    m_keys.uninstall();
}

}  // namespace lumo
